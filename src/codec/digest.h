// Message digests for checksum: MD5 (RFC 1321) and SHA-1 (FIPS 180-1), fed
// in pieces, and HMAC (RFC 2104) over either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zorva::codec {

/// Collects input into 64-byte blocks for a compression function that
/// takes (state, blocks, count); the digests below share it.
template <typename State, void (*Compress)(State&, const uint8_t*, size_t)>
struct BlockHasher {
    State state;
    uint64_t length = 0;  // bytes fed so far
    uint8_t block[64];
    size_t fill = 0;

    void update(const void* data, size_t n) {
        if (n == 0) return;  // an empty series may have no bytes at all (null data)
        const auto* p = static_cast<const uint8_t*>(data);
        length += n;
        if (fill) {
            size_t take = n < 64 - fill ? n : 64 - fill;
            std::memcpy(block + fill, p, take);
            fill += take;
            p += take;
            n -= take;
            if (fill < 64) return;
            Compress(state, block, 1);
            fill = 0;
        }
        if (n >= 64) {
            Compress(state, p, n / 64);
            p += n / 64 * 64;
            n %= 64;
        }
        std::memcpy(block, p, n);
        fill = n;
    }

    /// Pads with 0x80, zeros and the bit length (8 bytes, big- or
    /// little-endian) and compresses the last block(s).
    void pad(bool big_endian) {
        uint64_t bits = length * 8;
        block[fill++] = 0x80;
        if (fill > 56) {
            std::memset(block + fill, 0, 64 - fill);
            Compress(state, block, 1);
            fill = 0;
        }
        std::memset(block + fill, 0, 56 - fill);
        for (int i = 0; i < 8; i++)
            block[56 + i] = static_cast<uint8_t>(bits >> (big_endian ? 56 - 8 * i : 8 * i));
        Compress(state, block, 1);
    }
};

struct Md5State {
    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
};
void md5_compress(Md5State& s, const uint8_t* blocks, size_t count);

struct Sha1State {
    uint32_t h[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
};
void sha1_compress(Sha1State& s, const uint8_t* blocks, size_t count);
/// The portable version, whatever the processor offers (for cross-checks).
void sha1_compress_portable(Sha1State& s, const uint8_t* blocks, size_t count);

/// MD5: 16-byte digest.
struct Md5 : BlockHasher<Md5State, md5_compress> {
    static constexpr size_t kSize = 16;
    void finish(uint8_t* out);
};

/// SHA-1: 20-byte digest.
struct Sha1 : BlockHasher<Sha1State, sha1_compress> {
    static constexpr size_t kSize = 20;
    void finish(uint8_t* out);
};

/// HMAC of data under key with 64-byte blocks; a key longer than a block is
/// hashed first. Writes H::kSize bytes.
template <typename H>
void hmac(const uint8_t* key, size_t key_len, const uint8_t* data, size_t n, uint8_t* out) {
    uint8_t k[64] = {};
    if (key_len > 64) {
        H kh;
        kh.update(key, key_len);
        kh.finish(k);
    } else if (key_len) {
        std::memcpy(k, key, key_len);
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; i++) pad[i] = k[i] ^ 0x36;
    H inner;
    inner.update(pad, 64);
    inner.update(data, n);
    uint8_t inner_digest[H::kSize];
    inner.finish(inner_digest);
    for (int i = 0; i < 64; i++) pad[i] = k[i] ^ 0x5c;
    H outer;
    outer.update(pad, 64);
    outer.update(inner_digest, H::kSize);
    outer.finish(out);
}

}  // namespace zorva::codec
