// The system's own inflater: decodes zlib streams (RFC 1950 around RFC 1951
// deflate data) with table-driven Huffman decoding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorva::codec {

enum class InflateStatus { Ok, Corrupt, TooLarge };

/// Decoded bytes in collector memory that is never scanned; `capacity` is
/// at least size + 1, so a terminating NUL fits.
struct Inflated {
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};

/// Largest output inflate_zlib produces by default (1 GiB).
constexpr size_t kInflateLimit = size_t(1) << 30;

/// Decodes the zlib stream in in[0..n): a first byte of 0x78 (the second
/// header byte is skipped), deflate blocks up to the final one (stored,
/// fixed and dynamic Huffman), then the big-endian Adler-32 trailer, which
/// must match the output. Anything after the trailer is ignored. Corrupt:
/// a wrong header byte, bad block type or stored length, a code that does
/// not decode, a distance before the start, data ending early or a
/// checksum mismatch. TooLarge: the output would pass `limit` bytes.
/// `size_hint` (the expected size, when known) only sizes the first buffer.
InflateStatus inflate_zlib(const uint8_t* in, size_t n, Inflated* out, size_t limit = kInflateLimit,
                           size_t size_hint = 0);

/// Adler-32 (RFC 1950) of n bytes.
uint32_t adler32(const uint8_t* p, size_t n);

}  // namespace zorva::codec
