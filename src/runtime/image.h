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

/// The most pixels an image read from outside data may state (2^28).
constexpr int64_t kMaxDecodedPixels = int64_t(1) << 28;

/// A record of width x height pixels (each side at least 1) whose pixel
/// bytes are left as the allocator gives them. Raises out-of-memory when
/// the pixels cannot be allocated.
ImageRecord* image_new(int64_t width, int64_t height);

/// As image_new, but null instead of raising when the pixels cannot be
/// allocated.
ImageRecord* image_try_new(int64_t width, int64_t height);

/// A new image! of at least 1x1 pixels, all bytes zero.
Value* set_image(Value* v, int64_t width, int64_t height);

/// Makes `v` an image! value at its first pixel holding `rec`.
Value* set_image_record(Value* v, ImageRecord* rec);

/// The number of pixels of an image (0 without a record).
inline int64_t image_pixel_count(const ImageRecord* rec) {
    return rec ? rec->width * rec->height : 0;
}

/// Writes pixel n (1-based, counted from the first pixel) from a tuple
/// (red, green, blue, and alpha from a fourth byte or 0) or an integer (its
/// low byte in red, green and blue, alpha 0). False, and no change, for
/// other data or a pixel outside the image.
bool image_poke(ImageRecord* rec, int64_t n, const Value& data);

}  // namespace zorva::runtime
