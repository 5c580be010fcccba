// The binary arithmetic natives (add, subtract, multiply, divide, remainder,
// power) and the dispatcher they share over the pair of operand datatypes.
#include "natives/arith.h"

#include <algorithm>

#include "natives/args.h"
#include "natives/topics.h"

namespace zorva::natives {

namespace {

// The trailing return covers a value outside the enumerators.
const char* op_name(ArithOp op) {
    switch (op) {
        case ArithOp::Add: return "add";
        case ArithOp::Subtract: return "subtract";
        case ArithOp::Multiply: return "multiply";
        case ArithOp::Divide: return "divide";
        case ArithOp::Remainder: return "remainder";
        case ArithOp::Power: return "power";
    }
    return "arithmetic";
}

// "cannot-use" names the left operand's datatype unless it is one the
// dispatcher knows as a left operand; then the right operand's.
[[noreturn]] void cannot_use(ArithOp op, const Value& a, const Value& b) {
    // With 1 + "x", integer is a known left type, so the error names string!. With a tuple on the
    // left and a block on the right, tuple is not in the known list, so the error names tuple!.
    Type t = a.type;
    bool known = is_number(t) || t == Type::Time || t == Type::Date || t == Type::Money;
    raise(ErrorId::CannotUse, op_name(op), type_name(known ? b.type : a.type));
}

[[noreturn]] void divide_by_zero() {
    raise(ErrorId::DivideByZero);
}

// Only integers are compared exactly; other numbers are compared through their double value.
bool is_zero_number(const Value& v) {
    return v.type == Type::Integer ? v.integer == 0 : number_as_double(v) == 0.0;
}

// Truncates toward zero and saturates: 254.9 gives 254, 300 gives 255, and -3 gives 0.
uint8_t clamp_byte(double d) {
    if (!(d > 0)) return 0;  // negative, zero or NaN
    return d >= 255 ? 255 : static_cast<uint8_t>(d);
}

// The length is kept in aux and capped at 10 bytes.
int tuple_length(const Value& v) {
    return std::min<int>(v.aux, 10);
}

// An empty tuple of a length; the caller fills the bytes, then seals it.
Value* start_tuple(Value* out, int length) {
    clear(out);
    out->type = Type::Tuple;
    out->aux = static_cast<uint16_t>(length);
    return out;
}
void seal_tuple(Value* out) {
    // A result shorter than 4 bytes gets byte 3 set to 255.
    if (out->aux < 4) out->tuple[3] = 255;
}

// Rounded quotient of two integers, halves away from zero; b is not 0.
int64_t div_rounded(int64_t a, int64_t b) {
    // A divisor of -1 goes through wrap_neg, so INT64_MIN is never divided by -1.
    if (b == -1) return wrap_neg(a);
    int64_t q = a / b, r = a % b;
    // Magnitudes are taken as unsigned so that INT64_MIN's magnitude fits. The test ur >= ub - ur
    // means twice the remainder is at least the divisor, without overflow. For 7 / 2: q is 3, r is
    // 1, and 1 >= 1, so the result is 4. For -7 / 2 the result is -4.
    uint64_t ur = r < 0 ? 0 - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
    uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    if (ur >= ub - ur) q += (a < 0) != (b < 0) ? -1 : 1;
    return q;
}

// Floored quotient of two integers; b is not 0.
int64_t div_floored(int64_t a, int64_t b) {
    int64_t q = wrap_div(a, b);
    // For -7 / 2: wrap_div gives -3, the remainder is nonzero and the signs differ, so the result
    // is -4.
    if (wrap_rem(a, b) != 0 && (a < 0) != (b < 0)) q -= 1;
    return q;
}

// ---------------------------------------------------------------- numbers

// Two integers: sums, differences and products wrap; a quotient stays an
// integer only when it is exact; a power is always a decimal.
void integer_op(Value* out, int64_t a, int64_t b, ArithOp op) {
    switch (op) {
        case ArithOp::Add: set_integer(out, wrap_add(a, b)); return;
        case ArithOp::Subtract: set_integer(out, wrap_sub(a, b)); return;
        case ArithOp::Multiply: set_integer(out, wrap_mul(a, b)); return;
        case ArithOp::Divide:
            if (b == 0) divide_by_zero();
            // 8 / 2 stays the integer 4, while 7 / 2 becomes the decimal 3.5.
            if (wrap_rem(a, b) == 0)
                set_integer(out, wrap_div(a, b));
            else
                set_decimal(out, static_cast<double>(a) / static_cast<double>(b));
            return;
        case ArithOp::Remainder:
            if (b == 0) divide_by_zero();
            set_integer(out, wrap_rem(a, b));
            return;
        case ArithOp::Power:
            set_decimal(out, std::pow(static_cast<double>(a), static_cast<double>(b)));
            return;
    }
}

// Two numbers, at least one a decimal. Only divide raises on a zero divisor;
// a zero remainder divisor gives NaN.
void decimal_op(Value* out, double a, double b, ArithOp op) {
    double r = 0;
    switch (op) {
        case ArithOp::Add: r = a + b; break;
        case ArithOp::Subtract: r = a - b; break;
        case ArithOp::Multiply: r = a * b; break;
        case ArithOp::Divide:
            if (b == 0) divide_by_zero();
            r = a / b;
            break;
        case ArithOp::Remainder: r = std::fmod(a, b); break;
        case ArithOp::Power: r = std::pow(a, b); break;
    }
    set_decimal(out, r);
}

// ---------------------------------------------------------------- dates and times

Value* date_plus_days(Value* out, const Value& date, int64_t days) {
    *out = date;
    // The date's day count moves with wrapping addition; its time of day is kept.
    out->date.day = wrap_add(date.date.day, days);
    return out;
}

// A date with a time of day moved by whole seconds of a time; the seconds
// roll into neighbouring days.
void date_plus_time(Value* out, const Value& date, const Value& time, ArithOp op) {
    // A date whose aux is 0 takes no time arithmetic and raises cannot-use naming add and date!.
    if (date.aux == 0) raise(ErrorId::CannotUse, "add", "date!");
    int64_t s = op == ArithOp::Add ? wrap_add(date.date.seconds, time.time.seconds)
                                   : wrap_sub(date.date.seconds, time.time.seconds);
    // The result is floored, so the seconds end up in 0..86399. 86000 + 1000 gives 1 day and 600
    // seconds; -100 gives -1 day and 86300 seconds.
    int64_t days = div_floored(s, 86400);
    *out = date;
    out->date.day = wrap_add(date.date.day, days);
    out->date.seconds = wrap_sub(s, wrap_mul(days, 86400));
}

// A time with a number: whole seconds added, or the total nanoseconds scaled.
// Integer factors and divisors stay exact instead of passing through a double.
bool time_with_number(Value* out, const Value& t, const Value& n, ArithOp op) {
    switch (op) {
        case ArithOp::Add:
        case ArithOp::Subtract: {
            // The number is rounded to whole seconds, and the time's nanoseconds are kept as they
            // are.
            int64_t secs = number_rounded(n);
            if (op == ArithOp::Subtract) secs = wrap_neg(secs);
            set_time_carried(out, wrap_add(t.time.seconds, secs), t.time.nanos);
            return true;
        }
        case ArithOp::Multiply: {
            int64_t total = time_total_nanos(t);
            // An integer factor multiplies the total nanoseconds exactly, with wrapping; a decimal
            // factor goes through a double and is rounded.
            set_time_nanos(out, n.type == Type::Integer
                                    ? wrap_mul(total, n.integer)
                                    : round_to_int(static_cast<double>(total) * n.decimal));
            return true;
        }
        case ArithOp::Divide: {
            if (is_zero_number(n)) divide_by_zero();
            int64_t total = time_total_nanos(t);
            // An integer divisor gives a floored quotient: 10 ns / 3 gives 3, and -10 ns / 3 gives
            // -4.
            set_time_nanos(out, n.type == Type::Integer
                                    ? div_floored(total, n.integer)
                                    : floor_to_int(static_cast<double>(total) / n.decimal));
            return true;
        }
        default: return false;
    }
}

// ---------------------------------------------------------------- left operand families

// A number on the left of a non-number.
bool number_with(Value* out, const Value& a, const Value& b, ArithOp op) {
    switch (b.type) {
        case Type::Tuple: {
            // Only a product applies here. 2 * 100.200.30 gives 200.255.60, because 400 clamps to
            // 255.
            if (op != ArithOp::Multiply) return false;
            double k = number_as_double(a);
            int n = tuple_length(b);
            start_tuple(out, n);
            for (int i = 0; i < n; i++) out->tuple[i] = clamp_byte(std::round(b.tuple[i] * k));
            seal_tuple(out);
            return true;
        }
        case Type::Pair:
            if (op == ArithOp::Multiply) {
                // An integer factor multiplies exactly; a decimal factor goes through a double and
                // trunc_to_int.
                if (a.type == Type::Integer)
                    set_pair(out, wrap_mul(b.pair.x, a.integer), wrap_mul(b.pair.y, a.integer));
                else
                    set_pair(out, trunc_to_int(static_cast<double>(b.pair.x) * a.decimal),
                             trunc_to_int(static_cast<double>(b.pair.y) * a.decimal));
                return true;
            }
            if (op == ArithOp::Add) {
                // A number plus a pair adds the rounded number to both coordinates. Subtracting a
                // pair from a number finds no rule and raises cannot-use.
                int64_t k = number_rounded(a);
                set_pair(out, wrap_add(b.pair.x, k), wrap_add(b.pair.y, k));
                return true;
            }
            return false;
        case Type::Money:
            // The number is converted with number_to_money first, so number minus money is the
            // amount's complement.
            if (op == ArithOp::Add)
                set_money(out, wrap_add(number_to_money(a), b.money));
            else if (op == ArithOp::Subtract)
                set_money(out, wrap_sub(number_to_money(a), b.money));
            else if (op != ArithOp::Multiply)
                return false;
            else if (a.type == Type::Integer)
                set_money(out, wrap_mul(b.money, a.integer));
            else
                set_money(out, round_to_int(static_cast<double>(b.money) * a.decimal));
            return true;
        case Type::Time:
            // Only add and multiply pass through to time_with_number; a number minus or divided by
            // a time raises cannot-use.
            if (op != ArithOp::Add && op != ArithOp::Multiply) return false;
            return time_with_number(out, b, a, op);
        case Type::Date:
            // Only an integer plus a date moves the date; a decimal plus a date raises cannot-use.
            if (a.type != Type::Integer || op != ArithOp::Add) return false;
            date_plus_days(out, b, a.integer);
            return true;
        default: return false;
    }
}

// Byte-wise over the longer length; a byte past a tuple's length counts as 0.
bool tuple_with_tuple(Value* out, const Value& a, const Value& b, ArithOp op) {
    // 1.2.3 + 10.20 has length 3 and gives 11.22.3, with byte 3 then set to 255. Sums and
    // differences wrap, so 250 + 10 gives 4. Products clamp at 255, division and remainder by a
    // zero byte give 0, and power gives 0 bytes.
    int la = tuple_length(a), lb = tuple_length(b), n = std::max(la, lb);
    start_tuple(out, n);
    for (int i = 0; i < n; i++) {
        int x = i < la ? a.tuple[i] : 0, y = i < lb ? b.tuple[i] : 0, r = 0;
        switch (op) {
            case ArithOp::Add: r = (x + y) & 255; break;
            case ArithOp::Subtract: r = (x - y) & 255; break;
            case ArithOp::Multiply: r = std::min(x * y, 255); break;
            case ArithOp::Divide: r = y ? x / y : 0; break;
            case ArithOp::Remainder: r = y ? x % y : 0; break;
            case ArithOp::Power: r = 0; break;
        }
        out->tuple[i] = static_cast<uint8_t>(r);
    }
    seal_tuple(out);
    return true;
}

// Each byte with the truncated number (divide uses the number itself), clamped to 0..255.
bool tuple_with_number(Value* out, const Value& a, const Value& b, ArithOp op) {
    // A tuple to a power is returned unchanged.
    if (op == ArithOp::Power) {
        *out = a;
        return true;
    }
    int n = tuple_length(a);
    // Add, subtract, multiply and remainder use the truncated number, so 1.2.3 + 2.9 gives 3.4.5.
    // Divide uses the exact value, so 100 / 2.5 gives 40. A zero divides to 0 instead of raising.
    int64_t k = number_truncated(b);
    double kd = static_cast<double>(k), d = number_as_double(b);
    start_tuple(out, n);
    for (int i = 0; i < n; i++) {
        int x = a.tuple[i];
        uint8_t r = 0;
        switch (op) {
            case ArithOp::Add: r = clamp_byte(x + kd); break;
            case ArithOp::Subtract: r = clamp_byte(x - kd); break;
            case ArithOp::Multiply: r = clamp_byte(x * kd); break;
            case ArithOp::Divide: r = d == 0 ? 0 : clamp_byte(std::floor(x / d)); break;
            case ArithOp::Remainder: r = k == 0 ? 0 : static_cast<uint8_t>(x % k); break;
            case ArithOp::Power: break;
        }
        out->tuple[i] = r;
    }
    seal_tuple(out);
    return true;
}

// Pairs coordinate-wise, or each coordinate with a number.
bool pair_with(Value* out, const Value& a, const Value& b, ArithOp op) {
    int64_t ax = a.pair.x, ay = a.pair.y;
    if (b.type == Type::Pair) {
        int64_t bx = b.pair.x, by = b.pair.y;
        switch (op) {
            case ArithOp::Add: set_pair(out, wrap_add(ax, bx), wrap_add(ay, by)); return true;
            case ArithOp::Subtract: set_pair(out, wrap_sub(ax, bx), wrap_sub(ay, by)); return true;
            case ArithOp::Multiply: set_pair(out, wrap_mul(ax, bx), wrap_mul(ay, by)); return true;
            case ArithOp::Divide:
                // A zero in either coordinate raises before any division takes place.
                if (bx == 0 || by == 0) divide_by_zero();
                set_pair(out, wrap_div(ax, bx), wrap_div(ay, by));
                return true;
            default: return false;
        }
    }
    if (!is_number(b.type)) return false;
    switch (op) {
        case ArithOp::Add:
        case ArithOp::Subtract: {
            // The number is rounded once and added to both coordinates; for subtract it is negated
            // first.
            int64_t k = number_rounded(b);
            if (op == ArithOp::Subtract) k = wrap_neg(k);
            set_pair(out, wrap_add(ax, k), wrap_add(ay, k));
            return true;
        }
        case ArithOp::Multiply:
            if (b.type == Type::Integer)
                set_pair(out, wrap_mul(ax, b.integer), wrap_mul(ay, b.integer));
            else
                set_pair(out, trunc_to_int(static_cast<double>(ax) * b.decimal),
                         trunc_to_int(static_cast<double>(ay) * b.decimal));
            return true;
        case ArithOp::Divide:
            // A zero divisor raises, as it does for a pair divisor.
            if (is_zero_number(b)) divide_by_zero();
            if (b.type == Type::Integer)
                set_pair(out, wrap_div(ax, b.integer), wrap_div(ay, b.integer));
            else
                set_pair(out, trunc_to_int(static_cast<double>(ax) / b.decimal),
                         trunc_to_int(static_cast<double>(ay) / b.decimal));
            return true;
        default: return false;
    }
}

// Money with money (sum, difference, ratio) or with a number (amounts rounded to units).
bool money_with(Value* out, const Value& a, const Value& b, ArithOp op) {
    int64_t m = a.money;
    // Two money values can be added or subtracted, and divided to a decimal ratio; multiplying two
    // money values raises cannot-use.
    if (b.type == Type::Money) {
        switch (op) {
            case ArithOp::Add: set_money(out, wrap_add(m, b.money)); return true;
            case ArithOp::Subtract: set_money(out, wrap_sub(m, b.money)); return true;
            case ArithOp::Divide:
                if (b.money == 0) divide_by_zero();
                set_decimal(out, static_cast<double>(m) / static_cast<double>(b.money));
                return true;
            default: return false;
        }
    }
    if (!is_number(b.type)) return false;
    bool exact = b.type == Type::Integer;
    switch (op) {
        case ArithOp::Add: set_money(out, wrap_add(m, number_to_money(b))); return true;
        case ArithOp::Subtract: set_money(out, wrap_sub(m, number_to_money(b))); return true;
        case ArithOp::Multiply:
            set_money(out, exact ? wrap_mul(m, b.integer)
                                 : round_to_int(static_cast<double>(m) * b.decimal));
            return true;
        case ArithOp::Divide:
            if (is_zero_number(b)) divide_by_zero();
            // An integer divisor rounds halves away from zero: 7 units / 2 gives 4, and -7 / 2
            // gives -4.
            set_money(out, exact ? div_rounded(m, b.integer)
                                 : round_to_int(static_cast<double>(m) / b.decimal));
            return true;
        default: return false;
    }
}

bool time_with(Value* out, const Value& a, const Value& b, ArithOp op) {
    // time_with_number returns false for remainder and power, which then raise cannot-use.
    if (is_number(b.type)) return time_with_number(out, a, b, op);
    if (b.type == Type::Date) {
        if (op != ArithOp::Add) return false;
        // A time plus a date gives the same result as the date plus the time.
        date_plus_time(out, b, a, op);
        return true;
    }
    if (b.type != Type::Time) return false;
    switch (op) {
        case ArithOp::Add:
            // The nanoseconds are summed in 64 bits, so they can exceed one second;
            // set_time_carried moves the excess into seconds.
            set_time_carried(out, wrap_add(a.time.seconds, b.time.seconds),
                             int64_t{a.time.nanos} + b.time.nanos);
            return true;
        case ArithOp::Subtract:
            set_time_carried(out, wrap_sub(a.time.seconds, b.time.seconds),
                             int64_t{a.time.nanos} - b.time.nanos);
            return true;
        case ArithOp::Divide: {
            int64_t d = time_total_nanos(b);
            if (d == 0) divide_by_zero();
            // Dividing a time by a time gives an integer quotient of the two totals in
            // nanoseconds.
            set_integer(out, wrap_div(time_total_nanos(a), d));
            return true;
        }
        default: return false;
    }
}

// Dates move by days or by a time; two dates subtract to a day count.
bool date_with(Value* out, const Value& a, const Value& b, ArithOp op) {
    if (b.type == Type::Integer && (op == ArithOp::Add || op == ArithOp::Subtract)) {
        date_plus_days(out, a, op == ArithOp::Add ? b.integer : wrap_neg(b.integer));
        return true;
    }
    if (b.type == Type::Time && (op == ArithOp::Add || op == ArithOp::Subtract)) {
        date_plus_time(out, a, b, op);
        return true;
    }
    if (b.type == Type::Date && op == ArithOp::Subtract) {
        // Only the day counts are subtracted; the times of day are ignored.
        set_integer(out, wrap_sub(a.date.day, b.date.day));
        return true;
    }
    return false;
}

// A char moves by an integer, modulo 256.
bool char_with(Value* out, const Value& a, const Value& b, ArithOp op) {
    if (b.type != Type::Integer) return false;
    // The wrapped sum is cast to a byte, so char 250 plus 10 gives char 4.
    if (op == ArithOp::Add)
        set_char(out, static_cast<uint8_t>(wrap_add(a.character, b.integer)));
    else if (op == ArithOp::Subtract)
        set_char(out, static_cast<uint8_t>(wrap_sub(a.character, b.integer)));
    else
        return false;
    return true;
}

// Picks the rule for the operand datatype pair; false when none applies.
bool dispatch(Value* out, const Value& a, const Value& b, ArithOp op) {
    switch (a.type) {
        case Type::Integer:
            // Only two integers take the exact path. An integer with a decimal falls through and
            // both become doubles.
            if (b.type == Type::Integer) {
                integer_op(out, a.integer, b.integer, op);
                return true;
            }
            [[fallthrough]];
        case Type::Decimal:
            if (is_number(b.type)) {
                decimal_op(out, number_as_double(a), number_as_double(b), op);
                return true;
            }
            // A number with a non-number: tuple, pair, money, time or date on the right.
            return number_with(out, a, b, op);
        case Type::Char: return char_with(out, a, b, op);
        case Type::Tuple:
            if (b.type == Type::Tuple) return tuple_with_tuple(out, a, b, op);
            // A tuple combines only with a tuple or a number; any other right operand raises
            // cannot-use.
            return is_number(b.type) && tuple_with_number(out, a, b, op);
        case Type::Pair: return pair_with(out, a, b, op);
        case Type::Money: return money_with(out, a, b, op);
        case Type::Time: return time_with(out, a, b, op);
        case Type::Date: return date_with(out, a, b, op);
        default: return false;
    }
}

template <ArithOp op>
void n_arith(Value* out, Value* args, int count) {
    // Missing arguments read as a shared none, which no rule accepts, so they raise cannot-use.
    arithmetic(out, arg(args, count, 0), arg(args, count, 1), op);
}

}  // namespace

void arithmetic(Value* out, const Value& a_in, const Value& b_in, ArithOp op) {
    // Without these copies, a rule writing out before it has read its operands (start_tuple clears
    // out first) would corrupt a result whose out is also an operand.
    const Value a = a_in, b = b_in;  // out may be one of the operands
    if (!dispatch(out, a, b, op)) cannot_use(op, a, b);
}

// Normalises the value so that the nanoseconds have the same sign as nonzero seconds and stay
// below one second in size. 5 seconds with minus a fifth of a second in nanoseconds becomes 4
// seconds and four fifths. -1 second with one and a half seconds of nanoseconds becomes 0 seconds
// and half a second. With zero seconds, negative nanoseconds keep their sign.
Value* set_time_carried(Value* out, int64_t seconds, int64_t nanos) {
    seconds = wrap_add(seconds, nanos / kNanosPerSecond);
    nanos %= kNanosPerSecond;
    if (seconds > 0 && nanos < 0) {
        seconds -= 1;
        nanos += kNanosPerSecond;
    } else if (seconds < 0 && nanos > 0) {
        seconds += 1;
        nanos -= kNanosPerSecond;
    }
    return set_time(out, seconds, static_cast<int32_t>(nanos));
}

// Each row binds a native's name to the n_arith instance for its operation.
constexpr NativeRow kArithRows[] = {
    {"add", n_arith<ArithOp::Add>},
    {"subtract", n_arith<ArithOp::Subtract>},
    {"multiply", n_arith<ArithOp::Multiply>},
    {"divide", n_arith<ArithOp::Divide>},
    {"remainder", n_arith<ArithOp::Remainder>},
    {"power", n_arith<ArithOp::Power>},
};

const NativeTable kArithNatives{"arithmetic", kArithRows};

}  // namespace zorva::natives
