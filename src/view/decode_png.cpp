#include "view/decode_png.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/image.h"

namespace zorva::view {

using namespace runtime;

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Plain bytes outside the collector's heap, gone when decoding ends.
using Bytes = std::unique_ptr<uint8_t, decltype(&std::free)>;

struct Piece {
    const uint8_t* data;
    uint32_t size;
};

// The image data chunks of a plain PNG, with its size and channel count.
struct Plain {
    int64_t width = 0, height = 0;
    int channels = 0;
    std::vector<Piece> pieces;
};

// Walks the chunks: IHDR first (8-bit RGB or RGBA, no interlace), then
// IDAT chunks and ancillary chunks up to IEND.
bool read_chunks(const uint8_t* b, size_t n, Plain* png) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n < 8 + 25 || std::memcmp(b, kSignature, 8) != 0) return false;
    size_t pos = 8;
    bool header = false;
    while (pos + 12 <= n) {
        uint32_t length = be32(b + pos);
        const uint8_t* type = b + pos + 4;
        const uint8_t* data = b + pos + 8;
        if (length > n - pos - 12) return false;
        if (!header) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return false;
            uint32_t w = be32(data), h = be32(data + 4);
            uint8_t depth = data[8], colour = data[9];
            // the general decoder takes sides up to 2^24
            constexpr uint32_t kMaxSide = uint32_t(1) << 24;
            if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide ||
                int64_t(h) > kMaxDecodedPixels / int64_t(w))
                return false;
            if (depth != 8 || (colour != 2 && colour != 6) || data[10] || data[11] || data[12])
                return false;
            png->width = w;
            png->height = h;
            png->channels = colour == 6 ? 4 : 3;
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (length) png->pieces.push_back({data, length});
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return !png->pieces.empty();
        } else if (!(type[0] & 0x20) || std::memcmp(type, "tRNS", 4) == 0) {
            return false;  // a palette, transparency or an unknown critical chunk
        }
        pos += size_t(length) + 12;
    }
    return false;
}

// Inflates the image data chunks as one zlib stream into `raw`: the
// stream must be whole and give exactly the rows.
bool inflate_pieces(const Plain& png, uint8_t* raw, size_t raw_size) {
    Bytes joined(nullptr, &std::free);
    const uint8_t* in = png.pieces[0].data;
    size_t in_size = png.pieces[0].size;
    if (png.pieces.size() > 1) {
        in_size = 0;
        for (const Piece& p : png.pieces) in_size += p.size;
        joined.reset(static_cast<uint8_t*>(std::malloc(in_size)));
        if (!joined) return false;
        uint8_t* at = joined.get();
        for (const Piece& p : png.pieces)
            at = static_cast<uint8_t*>(std::memcpy(at, p.data, p.size)) + p.size;
        in = joined.get();
    }
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) return false;
    size_t got = 0;
    libdeflate_result r = libdeflate_zlib_decompress(d, in, in_size, raw, raw_size, &got);
    libdeflate_free_decompressor(d);
    return r == LIBDEFLATE_SUCCESS && got == raw_size;
}

uint8_t paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes a row's filter in place; `prev` is the row above, unfiltered
// (zeros above the first row).
template <int bpp>
bool unfilter(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t len) {
    switch (filter) {
        case 0: return true;
        case 1:
            for (size_t i = bpp; i < len; i++) row[i] = uint8_t(row[i] + row[i - bpp]);
            return true;
        case 2:
            for (size_t i = 0; i < len; i++) row[i] = uint8_t(row[i] + prev[i]);
            return true;
        case 3:
            for (size_t i = 0; i < bpp; i++) row[i] = uint8_t(row[i] + (prev[i] >> 1));
            for (size_t i = bpp; i < len; i++)
                row[i] = uint8_t(row[i] + ((row[i - bpp] + prev[i]) >> 1));
            return true;
        case 4:
            for (size_t i = 0; i < bpp; i++) row[i] = uint8_t(row[i] + prev[i]);
            for (size_t i = bpp; i < len; i++)
                row[i] = uint8_t(row[i] + paeth(row[i - bpp], prev[i], prev[i - bpp]));
            return true;
        default: return false;
    }
}

// The unfiltered rows into the image: alpha turned around, fully
// transparent pixels black; RGB rows get opaque pixels.
template <int bpp>
bool rows_to_image(uint8_t* raw, const Plain& png, ImageRecord* img) {
    size_t len = size_t(png.width) * bpp;
    Bytes zeros(static_cast<uint8_t*>(std::calloc(len, 1)), &std::free);
    if (!zeros) return false;
    const uint8_t* prev = zeros.get();
    uint8_t* dst = img->pixels;
    for (int64_t y = 0; y < png.height; y++) {
        uint8_t* line = raw + size_t(y) * (len + 1);
        uint8_t* row = line + 1;
        if (!unfilter<bpp>(line[0], row, prev, len)) return false;
        for (const uint8_t* src = row; src < row + len; src += bpp, dst += 4) {
            store_decoded_pixel(dst, src, bpp == 4 ? src[3] : 255);
        }
        prev = row;
    }
    return true;
}

}  // namespace

bool decode_plain_png(Value* out, const uint8_t* data, size_t size) {
    Plain png;
    if (!data || !read_chunks(data, size, &png)) return false;
    size_t raw_size = size_t(png.height) * (size_t(png.width) * size_t(png.channels) + 1);
    Bytes raw(static_cast<uint8_t*>(std::malloc(raw_size)), &std::free);
    if (!raw || !inflate_pieces(png, raw.get(), raw_size)) return false;
    ImageRecord* img = image_try_new(png.width, png.height);
    if (!img) return false;
    bool ok = png.channels == 4 ? rows_to_image<4>(raw.get(), png, img)
                                : rows_to_image<3>(raw.get(), png, img);
    if (!ok) return false;
    set_image_record(out, img);
    return true;
}

}  // namespace zorva::view
