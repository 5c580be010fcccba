// The fast reader of plain PNG files against the general decoder: whenever
// it takes a file, the general decoder must read the same pixels from it.
// Files are made here with every row filter, in RGB and RGBA, then damaged.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "runtime/image.h"
#include "view/decode_png.h"

using namespace zorva;
using runtime::Value;

namespace {

using Bytes = std::vector<uint8_t>;

void put_be32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void put_chunk(Bytes& out, const char* type, const Bytes& data) {
    put_be32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, uint32_t(crc32(0, out.data() + start, uInt(data.size() + 4))));
}

// A PNG of random pixels whose rows use random filters (the filtered
// bytes are random too: any bytes are a valid filtered row), its image
// data split over several IDAT chunks.
Bytes random_png(std::mt19937& rng, uint32_t w, uint32_t h, int channels) {
    Bytes raw;
    for (uint32_t y = 0; y < h; y++) {
        raw.push_back(uint8_t(rng() % 5));
        for (uint32_t i = 0; i < w * uint32_t(channels); i++) raw.push_back(uint8_t(rng()));
    }
    uLongf packed_size = compressBound(raw.size());
    Bytes packed(packed_size);
    compress2(packed.data(), &packed_size, raw.data(), raw.size(), 6);
    packed.resize(packed_size);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put_be32(header, w);
    put_be32(header, h);
    header.insert(header.end(), {8, uint8_t(channels == 4 ? 6 : 2), 0, 0, 0});
    put_chunk(png, "IHDR", header);
    put_chunk(png, "tEXt", Bytes{'a', 0, 'b'});
    size_t half = packed.size() / 2;
    put_chunk(png, "IDAT", Bytes(packed.begin(), packed.begin() + long(half)));
    put_chunk(png, "IDAT", Bytes(packed.begin() + long(half), packed.end()));
    put_chunk(png, "IEND", Bytes{});
    return png;
}

// Whether the fast reader took the data; when it did, the general decoder
// must give the same pixels (after the same alpha rule).
bool agrees(const Bytes& png, bool* taken) {
    Value fast;
    *taken = view::decode_plain_png(&fast, png.data(), png.size());
    if (!*taken) return true;
    int w = 0, h = 0, n = 0;
    uint8_t* px = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 4);
    if (!px) return false;
    bool same = w == fast.image->width && h == fast.image->height;
    for (int64_t k = 0; same && k < int64_t(w) * h; k++) {
        const uint8_t* s = px + k * 4;
        const uint8_t* d = fast.image->pixels + k * 4;
        uint8_t want[4] = {s[3] ? s[0] : uint8_t(0), s[3] ? s[1] : uint8_t(0),
                           s[3] ? s[2] : uint8_t(0), uint8_t(255 - s[3])};
        same = std::memcmp(d, want, 4) == 0;
    }
    stbi_image_free(px);
    return same;
}

TEST(ImagePngRead, TakesEveryFilterAsTheGeneralDecoderReadsIt) {
    std::mt19937 rng(11);
    int taken_count = 0;
    for (int round = 0; round < 60; round++) {
        uint32_t w = 1 + rng() % 40, h = 1 + rng() % 20;
        int channels = round % 2 ? 4 : 3;
        Bytes png = random_png(rng, w, h, channels);
        bool taken;
        EXPECT_TRUE(agrees(png, &taken)) << w << "x" << h << " channels " << channels;
        EXPECT_TRUE(taken) << w << "x" << h;
        taken_count += taken;
    }
    EXPECT_EQ(taken_count, 60);
}

TEST(ImagePngRead, DamagedFilesAreDeclinedOrReadAlike) {
    std::mt19937 rng(5);
    for (int round = 0; round < 400; round++) {
        Bytes png = random_png(rng, 1 + rng() % 12, 1 + rng() % 6, round % 2 ? 4 : 3);
        // flip a few bytes, or cut the file
        if (round % 3 == 0) {
            png.resize(rng() % png.size());
        } else {
            for (int k = 0; k < 1 + round % 4; k++)
                png[rng() % png.size()] ^= uint8_t(1 + rng() % 255);
        }
        bool taken;
        EXPECT_TRUE(agrees(png, &taken)) << "round " << round;
    }
}

TEST(ImagePngRead, DeclinesWhatItDoesNotTake) {
    std::mt19937 rng(2);
    Bytes good = random_png(rng, 3, 2, 4);
    struct Case {
        const char* what;
        size_t at;      // byte to change
        uint8_t value;  // its new value
    } cases[] = {
        {"16-bit", 24, 16},
        {"palette", 25, 3},
        {"grey", 25, 0},
        {"interlaced", 28, 1},
    };
    for (const Case& c : cases) {
        Bytes png = good;
        png[c.at] = c.value;
        // keep the header's CRC right: the reader must decline for the content
        uint32_t crc = uint32_t(crc32(0, png.data() + 12, 17));
        for (int k = 0; k < 4; k++) png[29 + size_t(k)] = uint8_t(crc >> (24 - 8 * k));
        Value v;
        EXPECT_FALSE(view::decode_plain_png(&v, png.data(), png.size())) << c.what;
    }
    // a row filter above 4: the rows are made again with one bad filter byte
    Bytes raw = {5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uLongf packed_size = compressBound(raw.size());
    Bytes packed(packed_size);
    compress2(packed.data(), &packed_size, raw.data(), raw.size(), 6);
    packed.resize(packed_size);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put_be32(header, 3);
    put_be32(header, 1);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", Bytes{});
    Value v;
    EXPECT_FALSE(view::decode_plain_png(&v, png.data(), png.size()));
}

}  // namespace
