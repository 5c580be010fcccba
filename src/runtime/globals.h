// The process globals of the interpreter, gathered in one struct: every
// piece of state the interpreter keeps between calls lives in `g`, grouped
// by subsystem where a subsystem keeps more than a field or two.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <unordered_set>
#include <vector>

#include "runtime/error.h"
#include "runtime/value.h"

namespace zorva::io {
struct PortTable;  // io/port.cpp: the port layer's records
}  // namespace zorva::io

namespace zorva::runtime {

struct NameTable;  // runtime/names.cpp

/// The block keep appends to, and whether a collect is running. Each
/// collect saves it on entry and puts it back on its way out; an error
/// unwinding through it is put right by the catcher's StateGuard.
struct CollectState {
    Series* target = nullptr;  // the block keep appends to
    bool active = false;       // whether a collect is running
};

/// Exit status words: break, return and exit do not unwind.
enum Status : int { kRunning = 0, kBreak = 1, kReturn = 2 };

/// Where the most recent expression started (error diagnostics print it).
struct NearBlock {
    Series* series = nullptr;  // the block being evaluated
    uint32_t index = 0;        // index of the expression within it
};

/// Bookkeeping of contexts for the words' lookup caches. The epoch is bumped
/// whenever a context that a cached lookup walked through changes shape; a
/// word's cache is valid only while its epoch matches. It is kept in the
/// high half, so that cached_slot compares it and the start context's id as
/// one 64-bit word.
struct ContextState {
    uint64_t lookup_epoch = uint64_t(1) << 32;  // high half bumped when cached lookups may be stale
    uint32_t next_id = 1;                       // id the next new context gets
};

/// Where the interpreter's standard output goes (see runtime/writer.h).
struct OutputState {
    std::FILE* stream = nullptr;  // destination; null: the process's standard output
    std::FILE* echo = nullptr;    // file that gets a copy of everything written (echo), or null
};

/// The scanner's working storage.
struct ScanState {
    Series* stack = nullptr;  // values gathered for the blocks being read, innermost on top
};

/// Nesting and cycle guards of the molder. The stacks list what is being
/// molded; past their first entries they are mirrored in the hash sets, so
/// that molding deeply nested data stays linear.
struct MoldState {
    int depth = 0;                                    // nesting, for indentation
    std::vector<Context*> objects;                    // objects being molded (cycle guard)
    std::vector<Series*> blocks;                      // blocks being molded (cycle guard)
    std::unordered_set<const Context*> deep_objects;  // objects past the first entries
    std::unordered_set<const Series*> deep_blocks;    // blocks past the first entries
    std::vector<const void*> structs;                 // struct records being molded (cycle guard)

    /// Drops the entries past these sizes of the two stacks, and their mirrors.
    void truncate(size_t object_count, size_t block_count) {
        for (; objects.size() > object_count; objects.pop_back())
            if (!deep_objects.empty()) deep_objects.erase(objects.back());
        for (; blocks.size() > block_count; blocks.pop_back())
            if (!deep_blocks.empty()) deep_blocks.erase(blocks.back());
    }
};

/// Two block positions under comparison by equal?.
struct BlockPair {
    const Series* a;  // the two blocks
    const Series* b;
    uint32_t ia, ib;  // and their positions
    bool operator==(const BlockPair&) const = default;
};
struct BlockPairHash {
    size_t operator()(const BlockPair& p) const {
        size_t h = std::hash<const void*>()(p.a) * 31 + std::hash<const void*>()(p.b);
        return h * 31 + (static_cast<size_t>(p.ia) << 32 | p.ib);
    }
};

/// The block comparisons under way. Blocks can contain themselves, so every
/// pair entered is remembered while it is compared; pairs found equal are
/// remembered until the outermost comparison ends. Each level puts its part
/// back on every way out, errors included.
struct CompareState {
    int depth = 0;                                        // nesting of block comparisons
    std::unordered_set<BlockPair, BlockPairHash> active;  // pairs being compared now
    std::unordered_set<BlockPair, BlockPairHash> proven;  // pairs found equal so far
};

/// Function making and calling.
struct CallState {
    int do_row = -1;              // native table row of `do` (set at start-up)
    int make_row = -1;            // native table row of `make` (set at start-up)
    bool making_helpers = false;  // functions made now are start-up helpers
};

/// The parse dialect.
struct ParseState {
    std::vector<uint8_t> keywords;  // keyword number by symbol (0: none); filled on first parse
};

/// Every piece of interpreter state; the one instance is `g` (globals.cpp).
struct Interp {
    Context* root = nullptr;                   // global namespace
    Context* current = nullptr;                // where unbound words are looked up
    int status = kRunning;                     // 0 running, 1 break, 2 return or exit
    Value return_cell{};                       // value carried by return
    FunctionRecord* current_native = nullptr;  // record of the running native handler
    NearBlock near;                            // block and index of the latest expression
    Sym path_refs[32] = {};                    // refinements collected from a path
    int path_ref_count = 0;                    // how many of path_refs are set
    RaisedError error;                         // the latest raised error
    int error_catchers = 0;                    // active try/attempt/guarded runs
    int throw_catchers = 0;                    // active catch blocks
    Value thrown{};                            // value passed to throw
    char* stack_limit = nullptr;               // lowest stack address the evaluator may reach
    bool trace_errors = false;                 // Z2_TRACE
    bool trace_sets = false;                   // Z2_SETTRACE
    int64_t loop_limit = 0;                    // Z2_LOOP_LIMIT, 0 = none
    uint32_t random_state = 1;                 // state of the 15-bit random generator
    bool raising_out_of_memory = false;        // an out-of-memory error is being made
    NameTable* names = nullptr;                // interned spellings (made on first use)
    ContextState contexts;                     // context ids and the lookup-cache epoch
    OutputState out;                           // the standard-output writer's destination
    ScanState scan;                            // scanner working storage
    MoldState mold;                            // molder nesting and cycle guards
    CompareState compare;                      // block comparisons under way
    CollectState collect;                      // the running collect, if any
    CallState call;                            // function making and calling
    ParseState parse;                          // parse dialect tables
    NearPrinter near_printer = nullptr;  // prints the trace line's near values (set at start-up)
    std::exception_ptr pending;          // error, throw or quit kept across a C frame
    std::vector<void (*)()> exit_hooks;  // run at program end, newest first
    io::PortTable* ports = nullptr;      // records of the ports opened (made on first open)
    // windows and events join here as sub-structs of their own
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

/// Saves the globals an unwinding error or throw can leave wrong (current
/// context and native, catcher counts, mold state, path refinements, the
/// running collect) and puts them back when the guard goes out of scope
/// (catchers use it). Compare and scan state are put back by their own
/// scopes as the error unwinds through them.
class StateGuard {
public:
    StateGuard()
        : current_(g.current),
          native_(g.current_native),
          error_catchers_(g.error_catchers),
          throw_catchers_(g.throw_catchers),
          mold_depth_(g.mold.depth),
          mold_objects_(g.mold.objects.size()),
          mold_blocks_(g.mold.blocks.size()),
          path_refs_(g.path_ref_count),
          collect_(g.collect) {}
    ~StateGuard() {
        g.current = current_;
        g.current_native = native_;
        g.error_catchers = error_catchers_;
        g.throw_catchers = throw_catchers_;
        g.mold.depth = mold_depth_;
        g.mold.truncate(mold_objects_, mold_blocks_);
        g.path_ref_count = path_refs_;
        g.collect = collect_;
    }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

private:
    Context* current_;
    FunctionRecord* native_;
    int error_catchers_, throw_catchers_, mold_depth_;
    size_t mold_objects_, mold_blocks_;
    int path_refs_;
    CollectState collect_;
};

}  // namespace zorva::runtime
