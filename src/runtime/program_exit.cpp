/*
 * Exit hooks live in the globals; finish_program drains them.
 */
#include "runtime/program_exit.h"

#include <cstdio>

#include "runtime/globals.h"

namespace zorva::runtime {

void add_exit_hook(void (*hook)()) {
    g.exit_hooks.push_back(hook);
}

void finish_program() {
    while (!g.exit_hooks.empty()) {
        void (*hook)() = g.exit_hooks.back();
        // Popped before calling, so hooks that a hook registers run too.
        g.exit_hooks.pop_back();
        hook();
    }
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace zorva::runtime
