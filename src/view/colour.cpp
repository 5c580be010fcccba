/*
 * Converts colours between RGB and HSV, three bytes each, with a full hue turn mapped onto 0..255.
 * rgb_to_hsv scales channels to 0..1, takes the hue sector from the largest channel and truncates;
 * hsv_to_rgb turns the hue back into degrees and rounds each channel.
 */
#include "view/colour.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

Rgb rgb_to_hsv(Rgb rgb) {
    double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    double max = std::max({r, g, b}), min = std::min({r, g, b});
    double delta = max - min;
    double s = max == 0 ? 0 : delta / max;
    double hue = 0;
    if (delta != 0) {
        if (r == max)
            hue = (g - b) / delta * 60;
        else if (g == max)
            hue = ((b - r) / delta + 2) * 60;
        else
            hue = ((r - g) / delta + 4) * 60;
        if (hue < 0) hue += 360;
        if (hue == 0) hue = 360;  // a pure red is a full turn; greys keep 0
    }
    // Degrees scale to bytes: green at 120 gives 120*255/360 = 85; the 0.0001 keeps products that
    // land just under a whole number from truncating one low.
    return {uint8_t(std::trunc(hue * 255 / 360)), uint8_t(std::trunc(s * 255 + 0.0001)),
            uint8_t(std::trunc(max * 255 + 0.0001))};
}

Rgb hsv_to_rgb(Rgb hsv) {
    double hue = hsv[0] * 360.0 / 255, s = hsv[1] / 255.0, v = hsv[2] / 255.0;
    double k = v * s;
    double x = k * (1 - std::fabs(std::fmod(hue / 60, 2) - 1));
    double m = v - k;
    double r, g, b;
    if (hue < 60)
        r = k, g = x, b = 0;
    else if (hue < 120)
        r = x, g = k, b = 0;
    else if (hue < 180)
        r = 0, g = k, b = x;
    else if (hue < 240)
        r = 0, g = x, b = k;
    else if (hue < 300)
        r = x, g = 0, b = k;
    else
        r = k, g = 0, b = x;
    // Adding m lifts every channel to the value's floor: {0,0,255} gives k 0, m 1, so white.
    auto byte = [m](double c) { return uint8_t(std::trunc((c + m) * 255 + 0.5)); };
    return {byte(r), byte(g), byte(b)};
}

}  // namespace zorva::view
