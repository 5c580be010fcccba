// Image effects: the pixel operations of a face's effect block, run on
// copies of the face's image, and the 3x3 filters (blur, sharpen, emboss).
// Every operation works on the image buffer in place unless it says
// otherwise, keeps alpha as it is, and is a single pass over the pixels.
#pragma once

#include <cstdint>

#include "runtime/image.h"
#include "runtime/value.h"

namespace zorva::view {

using runtime::ImageRecord;

/// A 3x3 filter: taps row by row (top row first), the divisor of the
/// weighted sum and an offset added after dividing.
struct Kernel {
    int taps[9];
    int divisor;
    int offset;
};

inline constexpr Kernel kBlurKernel{{0, 1, 0, 1, 1, 1, 0, 1, 0}, 5, 0};
inline constexpr Kernel kSharpenKernel{{0, -1, 0, -1, 8, -1, 0, -1, 0}, 4, 0};
inline constexpr Kernel kEmbossKernel{{-1, -1, 0, -1, 0, 1, 0, 1, 1}, 1, 127};

/// Filters red, green and blue with a kernel: the weighted sum over the
/// 3x3 neighbourhood (coordinates outside clamped to the nearest edge
/// pixel), divided (truncated toward zero), plus the offset, clamped to
/// 0..255. A divisor of 0 leaves the image alone.
void convolve(ImageRecord* img, const Kernel& kernel);

/// The emboss filter: 127 plus the emboss sum, clamped. An image without
/// pixels or with a side below 1 is left alone.
void emboss(ImageRecord* img);

/// Mirrors every row left to right.
void mirror_rows(ImageRecord* img);
/// Mirrors the columns top to bottom.
void mirror_columns(ImageRecord* img);
/// A new image turned a quarter clockwise (width and height exchanged), or
/// null when it cannot be allocated.
ImageRecord* rotate_quarter(const ImageRecord* img);
/// Complements red, green and blue.
void invert(ImageRecord* img);
/// Adds n to red, green and blue, clamped to 0..255.
void luma(ImageRecord* img, int64_t n);
/// Each channel c times its factor m: 255 when c x m exceeds 32767, else
/// c x m / 128.
void multiply(ImageRecord* img, const uint8_t factors[3]);
/// Red, green and blue become (30 red + 59 green + 11 blue) / 100.
void grayscale(ImageRecord* img);
/// Pixels of exactly this red, green and blue become fully transparent.
void key(ImageRecord* img, const uint8_t rgb[3]);
/// Tints towards a colour with strength s (0..255): each channel c becomes
/// (tint x s + c x (255 - s)) / 255.
void colorize(ImageRecord* img, const uint8_t tint[3], int strength);

/// A copy of an image, or null when it cannot be allocated.
ImageRecord* copy_image(const ImageRecord* img);

/// True when an effect block holds a word of the image pipeline: flip,
/// rotate, invert, blur, sharpen, luma, multiply, grayscale, key, colorize.
bool has_pipeline_words(const runtime::Value& effect);

/// Runs the pipeline words of an effect block, in order, on a copy of the
/// image. Null (the image is shown as it is) when the effect is not a
/// block, the image is not an image! with pixels, the block holds no
/// pipeline word, or the copy cannot be allocated. Allocation failure
/// later on ends the pipeline with what was made so far.
ImageRecord* apply_effects(const runtime::Value& image, const runtime::Value& effect);

/// The offset of the first `crop` directly followed by a pair in an effect
/// block (the size that may follow is not used).
bool find_crop(const runtime::Value& effect, int64_t* x, int64_t* y);

}  // namespace zorva::view
