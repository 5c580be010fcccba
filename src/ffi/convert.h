// Conversions of values into the integers that fields and arguments hold.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/value.h"

namespace zorva::ffi {

using runtime::Type;
using runtime::Value;

/// A double cut toward zero and held to [lo, hi]; NaN gives 0.
inline int64_t saturate(double d, int64_t lo, int64_t hi) {
    if (std::isnan(d)) return 0;
    if (d <= double(lo)) return lo;
    if (d >= double(hi)) return hi;
    return static_cast<int64_t>(d);
}

/// A value as a 32-bit integer: an integer!'s low 32 bits, a decimal!
/// cut toward zero (held to the 32-bit range), a char!'s code, a logic!'s
/// 0 or 1; anything else 0.
inline int32_t int32_of(const Value& v) {
    switch (v.type) {
        case Type::Integer: return static_cast<int32_t>(static_cast<uint32_t>(v.integer));
        case Type::Decimal: return static_cast<int32_t>(saturate(v.decimal, INT32_MIN, INT32_MAX));
        case Type::Char: return v.character;
        case Type::Logic: return v.logic ? 1 : 0;
        default: return 0;
    }
}

}  // namespace zorva::ffi
