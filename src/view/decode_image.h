// Image file data to image! values: PNG, JPEG, GIF (first frame), BMP, PSD
// and TGA through stb_image, with a header-only fallback for files it
// cannot read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/value.h"

namespace zorva::view {

/// Decodes image file data into a new image!. Decoded alpha is turned
/// around (0 opaque), and a pixel that was fully transparent also loses its
/// colour. Data the decoder cannot read gives an opaque black image of the
/// size its GIF, PNG, BMP or JPEG header states. False, with `out` left
/// alone, when neither gives an image or the stated size is zero, negative
/// or above 2^28 pixels, or when the pixels cannot be allocated.
bool decode_image(runtime::Value* out, const uint8_t* data, size_t size);

/// The size a GIF, PNG, BMP or JPEG header states, read without decoding.
/// False when the data is no such header or states no usable size.
bool header_size(const uint8_t* data, size_t size, int64_t* width, int64_t* height);

}  // namespace zorva::view
