// Texts the library interface keeps: library and function names, field
// types, the texts string fields point to.
#pragma once

#include <cstring>
#include <string_view>

#include "runtime/memory.h"

namespace zorva::ffi {

/// A NUL-terminated copy of a text in collector memory (not scanned).
inline char* held_text(std::string_view text) {
    auto* p = static_cast<char*>(runtime::alloc_bytes(text.size() + 1));
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p[text.size()] = 0;
    return p;
}

}  // namespace zorva::ffi
