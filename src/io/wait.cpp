// wait: every blocking wait of the interpreter goes through wait_ms, which
// waits in slices of at most 200 ms (the slices where ports will be polled
// and window events pumped). Times that cannot be represented wait as long
// as they can, never a wrapped short or negative time.
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdint>

#include "eval/eval.h"
#include "io/topics.h"
#include "natives/args.h"
#include "runtime/series.h"

namespace zorva::io {

using namespace runtime;
using natives::NativeRow;
using natives::NativeTable;

namespace {

constexpr int64_t kSliceMs = 200;

int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits `ms` milliseconds (nothing at 0 or less), in slices.
void wait_ms(int64_t ms) {
    if (ms <= 0) return;
    int64_t end = now_ms() + ms;
    if (end < 0) end = INT64_MAX;  // past the clock's range: as long as it goes
    for (int64_t left = ms; left > 0; left = end - now_ms()) {
        int slice = int(left < kSliceMs ? left : kSliceMs);
        if (poll(nullptr, 0, slice) < 0 && errno != EINTR) return;
    }
}

// Milliseconds of seconds given as a double, saturated to what an int64
// holds; 0 for NaN or anything not above 0.
int64_t ms_of_seconds(double seconds) {
    if (!(seconds > 0)) return 0;
    double ms = seconds * 1000.0;
    return ms >= 9.2e18 ? INT64_MAX : int64_t(ms);
}

// The milliseconds a number or time stands for (0 for anything else or
// anything not above 0): integer and decimal seconds, time! as its seconds
// and nanoseconds.
int64_t ms_of(const Value& v) {
    switch (v.type) {
        case Type::Integer: return ms_of_seconds(double(v.integer));
        case Type::Decimal: return ms_of_seconds(v.decimal);
        case Type::Time: {
            if (v.time.seconds < 0 || (v.time.seconds == 0 && v.time.nanos <= 0)) return 0;
            if (v.time.seconds > INT64_MAX / 1000 - 1) return INT64_MAX;
            return v.time.seconds * 1000 + v.time.nanos / 1000000;
        }
        default: return 0;
    }
}

// wait value /all: a number or time waits that long; none returns at once
// (a pump of window events, when there are windows); a block is reduced
// and its numbers and times added up and waited for. Ports come with the
// port layer. The result is none.
void n_wait(Value* out, Value* args, int) {
    const Value& v = args[0];
    set_none(out);
    if (v.type != Type::Block) return wait_ms(ms_of(v));
    Value reduced;
    eval::reduce_block(&reduced, v.series, v.index);
    int64_t total = 0;
    for (uint32_t i = reduced.index; i < reduced.series->length; i++) {
        int64_t ms = ms_of(reduced.series->cells[i]);
        total = ms > INT64_MAX - total ? INT64_MAX : total + ms;
    }
    wait_ms(total);
}

}  // namespace

constexpr NativeRow kWaitRows[] = {
    {"wait", n_wait, natives::kWaits},
};

const NativeTable kWaitNatives{"waiting", kWaitRows};

}  // namespace zorva::io
