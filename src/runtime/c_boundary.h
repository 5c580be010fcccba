// Calling C code that calls back into the interpreter.
//
// No C++ exception may unwind through a frame of C code (qsort, libcurl,
// Xlib, libffi): the library's own state would be left half-updated. A
// callback therefore runs its body through catch_for_c, which keeps any
// exception as the pending one and returns a failure value the library
// understands; after the C call returns, the caller calls rethrow_pending,
// and the error, throw or quit carries on from there.
#pragma once

#include <exception>
#include <utility>

#include "runtime/globals.h"

namespace zorva::runtime {

/// Runs `body` inside a callback called by C code and returns its result.
/// Any exception it ends with is kept as the pending one and `on_failure`
/// is returned instead; once an exception is pending the body no longer
/// runs (the library may call again before it gets to return).
template <class Result, class Body>
Result catch_for_c(Result on_failure, Body&& body) noexcept {
    if (g.pending) return on_failure;
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        g.pending = std::current_exception();
        return on_failure;
    }
}

/// Raises the pending exception again, if a callback kept one, and clears it.
void rethrow_pending();

}  // namespace zorva::runtime
