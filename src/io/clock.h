// The monotonic clock the port layer's waits are measured on.
#pragma once

#include <time.h>

#include <cstdint>

namespace zorva::io {

/// Milliseconds on a clock that only goes forward.
inline int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace zorva::io
