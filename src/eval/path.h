// Paths: selecting inside objects, blocks, strings and other values,
// assigning through set-paths, and reading through get-paths.
#pragma once

#include <cstdint>

#include "runtime/value.h"

namespace zorva::eval {

using runtime::Series;
using runtime::Value;

/// Evaluates a path! met in block s (calls a function it reaches, gathering
/// its arguments from s at i); returns the index after the expression.
uint32_t eval_path(Value* out, const Value& path, Series* s, uint32_t i);
/// Assigns v to the place a set-path names.
void set_path(const Value& path, const Value& v);
/// The field cell a two-word path names (object/field) when its first word
/// holds an object that has that field; null otherwise.
Value* object_field(Series* segs);
/// Reads along a get-path without calling; none! where a path would fail.
void get_path(Value* out, const Value& path);

}  // namespace zorva::eval
