// The one catcher type: every place that catches errors or throws of the
// language (try, attempt, catch, the console's guarded run, module runs,
// test and fuzz harnesses) installs a Catcher for the extent of its C++
// `try` block.
#pragma once

#include <cstdint>

#include "runtime/globals.h"

namespace zorva::runtime {

/// What a catcher takes: errors (try, attempt, guarded and module runs),
/// throws (catch), or both (harnesses that run arbitrary code).
enum class Catches : uint8_t { Errors = 1, Throws = 2, Both = 3 };

/// Counts itself as an active error and/or throw catcher (raise and throw
/// read the counts to know whether anything will catch them) and saves
/// the globals an unwinding error or throw can leave wrong; its end puts
/// them all back, the counts included, so both catcher chains only ever
/// name live frames, whichever way the scope is left.
class Catcher {
public:
    explicit Catcher(Catches what) {
        if (static_cast<uint8_t>(what) & static_cast<uint8_t>(Catches::Errors)) g.error_catchers++;
        if (static_cast<uint8_t>(what) & static_cast<uint8_t>(Catches::Throws)) g.throw_catchers++;
    }
    Catcher(const Catcher&) = delete;
    Catcher& operator=(const Catcher&) = delete;

private:
    StateGuard saved_;  // taken before the counts above change
};

}  // namespace zorva::runtime
