#include "runtime/memory.h"

namespace zorva::runtime {

void init_memory() {
    GC_INIT();
    GC_allow_register_threads();
}

}  // namespace zorva::runtime
