// Double-to-integer conversions defined for all inputs (NaN, infinities,
// values beyond 64 bits), shared by the natives and the evaluator's paths.
#pragma once

#include <cmath>
#include <cstdint>

namespace zorva::runtime {

constexpr double kTwo63 = 9223372036854775808.0;  // 2^63, the first double past int64

/// A double clamped to the int64 range and cut to an integer; NaN gives 0.
inline int64_t clamp_to_int(double d) {
    if (std::isnan(d)) return 0;
    if (d >= kTwo63) return INT64_MAX;
    if (d < -kTwo63) return INT64_MIN;
    return static_cast<int64_t>(d);
}
/// Round to nearest, halves away from zero (2.5 gives 3, -2.5 gives -3).
inline int64_t round_to_int(double d) {
    return clamp_to_int(std::round(d));
}

}  // namespace zorva::runtime
