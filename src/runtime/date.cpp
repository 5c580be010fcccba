#include "runtime/date.h"

namespace zorva::runtime {

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // Integer overflow on absurd inputs wraps instead of trapping.
    auto wrap = [](int64_t a, int64_t b, char op) -> int64_t {
        uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
        return static_cast<int64_t>(op == '+' ? ua + ub : op == '-' ? ua - ub : ua * ub);
    };
    y = m <= 2 ? wrap(y, 1, '-') : y;
    int64_t era = floor_div(y, 400);
    int64_t yoe = wrap(y, wrap(era, 400, '*'), '-');
    int64_t doy = wrap(floor_div(wrap(153, wrap(m, m > 2 ? -3 : 9, '+'), '*') + 2, 5), d - 1, '+');
    int64_t doe = wrap(wrap(wrap(yoe, 365, '*'), yoe / 4, '+'), yoe / 100, '-');
    doe = wrap(doe, doy, '+');
    return wrap(wrap(wrap(era, 146097, '*'), doe, '+'), 719468, '-');
}

CivilDate civil_from_days(int64_t z) {
    // Day numbers this far out have no calendar meaning; keeping them in a
    // range where the arithmetic below cannot overflow keeps it defined.
    constexpr int64_t kLimit = int64_t(1) << 50;
    if (z > kLimit) z = kLimit;
    if (z < -kLimit) z = -kLimit;
    z += 719468;
    int64_t era = floor_div(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return CivilDate{m <= 2 ? y + 1 : y, m, d};
}

}  // namespace zorva::runtime
