#include "runtime/memory.h"

namespace zorva::runtime {

void init_memory() {
    GC_INIT();
    GC_allow_register_threads();
    // Start-up makes a few megabytes of values: a heap that starts at that
    // size spares the collector its first rounds of marking, and one no
    // larger keeps small scripts from filling a big heap before collecting.
    GC_expand_hp(size_t(4) << 20);
}

}  // namespace zorva::runtime
