// The natives' side of the evaluator's hooks (eval/native_hooks.h).
#pragma once

namespace zorva::natives {

/// Gives the evaluator the native table, the handlers and the comparison
/// and conversion routines it reaches for; start-up calls it first.
void install_eval_hooks();

}  // namespace zorva::natives
