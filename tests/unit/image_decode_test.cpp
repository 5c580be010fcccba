// Image data to image! values: decoding, and the header-only fallback for
// data the decoder cannot read, with the sizes a header may state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec/png.h"
#include "runtime/image.h"
#include "view/decode_image.h"

using namespace zorva;
using runtime::Value;

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian: the low byte goes first, and put_le32 writes the low half before the high, so
// 0x12345678 becomes 78 56 34 12.
void put_le16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put_le32(Bytes& b, size_t at, uint32_t v) {
    put_le16(b, at, v & 0xFFFF);
    put_le16(b, at + 2, v >> 16);
}
// Big-endian: put_be32 writes the high half first, so 0x80000000 becomes 80 00 00 00.
void put_be16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void put_be32(Bytes& b, size_t at, uint32_t v) {
    put_be16(b, at, v >> 16);
    put_be16(b, at + 2, v & 0xFFFF);
}

// The start of a GIF file stating a size, cut short after its header.
Bytes gif_header(uint32_t w, uint32_t h) {
    // Thirteen bytes: the six-byte signature, then width and height as little-endian 16-bit values
    // at 6 and 8, with the rest zero.
    Bytes b(13, 0);
    std::memcpy(b.data(), "GIF89a", 6);
    put_le16(b, 6, w);
    put_le16(b, 8, h);
    return b;
}

// A PNG signature and IHDR chunk stating a size, without image data.
Bytes png_header(uint32_t w, uint32_t h) {
    // Width and height go big-endian at 16 and 20, and everything after byte 25 stays zero.
    Bytes b(33, 0);
    std::memcpy(b.data(), "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    put_be32(b, 16, w);
    put_be32(b, 20, h);
    b[24] = 8;  // bit depth
    b[25] = 6;  // RGBA
    return b;
}

// A BMP file header and info header stating a size, without pixels.
Bytes bmp_header(uint32_t w, uint32_t h) {
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    // File size and pixel offset are both 54, so the pixel data would start exactly where the
    // buffer ends.
    put_le32(b, 2, 54);
    put_le32(b, 10, 54);
    put_le32(b, 14, 40);
    put_le32(b, 18, w);
    // Height is written as an unsigned 32-bit value; the cases pass uint32_t(-6) to state a
    // negative height.
    put_le32(b, 22, h);
    put_le16(b, 26, 1);
    put_le16(b, 28, 24);
    return b;
}

// JPEG markers: an APP0 segment, then a start-of-frame stating a size.
Bytes jpeg_header(uint32_t w, uint32_t h, uint8_t frame = 0xC0) {
    // The APP0 length of 16 counts its own two bytes, so 14 zero bytes fill the segment and the
    // frame marker starts at byte 20.
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
    b.resize(b.size() + 14, 0);
    Bytes sof = {0xFF, frame, 0, 17, 8, 0, 0, 0, 0, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1};
    // Height goes at offset 5 and width at offset 7 of the frame segment, both big-endian.
    put_be16(sof, 5, h);
    put_be16(sof, 7, w);
    b.insert(b.end(), sof.begin(), sof.end());
    return b;
}

// Truncates a copy to n bytes; an n beyond the size would pad with zeros instead.
Bytes cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

struct Decoded {
    bool ok;
    int64_t w = 0, h = 0;
    bool black = false;  // every pixel 0.0.0 with alpha 0
};

Decoded decode(const Bytes& b) {
    Value v;
    runtime::set_none(&v);
    // v starts as none so that a failed decode can be checked to have left it none.
    Decoded d{view::decode_image(&v, b.data(), b.size())};
    if (!d.ok) {
        EXPECT_EQ(v.type, runtime::Type::None);
        return d;
    }
    d.w = v.image->width;
    d.h = v.image->height;
    d.black = true;
    // Four bytes per pixel, so a 7 by 3 image scans 84 bytes, and black stays true only if every
    // one of them is zero.
    for (int64_t k = 0; k < d.w * d.h * 4; k++) d.black = d.black && v.image->pixels[k] == 0;
    return d;
}

TEST(ImageDecode, HeaderOnlyDataGivesABlackImageOfTheStatedSize) {
    // Sizes at the limits: 16385 by 16384 is 268,451,840 pixels, just over 2^28 = 268,435,456;
    // 0x80000000 is negative as a signed 32-bit value and, as a BMP height, has no positive
    // counterpart; uint32_t(-6) is a top-down height that yields 6.
    struct Case {
        const char* what;
        Bytes data;
        bool ok;
        int64_t w, h;
    } cases[] = {
        {"gif", gif_header(7, 3), true, 7, 3},
        {"gif of zero width", gif_header(0, 3), false, 0, 0},
        {"gif of 10 bytes", cut(gif_header(7, 3), 10), false, 0, 0},
        {"png", png_header(5, 9), true, 5, 9},
        {"png of zero height", png_header(5, 0), false, 0, 0},
        {"png of negative width", png_header(0x80000000u, 2), false, 0, 0},
        {"png above 2^28 pixels", png_header(16385, 16384), false, 0, 0},
        {"png of 24 bytes", cut(png_header(5, 9), 24), false, 0, 0},
        {"bmp", bmp_header(4, 6), true, 4, 6},
        {"bmp stored top down", bmp_header(4, uint32_t(-6)), true, 4, 6},
        {"bmp of negative width", bmp_header(uint32_t(-4), 6), false, 0, 0},
        {"bmp of the smallest height", bmp_header(4, 0x80000000u), false, 0, 0},
        {"bmp of zero width", bmp_header(0, 6), false, 0, 0},
        {"jpeg baseline", jpeg_header(300, 200), true, 300, 200},
        {"jpeg progressive", jpeg_header(12, 34, 0xC2), true, 12, 34},
        {"jpeg of zero height", jpeg_header(12, 0), false, 0, 0},
        {"jpeg without a frame", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 0, 0, 0, 0, 0, 0}, false, 0,
         0},
        {"jpeg with a segment length of 1",
         Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 0xFF, 0xC0, 0, 17, 8, 0, 9, 0, 9, 3, 1}, false, 0, 0},
        {"0x89 that is no png", Bytes{0x89, 'P', 'N', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0,    0,   0,   0,   0, 0, 1, 0, 0, 0, 1, 0, 0},
         false, 0, 0},
        {"B that is no bmp", Bytes(40, 'B'), false, 0, 0},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, false, 0, 0},
        {"nothing", Bytes{}, false, 0, 0},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.data);
        EXPECT_EQ(d.ok, c.ok) << c.what;
        // A wrong ok is already reported above, so sizes and pixels are checked only where both
        // the case and the decoder give an image.
        if (!c.ok || !d.ok) continue;
        EXPECT_EQ(d.w, c.w) << c.what;
        EXPECT_EQ(d.h, c.h) << c.what;
        EXPECT_TRUE(d.black) << c.what;
    }
}

struct TempFile {
    std::string path;
    // mkstemp creates a uniquely named file whose descriptor is closed at once; only the path is
    // kept, and the destructor deletes the file.
    TempFile() {
        char name[] = "/tmp/zorva-decode-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
    }
    ~TempFile() { std::filesystem::remove(path); }
};

Bytes read_all(const std::string& path) {
    Bytes b;
    // Reads byte by byte until EOF; a file that cannot be opened gives an empty vector.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
        std::fclose(f);
    }
    return b;
}

TEST(ImageDecode, WrittenPngComesBackWithTransparentPixelsBlack) {
    Value img;
    runtime::set_image(&img, 3, 2);
    const uint8_t px[6][4] = {{255, 0, 0, 255}, {255, 0, 0, 0}, {1, 2, 3, 128},
                              {0, 0, 0, 0},     {9, 8, 7, 254}, {200, 100, 50, 1}};
    std::memcpy(img.image->pixels, px, sizeof px);
    TempFile file;
    ASSERT_TRUE(codec::write_png(file.path.c_str(), img.image));
    Bytes data = read_all(file.path);
    Value back;
    ASSERT_TRUE(view::decode_image(&back, data.data(), data.size()));
    ASSERT_EQ(back.image->width, 3);
    ASSERT_EQ(back.image->height, 2);
    // Only the pixel whose fourth byte is 255 changes, with its colour zeroed; pixels whose fourth
    // byte is 0, 1, 128 or 254 keep their colour.
    const uint8_t want[6][4] = {{0, 0, 0, 255}, {255, 0, 0, 0}, {1, 2, 3, 128},
                                {0, 0, 0, 0},   {9, 8, 7, 254}, {200, 100, 50, 1}};
    EXPECT_EQ(std::memcmp(back.image->pixels, want, sizeof want), 0);

    // cut inside the image data: the header's size, black and opaque
    data.resize(data.size() - 20);
    // The truncated PNG still decodes, from its header, to 3 by 2 with every byte zero.
    Decoded d = decode(data);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.w, 3);
    EXPECT_EQ(d.h, 2);
    EXPECT_TRUE(d.black);
}

TEST(ImageDecode, DamagedDataNeverReadsOutsideIt) {
    // a written PNG with bytes flipped and cut at every length: each either
    // decodes to an image of at most 2^28 pixels or gives none
    Value img;
    runtime::set_image(&img, 9, 7);
    // Multiplying by 37 and truncating to a byte gives the 252 pixel bytes varying values.
    for (int k = 0; k < 9 * 7 * 4; k++) img.image->pixels[k] = uint8_t(k * 37);
    TempFile file;
    ASSERT_TRUE(codec::write_png(file.path.c_str(), img.image));
    Bytes data = read_all(file.path);
    std::mt19937 rng(3);
    // Every prefix length from 0 to the whole file is tried, and in each non-empty prefix one byte
    // is XORed with a value from 1 to 255, so that byte always changes.
    for (size_t cut = 0; cut <= data.size(); cut++) {
        Bytes b(data.begin(), data.begin() + long(cut));
        if (!b.empty()) b[rng() % b.size()] ^= uint8_t(1 + rng() % 255);
        Value v;
        if (view::decode_image(&v, b.data(), b.size())) {
            EXPECT_GE(v.image->width, 1);
            // kMaxDecodedPixels bounds any image that damaged data can produce.
            EXPECT_LE(v.image->width * v.image->height, runtime::kMaxDecodedPixels);
        }
    }
}

}  // namespace
