// The digests fed in pieces, and SHA-1's accelerated path against the
// portable one (script tests reach only the path this processor takes).
#include "codec/digest.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace zorva::codec;

namespace {

// Hashes the first n bytes of d in a single update, giving the reference digest of H::kSize bytes.
template <typename H>
std::vector<uint8_t> one_shot(const std::vector<uint8_t>& d, size_t n) {
    H h;
    h.update(d.data(), n);
    std::vector<uint8_t> out(H::kSize);
    h.finish(out.data());
    return out;
}

std::vector<uint8_t> random_bytes(size_t n) {
    // A fixed seed gives the same bytes on every run, so a failing length reproduces.
    std::mt19937 rng(3);
    std::vector<uint8_t> d(n);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
}

}  // namespace

TEST(Digest, PiecesGiveTheOneShotDigest) {
    std::vector<uint8_t> d = random_bytes(3000);
    std::mt19937 rng(11);
    for (int round = 0; round < 50; round++) {
        Md5 m;
        Sha1 s;
        for (size_t pos = 0; pos < d.size();) {
            // Pieces run from 0 to 149 bytes, clamped to what is left, so empty updates occur and
            // piece boundaries fall at random offsets within blocks.
            size_t n = std::min<size_t>(rng() % 150, d.size() - pos);
            m.update(d.data() + pos, n);
            s.update(d.data() + pos, n);
            pos += n;
        }
        std::vector<uint8_t> md(16), sd(20);
        m.finish(md.data());
        s.finish(sd.data());
        ASSERT_EQ(md, one_shot<Md5>(d, d.size()));
        ASSERT_EQ(sd, one_shot<Sha1>(d, d.size()));
    }
}

TEST(Digest, Sha1PathsAgree) {
    std::vector<uint8_t> d = random_bytes(70000);
    // 55/56 and 119/120 straddle the point where SHA-1's padding and 8-byte length need one more
    // 64-byte block; 63, 64 and 65 straddle a full block.
    for (size_t n : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000, 4099, 70000}) {
        BlockHasher<Sha1State, sha1_compress_portable> portable;
        portable.update(d.data(), n);
        portable.pad(true);
        Sha1 fast;
        fast.update(d.data(), n);
        fast.pad(true);
        // The five state words are compared after padding, so the two compression functions are
        // checked directly rather than through finish.
        for (int i = 0; i < 5; i++)
            ASSERT_EQ(fast.state.h[i], portable.state.h[i]) << "length " << n;
    }
}
