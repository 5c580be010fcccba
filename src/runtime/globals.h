// The process globals of the interpreter, gathered in one struct.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "runtime/error.h"
#include "runtime/value.h"

namespace zorva::runtime {

/// The block keep appends to, and whether a collect is running. Each
/// collect saves it on entry and puts it back on every way out.
struct CollectState {
    Series* target = nullptr;
    bool active = false;
};

/// Exit status words: break, return and exit do not unwind.
enum Status : int { kRunning = 0, kBreak = 1, kReturn = 2 };

/// Where the most recent expression started (error diagnostics print it).
struct NearBlock {
    Series* series = nullptr;  // the block being evaluated
    uint32_t index = 0;        // index of the expression within it
};

struct Interp {
    Context* root = nullptr;                 // global namespace
    Context* current = nullptr;              // where unbound words are looked up
    int status = kRunning;                   // 0 running, 1 break, 2 return or exit
    Value return_cell{};                     // value carried by return
    FunctionRecord* current_native = nullptr;  // record of the running native handler
    NearBlock near;                          // block and index of the latest expression
    Sym path_refs[32] = {};                  // refinements collected from a path
    int path_ref_count = 0;                  // how many of path_refs are set
    RaisedError error;                       // the latest raised error
    int error_catchers = 0;                  // active try/attempt/guarded runs
    int throw_catchers = 0;                  // active catch blocks
    Value thrown{};                          // value passed to throw
    int mold_depth = 0;                      // molder nesting (indentation)
    std::vector<Context*> mold_objects;      // objects being molded (cycle guard)
    std::vector<Series*> mold_blocks;        // blocks being molded (cycle guard)
    char* stack_limit = nullptr;             // lowest stack address the evaluator may reach
    bool trace_errors = false;               // Z2_TRACE
    bool trace_sets = false;                 // Z2_SETTRACE
    int64_t loop_limit = 0;                  // Z2_LOOP_LIMIT, 0 = none
    uint32_t random_state = 1;               // state of the 15-bit random generator
    CollectState collect;                    // the running collect, if any
    NearPrinter near_printer = nullptr;      // prints the trace line's near values (set at start-up)
    std::exception_ptr pending;              // error, throw or quit kept across a C frame
    std::vector<void (*)()> exit_hooks;      // run at program end, newest first
};

extern Interp g;

/// The context a word's lookup starts in: its binding, else the current context.
inline Context* lookup_start(const Value& word) {
    return word.word.binding ? word.word.binding : g.current;
}

/// Raises "stack-overflow" when the evaluator is close to the end of its stack.
inline void check_stack() {
    char probe;
    if (reinterpret_cast<uintptr_t>(&probe) < reinterpret_cast<uintptr_t>(g.stack_limit))
        raise(ErrorId::StackOverflow);
}

/// Saves the globals an unwinding error or throw can leave wrong and puts
/// them back when the guard goes out of scope (catchers use it).
class StateGuard {
public:
    StateGuard()
        : current_(g.current),
          native_(g.current_native),
          error_catchers_(g.error_catchers),
          throw_catchers_(g.throw_catchers),
          mold_depth_(g.mold_depth),
          mold_objects_(g.mold_objects.size()),
          mold_blocks_(g.mold_blocks.size()),
          path_refs_(g.path_ref_count) {}
    ~StateGuard() {
        g.current = current_;
        g.current_native = native_;
        g.error_catchers = error_catchers_;
        g.throw_catchers = throw_catchers_;
        g.mold_depth = mold_depth_;
        if (g.mold_objects.size() > mold_objects_) g.mold_objects.resize(mold_objects_);
        if (g.mold_blocks.size() > mold_blocks_) g.mold_blocks.resize(mold_blocks_);
        g.path_ref_count = path_refs_;
    }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

private:
    Context* current_;
    FunctionRecord* native_;
    int error_catchers_, throw_catchers_, mold_depth_;
    size_t mold_objects_, mold_blocks_;
    int path_refs_;
};

}  // namespace zorva::runtime
