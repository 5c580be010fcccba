// SHA-1 compression function (FIPS 180-1): an unrolled scalar version and,
// on x86-64 processors with the SHA extensions, one using those instructions.
#include "codec/digest.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>

#include <utility>
#endif

namespace zorva::codec {

namespace {

// n must be 1 to 31, since a shift by 32 is undefined; the callers here use only 1, 5 and 30.
inline uint32_t rotl(uint32_t x, int n) {
    return x << n | x >> (32 - n);
}
// The block is read as big-endian words whatever the host order: bytes 01 02 03 04 give
// 0x01020304.
inline uint32_t load_be(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Choose: each bit comes from c where b is 1 and from d where b is 0; the xor form needs one
// operation fewer than (b & c) | (~b & d).
inline uint32_t CH(uint32_t b, uint32_t c, uint32_t d) {
    return d ^ (b & (c ^ d));
}
// Parity, used in rounds 20 to 39 and 60 to 79.
inline uint32_t PAR(uint32_t b, uint32_t c, uint32_t d) {
    return b ^ c ^ d;
}
// Majority of three bits; the two terms never set the same bit (one needs b and c equal, the other
// different), so + gives the same result as |.
inline uint32_t MAJ(uint32_t b, uint32_t c, uint32_t d) {
    return (b & c) + (d & (b ^ c));
}

// Schedule word t from the 16-word window, and one round with the names
// of the five state words rotated by the caller.
#define W(t) (w[(t)&15] = rotl(w[((t)-3) & 15] ^ w[((t)-8) & 15] ^ w[((t)-14) & 15] ^ w[(t)&15], 1))
// The round adds into e and rotates b in place instead of moving words: each call passes the five
// names rotated by one, so after five rounds they line up again.
#define R(f, a, b, c, d, e, k, x)             \
    e += rotl(a, 5) + f(b, c, d) + (k) + (x); \
    b = rotl(b, 30);

// Runs count 64-byte blocks in order, carrying a to e from block to block and storing them into st
// only after the last one.
void compress_scalar(Sha1State& st, const uint8_t* p, size_t count) {
    uint32_t a = st.h[0], b = st.h[1], c = st.h[2], d = st.h[3], e = st.h[4];
    for (; count; count--, p += 64) {
        // w is a 16-word ring: W(t) overwrites slot t & 15, whose old value is word t-16, so the
        // 80-word schedule needs only 16 words.
        uint32_t w[16];
        for (int i = 0; i < 16; i++) w[i] = load_be(p + 4 * i);
        // The block's starting values, added back after the 80 rounds.
        uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;
        // clang-format off
        R(CH, a, b, c, d, e, 0x5a827999, w[0]); R(CH, e, a, b, c, d, 0x5a827999, w[1]);
        R(CH, d, e, a, b, c, 0x5a827999, w[2]); R(CH, c, d, e, a, b, 0x5a827999, w[3]);
        R(CH, b, c, d, e, a, 0x5a827999, w[4]); R(CH, a, b, c, d, e, 0x5a827999, w[5]);
        R(CH, e, a, b, c, d, 0x5a827999, w[6]); R(CH, d, e, a, b, c, 0x5a827999, w[7]);
        R(CH, c, d, e, a, b, 0x5a827999, w[8]); R(CH, b, c, d, e, a, 0x5a827999, w[9]);
        R(CH, a, b, c, d, e, 0x5a827999, w[10]); R(CH, e, a, b, c, d, 0x5a827999, w[11]);
        R(CH, d, e, a, b, c, 0x5a827999, w[12]); R(CH, c, d, e, a, b, 0x5a827999, w[13]);
        R(CH, b, c, d, e, a, 0x5a827999, w[14]); R(CH, a, b, c, d, e, 0x5a827999, w[15]);
        // From round 16 on, schedule words are made as they are used: W(16) xors w[13], w[8], w[2]
        // and w[0], then rotates by 1.
        R(CH, e, a, b, c, d, 0x5a827999, W(16)); R(CH, d, e, a, b, c, 0x5a827999, W(17));
        R(CH, c, d, e, a, b, 0x5a827999, W(18)); R(CH, b, c, d, e, a, 0x5a827999, W(19));
        // Rounds 20 to 39 use parity and the second constant.
        R(PAR, a, b, c, d, e, 0x6ed9eba1, W(20)); R(PAR, e, a, b, c, d, 0x6ed9eba1, W(21));
        R(PAR, d, e, a, b, c, 0x6ed9eba1, W(22)); R(PAR, c, d, e, a, b, 0x6ed9eba1, W(23));
        R(PAR, b, c, d, e, a, 0x6ed9eba1, W(24)); R(PAR, a, b, c, d, e, 0x6ed9eba1, W(25));
        R(PAR, e, a, b, c, d, 0x6ed9eba1, W(26)); R(PAR, d, e, a, b, c, 0x6ed9eba1, W(27));
        R(PAR, c, d, e, a, b, 0x6ed9eba1, W(28)); R(PAR, b, c, d, e, a, 0x6ed9eba1, W(29));
        R(PAR, a, b, c, d, e, 0x6ed9eba1, W(30)); R(PAR, e, a, b, c, d, 0x6ed9eba1, W(31));
        R(PAR, d, e, a, b, c, 0x6ed9eba1, W(32)); R(PAR, c, d, e, a, b, 0x6ed9eba1, W(33));
        R(PAR, b, c, d, e, a, 0x6ed9eba1, W(34)); R(PAR, a, b, c, d, e, 0x6ed9eba1, W(35));
        R(PAR, e, a, b, c, d, 0x6ed9eba1, W(36)); R(PAR, d, e, a, b, c, 0x6ed9eba1, W(37));
        R(PAR, c, d, e, a, b, 0x6ed9eba1, W(38)); R(PAR, b, c, d, e, a, 0x6ed9eba1, W(39));
        // Rounds 40 to 59 use majority and the third constant.
        R(MAJ, a, b, c, d, e, 0x8f1bbcdc, W(40)); R(MAJ, e, a, b, c, d, 0x8f1bbcdc, W(41));
        R(MAJ, d, e, a, b, c, 0x8f1bbcdc, W(42)); R(MAJ, c, d, e, a, b, 0x8f1bbcdc, W(43));
        R(MAJ, b, c, d, e, a, 0x8f1bbcdc, W(44)); R(MAJ, a, b, c, d, e, 0x8f1bbcdc, W(45));
        R(MAJ, e, a, b, c, d, 0x8f1bbcdc, W(46)); R(MAJ, d, e, a, b, c, 0x8f1bbcdc, W(47));
        R(MAJ, c, d, e, a, b, 0x8f1bbcdc, W(48)); R(MAJ, b, c, d, e, a, 0x8f1bbcdc, W(49));
        R(MAJ, a, b, c, d, e, 0x8f1bbcdc, W(50)); R(MAJ, e, a, b, c, d, 0x8f1bbcdc, W(51));
        R(MAJ, d, e, a, b, c, 0x8f1bbcdc, W(52)); R(MAJ, c, d, e, a, b, 0x8f1bbcdc, W(53));
        R(MAJ, b, c, d, e, a, 0x8f1bbcdc, W(54)); R(MAJ, a, b, c, d, e, 0x8f1bbcdc, W(55));
        R(MAJ, e, a, b, c, d, 0x8f1bbcdc, W(56)); R(MAJ, d, e, a, b, c, 0x8f1bbcdc, W(57));
        R(MAJ, c, d, e, a, b, 0x8f1bbcdc, W(58)); R(MAJ, b, c, d, e, a, 0x8f1bbcdc, W(59));
        // Rounds 60 to 79 use parity again, with the last constant.
        R(PAR, a, b, c, d, e, 0xca62c1d6, W(60)); R(PAR, e, a, b, c, d, 0xca62c1d6, W(61));
        R(PAR, d, e, a, b, c, 0xca62c1d6, W(62)); R(PAR, c, d, e, a, b, 0xca62c1d6, W(63));
        R(PAR, b, c, d, e, a, 0xca62c1d6, W(64)); R(PAR, a, b, c, d, e, 0xca62c1d6, W(65));
        R(PAR, e, a, b, c, d, 0xca62c1d6, W(66)); R(PAR, d, e, a, b, c, 0xca62c1d6, W(67));
        R(PAR, c, d, e, a, b, 0xca62c1d6, W(68)); R(PAR, b, c, d, e, a, 0xca62c1d6, W(69));
        R(PAR, a, b, c, d, e, 0xca62c1d6, W(70)); R(PAR, e, a, b, c, d, 0xca62c1d6, W(71));
        R(PAR, d, e, a, b, c, 0xca62c1d6, W(72)); R(PAR, c, d, e, a, b, 0xca62c1d6, W(73));
        R(PAR, b, c, d, e, a, 0xca62c1d6, W(74)); R(PAR, a, b, c, d, e, 0xca62c1d6, W(75));
        R(PAR, e, a, b, c, d, 0xca62c1d6, W(76)); R(PAR, d, e, a, b, c, 0xca62c1d6, W(77));
        R(PAR, c, d, e, a, b, 0xca62c1d6, W(78)); R(PAR, b, c, d, e, a, 0xca62c1d6, W(79));
        // clang-format on
        a += a0;
        b += b0;
        c += c0;
        d += d0;
        e += e0;
    }
    // Written back once after the loop; with count 0 the state is stored unchanged.
    st.h[0] = a;
    st.h[1] = b;
    st.h[2] = c;
    st.h[3] = d;
    st.h[4] = e;
}

#undef R
#undef W

}  // namespace

#if defined(__x86_64__)

// ---------------------------------------------------------------- SHA extensions

#define ZORVA_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

namespace {

// Rounds 4G to 4G+3 with the message schedule steps that fall in them; the
// two E registers alternate and msg holds a four-register window of W.
template <int G>
ZORVA_SHA_TARGET inline void sha_group(__m128i& abcd, __m128i* e, __m128i* msg) {
    // cur is this group's E register: it takes in the schedule words by plain addition for group 0
    // (it still holds e0 then) and by sha1nexte afterwards, which also adds the previous A rotated
    // by 30.
    __m128i& cur = e[G % 2];
    if constexpr (G == 0)
        cur = _mm_add_epi32(cur, msg[0]);
    else
        cur = _mm_sha1nexte_epu32(cur, msg[G % 4]);
    // The other E register keeps abcd from before these rounds, because its A becomes the E of the
    // next group.
    e[(G + 1) % 2] = abcd;
    // msg2 finishes the window entry that group G+1 uses from the words of group G; the G range
    // limits it to groups whose successors need newly expanded words.
    if constexpr (G >= 3 && G <= 18)
        msg[(G + 1) % 4] = _mm_sha1msg2_epu32(msg[(G + 1) % 4], msg[G % 4]);
    // Four rounds; G / 5 picks the function and constant: groups 0 to 4 are rounds 0 to 19, groups
    // 5 to 9 are rounds 20 to 39, and so on up to group 19.
    abcd = _mm_sha1rnds4_epu32(abcd, cur, G / 5);
    // msg1 and the xor below start the expansion of window entries that later groups use; their G
    // ranges stop them once no later group needs the words.
    if constexpr (G >= 1 && G <= 16)
        msg[(G - 1) % 4] = _mm_sha1msg1_epu32(msg[(G - 1) % 4], msg[G % 4]);
    if constexpr (G >= 2 && G <= 17) msg[(G - 2) % 4] = _mm_xor_si128(msg[(G - 2) % 4], msg[G % 4]);
}

// A fold calls sha_group for G = 0, 1, ... in order, so each group is its own instantiation with
// its constexpr branches resolved.
template <int... G>
ZORVA_SHA_TARGET inline void sha_rounds(__m128i& abcd, __m128i* e, __m128i* msg,
                                        std::integer_sequence<int, G...>) {
    (sha_group<G>(abcd, e, msg), ...);
}

ZORVA_SHA_TARGET void compress_sha_ext(Sha1State& st, const uint8_t* p, size_t count) {
    // Byte-reversing shuffle mask: it makes each 4-byte word big-endian and reverses the word
    // order into the layout the SHA instructions expect.
    const __m128i swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // The instructions keep A in the top lane, so h[0..3] are loaded and their lane order reversed
    // by 0x1B.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(st.h)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(st.h[4]), 0, 0, 0);
    for (; count; count--, p += 64) {
        // Saved so that they can be added back after the 80 rounds.
        __m128i abcd_save = abcd, e_save = e0;
        __m128i e[2] = {e0, e0}, msg[4];
        for (int i = 0; i < 4; i++)
            msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)),
                                      swap);
        sha_rounds(abcd, e, msg, std::make_integer_sequence<int, 20>());
        // e[0] holds abcd from before the last group; sha1nexte rotates its A by 30, which gives
        // the final E, and adds the saved E.
        e0 = _mm_sha1nexte_epu32(e[0], e_save);
        abcd = _mm_add_epi32(abcd, abcd_save);
    }
    // The lane order is reversed back before storing to h[0..3]; h[4] comes from the top lane of
    // e0.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(st.h), _mm_shuffle_epi32(abcd, 0x1B));
    st.h[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

// True when the processor has the SHA extensions (and SSSE3, SSE4.1).
bool has_sha_ext() {
    unsigned a, b, c, d;
    // CPUID leaf 1 reports SSSE3 and SSE4.1, and leaf 7 subleaf 0 reports SHA; a leaf that cannot
    // be read counts as the feature being absent.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3) || !(c & bit_SSE4_1)) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}

}  // namespace

void sha1_compress(Sha1State& st, const uint8_t* blocks, size_t count) {
    // Detected once, on the first call, then reused for every later call.
    static const bool sha_ext = has_sha_ext();
    if (sha_ext)
        compress_sha_ext(st, blocks, count);
    else
        compress_scalar(st, blocks, count);
}

#else

void sha1_compress(Sha1State& st, const uint8_t* blocks, size_t count) {
    compress_scalar(st, blocks, count);
}

#endif

// Always the scalar path, whatever the processor supports.
void sha1_compress_portable(Sha1State& st, const uint8_t* blocks, size_t count) {
    compress_scalar(st, blocks, count);
}

// Writes the five state words to 20 bytes, most significant byte first: i = 5 takes bits 23 to 16
// of h[1].
void Sha1::finish(uint8_t* out) {
    pad(true);
    for (int i = 0; i < 20; i++)
        out[i] = static_cast<uint8_t>(state.h[i / 4] >> (24 - 8 * (i % 4)));
}

}  // namespace zorva::codec
