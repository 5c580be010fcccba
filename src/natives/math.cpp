// Unary numeric natives: negate, absolute, round, the floating-point
// functions, shift, random, the numeric predicates and the logic natives.
#include <cmath>

#include "natives/args.h"
#include "natives/arith.h"
#include "natives/convert.h"
#include "natives/topics.h"

namespace zorva::natives {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kLn2 = 0.6931471805599453;

void n_negate(Value* out, Value* args, int count) {
    const Value v = arg(args, count, 0);
    switch (v.type) {
        case Type::Integer: set_integer(out, wrap_neg(v.integer)); break;
        case Type::Decimal: set_decimal(out, -v.decimal); break;
        case Type::Pair: set_pair(out, wrap_neg(v.pair.x), wrap_neg(v.pair.y)); break;
        case Type::Time: set_time(out, wrap_neg(v.time.seconds), -v.time.nanos); break;
        case Type::Money: set_money(out, wrap_neg(v.money)); break;
        default: *out = v;
    }
}

// The smallest integer has no positive counterpart and stays as it is.
void n_absolute(Value* out, Value* args, int count) {
    const Value v = arg(args, count, 0);
    if (v.type == Type::Integer)
        set_integer(out, v.integer < 0 ? wrap_neg(v.integer) : v.integer);
    else if (v.type == Type::Decimal)
        set_decimal(out, std::fabs(v.decimal));
    else
        *out = v;
}

// ---------------------------------------------------------------- round

struct RoundMode {
    bool even, down, half_down, floor, ceiling;
};

// m rounded to a whole number by the mode; halves go away from zero by default.
double round_quotient(double m, const RoundMode& mode) {
    if (mode.down) return std::trunc(m);
    double t = std::floor(m);
    if (mode.floor) return t;
    if (mode.ceiling) return std::ceil(m);
    double f = m - t;
    if (f > 0.5) return t + 1;
    if (f < 0.5) return t;
    if (mode.even) return std::fmod(t, 2.0) == 0 ? t : t + 1;
    if (mode.half_down) return m < 0 ? t + 1 : t;
    return m >= 0 ? t + 1 : t;
}

// Rounds n to a multiple of the /to scale (1 by default). The scale's datatype
// decides between an integer and a decimal result; money and time keep theirs.
void n_round(Value* out, Value* args, int count) {
    static const Sym s_even = sym("even"), s_down = sym("down"), s_half_down = sym("half-down"),
                     s_floor = sym("floor"), s_ceiling = sym("ceiling"), s_to = sym("to");
    const Value n = arg(args, count, 0);
    RoundMode mode{has_refinement(args, count, s_even), has_refinement(args, count, s_down),
                   has_refinement(args, count, s_half_down), has_refinement(args, count, s_floor),
                   has_refinement(args, count, s_ceiling)};
    // The scale: an integer keeps an integer result, a decimal, money or time
    // scale gives a decimal one, and any other datatype counts as none.
    double s = 1;
    bool to_integer = true;
    const Value* scale =
        has_refinement(args, count, s_to) ? refinement_arg(args, count, s_to) : nullptr;
    if (scale && scale->type == Type::Integer) {
        s = static_cast<double>(scale->integer);
    } else if (scale && (scale->type == Type::Decimal || scale->type == Type::Money ||
                         scale->type == Type::Time)) {
        to_integer = false;
        s = scale->type == Type::Decimal ? scale->decimal
            : scale->type == Type::Money ? scale->money / 10000.0
                                         : scale->time.seconds + scale->time.nanos / 1e9;
    }
    if (s == 0) s = 1;
    double m;
    switch (n.type) {
        case Type::Integer:
            if (s == 1 && to_integer) {  // exact: every rounding of an integer is itself
                set_integer(out, n.integer);
                return;
            }
            m = static_cast<double>(n.integer) / s;
            break;
        case Type::Decimal: m = n.decimal / s; break;
        case Type::Money: m = n.money / 10000.0 / s; break;
        case Type::Time: m = (n.time.seconds + n.time.nanos / 1e9) / s; break;
        default: raise(ErrorId::CannotUse, "round", type_name(n.type));
    }
    double v = s * round_quotient(m, mode);
    if (n.type == Type::Money) {
        set_money(out, round_to_int(v * 10000.0));
    } else if (n.type == Type::Time) {
        time_from_seconds(out, v);
    } else if (to_integer) {
        set_integer(out, round_to_int(v));
    } else {
        set_decimal(out, v);
    }
}

// ---------------------------------------------------------------- floating-point functions

// The argument of a floating-point function is a number (number_arg).
#define ZORVA_FLOAT_NATIVE(fn_name, expr)              \
    void fn_name(Value* out, Value* args, int count) { \
        double x = number_arg(arg(args, count, 0));    \
        set_decimal(out, expr);                        \
    }

ZORVA_FLOAT_NATIVE(n_square_root, std::sqrt(x))
ZORVA_FLOAT_NATIVE(n_exp, std::exp(x))
ZORVA_FLOAT_NATIVE(n_log_e, std::log(x))
ZORVA_FLOAT_NATIVE(n_log_10, std::log10(x))
ZORVA_FLOAT_NATIVE(n_log_2, std::log(x) / kLn2)
// Trigonometry works in degrees; /radians is accepted and changes nothing.
ZORVA_FLOAT_NATIVE(n_sine, std::sin(x* kPi / 180))
ZORVA_FLOAT_NATIVE(n_cosine, std::cos(x* kPi / 180))
ZORVA_FLOAT_NATIVE(n_tangent, std::tan(x* kPi / 180))
ZORVA_FLOAT_NATIVE(n_arcsine, std::asin(x) * 180 / kPi)
ZORVA_FLOAT_NATIVE(n_arccosine, std::acos(x) * 180 / kPi)
ZORVA_FLOAT_NATIVE(n_arctangent, std::atan(x) * 180 / kPi)

#undef ZORVA_FLOAT_NATIVE

// ---------------------------------------------------------------- shift

// Integer data shifted left by a non-negative count, arithmetically right by
// a negative one; only the count modulo 64 is used. /left, /logical and /part
// change nothing; any non-integer data comes back unchanged.
void n_shift(Value* out, Value* args, int count) {
    const Value data = arg(args, count, 0), bits = arg(args, count, 1);
    if (data.type != Type::Integer || bits.type != Type::Integer) {
        *out = data;
        return;
    }
    int64_t b = bits.integer;
    if (b >= 0) {
        set_integer(out, static_cast<int64_t>(static_cast<uint64_t>(data.integer) << (b % 64)));
    } else {
        unsigned c = static_cast<unsigned>((0 - static_cast<uint64_t>(b)) % 64);
        set_integer(out, data.integer >> c);
    }
}

// ---------------------------------------------------------------- random

// The 15-bit linear congruential generator (0 to 32767), seeded with 1.

int64_t next_random() {
    g.random_state = g.random_state * 214013u + 2531011u;
    return (g.random_state >> 16) & 0x7fff;
}

int64_t random_upto(int64_t n) {
    return n <= 0 ? 0 : next_random() % n + 1;
}

void n_random(Value* out, Value* args, int count) {
    const Value v = arg(args, count, 0);
    switch (v.type) {
        case Type::Integer: set_integer(out, random_upto(v.integer)); break;
        case Type::Pair: {
            int64_t y = random_upto(v.pair.y);  // y is drawn first
            set_pair(out, random_upto(v.pair.x), y);
            break;
        }
        case Type::Tuple: {
            *out = v;
            int n = v.aux < 10 ? v.aux : 10;
            for (int i = 0; i < n; i++)
                if (v.tuple[i]) out->tuple[i] = static_cast<uint8_t>(next_random() % v.tuple[i]);
            break;
        }
        default: *out = v;
    }
}

// random/seed: seeds with the low 32 bits of an integer (a decimal truncated).
void n_random_seed(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    if (v.type == Type::Integer)
        g.random_state = static_cast<uint32_t>(v.integer);
    else if (v.type == Type::Decimal)
        g.random_state = static_cast<uint32_t>(trunc_to_int(v.decimal));
    set_none(out);
}

// ---------------------------------------------------------------- predicates and logic

void n_zero_q(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    set_logic(out, (v.type == Type::Integer && v.integer == 0) ||
                       (v.type == Type::Decimal && v.decimal == 0));
}
void n_positive_q(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    set_logic(out, (v.type == Type::Integer && v.integer > 0) ||
                       (v.type == Type::Decimal && v.decimal > 0));
}
void n_negative_q(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    set_logic(out, (v.type == Type::Integer && v.integer < 0) ||
                       (v.type == Type::Decimal && v.decimal < 0));
}
void n_odd_q(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    set_logic(out, v.type == Type::Integer && (v.integer & 1));
}
void n_even_q(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    set_logic(out, v.type == Type::Integer && !(v.integer & 1));
}

// Logic natives work on truth, never bit by bit: 5 and 3 is true.
void n_not(Value* out, Value* args, int count) {
    set_logic(out, !is_true(arg(args, count, 0)));
}
void n_and(Value* out, Value* args, int count) {
    set_logic(out, is_true(arg(args, count, 0)) && is_true(arg(args, count, 1)));
}
void n_or(Value* out, Value* args, int count) {
    set_logic(out, is_true(arg(args, count, 0)) || is_true(arg(args, count, 1)));
}
void n_xor(Value* out, Value* args, int count) {
    set_logic(out, is_true(arg(args, count, 0)) != is_true(arg(args, count, 1)));
}

}  // namespace

constexpr NativeRow kMathRows[] = {
    {"negate", n_negate},
    {"absolute", n_absolute},
    {"round", n_round},
    {"square-root", n_square_root},
    {"exp", n_exp},
    {"log-e", n_log_e},
    {"log-10", n_log_10},
    {"log-2", n_log_2},
    {"sine", n_sine},
    {"cosine", n_cosine},
    {"tangent", n_tangent},
    {"arcsine", n_arcsine},
    {"arccosine", n_arccosine},
    {"arctangent", n_arctangent},
    {"shift", n_shift},
    {"random", n_random},
    {"random/seed", n_random_seed},
    {"zero?", n_zero_q},
    {"positive?", n_positive_q},
    {"negative?", n_negative_q},
    {"odd?", n_odd_q},
    {"even?", n_even_q},
    {"not", n_not},
    {"and~", n_and},
    {"or~", n_or},
    {"xor~", n_xor},
};

const NativeTable kMathNatives{"math", kMathRows};

}  // namespace zorva::natives
