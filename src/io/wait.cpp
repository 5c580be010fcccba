// wait: every blocking wait of the interpreter goes through wait_ms, which
// waits in slices of at most 200 ms (the slices where ports will be polled
// and window events pumped). Times that cannot be represented wait as long
// as they can, never a wrapped short or negative time.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <vector>

#include "eval/eval.h"
#include "io/clock.h"
#include "io/port.h"
#include "io/topics.h"
#include "natives/args.h"
#include "natives/types.h"
#include "runtime/series.h"

namespace zorva::io {

using namespace runtime;
using natives::NativeRow;
using natives::NativeTable;

namespace {

constexpr int64_t kSliceMs = 200;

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

// ---------------------------------------------------------------- ports

// Whether a port is ready without waiting: files and the console always
// are, so are ports with bytes pending and ports without a socket.
bool ready_at_once(PortRecord* r) {
    return r->kind == PortKind::File || r->kind == PortKind::Console || !r->pending.empty() ||
           r->socket < 0;
}

// One readiness test of at most `ms` milliseconds over all the ports: the
// indexes of those ready, in their order (empty when none became ready).
std::vector<size_t> ready_ports(const std::vector<PortRecord*>& ports, int64_t ms) {
    std::vector<size_t> ready;
    for (size_t i = 0; i < ports.size(); i++) {
        refresh_timeout(ports[i]);
        if (ready_at_once(ports[i])) ready.push_back(i);
    }
    if (!ready.empty()) return ready;
    std::vector<pollfd> fds;
    fds.reserve(ports.size());
    for (PortRecord* r : ports) fds.push_back(pollfd{r->socket, POLLIN, 0});
    int64_t end = now_ms() + ms;
    for (;;) {
        int left = int(std::max<int64_t>(0, end - now_ms()));
        int n = poll(fds.data(), fds.size(), left);
        if (n > 0) break;
        if (n == 0 || errno != EINTR) return ready;
    }
    for (size_t i = 0; i < fds.size(); i++)
        if (fds[i].revents) ready.push_back(i);
    return ready;
}

// Calls a port's awake function, when it has one, with the port.
void wake(const Value& port) {
    Value* awake = field_of(port.object, "awake");
    if (!awake || (awake->type != Type::Function && awake->type != Type::Native)) return;
    Value cell = port, ignored;
    eval::call_function(&ignored, awake->func, &cell, 1);
}

// Waits on ports for at most `ms` milliseconds (forever when negative);
// the ready ones woken in their order, then given as the result: all of
// them in a block with /all, else the first. None when the time ran out.
void wait_on_ports(Value* out, const std::vector<Value>& ports, int64_t ms, bool all) {
    std::vector<PortRecord*> records;
    for (const Value& p : ports) records.push_back(port_record(p));
    int64_t end = ms < 0 ? INT64_MAX : now_ms() + ms;
    if (end < 0) end = INT64_MAX;
    std::vector<size_t> ready;
    for (;;) {
        int64_t left = end - now_ms();
        ready = ready_ports(records, std::max<int64_t>(0, std::min(left, kSliceMs)));
        if (!ready.empty()) break;
        if (ms >= 0 && now_ms() >= end) return set_none(out), void();
    }
    for (size_t i : ready) wake(ports[i]);
    if (!all) {
        *out = ports[ready.front()];
        return;
    }
    set_block(out, int64_t(ready.size()));
    for (size_t i : ready) series_append_cell(out->series, ports[i]);
}

// wait value /all: a number or time waits that long; none returns at once
// (a pump of window events, when there are windows); a port waits until it
// is ready; a block is reduced, and waits on its ports for at most the sum
// of its numbers and times (on the ports alone for as long as it takes,
// when there is no time).
void n_wait(Value* out, Value* args, int count) {
    static const Sym all = natives::sym("all");
    const Value& v = args[0];
    set_none(out);
    if (port_record(v)) return wait_on_ports(out, {v}, -1, false);
    if (natives::is_port(v)) {  // a port-shaped object (sound): its state is a time in ms
        Value* state = field_of(v.object, "state");
        if (state && state->type == Type::Integer) wait_ms(state->integer);
        return;
    }
    if (v.type != Type::Block) return wait_ms(ms_of(v));
    Value reduced;
    eval::reduce_block(&reduced, v.series, v.index);
    std::vector<Value> ports;
    int64_t total = 0;
    bool timed = false;
    for (uint32_t i = reduced.index; i < reduced.series->length; i++) {
        const Value& item = reduced.series->cells[i];
        if (port_record(item)) {
            ports.push_back(item);
            continue;
        }
        if (item.type == Type::Integer || item.type == Type::Decimal || item.type == Type::Time)
            timed = true;
        int64_t ms = ms_of(item);
        total = ms > INT64_MAX - total ? INT64_MAX : total + ms;
    }
    if (ports.empty()) return wait_ms(total);
    wait_on_ports(out, ports, timed ? total : -1, natives::has_refinement(args, count, all));
}

}  // namespace

constexpr NativeRow kWaitRows[] = {
    {"wait", n_wait, natives::kWaits},
};

const NativeTable kWaitNatives{"waiting", kWaitRows};

}  // namespace zorva::io
