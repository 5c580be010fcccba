// Base-64 coding with the standard alphabet and "=" padding, shared by the
// molder's binary notation and the enbase/debase natives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorva::codec {

/// Characters base64_encode writes for n bytes: four per started group of
/// three, plus one line feed after every `line_width` characters and one
/// after a final partial line (line_width 0: no line feeds).
size_t base64_encoded_size(size_t n, size_t line_width);

/// Encodes n bytes into out (room for base64_encoded_size characters);
/// returns the number of characters written.
size_t base64_encode(const uint8_t* in, size_t n, char* out, size_t line_width);

/// Decodes leniently: every alphabet character adds six bits, everything
/// else ("=", spaces, line breaks, stray bytes) is skipped, and bits left
/// over at the end are dropped. out needs room for text.size() * 3 / 4
/// bytes; returns the number of bytes written.
size_t base64_decode(std::string_view text, uint8_t* out);

}  // namespace zorva::codec
