#include "runtime/memory.h"

namespace zorva::runtime {

void init_memory() {
    GC_INIT();
    GC_allow_register_threads();
    // Start-up alone makes several megabytes of values; a heap that starts
    // large enough spares the collector its first rounds of marking.
    GC_expand_hp(size_t(32) << 20);
}

}  // namespace zorva::runtime
