// Calendar arithmetic on day numbers (days since 1-Jan-1970, proleptic
// Gregorian calendar, years starting on 1 March for the computation).
#pragma once

#include <cstdint>

namespace zorva::runtime {

struct CivilDate {
    int64_t year;
    int month;  // 1..12
    int day;    // 1..31
};

/// Day number of a calendar date; out-of-range months and days roll over.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d);
/// Calendar date of a day number.
CivilDate civil_from_days(int64_t days);
/// Three-letter month names, "Jan" to "Dec" (index 0 is January).
extern const char* const kMonthNames[12];

}  // namespace zorva::runtime
