// now: the system clock as a local date!, or one part of it.
#include "natives/now.h"

#include <ctime>

#include "natives/args.h"
#include "natives/topics.h"
#include "runtime/date.h"

namespace zorva::natives {

namespace {

// Seconds since 1-Jan-1970 of the calendar fields of a broken-down time.
int64_t seconds_of(const std::tm& t) {
    // Treats the broken-down fields as if they were UTC, so the difference between a local and a
    // universal breakdown of one moment is the zone offset in seconds.
    int64_t day = days_from_civil(int64_t(t.tm_year) + 1900, t.tm_mon + 1, t.tm_mday);
    return day * 86400 + t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

void n_now(Value* out, Value* args, int count) {
    static const Sym year = sym("year"), month = sym("month"), day = sym("day"), time = sym("time"),
                     zone = sym("zone"), date = sym("date"), weekday = sym("weekday"),
                     yearday = sym("yearday"), utc = sym("utc");
    auto has = [&](Sym s) { return has_refinement(args, count, s); };
    std::time_t clock = std::time(nullptr);
    bool use_utc = has(utc);
    std::tm local{}, universal{};
    // With /utc the universal breakdown goes into `local`, so every part below is UTC and
    // zone_minutes stays 0.
    bool ok = (use_utc ? gmtime_r(&clock, &local) : localtime_r(&clock, &local)) != nullptr;
    if (!ok) {
        local = std::tm{};
        local.tm_year = 0;  // 1900, month 1, day 0, midnight
    }
    int64_t zone_minutes = 0;
    // For example, local 01:30 on the 2nd against universal 23:30 on the 1st gives a difference of
    // 7200 seconds, so the zone is 120 minutes. days_from_civil carries the day boundary.
    if (ok && !use_utc && gmtime_r(&clock, &universal))
        zone_minutes = (seconds_of(local) - seconds_of(universal)) / 60;
    int64_t days = days_from_civil(int64_t(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday);
    int64_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;

    // Only the first refinement in this order is honoured; any others are ignored.
    if (has(year)) {
        set_integer(out, int64_t(local.tm_year) + 1900);
    } else if (has(month)) {
        set_integer(out, local.tm_mon + 1);
    } else if (has(day)) {
        set_integer(out, local.tm_mday);
    } else if (has(weekday)) {
        // tm_wday counts Sunday as 0, so Sunday is mapped to 7, giving Monday 1 through Sunday 7.
        set_integer(out, local.tm_wday == 0 ? 7 : local.tm_wday);
    } else if (has(yearday)) {
        set_integer(out, local.tm_yday + 1);
    } else if (has(zone)) {
        set_time(out, zone_minutes * 60, 0);
    } else if (has(time)) {
        set_time(out, seconds, 0);
    } else {
        bool date_only = has(date);
        clear(out);
        out->type = Type::Date;
        out->date.day = days;
        out->date.seconds = date_only ? 0 : seconds;
        out->date.zone = date_only ? 0 : static_cast<int32_t>(zone_minutes);
        // With /date the time and zone are zeroed and aux is 0; otherwise aux is 1.
        out->aux = date_only ? 0 : 1;
    }
}

}  // namespace

// Unlike now, it gives none when either breakdown fails, rather than falling back to zeroed
// fields.
void set_local_date(Value* out, std::time_t clock) {
    std::tm local{}, universal{};
    if (!localtime_r(&clock, &local) || !gmtime_r(&clock, &universal)) {
        set_none(out);
        return;
    }
    clear(out);
    out->type = Type::Date;
    out->date.day = days_from_civil(int64_t(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday);
    out->date.seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    out->date.zone = static_cast<int32_t>((seconds_of(local) - seconds_of(universal)) / 60);
    out->aux = 1;
}

// Registers now under the table name "now".
constexpr NativeRow kNowRows[] = {
    {"now", n_now},
};

const NativeTable kNowNatives{"now", kNowRows};

}  // namespace zorva::natives
