// Bitsets: sets of byte values 0 to 255 held in a 32-byte series, bit n being
// bit (n mod 8), least significant first, of byte n div 8. The character
// classes of parse and find, built by charset and make bitset!.
#pragma once

#include <cstdint>

#include "runtime/series.h"
#include "runtime/value.h"

namespace zorva::natives {

using runtime::Value;

/// Bytes in a bitset's storage.
constexpr uint32_t kBitsetBytes = 32;

/// Byte i of a bitset's storage; 0 past the end of a short series.
inline uint8_t bitset_byte(const Value& bits, uint32_t i) {
    const runtime::Series* s = bits.series;
    return s && i < s->length ? s->bytes[i] : 0;
}

/// True when bit n is set; false for n above 255.
inline bool bitset_has(const Value& bits, uint32_t n) {
    return n < 256 && (bitset_byte(bits, n >> 3) >> (n & 7) & 1);
}

/// A new bitset with every bit clear.
Value* bitset_new(Value* out);
/// Sets bit n of a bitset made by bitset_new; n outside 0..255 is ignored.
void bitset_set(Value& bits, int64_t n);
/// Sets the bits lo to hi inclusive; nothing when lo is above hi.
void bitset_set_range(Value& bits, int64_t lo, int64_t hi);
/// Sets the bit of every byte below 128 of a text, from its position to its tail.
void bitset_add_text(Value& bits, const Value& text);
/// A new bitset built from a spec block (chars, char and word ranges,
/// strings, binaries, bitsets); any other value gives an empty bitset.
void bitset_from_spec(Value* out, const Value& spec);

}  // namespace zorva::natives
