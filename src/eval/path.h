// Paths: selecting inside objects, blocks, strings and other values,
// assigning through set-paths, and reading through get-paths.
#pragma once

#include <cstdint>

#include "runtime/context.h"
#include "runtime/globals.h"
#include "runtime/series.h"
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
/// holds an object that has that field; null otherwise (the general walk
/// then decides, raising where it must).
inline Value* object_field(Series* segs) {
    using runtime::Type;
    if (segs->length != 2) return nullptr;
    Value& head = segs->cells[0];
    Value& name = segs->cells[1];
    if (head.type != Type::Word || name.type != Type::Word) return nullptr;
    Value* obj = runtime::lookup(head, runtime::lookup_start(head));
    if (!obj || obj->type != Type::Object) return nullptr;
    return runtime::find_field(name, obj->object);
}
/// Reads along a get-path without calling; none! where a path would fail.
void get_path(Value* out, const Value& path);

}  // namespace zorva::eval
