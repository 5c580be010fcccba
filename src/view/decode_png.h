// A fast reader for the PNG files most programs write (8-bit RGB or RGBA,
// not interlaced), inflating with libdeflate. It gives exactly the pixels the
// general decoder would; anything else it declines, for that decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/value.h"

namespace zorva::view {

/// Stores a decoded pixel (red, green, blue, opacity) as an image holds it:
/// alpha turned around, a fully transparent pixel black.
inline void store_decoded_pixel(uint8_t* dst, const uint8_t* rgb, uint8_t opacity) {
    dst[0] = opacity ? rgb[0] : 0;
    dst[1] = opacity ? rgb[1] : 0;
    dst[2] = opacity ? rgb[2] : 0;
    dst[3] = uint8_t(255 - opacity);
}

/// Decodes a plain PNG into a new image! (alpha turned around, fully
/// transparent pixels black). False, with `out` left alone, for data it
/// does not take: other colour types or depths, interlacing, palettes or
/// transparency chunks, unknown critical chunks, a damaged stream, or
/// image data of another length than the rows need.
bool decode_plain_png(runtime::Value* out, const uint8_t* data, size_t size);

}  // namespace zorva::view
