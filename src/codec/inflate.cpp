#include "codec/inflate.h"

#include <algorithm>
#include <cstring>

#include "runtime/memory.h"

namespace zorva::codec {

namespace {

// ---------------------------------------------------------------- decode tables

// A table entry packs what one lookup yields:
//   bits 0-3    bits of input the code takes (whole code, also in subtables)
//   bits 4-7    kind
//   bits 8-15   extra bits that follow a length or distance code; for a
//               link, the index width of its subtable
//   bits 16-31  literal byte, length or distance base, or subtable offset
// Distance symbols use the kind kLength.
enum Kind : uint32_t { kLiteral = 0, kLength = 1, kEnd = 2, kLink = 3, kBad = 4 };

constexpr uint32_t entry(uint32_t kind, uint32_t extra, uint32_t value) {
    return kind << 4 | extra << 8 | value << 16;
}
inline uint32_t bits_of(uint32_t e) {
    return e & 15;
}
inline uint32_t kind_of(uint32_t e) {
    return e >> 4 & 15;
}
inline uint32_t extra_of(uint32_t e) {
    return e >> 8 & 0xFF;
}
inline uint32_t value_of(uint32_t e) {
    return e >> 16;
}

constexpr int kLitRoot = 10, kDistRoot = 8, kCodeRoot = 7, kMaxBits = 15;
constexpr uint64_t kLitMask = (1u << kLitRoot) - 1, kDistMask = (1u << kDistRoot) - 1;
// The primary part plus, at worst, one full-depth subtable per symbol.
constexpr size_t kLitTableSize = (1u << kLitRoot) + 288 * (1u << (kMaxBits - kLitRoot));
constexpr size_t kDistTableSize = (1u << kDistRoot) + 32 * (1u << (kMaxBits - kDistRoot));
constexpr size_t kCodeTableSize = 1u << kCodeRoot;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which code-length code lengths are stored.
constexpr uint8_t kCodeOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                    11, 4,  12, 3, 13, 2, 14, 1, 15};

// What each symbol decodes to, before its code length is added.
struct SymbolInfo {
    uint32_t lit[288];
    uint32_t dist[32];
    uint32_t code[19];
};
constexpr SymbolInfo make_info() {
    SymbolInfo t{};
    for (uint32_t s = 0; s < 288; s++)
        t.lit[s] = s < 256    ? entry(kLiteral, 0, s)
                   : s == 256 ? entry(kEnd, 0, 0)
                   : s < 286  ? entry(kLength, kLengthExtra[s - 257], kLengthBase[s - 257])
                              : entry(kBad, 0, 0);
    for (uint32_t s = 0; s < 32; s++)
        t.dist[s] = s < 30 ? entry(kLength, kDistExtra[s], kDistBase[s]) : entry(kBad, 0, 0);
    for (uint32_t s = 0; s < 19; s++) t.code[s] = entry(kLiteral, 0, s);
    return t;
}
constexpr SymbolInfo kInfo = make_info();

uint32_t reverse_bits(uint32_t code, int len) {
    uint32_t r = 0;
    for (int i = 0; i < len; i++, code >>= 1) r = r << 1 | (code & 1);
    return r;
}

// Fills `table` for the canonical code of lens[0..n): a primary part
// indexed by the next `root` input bits, and for longer codes subtables
// after it. False when the lengths over-subscribe the code space. An
// incomplete code is accepted; its unused bit patterns decode as kBad.
bool build_table(uint32_t* table, size_t capacity, int root, const uint8_t* lens, int n,
                 const uint32_t* info) {
    int count[kMaxBits + 1] = {};
    for (int s = 0; s < n; s++) count[lens[s]]++;
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; len++) {
        left = (left << 1) - count[len];
        if (left < 0) return false;
    }
    int offset[kMaxBits + 2] = {};
    for (int len = 1; len <= kMaxBits; len++) offset[len + 1] = offset[len] + count[len];
    uint16_t sorted[288];
    for (int s = 0; s < n; s++)
        if (lens[s]) sorted[offset[lens[s]]++] = static_cast<uint16_t>(s);

    const uint32_t primary = 1u << root;
    std::fill(table, table + primary, entry(kBad, 0, 0));
    size_t next_sub = primary;
    uint32_t prefix = ~0u, sub_bits = 0;
    size_t sub = 0;
    uint32_t code = 0;  // canonical code, first bit most significant
    int i = 0;
    for (int len = 1; len <= kMaxBits; len++, code <<= 1) {
        for (int k = count[len]; k > 0; k--, code++) {
            uint32_t e = info[sorted[i++]] | static_cast<uint32_t>(len);
            uint32_t rev = reverse_bits(code, len);
            if (len <= root) {
                for (uint32_t j = rev; j < primary; j += 1u << len) table[j] = e;
                continue;
            }
            if ((rev & (primary - 1)) != prefix) {
                // A new subtable, as deep as the longest code under this
                // prefix: codes after this one fill its slots in order.
                prefix = rev & (primary - 1);
                int depth = len, room = (1 << (len - root)) - k;
                while (room > 0 && depth < kMaxBits) room = (room << 1) - count[++depth];
                sub_bits = static_cast<uint32_t>(depth - root);
                if (next_sub + (size_t(1) << sub_bits) > capacity) return false;
                sub = next_sub;
                next_sub += size_t(1) << sub_bits;
                std::fill(table + sub, table + next_sub, entry(kBad, 0, 0));
                table[prefix] = entry(kLink, sub_bits, static_cast<uint32_t>(sub));
            }
            for (uint32_t j = rev >> root; j < (1u << sub_bits); j += 1u << (len - root))
                table[sub + j] = e;
        }
    }
    return true;
}

struct FixedTables {
    uint32_t lit[kLitTableSize];
    uint32_t dist[kDistTableSize];
    FixedTables() {
        uint8_t lens[288];
        std::fill(lens, lens + 144, 8);
        std::fill(lens + 144, lens + 256, 9);
        std::fill(lens + 256, lens + 280, 7);
        std::fill(lens + 280, lens + 288, 8);
        build_table(lit, kLitTableSize, kLitRoot, lens, 288, kInfo.lit);
        std::fill(lens, lens + 32, 5);
        build_table(dist, kDistTableSize, kDistRoot, lens, 32, kInfo.dist);
    }
};

const FixedTables& fixed_tables() {
    static const FixedTables* t = new FixedTables();
    return *t;
}

// ---------------------------------------------------------------- output

// Bytes the copy loops may write past the end of the output.
constexpr size_t kSlack = 16;

struct Output {
    uint8_t* start;
    size_t used, cap, limit;

    // Room for `need` more bytes, doubling; false past the limit.
    bool grow(size_t need) {
        if (need > limit - used) return false;
        size_t want = std::min(std::max(cap * 2, used + need), limit);
        start = static_cast<uint8_t*>(runtime::realloc_gc(start, want + kSlack));
        cap = want;
        return true;
    }
};

inline uint64_t load_le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Zero bytes fed past the end of the input before data counts as truncated.
constexpr size_t kMaxOverread = 16;

// ---------------------------------------------------------------- blocks

// Decodes deflate blocks from in[0..n) up to the final one into `out`;
// `*used` receives the input bytes taken, counting to the byte boundary.
InflateStatus inflate_blocks(const uint8_t* const start, size_t n, Output& out, size_t* used) {
    const uint8_t* in = start;
    const uint8_t* const in_end = start + n;
    size_t overread = 0;
    uint64_t bits = 0;  // input bits, the next one lowest
    unsigned nbits = 0;
    uint8_t* ostart = out.start;
    uint8_t* op = ostart + out.used;
    uint8_t* oend = ostart + out.cap;

    // At least 56 bits in `bits` afterwards; past the end of the input zero
    // bytes are fed and counted. False once too many were needed.
    auto refill = [&]() __attribute__((always_inline)) {
        if (in_end - in >= 8) {
            bits |= load_le64(in) << nbits;
            in += (63 - nbits) >> 3;
            nbits |= 56;
            return true;
        }
        for (; nbits < 56; nbits += 8) {
            if (in < in_end)
                bits |= uint64_t(*in++) << nbits;
            else
                overread++;
        }
        return overread <= kMaxOverread;
    };
    auto consume = [&](unsigned k) __attribute__((always_inline)) {
        bits >>= k;
        nbits -= k;
    };
    auto take = [&](unsigned k) __attribute__((always_inline)) {
        auto v = static_cast<uint32_t>(bits & ((uint64_t(1) << k) - 1));
        consume(k);
        return v;
    };
    // Room for k more output bytes.
    auto reserve = [&](size_t k) {
        out.used = static_cast<size_t>(op - ostart);
        if (!out.grow(k)) return false;
        ostart = out.start;
        op = ostart + out.used;
        oend = ostart + out.cap;
        return true;
    };
    // Input bytes taken so far once the bits of a partial byte are dropped.
    auto position = [&]() {
        consume(nbits & 7);
        return static_cast<size_t>(in - start) + overread - nbits / 8;
    };

    uint32_t dyn_lit[kLitTableSize], dyn_dist[kDistTableSize], code_table[kCodeTableSize];
    bool final = false;
    while (!final) {
        if (!refill()) return InflateStatus::Corrupt;
        final = take(1);
        uint32_t type = take(2);
        const uint32_t *lit, *dist;
        if (type == 0) {
            size_t pos = position();
            if (pos > n || n - pos < 4) return InflateStatus::Corrupt;
            const uint8_t* p = start + pos;
            size_t len = p[0] | p[1] << 8, nlen = p[2] | p[3] << 8;
            if (len != (~nlen & 0xFFFF) || n - pos - 4 < len) return InflateStatus::Corrupt;
            if (size_t(oend - op) < len && !reserve(len)) return InflateStatus::TooLarge;
            std::memcpy(op, p + 4, len);
            op += len;
            in = p + 4 + len;
            bits = nbits = 0;
            overread = 0;
            continue;
        } else if (type == 1) {
            lit = fixed_tables().lit;
            dist = fixed_tables().dist;
        } else if (type == 2) {
            if (!refill()) return InflateStatus::Corrupt;
            unsigned nlit = take(5) + 257, ndist = take(5) + 1, ncode = take(4) + 4;
            if (nlit > 286 || ndist > 30) return InflateStatus::Corrupt;
            uint8_t lens[286 + 30] = {};
            for (unsigned i = 0; i < ncode; i++) {
                if (nbits < 3 && !refill()) return InflateStatus::Corrupt;
                lens[kCodeOrder[i]] = static_cast<uint8_t>(take(3));
            }
            if (!build_table(code_table, kCodeTableSize, kCodeRoot, lens, 19, kInfo.code))
                return InflateStatus::Corrupt;
            std::fill(lens, lens + 19, 0);
            for (unsigned i = 0; i < nlit + ndist;) {
                if (!refill()) return InflateStatus::Corrupt;
                uint32_t e = code_table[bits & (kCodeTableSize - 1)];
                if (kind_of(e) == kBad) return InflateStatus::Corrupt;
                consume(bits_of(e));
                uint32_t sym = value_of(e);
                if (sym < 16) {
                    lens[i++] = static_cast<uint8_t>(sym);
                    continue;
                }
                uint8_t fill = 0;
                unsigned repeat;
                if (sym == 16) {
                    if (i == 0) return InflateStatus::Corrupt;
                    fill = lens[i - 1];
                    repeat = 3 + take(2);
                } else {
                    repeat = sym == 17 ? 3 + take(3) : 11 + take(7);
                }
                if (repeat > nlit + ndist - i) return InflateStatus::Corrupt;
                std::fill(lens + i, lens + i + repeat, fill);
                i += repeat;
            }
            if (lens[256] == 0 ||
                !build_table(dyn_lit, kLitTableSize, kLitRoot, lens, int(nlit), kInfo.lit) ||
                !build_table(dyn_dist, kDistTableSize, kDistRoot, lens + nlit, int(ndist),
                             kInfo.dist))
                return InflateStatus::Corrupt;
            lit = dyn_lit;
            dist = dyn_dist;
        } else {
            return InflateStatus::Corrupt;
        }

        // One refill covers a whole length/distance pair: at most 15 + 5 +
        // 15 + 13 bits.
        for (;;) {
            if (!refill()) return InflateStatus::Corrupt;
            uint32_t e = lit[bits & kLitMask];
            if (kind_of(e) == kLink)
                e = lit[value_of(e) + ((bits >> kLitRoot) & ((1u << extra_of(e)) - 1))];
            consume(bits_of(e));
            uint32_t kind = kind_of(e);
            if (kind == kLiteral) {
                if (op == oend && !reserve(1)) return InflateStatus::TooLarge;
                *op++ = static_cast<uint8_t>(value_of(e));
                // A second literal fits in the same refill (2 x 15 bits).
                e = lit[bits & kLitMask];
                if (kind_of(e) == kLiteral && op != oend) {
                    consume(bits_of(e));
                    *op++ = static_cast<uint8_t>(value_of(e));
                }
                continue;
            }
            if (kind == kEnd) break;
            if (kind != kLength) return InflateStatus::Corrupt;
            size_t len = value_of(e) + take(extra_of(e));
            uint32_t d = dist[bits & kDistMask];
            if (kind_of(d) == kLink)
                d = dist[value_of(d) + ((bits >> kDistRoot) & ((1u << extra_of(d)) - 1))];
            if (kind_of(d) != kLength) return InflateStatus::Corrupt;
            consume(bits_of(d));
            size_t distance = value_of(d) + take(extra_of(d));
            if (distance > size_t(op - ostart)) return InflateStatus::Corrupt;
            if (size_t(oend - op) < len && !reserve(len)) return InflateStatus::TooLarge;
            const uint8_t* from = op - distance;
            uint8_t* to_end = op + len;
            if (distance >= 8) {
                // Eight bytes at a time; may write up to 7 bytes past the end.
                do {
                    std::memcpy(op, from, 8);
                    op += 8;
                    from += 8;
                } while (op < to_end);
            } else if (distance == 1) {
                std::memset(op, op[-1], len);
            } else {
                for (; op < to_end; op++, from++) *op = *from;
            }
            op = to_end;
        }
    }
    *used = position();
    out.used = static_cast<size_t>(op - ostart);
    out.start = ostart;
    return *used <= n ? InflateStatus::Ok : InflateStatus::Corrupt;
}

}  // namespace

uint32_t adler32(const uint8_t* p, size_t n) {
    constexpr uint32_t kMod = 65521;
    uint32_t a = 1, b = 0;
    while (n) {
        // 5552 bytes is the most that cannot overflow b before the modulo.
        size_t k = std::min<size_t>(n, 5552);
        n -= k;
        // clang-format off
        for (; k >= 8; k -= 8, p += 8) {
            a += p[0]; b += a; a += p[1]; b += a; a += p[2]; b += a; a += p[3]; b += a;
            a += p[4]; b += a; a += p[5]; b += a; a += p[6]; b += a; a += p[7]; b += a;
        }
        // clang-format on
        for (; k; k--) b += a += *p++;
        a %= kMod;
        b %= kMod;
    }
    return b << 16 | a;
}

InflateStatus inflate_zlib(const uint8_t* in, size_t n, Inflated* result, size_t limit,
                           size_t size_hint) {
    *result = Inflated{};
    if (n < 2 || in[0] != 0x78) return InflateStatus::Corrupt;
    Output out{nullptr, 0, std::min(std::max<size_t>(size_hint, 1024), limit), limit};
    out.start = static_cast<uint8_t*>(runtime::alloc_bytes(out.cap + kSlack));
    size_t used = 0;
    InflateStatus st = inflate_blocks(in + 2, n - 2, out, &used);
    if (st != InflateStatus::Ok) return st;
    const uint8_t* trailer = in + 2 + used;
    if (n - 2 - used < 4) return InflateStatus::Corrupt;
    uint32_t want = uint32_t(trailer[0]) << 24 | uint32_t(trailer[1]) << 16 |
                    uint32_t(trailer[2]) << 8 | trailer[3];
    if (adler32(out.start, out.used) != want) return InflateStatus::Corrupt;
    *result = Inflated{out.start, out.used, out.cap + kSlack};
    return InflateStatus::Ok;
}

}  // namespace zorva::codec
