// Shared set-up of the fuzz harnesses: boots the interpreter once, takes
// away the natives that end the process, touch files or wait, starts every
// input from the state start-up left (so that a finding replays alone), and
// runs code under an error catcher so that every raised error is an
// ordinary outcome. A crash, a sanitizer report or a raise with no catcher
// (which ends the process) is a finding.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "boot/startup.h"
#include "eval/eval.h"
#include "natives/registry.h"
#include "runtime/catcher.h"
#include "runtime/context.h"
#include "runtime/globals.h"
#include "runtime/memory.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "text/scanner.h"

namespace zorva::fuzz {

using namespace runtime;

// Stack the interpreter may use per input; the rest of the thread's stack
// is left for unwinding after "stack-overflow".
constexpr size_t kStackBudget = size_t(3) << 20;

// Words unset after start-up besides the natives that carry a flag of
// natives::kAllNativeFlags (process exits, files and ports, network, waits,
// console input, external programs, process-wide settings): functions of the
// start-up scripts built on those natives, which carry no flags themselves.
inline const char* const kDeniedScriptWords[] = {
    "q",       "change-dir", "cd",      "input",     "ask",     "confirm",   "call",
    "echo",    "list-dir",   "ls",      "dir",       "send",    "load-thru", "read-thru",
    "do-thru", "install",    "upgrade", "modified?", "info?",   "what-dir",  "help",
    "what",    "source",     "about",   "license",   "library",
};

/// The words start-up left: the root context and every object reachable
/// from it through object values (system and its parts), with their slot
/// counts and values, and the globals a script can change for the next
/// one. Putting them back gives each input the state the first one had;
/// what an input changes inside series in place (a function body, a block
/// held by a word) is not put back.
class BootState {
public:
    /// Records the state as it is now.
    void take() {
        std::unordered_set<Context*> seen;
        take_context(g.root, seen);
        random_state_ = g.random_state;
        loop_limit_ = g.loop_limit;
    }

    /// Puts the recorded state back: slots made since disappear, and every
    /// recorded slot gets its value back.
    void restore() const {
        for (const Saved& s : saved_) {
            if (s.ctx->count > s.count) context_restore_count(s.ctx, s.count);
            std::memcpy(static_cast<void*>(s.ctx->values), s.values.data(),
                        s.count * sizeof(Value));
        }
        g.random_state = random_state_;
        g.loop_limit = loop_limit_;
        g.error = RaisedError{};
        g.status = kRunning;
    }

private:
    struct Saved {
        Context* ctx;
        uint32_t count;
        std::vector<Value> values;
    };

    void take_context(Context* ctx, std::unordered_set<Context*>& seen) {
        if (!seen.insert(ctx).second) return;
        saved_.push_back(
            Saved{ctx, ctx->count, std::vector<Value>(ctx->values, ctx->values + ctx->count)});
        for (uint32_t i = 0; i < ctx->count; i++) {
            const Value& v = ctx->values[i];
            if (v.type == Type::Object && v.object) take_context(v.object, seen);
        }
    }

    std::vector<Saved> saved_;
    uint32_t random_state_ = 1;
    int64_t loop_limit_ = 0;
};

inline BootState& boot_state() {
    static BootState state;
    return state;
}

inline void boot_once() {
    static bool booted = false;
    if (booted) return;
    booted = true;
    init_memory(uint64_t(256) << 20);  // small: a run meets many huge allocations
    char base;
    g.stack_limit = &base - kStackBudget;
    boot::start_up();
    g.loop_limit = 2000;
    Value unset;
    set_unset(&unset);
    for (const char* name : natives::native_registry().names_with_flags(natives::kAllNativeFlags))
        set_slot(g.root, intern(name), unset);
    for (const char* name : kDeniedScriptWords) set_slot(g.root, intern(name), unset);
    // no input opens a library: a routine made from one could call anything
    natives::native_registry().set_hook("load/library", nullptr);
    int null = open("/dev/null", O_WRONLY);  // print and probe output goes nowhere
    if (null >= 0) dup2(null, 1);
    boot_state().take();
}

/// Called first by every harness for every input: boots the interpreter on
/// the first call, and puts back the state start-up left on every later one,
/// so that nothing one input defines or changes in the words reaches the
/// next.
inline void begin_input() {
    static bool first = true;
    boot_once();
    if (!first) boot_state().restore();
    first = false;
}

/// Runs `work` under a catcher; gives false when it raised or threw.
template <typename Work>
inline bool caught(Work work) {
    Catcher catcher(Catches::Both);
    bool ok = true;
    try {
        work();
    } catch (ScriptError&) {
        ok = false;
    } catch (ThrowSignal&) {
        ok = false;
    }
    g.status = kRunning;
    return ok;
}

/// Evaluates a block under a catcher; gives false when it raised or threw.
inline bool run_caught(Value* out, Series* block) {
    return caught([&] { eval::eval_block(out, block, 0, g.current); });
}

/// Loads text (stopped at the first NUL) under a catcher.
inline bool load_caught(Value* out, const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    return caught([&] { text::load_text(out, text.c_str()); });
}

/// Sets a word of the root context.
inline void set_root(const char* name, const Value& v) {
    set_slot(g.root, intern(name), v);
}

/// Loads ZORVA code and runs it under a catcher.
inline bool run_code(const char* code) {
    Value block, result;
    text::load_text(&block, code);
    return run_caught(&result, block.series);
}

}  // namespace zorva::fuzz
