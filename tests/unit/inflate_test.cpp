// The inflater against streams made by zlib at every level and strategy,
// hand-made streams with one fault each, and damaged or random input.
#include "codec/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using namespace zorva::codec;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// A zlib stream of data; with `chunk`, a sync flush after every chunk bytes
// (empty stored blocks between the Huffman blocks).
Bytes deflate_with(const Bytes& data, int level, int strategy, int mem_level = 8,
                   size_t chunk = 0) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, mem_level, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()) + data.size() / 100 + 64);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    size_t pos = 0;
    do {
        size_t n = chunk ? std::min(chunk, data.size() - pos) : data.size() - pos;
        z.next_in = const_cast<uint8_t*>(data.data()) + pos;
        z.avail_in = static_cast<uInt>(n);
        pos += n;
        deflate(&z, pos == data.size() ? Z_FINISH : Z_SYNC_FLUSH);
    } while (pos < data.size());
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

InflateStatus run(const Bytes& in, Bytes* out = nullptr, size_t limit = kInflateLimit) {
    Inflated r;
    InflateStatus st = inflate_zlib(in.data(), in.size(), &r, limit);
    if (st == InflateStatus::Ok) {
        EXPECT_LE(r.size, limit);
    }
    if (out) out->assign(r.data, r.data + r.size);
    return st;
}

// Inputs that reach every block type and copy path: text, incompressible
// bytes, runs (distance 1) and short periods (distances 2 to 7).
std::vector<Bytes> samples() {
    std::mt19937 rng(20240611);
    std::string text;
    const char* words[] = {"deflate", "stream ", "block", " of ", "the\n", "zorva", ", ", "tree"};
    while (text.size() < 150000) text += words[rng() % 8];
    Bytes noise(70000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    Bytes mixed;
    for (int i = 0; i < 60000; i++)
        mixed.push_back(rng() % 5 ? uint8_t(i / 7 % 3) : uint8_t(rng()));
    return {Bytes{},
            bytes("a"),
            bytes(text),
            noise,
            Bytes(70000, 'x'),
            bytes(std::string(30000, 'a') + "abcabcabcabcabcabcabcabcabcab" + "0123456"),
            mixed};
}

// Writes deflate bits for hand-made streams: plain fields least significant
// bit first, Huffman codes most significant bit first.
struct BitWriter {
    Bytes out;
    int used = 8;
    BitWriter() {
        out.push_back(0x78);  // the zlib header
        out.push_back(0x9C);
    }
    void bit(uint32_t b) {
        if (used == 8) {
            out.push_back(0);
            used = 0;
        }
        out.back() |= static_cast<uint8_t>((b & 1) << used++);
    }
    BitWriter& bits(uint32_t v, int n) {
        for (int i = 0; i < n; i++) bit(v >> i);
        return *this;
    }
    BitWriter& code(uint32_t c, int len) {
        for (int i = len - 1; i >= 0; i--) bit(c >> i);
        return *this;
    }
    BitWriter& byte(uint8_t b) {
        used = 8;
        out.push_back(b);
        return *this;
    }
    Bytes finish(const Bytes& expected) {
        uint32_t a = adler32(expected.data(), expected.size());
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(a >> s));
        return out;
    }
};

// A final fixed-Huffman block header; literals below 144 take 8 bits.
BitWriter fixed_block() {
    return std::move(BitWriter().bits(1, 1).bits(1, 2));
}
constexpr uint32_t kFixedA = 0x30 + 'a', kFixedEnd = 0;

// A final dynamic block of 257 + 1 code lengths, sent with a code-length
// code that gives only symbols 18 and 0 a code (one bit each): a run of 138
// zero lengths, then a second zero run whose 7 extra bits the caller adds.
BitWriter zero_runs_block() {
    return std::move(BitWriter()
                         .bits(1, 1)
                         .bits(2, 2)
                         .bits(0, 10)
                         .bits(0, 4)
                         .bits(0, 6)
                         .bits(1, 3)
                         .bits(1, 3)
                         .code(1, 1)
                         .bits(127, 7)
                         .code(1, 1));
}

}  // namespace

TEST(Inflate, DecodesZlibStreamsAtEveryLevelAndStrategy) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const Bytes& data : samples()) {
        for (int level = 0; level <= 9; level++) {
            for (int strategy : strategies) {
                Bytes got;
                ASSERT_EQ(run(deflate_with(data, level, strategy), &got), InflateStatus::Ok)
                    << "size " << data.size() << " level " << level << " strategy " << strategy;
                ASSERT_EQ(got, data) << "size " << data.size() << " level " << level;
            }
        }
        // Many small blocks, and sync flushes that leave empty stored blocks.
        Bytes got;
        EXPECT_EQ(run(deflate_with(data, 6, Z_DEFAULT_STRATEGY, 1, 999), &got), InflateStatus::Ok);
        EXPECT_EQ(got, data);
    }
}

TEST(Inflate, HandMadeStreams) {
    const Bytes a = bytes("a"), hi = bytes("hi");
    struct Case {
        const char* what;
        Bytes stream;
        InflateStatus want;
    };
    const Case cases[] = {
        {"fixed literal", fixed_block().code(kFixedA, 8).code(kFixedEnd, 7).finish(a),
         InflateStatus::Ok},
        {"stored block",
         BitWriter().bits(1, 3).byte(2).byte(0).byte(0xFD).byte(0xFF).byte('h').byte('i').finish(
             hi),
         InflateStatus::Ok},
        {"trailing bytes after the checksum",
         [&] {
             Bytes s = fixed_block().code(kFixedA, 8).code(kFixedEnd, 7).finish(a);
             s.insert(s.end(), {1, 0, 0, 0});
             return s;
         }(),
         InflateStatus::Ok},
        {"match after a literal",
         fixed_block()
             .code(kFixedA, 8)
             .code(1, 7)
             .code(0, 5)
             .code(kFixedEnd, 7)
             .finish(bytes("aaaa")),
         InflateStatus::Ok},
        {"empty input", Bytes{}, InflateStatus::Corrupt},
        {"header only", Bytes{0x78, 0x9C}, InflateStatus::Corrupt},
        {"wrong header byte", Bytes{0x08, 0x1D, 0x03, 0, 0, 0, 0, 1}, InflateStatus::Corrupt},
        {"checksum mismatch", fixed_block().code(kFixedA, 8).code(kFixedEnd, 7).finish(hi),
         InflateStatus::Corrupt},
        {"block type 3", BitWriter().bits(1, 1).bits(3, 2).finish(a), InflateStatus::Corrupt},
        {"stored lengths disagree",
         BitWriter().bits(1, 3).byte(2).byte(0).byte(0xFD).byte(0xFE).byte('h').byte('i').finish(
             hi),
         InflateStatus::Corrupt},
        {"stored block past the data",
         BitWriter().bits(1, 3).byte(9).byte(0).byte(0xF6).byte(0xFF).byte('h').out,
         InflateStatus::Corrupt},
        {"distance before the start",
         fixed_block().code(1, 7).code(0, 5).code(kFixedEnd, 7).finish(Bytes{}),
         InflateStatus::Corrupt},
        {"length symbol 286", fixed_block().code(kFixedA, 8).code(0xC6, 8).finish(a),
         InflateStatus::Corrupt},
        {"distance symbol 30",
         fixed_block().code(kFixedA, 8).code(1, 7).code(30, 5).code(kFixedEnd, 7).finish(a),
         InflateStatus::Corrupt},
        {"no final block", BitWriter().bits(0, 1).bits(1, 2).code(kFixedEnd, 7).finish(Bytes{}),
         InflateStatus::Corrupt},
        // Dynamic headers: 257 + HLIT, 1 + HDIST and 4 + HCLEN counts first.
        {"over-subscribed code-length code",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(15, 4);
             for (int i = 0; i < 19; i++) w.bits(1, 3);
             return w.finish(Bytes{});
         }(),
         InflateStatus::Corrupt},
        {"repeat with nothing to repeat",  // code lengths for symbols 16, 17, 18, 0
         BitWriter()
             .bits(1, 1)
             .bits(2, 2)
             .bits(0, 10)
             .bits(0, 4)
             .bits(1, 3)
             .bits(0, 6)
             .bits(1, 3)
             .code(1, 1)
             .bits(0, 2)
             .finish(Bytes{}),
         InflateStatus::Corrupt},
        {"repeat past the last length", zero_runs_block().bits(127, 7).finish(Bytes{}),
         InflateStatus::Corrupt},
        {"no end-of-block code", zero_runs_block().bits(109, 7).finish(Bytes{}),
         InflateStatus::Corrupt},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.stream), c.want) << c.what;
}

TEST(Inflate, OutputLimit) {
    Bytes zeros(1 << 20, 0), got;
    Bytes stream = deflate_with(zeros, 9, Z_DEFAULT_STRATEGY);
    EXPECT_EQ(run(stream, &got, zeros.size()), InflateStatus::Ok);
    EXPECT_EQ(got, zeros);
    EXPECT_EQ(run(stream, nullptr, zeros.size() - 1), InflateStatus::TooLarge);
    EXPECT_EQ(run(deflate_with(Bytes(300, 1), 0, Z_DEFAULT_STRATEGY), nullptr, 299),
              InflateStatus::TooLarge);  // a stored block
    EXPECT_EQ(run(deflate_with(Bytes{}, 6, Z_DEFAULT_STRATEGY), nullptr, 0), InflateStatus::Ok);
}

TEST(Inflate, TruncatedStreamsAreCorrupt) {
    for (const Bytes& data : {samples()[2], samples()[3]}) {
        Bytes part(data.begin(), data.begin() + 3000);
        for (int level : {0, 1, 6}) {
            Bytes stream = deflate_with(part, level, Z_DEFAULT_STRATEGY);
            for (size_t n = 0; n < stream.size(); n++) {
                Bytes cut(stream.begin(), stream.begin() + n);
                ASSERT_EQ(run(cut), InflateStatus::Corrupt) << "level " << level << " cut " << n;
            }
        }
    }
}

// Every single-bit flip either is caught or (in the skipped header byte)
// changes nothing.
TEST(Inflate, BitFlipsAreCaught) {
    std::vector<Bytes> inputs = samples();
    for (size_t k : {2u, 5u, 6u}) {
        Bytes part(inputs[k].begin(), inputs[k].begin() + 2000);
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
            Bytes stream = deflate_with(part, 6, strategy);
            for (size_t bit = 0; bit < stream.size() * 8; bit++) {
                Bytes bad = stream, got;
                bad[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
                InflateStatus st = run(bad, &got);
                ASSERT_NE(st, InflateStatus::TooLarge);
                if (st == InflateStatus::Ok) {
                    ASSERT_EQ(got, part) << "flip of bit " << bit;
                }
            }
        }
    }
}

TEST(Inflate, RandomInputNeverOverruns) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; i++) {
        Bytes in(rng() % 700);
        for (auto& b : in) b = static_cast<uint8_t>(rng());
        if (!in.empty() && i % 8) in[0] = 0x78;
        // Mostly Huffman block headers, the rest random.
        if (in.size() > 2 && i % 3) in[2] = static_cast<uint8_t>((in[2] & ~6) | (i % 2 ? 2 : 4));
        EXPECT_NE(run(in, nullptr, 1 << 16), InflateStatus::Ok);
    }
}

TEST(Inflate, Adler32) {
    const Bytes wiki = bytes("Wikipedia");
    EXPECT_EQ(adler32(wiki.data(), wiki.size()), 0x11E60398u);
    Bytes ff(100000, 0xFF);
    EXPECT_EQ(adler32(ff.data(), ff.size()), ::adler32(1, ff.data(), uInt(ff.size())));
    EXPECT_EQ(adler32(nullptr, 0), 1u);
}
