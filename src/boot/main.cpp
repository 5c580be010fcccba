// zorva-view entry: runs the interpreter on a thread with a large stack so
// that deep recursion in scripts raises an error instead of crashing.
#include <pthread.h>

#include <algorithm>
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
constexpr size_t kLeastReserve = size_t(16) << 20;  // left for error handling
#else
constexpr size_t kStackSize = size_t(512) << 20;   // touched pages only
constexpr size_t kLeastReserve = size_t(2) << 20;  // left for error handling
#endif
// Where the address space is limited (ulimit -v) a smaller stack is taken,
// down to this size; recursion then meets its limit sooner.
constexpr size_t kSmallestStack = std::max(2 * kLeastReserve, size_t(16) << 20);

struct Run {
    int argc;
    char** argv;
    size_t stack_size;
};

void* interpreter_thread(void* arg) {
    auto* run = static_cast<Run*>(arg);
    char base;
    // an eighth of the stack (at least kLeastReserve) is left for raising
    // and handling the error
    size_t usable = run->stack_size - std::max(run->stack_size / 8, kLeastReserve);
    auto limit = reinterpret_cast<uintptr_t>(&base) - usable;
    zorva::runtime::g.stack_limit = reinterpret_cast<char*>(limit);
    // Ending the process here spares tearing down this thread's stack and
    // waking the main thread only for it to exit.
    std::exit(zorva::boot::run_program(run->argc, run->argv));
}

}  // namespace

int main(int argc, char** argv) {
    zorva::runtime::init_memory();
    Run run{argc, argv, kStackSize};
    pthread_t thread;
    for (;;) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, run.stack_size);
        int failed = pthread_create(&thread, &attr, interpreter_thread, &run);
        pthread_attr_destroy(&attr);
        if (!failed) break;
        if (run.stack_size / 2 < kSmallestStack) {
            std::fprintf(stderr, "zorva-view: cannot start the interpreter thread\n");
            return 1;
        }
        run.stack_size /= 2;
    }
    // This thread holds nothing of the interpreter's from here on: the
    // collector need not stop it (a signal and a wait) at every collection.
    GC_unregister_my_thread();
    pthread_join(thread, nullptr);  // the interpreter thread ends the process
    return 0;
}
