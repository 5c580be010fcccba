// Number conversions shared by the arithmetic, rounding and conversion natives.
//
// Every double-to-integer conversion here is defined for all inputs (NaN,
// infinities, values beyond 64 bits), and integer arithmetic wraps.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/number.h"
#include "runtime/value.h"

namespace zorva::natives {

using runtime::kTwo63;
constexpr int64_t kNanosPerSecond = 1000000000;

/// Wrapping 64-bit sum, difference and product (no signed-overflow traps).
inline int64_t wrap_add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t wrap_sub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t wrap_mul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
inline int64_t wrap_neg(int64_t a) {
    return static_cast<int64_t>(0 - static_cast<uint64_t>(a));
}

/// Truncating quotient and remainder; the smallest integer over -1 wraps
/// (quotient itself, remainder 0). The divisor must not be 0.
inline int64_t wrap_div(int64_t a, int64_t b) {
    return b == -1 ? wrap_neg(a) : a / b;
}
inline int64_t wrap_rem(int64_t a, int64_t b) {
    return b == -1 ? 0 : a % b;
}

using runtime::clamp_to_int;  // runtime/number.h
using runtime::round_to_int;
/// Largest integer not above d, clamped.
inline int64_t floor_to_int(double d) {
    return clamp_to_int(std::floor(d));
}
/// Drops the fraction; NaN and values outside int64 give the smallest integer.
inline int64_t trunc_to_int(double d) {
    return d >= -kTwo63 && d < kTwo63 ? static_cast<int64_t>(d) : INT64_MIN;
}

/// A number (integer! or decimal!) as a double; anything else gives 0.
inline double number_as_double(const runtime::Value& v) {
    if (v.type == runtime::Type::Integer) return static_cast<double>(v.integer);
    if (v.type == runtime::Type::Decimal) return v.decimal;
    return 0.0;
}
inline bool is_number(runtime::Type t) {
    return t == runtime::Type::Integer || t == runtime::Type::Decimal;
}

/// A number in money units (1/10000): integers exactly (wrapping), decimals rounded.
inline int64_t number_to_money(const runtime::Value& v) {
    if (v.type == runtime::Type::Integer) return wrap_mul(v.integer, 10000);
    return round_to_int(number_as_double(v) * 10000.0);
}
/// A number rounded to an integer: integers as they are, decimals rounded.
inline int64_t number_rounded(const runtime::Value& v) {
    return v.type == runtime::Type::Integer ? v.integer : round_to_int(number_as_double(v));
}
/// A number truncated to an integer by the truncation rule above.
inline int64_t number_truncated(const runtime::Value& v) {
    return v.type == runtime::Type::Integer ? v.integer : trunc_to_int(number_as_double(v));
}

/// A time! from total nanoseconds: truncating quotient and remainder by 10^9.
inline runtime::Value* set_time_nanos(runtime::Value* out, int64_t total) {
    return runtime::set_time(out, total / kNanosPerSecond,
                             static_cast<int32_t>(total % kNanosPerSecond));
}
/// Total nanoseconds of a time!, wrapping.
inline int64_t time_total_nanos(const runtime::Value& t) {
    return wrap_add(wrap_mul(t.time.seconds, kNanosPerSecond), t.time.nanos);
}
/// The six operations of the binary arithmetic dispatcher.
enum class ArithOp : uint8_t { Add, Subtract, Multiply, Divide, Remainder, Power };

/// Applies op to a and b by the operand datatype pair, writing the result to
/// out (which may alias neither operand). Raises "divide-by-zero" or "cannot-use".
void arithmetic(runtime::Value* out, const runtime::Value& a, const runtime::Value& b, ArithOp op);

/// A time! from seconds and nanoseconds that may lie outside one second:
/// carries into the seconds so the nanoseconds share the sign of the seconds.
runtime::Value* set_time_carried(runtime::Value* out, int64_t seconds, int64_t nanos);

}  // namespace zorva::natives
