// checksum: the 24-bit CRC, the Internet checksum, the lookup2 table hash,
// the MD5 and SHA-1 digests and HMAC over either.
#include <strings.h>

#include <array>
#include <string_view>

#include "codec/digest.h"
#include "natives/args.h"
#include "natives/topics.h"
#include "runtime/series.h"

namespace zorva::natives {

using codec::hmac;
using codec::Md5;
using codec::Sha1;

namespace {

// ---------------------------------------------------------------- tables

// Upper-case fold of every byte: a-z, and the Latin-1 lower-case letters
// (0x9A, 0x9D, 0x9E, 0xE0-0xFE but 0xF7, 0xFF) to their capitals.
constexpr std::array<uint8_t, 256> make_upper_fold() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; i++) {
        int u = i;
        if ((i >= 'a' && i <= 'z') || (i >= 0xE0 && i <= 0xFE && i != 0xF7)) u = i - 0x20;
        if (i == 0x9A || i == 0x9D || i == 0x9E) u = i - 0x10;
        if (i == 0xFF) u = 0x9F;
        t[i] = static_cast<uint8_t>(u);
    }
    return t;
}
constexpr std::array<uint8_t, 256> kUpperFold = make_upper_fold();

// CRC-24 table of the polynomial 0x864CFB, one entry per leading byte.
constexpr std::array<uint32_t, 256> make_crc24_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t d = 0, e = i << 16;
        for (int k = 0; k < 8; k++, e <<= 1)
            d = ((d ^ e) & 0x800000) ? ((d << 1) & 0xFFFFFF) ^ 0x864CFB : (d << 1) & 0xFFFFFF;
        t[i] = d;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kCrc24 = make_crc24_table();

// ---------------------------------------------------------------- sums

using Bytes = std::basic_string_view<uint8_t>;

// The register is seeded with the length plus the first byte.
int64_t crc24(Bytes b) {
    if (b.empty()) return 0;
    uint32_t reg = static_cast<uint32_t>(b.size() + b[0]) & 0xFFFFFF;
    for (uint8_t c : b) reg = ((reg & 0xFFFF) << 8) ^ kCrc24[(c ^ (reg >> 16)) & 0xFF];
    return reg & 0xFFFFFF;
}

// RFC 1071: ones' complement of the ones'-complement sum of big-endian words.
int64_t internet_checksum(Bytes b) {
    uint64_t sum = 0;
    size_t i = 0;
    for (; i + 1 < b.size(); i += 2) sum += uint32_t(b[i]) << 8 | b[i + 1];
    if (i < b.size()) sum += uint32_t(b[i]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return ~sum & 0xFFFF;
}

// Bob Jenkins' lookup2 mix of three state words.
// clang-format off
inline void mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}
// clang-format on

// lookup2 of the upper-case-folded bytes, every state word seeded with the
// golden ratio.
uint32_t table_hash(Bytes k) {
    auto at = [&](size_t i, int shift) { return uint32_t(kUpperFold[k[i]]) << shift; };
    auto word = [&](size_t i) { return at(i, 0) + at(i + 1, 8) + at(i + 2, 16) + at(i + 3, 24); };
    uint32_t a = 0x9E3779B9, b = 0x9E3779B9, c = 0x9E3779B9;
    size_t i = 0, len = k.size();
    for (; len - i >= 12; i += 12) {
        a += word(i);
        b += word(i + 4);
        c += word(i + 8);
        mix(a, b, c);
    }
    c += static_cast<uint32_t>(len);
    // The 0 to 11 bytes left, the last first; c's low byte holds the length.
    switch (len - i) {
        case 11: c += at(i + 10, 24); [[fallthrough]];
        case 10: c += at(i + 9, 16); [[fallthrough]];
        case 9: c += at(i + 8, 8); [[fallthrough]];
        case 8: b += at(i + 7, 24); [[fallthrough]];
        case 7: b += at(i + 6, 16); [[fallthrough]];
        case 6: b += at(i + 5, 8); [[fallthrough]];
        case 5: b += at(i + 4, 0); [[fallthrough]];
        case 4: a += at(i + 3, 24); [[fallthrough]];
        case 3: a += at(i + 2, 16); [[fallthrough]];
        case 2: a += at(i + 1, 8); [[fallthrough]];
        case 1: a += at(i, 0); break;
        default: break;
    }
    mix(a, b, c);
    return c;
}

// ---------------------------------------------------------------- digests

template <typename H>
void digest(Value* out, Bytes b) {
    H h;
    h.update(b.data(), b.size());
    uint8_t d[H::kSize];
    h.finish(d);
    set_binary(out, d, H::kSize);
}

template <typename H>
void keyed_digest(Value* out, Bytes key, Bytes b) {
    uint8_t d[H::kSize];
    hmac<H>(key.data(), key.size(), b.data(), b.size(), d);
    set_binary(out, d, H::kSize);
}

Bytes bytes_of(const Value& v) {
    std::string_view s = v.series->view(v.index);
    return Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The /method word: a word! or lit-word! (set-words and get-words are refused).
bool is_method_word(const Value* w) {
    return w && (w->type == Type::Word || w->type == Type::LitWord);
}

void n_checksum(Value* out, Value* args, int count) {
    static const Sym tcp = sym("tcp"), secure = sym("secure"), hash = sym("hash"),
                     method = sym("method"), key = sym("key");
    const Value& data = bytes_arg(arg(args, count, 0), "data");
    Bytes b = bytes_of(data);
    bool has_method = has_refinement(args, count, method);
    bool has_secure = has_refinement(args, count, secure);
    const Value* word = has_method ? refinement_arg(args, count, method) : nullptr;

    if (has_refinement(args, count, key)) {
        const Value& k = text_arg(refinement_arg(args, count, key), "key-value");
        bool md5 = is_method_word(word) && !has_secure &&
                   strcasecmp(spelling(word_sym(*word)), "md5") == 0;
        if (md5)
            keyed_digest<Md5>(out, bytes_of(k), b);
        else
            keyed_digest<Sha1>(out, bytes_of(k), b);
    } else if (has_method) {
        if (!is_method_word(word)) raise_bad_arg("word", "word!");
        const char* name = spelling(word_sym(*word));
        if (strcasecmp(name, "md5") == 0)
            digest<Md5>(out, b);
        else if (strcasecmp(name, "sha1") == 0)
            digest<Sha1>(out, b);
        else
            raise(ErrorId::InvalidArg, name);
    } else if (has_secure) {
        digest<Sha1>(out, b);
    } else if (has_refinement(args, count, tcp)) {
        set_integer(out, internet_checksum(b));
    } else if (has_refinement(args, count, hash)) {
        const Value* size = refinement_arg(args, count, hash);
        if (!size || size->type != Type::Integer) raise_bad_arg("size", "integer!");
        int64_t h = table_hash(b);
        set_integer(out, size->integer >= 2 ? h % size->integer : 0);
    } else {
        set_integer(out, crc24(b));
    }
}

}  // namespace

constexpr NativeRow kChecksumRows[] = {
    {"checksum", n_checksum},
};

const NativeTable kChecksumNatives{"checksums", kChecksumRows};

}  // namespace zorva::natives
