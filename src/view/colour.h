// Colour-space conversions between red, green, blue and hue, saturation,
// value, each as three bytes.
#pragma once

#include <array>
#include <cstdint>

namespace zorva::view {

using Rgb = std::array<uint8_t, 3>;

/// Hue (a full turn in 0..255, pure red 255 and greys 0), saturation and
/// value of a colour.
Rgb rgb_to_hsv(Rgb rgb);

/// The colour of a hue (0..255 for a full turn), saturation and value.
Rgb hsv_to_rgb(Rgb hsv);

}  // namespace zorva::view
