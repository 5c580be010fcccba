// The per-pixel effects, mirroring and quarter turns. Channel changes go
// through a table of the 256 results per channel, made once per call.
#include <algorithm>
#include <bit>
#include <cstring>

#include "view/effects.h"

namespace zorva::view {

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

namespace {

using Table = uint8_t[256];

int64_t pixel_count(const ImageRecord* img) {
    return img && img->pixels && img->width > 0 && img->height > 0 ? img->width * img->height : 0;
}

// Red, green and blue through their own tables; alpha stays.
void map_channels(ImageRecord* img, const Table& r, const Table& g, const Table& b) {
    uint8_t* p = img->pixels;
    int64_t n = pixel_count(img);
    for (int64_t k = 0; k < n; k++, p += 4) {
        p[0] = r[p[0]];
        p[1] = g[p[1]];
        p[2] = b[p[2]];
    }
}

void map_channels(ImageRecord* img, const Table& t) {
    map_channels(img, t, t, t);
}

}  // namespace

ImageRecord* copy_image(const ImageRecord* img) {
    if (!img || !img->pixels) return nullptr;
    ImageRecord* copy = runtime::image_try_new(img->width, img->height);
    if (copy) std::memcpy(copy->pixels, img->pixels, size_t(pixel_count(copy)) * 4);
    return copy;
}

void mirror_rows(ImageRecord* img) {
    if (!pixel_count(img)) return;
    auto* p = reinterpret_cast<uint32_t*>(img->pixels);
    for (int64_t y = 0; y < img->height; y++, p += img->width) std::reverse(p, p + img->width);
}

void mirror_columns(ImageRecord* img) {
    if (!pixel_count(img)) return;
    size_t row = size_t(img->width) * 4;
    for (int64_t top = 0, bottom = img->height - 1; top < bottom; top++, bottom--)
        std::swap_ranges(img->pixels + size_t(top) * row, img->pixels + size_t(top + 1) * row,
                         img->pixels + size_t(bottom) * row);
}

ImageRecord* rotate_quarter(const ImageRecord* img) {
    if (!pixel_count(img)) return nullptr;
    int64_t w = img->width, h = img->height;
    ImageRecord* out = runtime::image_try_new(h, w);
    if (!out) return nullptr;
    // source (x, y) goes to (h - 1 - y, x) of the turned image, h wide
    auto* src = reinterpret_cast<const uint32_t*>(img->pixels);
    auto* dst = reinterpret_cast<uint32_t*>(out->pixels);
    for (int64_t y = 0; y < h; y++) {
        const uint32_t* s = src + y * w;
        uint32_t* d = dst + (h - 1 - y);
        for (int64_t x = 0; x < w; x++) d[x * h] = s[x];
    }
    return out;
}

void invert(ImageRecord* img) {
    Table t;
    for (int c = 0; c < 256; c++) t[c] = uint8_t(~c);
    map_channels(img, t);
}

void luma(ImageRecord* img, int64_t n) {
    Table t;
    for (int c = 0; c < 256; c++)
        t[c] = uint8_t(std::clamp<int64_t>(c + std::clamp<int64_t>(n, -256, 256), 0, 255));
    map_channels(img, t);
}

void multiply(ImageRecord* img, const uint8_t factors[3]) {
    Table t[3];
    for (int ch = 0; ch < 3; ch++)
        for (int c = 0; c < 256; c++) {
            int v = c * factors[ch];
            t[ch][c] = uint8_t(v > 32767 ? 255 : v / 128);
        }
    map_channels(img, t[0], t[1], t[2]);
}

void grayscale(ImageRecord* img) {
    // a pixel as one little-endian word: red in the low byte, alpha in the
    // high one; the weighted sum (at most 25500) times 5243 >> 19 is exactly
    // its hundredths
    auto* p = reinterpret_cast<uint32_t*>(img->pixels);
    int64_t n = pixel_count(img);
    for (int64_t k = 0; k < n; k++) {
        uint32_t v = p[k];
        uint32_t sum = 30u * (v & 255) + 59u * (v >> 8 & 255) + 11u * (v >> 16 & 255);
        p[k] = (v & 0xFF000000u) | (sum * 5243u >> 19) * 0x010101u;
    }
}

void key(ImageRecord* img, const uint8_t rgb[3]) {
    uint8_t* p = img->pixels;
    int64_t n = pixel_count(img);
    for (int64_t k = 0; k < n; k++, p += 4)
        if (p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]) p[3] = 255;
}

void colorize(ImageRecord* img, const uint8_t tint[3], int strength) {
    int s = std::clamp(strength, 0, 255);
    Table t[3];
    for (int ch = 0; ch < 3; ch++)
        for (int c = 0; c < 256; c++) t[ch][c] = uint8_t((tint[ch] * s + c * (255 - s)) / 255);
    map_channels(img, t[0], t[1], t[2]);
}

}  // namespace zorva::view
