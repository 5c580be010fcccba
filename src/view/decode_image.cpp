#include "view/decode_image.h"

#include <stb_image.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "runtime/image.h"
#include "view/decode_png.h"

namespace zorva::view {

using namespace runtime;

namespace {

uint32_t le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t be16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | uint32_t(p[1]);
}
int32_t le32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}
int32_t be32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
                   uint32_t(p[3]));
}

// A size read from outside data: both sides at least 1 and at most 2^28
// pixels together (computed in 64 bits).
bool usable(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxDecodedPixels &&
           height <= kMaxDecodedPixels / width;
}

// The first start-of-frame marker (baseline, extended, progressive or
// lossless) of JPEG data, found by walking the marker segments.
bool jpeg_size(const uint8_t* b, size_t n, int64_t* width, int64_t* height) {
    size_t i = 2;
    while (i + 9 < n) {
        if (b[i] != 0xFF) {
            i++;
            continue;
        }
        uint8_t marker = b[i + 1];
        if (marker >= 0xC0 && marker <= 0xC3) {
            *height = be16(b + i + 5);
            *width = be16(b + i + 7);
            return true;
        }
        uint32_t length = be16(b + i + 2);
        if (length <= 1) return false;
        i += size_t(length) + 2;
    }
    return false;
}

// The size the header states, without checking it.
bool stated_size(const uint8_t* b, size_t n, int64_t* width, int64_t* height) {
    if (n > 10 && std::memcmp(b, "GIF8", 4) == 0) {
        *width = le16(b + 6);
        *height = le16(b + 8);
        return true;
    }
    if (n >= 25 && std::memcmp(b, "\x89PNG", 4) == 0) {
        *width = be32(b + 16);
        *height = be32(b + 20);
        return true;
    }
    if (n > 26 && b[0] == 'B' && b[1] == 'M') {
        *width = le32(b + 18);
        *height = std::llabs(int64_t(le32(b + 22)));
        return true;
    }
    if (n > 4 && b[0] == 0xFF && b[1] == 0xD8) return jpeg_size(b, n, width, height);
    return false;
}

// Copies decoded pixels (alpha 255 opaque) into a new image, alpha turned
// around; a fully transparent pixel becomes transparent black. False when
// the image cannot be allocated.
bool take_pixels(Value* out, const uint8_t* src, int64_t width, int64_t height) {
    ImageRecord* rec = image_try_new(width, height);
    if (!rec) return false;
    uint8_t* dst = rec->pixels;
    int64_t count = width * height;
    for (int64_t k = 0; k < count; k++, src += 4, dst += 4) {
        store_decoded_pixel(dst, src, src[3]);
    }
    set_image_record(out, rec);
    return true;
}

// Frees what stb_image allocated on every way out.
struct StbPixels {
    uint8_t* p;
    ~StbPixels() { stbi_image_free(p); }
};

}  // namespace

bool header_size(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
    int64_t w = 0, h = 0;
    if (!data || !stated_size(data, size, &w, &h) || !usable(w, h)) return false;
    *width = w;
    *height = h;
    return true;
}

bool decode_image(Value* out, const uint8_t* data, size_t size) {
    if (!data || size == 0) return false;
    if (size <= size_t(INT_MAX)) {
        int len = int(size), w = 0, h = 0, channels = 0;
        // a size too large is refused before the decoder allocates for it
        // (a bottom-up BMP is told with a negative height)
        if (stbi_info_from_memory(data, len, &w, &h, &channels) &&
            !usable(std::llabs(int64_t(w)), std::llabs(int64_t(h))))
            return false;
        if (decode_plain_png(out, data, size)) return true;
        StbPixels px{stbi_load_from_memory(data, len, &w, &h, &channels, 4)};
        if (px.p && usable(w, h)) return take_pixels(out, px.p, w, h);
    }
    int64_t w, h;
    if (!header_size(data, size, &w, &h)) return false;
    ImageRecord* rec = image_try_new(w, h);
    if (!rec) return false;
    std::memset(rec->pixels, 0, size_t(w) * size_t(h) * 4);
    set_image_record(out, rec);
    return true;
}

}  // namespace zorva::view
