// Pieces shared by the control-flow natives: doing block arguments, simple
// evaluation, the loop limit and the consumption of the exit status.
#pragma once

#include <cstdint>

#include "eval/eval.h"
#include "natives/args.h"

namespace zorva::natives {

/// Does a block! or paren! argument in the current context; anything else
/// raises expect-arg naming the running native and the argument.
inline void do_block_arg(Value* out, const Value& block, const char* arg_name) {
    block_arg(block, arg_name);
    eval::eval_block(out, block.series, block.index, g.current);
}

/// Simple evaluation: a word or get-word yields its value (never called), a
/// lit-word the word, a paren is done; any other value yields itself.
void simple_eval(Value* out, const Value& v);

/// True when a loop that has begun `begun` rounds may not begin another
/// (Z2_LOOP_LIMIT: 0 means no limit, a negative limit allows no round).
inline bool loop_limit_reached(int64_t begun) {
    int64_t limit = g.loop_limit;
    return limit != 0 && (limit < 0 || begun >= limit);
}

/// Called after every round of a loop body: true when the loop must end.
/// A break is consumed here; a return or exit is left for the function call.
inline bool body_ends_loop() {
    if (g.status == kRunning) return false;
    if (g.status == kBreak) g.status = kRunning;
    return true;
}

}  // namespace zorva::natives
