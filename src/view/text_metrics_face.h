// Helpers the text metric natives share with the metrics themselves.
#pragma once

#include <cstdint>

#include "runtime/value.h"

namespace zorva::view {

/// A field of an object by name (any letter case); null when the value is
/// not an object or has no such field.
const runtime::Value* face_field(const runtime::Value& object, const char* name);

/// a + b, saturated to the int64 range.
int64_t add_saturated(int64_t a, int64_t b);

}  // namespace zorva::view
