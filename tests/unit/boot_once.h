// Starts the interpreter (root context, natives, start-up scripts) once,
// for the tests that evaluate code.
#pragma once

#include "boot/startup.h"

namespace zorva::test {

inline void boot_once() {
    static const bool booted = (boot::start_up(), true);
    (void)booted;
}

}  // namespace zorva::test
