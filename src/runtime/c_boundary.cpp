/*
 * Clears the kept exception before rethrowing it, so later callbacks run their bodies.
 */
#include "runtime/c_boundary.h"

namespace zorva::runtime {

void rethrow_pending() {
    if (!g.pending) return;
    std::exception_ptr pending = g.pending;
    g.pending = nullptr;
    std::rethrow_exception(pending);
}

}  // namespace zorva::runtime
