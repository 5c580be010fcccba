// The record behind image! values: width, height and RGBA pixels
// (alpha 0 is opaque).
#pragma once

#include <cstdint>

#include "runtime/value.h"

namespace zorva::runtime {

struct ImageRecord {
    int64_t width;
    int64_t height;
    uint8_t* pixels;  // width * height * 4 bytes: red, green, blue, alpha
};

/// A new image! of at least 1x1 pixels, all bytes zero.
Value* set_image(Value* v, int64_t width, int64_t height);

}  // namespace zorva::runtime
