// MD5 compression function (RFC 1321), unrolled.
#include "codec/digest.h"

namespace zorva::codec {

namespace {

// The shift counts passed here run from 4 to 23, so neither shift reaches 32.
inline uint32_t rotl(uint32_t x, int n) {
    return x << n | x >> (32 - n);
}
// Reads message words little-endian whatever the host's byte order.
inline uint32_t load_le(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The four round functions, in forms with the fewest operations.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
    // Takes the bit of y where x has a 1 and the bit of z where x has a 0.
    return z ^ (x & (y ^ z));
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
    // Takes the bit of x where z has a 1 and the bit of y where z has a 0.
    return y ^ (z & (x ^ y));
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) {
    return y ^ (x | ~z);
}

// Each step changes one register: it adds the round function of the other three, a message word
// and a constant, rotates, then adds b. Calls rotate the argument order a, d, c, b, so the four
// registers are updated in turn.
#define STEP(f, a, b, c, d, x, t, s) a = rotl(a + f(b, c, d) + (x) + (t), s) + b;

}  // namespace

void md5_compress(Md5State& st, const uint8_t* p, size_t count) {
    uint32_t a = st.h[0], b = st.h[1], c = st.h[2], d = st.h[3];
    // The chaining value stays in locals across all blocks and is written back to st only once at
    // the end.
    for (; count; count--, p += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; i++) x[i] = load_le(p + 4 * i);
        // Kept for the feed-forward: each block's result is added to the values it started from.
        uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        // clang-format off
        STEP(F, a, b, c, d, x[0], 0xd76aa478, 7); STEP(F, d, a, b, c, x[1], 0xe8c7b756, 12);
        // The first round takes words 0 to 15 in order, and each group of four rotates by 7, 12,
        // 17 and 22.
        STEP(F, c, d, a, b, x[2], 0x242070db, 17); STEP(F, b, c, d, a, x[3], 0xc1bdceee, 22);
        STEP(F, a, b, c, d, x[4], 0xf57c0faf, 7); STEP(F, d, a, b, c, x[5], 0x4787c62a, 12);
        STEP(F, c, d, a, b, x[6], 0xa8304613, 17); STEP(F, b, c, d, a, x[7], 0xfd469501, 22);
        STEP(F, a, b, c, d, x[8], 0x698098d8, 7); STEP(F, d, a, b, c, x[9], 0x8b44f7af, 12);
        STEP(F, c, d, a, b, x[10], 0xffff5bb1, 17); STEP(F, b, c, d, a, x[11], 0x895cd7be, 22);
        STEP(F, a, b, c, d, x[12], 0x6b901122, 7); STEP(F, d, a, b, c, x[13], 0xfd987193, 12);
        STEP(F, c, d, a, b, x[14], 0xa679438e, 17); STEP(F, b, c, d, a, x[15], 0x49b40821, 22);
        // In the second round the message words start at 1 and step by 5 mod 16.
        STEP(G, a, b, c, d, x[1], 0xf61e2562, 5); STEP(G, d, a, b, c, x[6], 0xc040b340, 9);
        STEP(G, c, d, a, b, x[11], 0x265e5a51, 14); STEP(G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
        STEP(G, a, b, c, d, x[5], 0xd62f105d, 5); STEP(G, d, a, b, c, x[10], 0x02441453, 9);
        STEP(G, c, d, a, b, x[15], 0xd8a1e681, 14); STEP(G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
        STEP(G, a, b, c, d, x[9], 0x21e1cde6, 5); STEP(G, d, a, b, c, x[14], 0xc33707d6, 9);
        STEP(G, c, d, a, b, x[3], 0xf4d50d87, 14); STEP(G, b, c, d, a, x[8], 0x455a14ed, 20);
        STEP(G, a, b, c, d, x[13], 0xa9e3e905, 5); STEP(G, d, a, b, c, x[2], 0xfcefa3f8, 9);
        STEP(G, c, d, a, b, x[7], 0x676f02d9, 14); STEP(G, b, c, d, a, x[12], 0x8d2a4c8a, 20);
        // In the third round the words start at 5 and step by 3 mod 16.
        STEP(H, a, b, c, d, x[5], 0xfffa3942, 4); STEP(H, d, a, b, c, x[8], 0x8771f681, 11);
        STEP(H, c, d, a, b, x[11], 0x6d9d6122, 16); STEP(H, b, c, d, a, x[14], 0xfde5380c, 23);
        STEP(H, a, b, c, d, x[1], 0xa4beea44, 4); STEP(H, d, a, b, c, x[4], 0x4bdecfa9, 11);
        STEP(H, c, d, a, b, x[7], 0xf6bb4b60, 16); STEP(H, b, c, d, a, x[10], 0xbebfbc70, 23);
        STEP(H, a, b, c, d, x[13], 0x289b7ec6, 4); STEP(H, d, a, b, c, x[0], 0xeaa127fa, 11);
        STEP(H, c, d, a, b, x[3], 0xd4ef3085, 16); STEP(H, b, c, d, a, x[6], 0x04881d05, 23);
        STEP(H, a, b, c, d, x[9], 0xd9d4d039, 4); STEP(H, d, a, b, c, x[12], 0xe6db99e5, 11);
        STEP(H, c, d, a, b, x[15], 0x1fa27cf8, 16); STEP(H, b, c, d, a, x[2], 0xc4ac5665, 23);
        // In the fourth round the words start at 0 and step by 7 mod 16.
        STEP(I, a, b, c, d, x[0], 0xf4292244, 6); STEP(I, d, a, b, c, x[7], 0x432aff97, 10);
        STEP(I, c, d, a, b, x[14], 0xab9423a7, 15); STEP(I, b, c, d, a, x[5], 0xfc93a039, 21);
        STEP(I, a, b, c, d, x[12], 0x655b59c3, 6); STEP(I, d, a, b, c, x[3], 0x8f0ccc92, 10);
        STEP(I, c, d, a, b, x[10], 0xffeff47d, 15); STEP(I, b, c, d, a, x[1], 0x85845dd1, 21);
        STEP(I, a, b, c, d, x[8], 0x6fa87e4f, 6); STEP(I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
        STEP(I, c, d, a, b, x[6], 0xa3014314, 15); STEP(I, b, c, d, a, x[13], 0x4e0811a1, 21);
        STEP(I, a, b, c, d, x[4], 0xf7537e82, 6); STEP(I, d, a, b, c, x[11], 0xbd3af235, 10);
        STEP(I, c, d, a, b, x[2], 0x2ad7d2bb, 15); STEP(I, b, c, d, a, x[9], 0xeb86d391, 21);
        // clang-format on
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    st.h[0] = a;
    st.h[1] = b;
    st.h[2] = c;
    st.h[3] = d;
}

#undef STEP

// Pads with the bit length little-endian, then writes each state word low byte first. For example,
// out[5] is bits 8 to 15 of h[1].
void Md5::finish(uint8_t* out) {
    pad(false);
    for (int i = 0; i < 16; i++) out[i] = static_cast<uint8_t>(state.h[i / 4] >> (8 * (i % 4)));
}

}  // namespace zorva::codec
