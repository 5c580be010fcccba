#include "runtime/memory.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/error.h"

namespace zorva::runtime {

namespace {

// The collector's warnings (a heap that cannot grow) become out-of-memory
// errors where the allocation fails; they are not printed.
void quiet_warning(char*, GC_word) {}

// Set before static initialisers allocate (which starts the collector).
// One marking thread: a second one cost start-up time and gained no
// workload anything measurable. No collection when the collector starts:
// there is nothing to collect yet, and marking the empty heap touched pages
// of every root area. A collection comes once a sixth of the heap (rather
// than a third) has been made since the last: a program that drops a large
// block for a new one each round then reuses the old block's place instead
// of growing the heap for a third (sorting 200 000 values seven times peaks
// 2 MB lower, in the same time).
[[gnu::constructor(101)]] void configure_collector() {
    GC_set_markers_count(1);
    GC_set_dont_precollect(1);
    GC_set_free_space_divisor(6);
}

uint64_t default_max_heap() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return 0;
    return uint64_t(pages) * uint64_t(size) / 4 * 3;
}

// Areas from this size on are worth giving free memory back to the system
// before they are made, as well as a collection (see kLargeArea).
constexpr size_t kHugeArea = size_t(16) << 20;

}  // namespace

void out_of_memory() {
    // making the error needs a little memory too: if that fails as well
    // there is nothing left to report with but the process
    static bool raising = false;
    if (raising) {
        std::fputs("** out of memory\n", stderr);
        std::_Exit(1);
    }
    raising = true;
    struct Reset {
        ~Reset() { raising = false; }
    } reset;
    raise(ErrorId::OutOfMemory);
}

void make_room_before(size_t bytes) {
    // A collection costs in proportion to the heap in use: worth it only
    // when what was made since the last one is a fair part of that heap.
    size_t in_use = GC_get_heap_size() - GC_get_free_bytes();
    if (GC_get_bytes_since_gc() * 4 < in_use) return;
    GC_gcollect();
    if (bytes < kHugeArea) return;
    // Two more rounds for the largest: as measured on a block grown by
    // appends, the area it outgrew two growths before is freed by the second
    // and given back to the system only by the third, which keeps it out of
    // the peak.
    GC_gcollect_and_unmap();
    GC_gcollect_and_unmap();
}

void init_memory(uint64_t max_heap) {
    GC_INIT();
    GC_allow_register_threads();
    GC_set_warn_proc(quiet_warning);
    if (!max_heap) max_heap = default_max_heap();
    if (max_heap) GC_set_max_heap_size(GC_word(max_heap));
    // Start-up makes a few megabytes of values: a heap that starts at that
    // size spares the collector its first rounds of marking, and one no
    // larger keeps small scripts from filling a big heap before collecting.
    GC_expand_hp(size_t(4) << 20);
}

}  // namespace zorva::runtime
