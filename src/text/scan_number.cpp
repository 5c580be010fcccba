// The scanner's number forms: integers, decimals, money, times, dates,
// pairs and tuples. Every conversion reads only the characters of the
// current token, and out-of-range results saturate instead of overflowing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "runtime/date.h"
#include "runtime/series.h"
#include "text/scan_internal.h"

namespace zorva::text::scan {

using namespace runtime;

namespace {

constexpr int64_t kLongMax = std::numeric_limits<int32_t>::max();  // fields: hours, days...
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kMaxTimeSeconds = kLongMax * 3600 + 3599;  // the largest hour's last second

// An optional sign and decimal digits, read as strtol does, saturating at
// +-limit. With no digit after the sign it returns 0 and leaves p alone.
int64_t read_long(const char*& p, int64_t limit = kLongMax) {
    const char* q = p;
    bool neg = *q == '-';
    if (*q == '+' || *q == '-') q++;
    if (!is_digit(at(q))) return 0;
    uint64_t cap = neg ? uint64_t(limit) + 1 : uint64_t(limit);
    uint64_t v = 0;
    for (; is_digit(at(q)); q++) {
        unsigned d = unsigned(*q - '0');
        v = v > (cap - d) / 10 ? cap : v * 10 + d;
    }
    p = q;
    return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

// The end of a decimal number in strtod's grammar (sign, digits, optional
// fraction and exponent) starting at p; p itself when there is none.
const char* float_end(const char* p) {
    const char* q = p;
    if (*q == '+' || *q == '-') q++;
    const char* mantissa = q;
    while (is_digit(at(q))) q++;
    bool digits = q > mantissa;
    if (*q == '.') {
        const char* f = q + 1;
        while (is_digit(at(f))) f++;
        if (digits || f > q + 1) {
            digits = true;
            q = f;
        }
    }
    if (!digits) return p;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') e++;
        if (is_digit(at(e))) {
            while (is_digit(at(e))) e++;
            q = e;
        }
    }
    return q;
}

// strtod on a copy of [from, to), so it never sees past the token.
double to_double(const char* from, const char* to) {
    std::string text(from, to);
    return std::strtod(text.c_str(), nullptr);
}

// Rounds half away from zero and clamps into the 64-bit range.
int64_t round_clamp(double d) {
    if (std::isnan(d)) return 0;
    d = std::round(d);
    if (d >= 9223372036854775808.0) return kInt64Max;
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

int32_t clamp32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// A `.ddd` fraction at p as nanoseconds (0 when p is not at one).
int32_t read_fraction(const char*& p) {
    if (*p != '.' || !is_digit(at(p + 1))) return 0;
    const char* end = p + 1;
    while (is_digit(at(end))) end++;
    int64_t nanos = round_clamp(to_double(p, end) * 1e9);
    p = end;
    return static_cast<int32_t>(nanos > 999999999 ? 999999999 : nanos);
}

// The clock after the hours: `:minutes`, `:seconds` and a fraction, each
// when present. Returns the whole seconds; nanoseconds go to `nanos`.
int64_t read_clock(const char*& p, int64_t hours, int32_t* nanos) {
    int64_t minutes = 0, seconds = 0;
    if (*p == ':') {
        p++;
        minutes = read_long(p);
        if (*p == ':') {
            p++;
            seconds = read_long(p);
        }
    }
    *nanos = read_fraction(p);
    return hours * 3600 + minutes * 60 + seconds;
}

// Minutes and seconds may carry a clock past the largest hour the hours
// field reads; such a clock is held at that hour's last second, which loads
// back as written.
void hold_clock_in_range(int64_t* seconds, int32_t* nanos) {
    if (*seconds > kMaxTimeSeconds || *seconds < -kMaxTimeSeconds) {
        *seconds = *seconds > 0 ? kMaxTimeSeconds : -kMaxTimeSeconds;
        *nanos = *nanos < 0 ? -999999999 : 999999999;
    }
}

// ---------------------------------------------------------------- forms

// A time at the `:` after the hour digits [digits, p).
void scan_time(Value* out, const char*& p, const char* digits, bool negative) {
    const char* h = digits;
    int64_t hours = read_long(h);
    int32_t nanos = 0;
    int64_t minutes_seconds = read_clock(p, 0, &nanos);
    uint8_t a = at(p);
    if ((a == 'a' || a == 'A' || a == 'p' || a == 'P') && (p[1] == 'm' || p[1] == 'M')) {
        bool pm = a == 'p' || a == 'P';
        if (!pm && hours == 12) hours = 0;
        if (pm && hours >= 0 && hours < 12) hours += 12;
        p += 2;
    }
    int64_t seconds = hours * 3600 + minutes_seconds;
    hold_clock_in_range(&seconds, &nanos);
    if (negative) {
        seconds = -seconds;
        nanos = -nanos;
    }
    set_time(out, seconds, nanos);
}

// The optional time of day and zone after a date, then the date value.
void finish_date(Value* out, const char*& p, int64_t year, int64_t month, int64_t day) {
    bool has_time = false;
    int64_t seconds = 0;
    int32_t nanos = 0, zone = 0;
    if ((*p == '/' || *p == 'T') && is_digit(at(p + 1))) {
        p++;
        int64_t hours = read_long(p);
        seconds = read_clock(p, hours, &nanos);
        hold_clock_in_range(&seconds, &nanos);
        has_time = true;
    }
    if (*p == 'Z' || *p == 'z') p++;
    if ((*p == '+' || *p == '-') && is_digit(at(p + 1))) {
        int64_t sign = *p == '-' ? -1 : 1;
        p++;
        int64_t hours = read_long(p), minutes = 0;
        if (*p == ':') {
            p++;
            minutes = read_long(p);
        }
        zone = clamp32(sign * (hours * 60 + minutes));
    }
    clear(out);
    out->type = Type::Date;
    // a day or month past its calendar carries into the year, which may then
    // pass the largest year the field reads: such a date is held at that
    // year's last day, which loads back
    static const int64_t last_day = days_from_civil(kLongMax, 12, 31);
    out->date.day = std::min(days_from_civil(year, month, day), last_day);
    out->date.seconds = seconds;
    out->date.nanos = nanos;
    out->date.zone = zone;
    out->aux = has_time ? 1 : 0;
}

// `12-Jan-2011` with p at the separator; false when no month name matches.
bool scan_month_date(Value* out, const char* start, const char*& p) {
    static const char* const kMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};
    const char* q = p + 1;
    char name[3];
    for (int i = 0; i < 3; i++) {
        if (!is_letter(at(q + i))) return false;
        name[i] = static_cast<char>(q[i] | 0x20);
    }
    int month = 0;
    while (month < 12 && std::string_view(name, 3) != kMonths[month]) month++;
    if (month == 12) return false;
    const char* d = start;
    int64_t day = read_long(d);
    q += 3;
    int64_t year = 0;
    if (*q == '-' || *q == '/') {
        q++;
        year = read_long(q);
    }
    p = q;
    finish_date(out, p, year, month + 1, day);
    return true;
}

// `2011-1-12` with p at the first separator; false when the second
// separator is not `-`.
bool scan_numeric_date(Value* out, const char* start, const char*& p) {
    const char* q = p + 1;
    int64_t month = read_long(q);
    if (*q != '-') return false;
    q++;
    int64_t day = read_long(q);
    const char* y = start;
    int64_t year = read_long(y);
    p = q;
    finish_date(out, p, year, month, day);
    return true;
}

// `1.2.3`: up to ten parts, each clamped into a byte; further parts are skipped.
void scan_tuple(Value* out, const char*& p) {
    clear(out);
    out->type = Type::Tuple;
    int n = 0;
    for (;;) {
        int64_t v = read_long(p);
        out->tuple[n++] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        if (*p != '.' || n == 10) break;
        p++;
    }
    while (n == 10 && *p == '.') {
        p++;
        read_long(p);
    }
    out->aux = static_cast<uint16_t>(n);
    if (n <= 3) out->tuple[3] = 255;
}

}  // namespace

// ---------------------------------------------------------------- entry points

int64_t parse_integer(std::string_view text) {
    bool neg = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    uint64_t cap = neg ? uint64_t(kInt64Max) + 1 : uint64_t(kInt64Max), v = 0;
    for (char c : text) {
        if (!is_digit(static_cast<uint8_t>(c))) break;
        unsigned d = unsigned(c - '0');
        v = v > (cap - d) / 10 ? cap : v * 10 + d;
    }
    return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

bool scan_money(Value* out, Scanner& s) {
    const char* from = s.p + 1;
    const char* end = float_end(from);
    if (end == from) return false;
    set_money(out, round_clamp(to_double(from, end) * 10000.0));
    s.p = end;
    return true;
}

bool scan_number(Value* out, Scanner& s) {
    const char* start = s.p;
    const char* p = start;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') p++;
    if (!is_digit(at(p))) {
        if (*p != '.' || !is_digit(at(p + 1))) return false;
        s.p = float_end(start);
        set_decimal(out, to_double(start, s.p));
        return true;
    }
    const char* digits = p;
    while (is_digit(at(p))) p++;
    uint8_t c = at(p), next = c ? at(p + 1) : 0;
    bool decimal = false;
    if (c == ':') {
        scan_time(out, p, digits, negative);
        s.p = p;
        return true;
    }
    if ((c == '-' || c == '/') && is_letter(next)) {
        if (scan_month_date(out, start, p)) {
            s.p = p;
            return true;
        }
    } else if ((c == '-' || c == '/') && is_digit(next)) {
        if (scan_numeric_date(out, start, p)) {
            s.p = p;
            return true;
        }
    } else if (c == 'e' || c == 'E') {
        decimal = is_digit(next) || ((next == '+' || next == '-') && is_digit(at(p + 2)));
    } else if (c == 'x' || c == 'X') {
        uint8_t y = (next == '+' || next == '-') ? at(p + 2) : next;
        if (is_digit(y) || y == '.') {
            const char* x = start;
            int64_t xv = read_long(x, kInt64Max);
            const char* from = p + 1;
            const char* end = float_end(from);
            int64_t yv = end == from ? 0 : round_clamp(to_double(from, end));
            s.p = end == from ? from : end;
            set_pair(out, xv, yv);
            return true;
        }
    } else if (c == '.') {
        const char* q = p + 1;
        while (is_digit(at(q))) q++;
        if (*q == '.') {
            p = start;
            scan_tuple(out, p);
            s.p = p;
            return true;
        }
        decimal = true;
    }
    if (decimal) {
        s.p = float_end(start);
        set_decimal(out, to_double(start, s.p));
        return true;
    }
    p = start;
    set_integer(out, read_long(p, kInt64Max));
    s.p = p;
    return true;
}

}  // namespace zorva::text::scan
