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

/// Writes the image as an RGBA PNG file (alpha turned back to 255 for
/// opaque). False, with nothing written, for an image without pixels or a
/// file that cannot be created.
bool write_png(const char* name, const ImageRecord* img);

}  // namespace zorva::runtime
