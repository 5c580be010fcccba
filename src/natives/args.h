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
inline Sym sym(const char* name) {
    return intern(name);
}

/// Argument i, or a shared none! when it lies past the count.
inline const Value& arg(const Value* args, int count, int i) {
    static const Value none{};
    return i < count ? args[i] : none;
}

// ---------------------------------------------------------------- checked arguments
//
// The checks below name the running native in their errors (its row's name,
// so an operator reports the native it stands for) and the argument by the
// name its spec gives it.

/// Name of the running native, for error texts.
const char* native_name();

/// Raises expect-arg: the running native's argument `arg_name` must be `expected`.
[[noreturn]] void raise_bad_arg(const char* arg_name, const char* expected);

/// A block! or paren! argument; anything else raises expect-arg (block!).
const Value& block_arg(const Value& v, const char* arg_name);

/// A word argument (word!, set-word!, get-word! or lit-word!); anything else
/// raises expect-arg (word!).
const Value& word_arg(const Value& v, const char* arg_name);

/// A text argument (any-string!); anything else, or no value, raises
/// expect-arg (any-string!).
const Value& text_arg(const Value* v, const char* arg_name);

/// A byte argument (any-string! or binary!); anything else raises
/// expect-arg naming any-string!.
const Value& bytes_arg(const Value& v, const char* arg_name);

/// A count: an integer!, or a decimal! truncated; anything else raises
/// expect-arg (integer!).
int64_t count_arg(const Value& v, const char* arg_name);

/// A number (integer! or decimal!) as a double; anything else raises
/// cannot-use with the native and the datatype.
double number_arg(const Value& v);

// ---------------------------------------------------------------- lenient readings

/// An integer read leniently: an integer!, or a decimal! truncated; anything
/// else gives `fallback`.
int64_t integer_or(const Value& v, int64_t fallback);

/// A count given as a refinement argument (/dup): an integer!, or a
/// decimal! truncated; anything else raises invalid-arg with its molded text.
int64_t count_value(const Value& v);

/// The number of elements a /part range selects from the target's position:
/// a count (negative is 0), the distance to a position in the same series
/// (at least 0), or the remaining length of another series. Other ranges
/// raise invalid-arg with their molded text.
int64_t part_count(const Value& target, const Value& range);

/// The bytes a /part range of a case conversion covers: a count as given
/// (decimals truncated, not clamped), or the remaining length of an
/// any-string!. Other ranges raise invalid-arg with their molded text.
int64_t text_part_count(const Value& range);

}  // namespace zorva::natives
