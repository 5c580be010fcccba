// The molder: values to text. Mold writes source text that loads back as
// an equal value; form writes plain text for people.
#pragma once

#include <string>

#include "runtime/value.h"

namespace zorva::text {

using runtime::Series;
using runtime::Value;

enum class Mode : bool { Form = false, Mold = true };

/// Appends the text of a value to a text series (the recursive routine).
void emit(Series* out, const Value& v, Mode mode);
/// Drops the cycle guards left by an abandoned mold when no mold is in
/// progress; top-level callers of emit call it first.
void start_top_level();
/// A new string! holding the mold or form of a value; top-level calls
/// start with a fresh cycle guard.
Value* to_text_value(Value* out, const Value& v, Mode mode);
/// The mold or form as a C++ string.
std::string mold_text(const Value& v);
std::string form_text(const Value& v);

}  // namespace zorva::text
