// zorva-view entry: runs the interpreter on a thread with a large stack so
// that deep recursion in scripts raises an error instead of crashing.
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "boot/startup.h"
#include "runtime/globals.h"
#include "runtime/memory.h"

namespace {

#ifdef ZORVA_SANITIZE
// AddressSanitizer can only clean up after exceptions on stacks below 64 MiB.
constexpr size_t kStackSize = size_t(60) << 20;
constexpr size_t kStackReserve = size_t(16) << 20;  // left for error handling
#else
constexpr size_t kStackSize = size_t(512) << 20;    // touched pages only
constexpr size_t kStackReserve = size_t(64) << 20;  // left for error handling
#endif

struct Run {
    int argc;
    char** argv;
    int exit_code;
};

void* interpreter_thread(void* arg) {
    auto* run = static_cast<Run*>(arg);
    char base;
    auto limit = reinterpret_cast<uintptr_t>(&base) - (kStackSize - kStackReserve);
    zorva::runtime::g.stack_limit = reinterpret_cast<char*>(limit);
    run->exit_code = zorva::boot::run_program(run->argc, run->argv);
    // Ending the process here spares tearing down this thread's stack and
    // waking the main thread only for it to exit.
    std::exit(run->exit_code);
}

}  // namespace

int main(int argc, char** argv) {
    zorva::runtime::init_memory();
    Run run{argc, argv, 0};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackSize);
    pthread_t thread;
    if (pthread_create(&thread, &attr, interpreter_thread, &run) != 0) {
        std::fprintf(stderr, "zorva-view: cannot start the interpreter thread\n");
        return 1;
    }
    pthread_join(thread, nullptr);
    return run.exit_code;
}
