// The name table: every spelling is interned once for the whole run.
//
// Interning is case-sensitive (Foo and foo are two symbols); each symbol
// also knows the symbol of its ASCII-lower-cased spelling, so contexts can
// compare names without regard to case by comparing integers.
#pragma once

#include <string_view>

#include "runtime/value.h"

namespace zorva::runtime {

/// Symbol 0 names nothing (an unnamed function, an absent field).
constexpr Sym kNoSym = 0;

/// The symbol for this exact spelling, adding it when new.
Sym intern(std::string_view spelling);
/// The spelling of a symbol (NUL-terminated, lives for the whole run).
const char* spelling(Sym s);
std::string_view spelling_view(Sym s);
/// The case-folded symbol: equal for spellings that differ only in ASCII case.
Sym canon(Sym s);
/// Case-insensitive comparison of two symbols.
inline bool same_name(Sym a, Sym b) {
    return a == b || canon(a) == canon(b);
}

}  // namespace zorva::runtime
