// Shared helpers for native handlers: reading refinements and checking
// arguments, so each lenient rule and each error text is written once.
#pragma once

#include <cstdint>

#include "runtime/error.h"
#include "runtime/function_record.h"
#include "runtime/globals.h"
#include "runtime/names.h"
#include "runtime/value.h"

namespace zorva::natives {

using namespace runtime;

/// Cell index of the flag of the running native's refinement `ref`, or -1.
int refinement_index(Sym ref);

/// True when the running native's refinement `ref` was given.
inline bool has_refinement(const Value* args, int count, Sym ref) {
    int i = refinement_index(ref);
    return i >= 0 && i < count && is_true(args[i]);
}

/// The n-th argument cell of refinement `ref` (0-based), or null when the
/// refinement is unknown or the cell lies past the count.
inline Value* refinement_arg(Value* args, int count, Sym ref, int n = 0) {
    int i = refinement_index(ref);
    return i >= 0 && i + 1 + n < count ? &args[i + 1 + n] : nullptr;
}

/// A symbol interned once: `static const Sym s = sym("only");`
inline Sym sym(const char* name) { return intern(name); }

/// Argument i, or a shared none! when it lies past the count.
inline const Value& arg(const Value* args, int count, int i) {
    static const Value none{};
    return i < count ? args[i] : none;
}

}  // namespace zorva::natives
