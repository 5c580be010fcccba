// Dates of the system clock.
#pragma once

#include <ctime>

#include "runtime/value.h"

namespace zorva::natives {

/// A moment as a local date! with its time and zone (none when the system
/// cannot break it down).
void set_local_date(runtime::Value* out, std::time_t clock);

}  // namespace zorva::natives
