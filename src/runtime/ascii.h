// ASCII letter case: the only case folding the language knows (Latin-1
// letters and the process locale play no part).
#pragma once

#include <cstdint>

namespace zorva::runtime {

/// ASCII upper-case letters lowered; other bytes unchanged.
inline uint8_t ascii_lower(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c;
}
/// ASCII lower-case letters raised; other bytes unchanged.
inline uint8_t ascii_upper(uint8_t c) {
    return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c;
}

}  // namespace zorva::runtime
