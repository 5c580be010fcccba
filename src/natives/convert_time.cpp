// Time and date conversions: make time!, to time!, to date! and the
// date-from-block rule shared by make date! and to date!.
#include <cmath>
#include <string>

#include "natives/args.h"
#include "natives/arith.h"
#include "natives/convert.h"
#include "runtime/date.h"
#include "runtime/series.h"
#include "text/scanner.h"

namespace zorva::natives {

namespace {

// Day numbers this far out have no calendar meaning; the bound keeps the
// calendar arithmetic defined.
constexpr int64_t kDayLimit = int64_t(1) << 40;

Value* set_date(Value* out, int64_t day, int64_t seconds, bool has_time, int32_t zone) {
    clear(out);
    out->type = Type::Date;
    out->date.day = day;
    out->date.seconds = seconds;
    out->date.zone = zone;
    out->aux = has_time ? 1 : 0;
    return out;
}

// The first value scanned from a text, or unset! when it holds none.
void first_scanned(Value* out, const Value& text) {
    std::string t(text.series->view(text.index));
    Value block;
    text::load_text(&block, t.c_str());
    if (block.series->length)
        *out = block.series->cells[0];
    else
        set_unset(out);
}

[[noreturn]] void bad_date() {
    raise(ErrorId::InvalidArg, "date");
}

}  // namespace

// A time from a decimal count of seconds: the floor as seconds, the rest
// rounded to nanoseconds (a rest that rounds up to one second carries).
void time_from_seconds(Value* out, double d) {
    if (!std::isfinite(d)) {
        set_time(out, std::isnan(d) ? 0 : clamp_to_int(d), 0);
        return;
    }
    // nanoseconds carried to share the sign of the seconds, as everywhere else
    double whole = std::floor(d);
    set_time_carried(out, clamp_to_int(whole), round_to_int((d - whole) * 1e9));
}

// h, m and s from the first three elements; a fourth element counts as
// further seconds, its fraction kept as nanoseconds.
void make_time(Value* out, const Value& spec) {
    if (spec.type == Type::Time) {
        *out = spec;
        return;
    }
    if (spec.type != Type::Block || remaining(spec) <= 2) {
        set_time(out, 0, 0);
        return;
    }
    const Value* e = cell_at(spec);
    __int128 total = __int128(element_number(e[0])) * 3600 + __int128(element_number(e[1])) * 60 +
                     element_number(e[2]);
    int64_t nanos = 0;
    if (remaining(spec) > 3) {
        Value extra;
        double d = e[3].type == Type::Decimal ? e[3].decimal : double(element_number(e[3]));
        time_from_seconds(&extra, d);
        total += extra.time.seconds;
        nanos = extra.time.nanos;
    }
    int64_t seconds = total > INT64_MAX   ? INT64_MAX
                      : total < INT64_MIN ? INT64_MIN
                                          : int64_t(total);
    set_time_carried(out, seconds, nanos);
}

void to_time(Value* out, const Value& spec) {
    switch (spec.type) {
        case Type::Time: *out = spec; return;
        case Type::String: {
            first_scanned(out, spec);
            if (out->type != Type::Time) set_time(out, 0, 0);
            return;
        }
        case Type::Integer: set_time(out, spec.integer, 0); return;
        case Type::Decimal: time_from_seconds(out, spec.decimal); return;
        default: set_time(out, 0, 0); return;
    }
}

void to_date(Value* out, const Value& spec) {
    switch (spec.type) {
        case Type::Date: *out = spec; return;
        case Type::String: {
            first_scanned(out, spec);
            if (out->type != Type::Date) set_date(out, 0, 0, false, 0);
            return;
        }
        case Type::Integer: set_date(out, spec.integer, 0, false, 0); return;
        case Type::Block:
        case Type::Paren: date_from_block(out, spec); return;
        default: set_date(out, 0, 0, false, 0); return;
    }
}

// [day month year] or [year month day] (a first number above 99 is the
// year), then an optional time of day and an optional zone, both time!.
void date_from_block(Value* out, const Value& spec) {
    uint32_t n = remaining(spec);
    if (n < 3 || n > 5) bad_date();
    const Value* e = cell_at(spec);
    int64_t first = element_number(e[0]), third = element_number(e[2]);
    if (e[1].type != Type::Integer || e[1].integer < 1 || e[1].integer > 12) bad_date();
    int64_t year = first > 99 ? first : third;
    int64_t day = first > 99 ? third : first;
    if (year < 0 || year > 9999) bad_date();
    day = day > kDayLimit ? kDayLimit : day < -kDayLimit ? -kDayLimit : day;
    int64_t seconds = 0;
    int32_t zone = 0;
    if (n >= 4) {
        if (e[3].type != Type::Time) bad_date();
        seconds = e[3].time.seconds;
    }
    if (n == 5) {
        if (e[4].type != Type::Time) bad_date();
        int64_t minutes = e[4].time.seconds / 60;
        zone = int32_t(minutes > INT32_MAX ? INT32_MAX : minutes < INT32_MIN ? INT32_MIN : minutes);
    }
    set_date(out, days_from_civil(year, e[1].integer, day), seconds, n >= 4, zone);
}

}  // namespace zorva::natives
