// Memory taken from the system directly, given huge pages.
//
// Page faults are costly on virtual machines (about 15 microseconds each on
// ours), and memory touched page by page pays one per 4 KB: a start-up that
// makes a megabyte and a half of values and the collector's tables for them
// paid for about 400 pages. Large areas are therefore mapped on 2 MB
// boundaries and advised to use huge pages where the system offers them:
// - sections of the collector's heap (megabytes);
// - the collector's own tables (headers with mark bytes, black lists, the
//   mark stack: tens of kilobytes a request, kept for the whole run), cut
//   from one shared 2 MB area, so that a start-up touches one page for all
//   of them instead of one per 4 KB;
// - large untraced arrays (allocate_untraced).
// The collector's calls to mmap are linked to __wrap_mmap
// (-Wl,--wrap=mmap, when the collector is linked statically). It calls mmap
// with its allocation lock held, so the table area needs no lock of its own.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "runtime/memory.h"

#ifdef ZORVA_HUGE_HEAP
extern "C" void* __real_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
#define system_mmap __real_mmap
#else
#define system_mmap mmap
#endif

namespace zorva::runtime {

namespace {

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
constexpr size_t kSystemPage = 4096;
constexpr size_t kLargeUntraced = size_t(1) << 20;  // mapped apart from this size on

// A mapping of `length` bytes starting on a huge-page boundary, advised to
// use huge pages; MAP_FAILED when there is no memory.
char* map_huge(void* hint, size_t length, int prot, int flags) {
    length = (length + kSystemPage - 1) & ~(kSystemPage - 1);  // the part kept ends on a page
    // Huge pages cover only whole aligned 2 MB ranges: map a little more
    // and keep the aligned part.
    size_t padded = length + kHugePage;
    auto* p = static_cast<char*>(system_mmap(hint, padded, prot, flags, -1, 0));
    if (p == MAP_FAILED) return p;
    auto* start = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + kHugePage - 1) &
                                          ~(kHugePage - 1));
    if (start > p) munmap(p, size_t(start - p));
    if (start + length < p + padded) munmap(start + length, size_t(p + padded - (start + length)));
    madvise(start, length, MADV_HUGEPAGE);
    return start;
}

}  // namespace

void* allocate_untraced(size_t bytes) {
    void* p;
    if (bytes >= kLargeUntraced) {
        p = map_huge(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS);
        if (p == MAP_FAILED) p = nullptr;
    } else {
        p = std::malloc(bytes ? bytes : 1);
    }
    if (!p) out_of_memory();
    return p;
}

void free_untraced(void* p, size_t bytes) {
    if (bytes >= kLargeUntraced)
        munmap(p, bytes);
    else
        std::free(p);
}

#ifdef ZORVA_HUGE_HEAP
namespace {

// The shared area for the collector's tables.
char* table_next = nullptr;
char* table_end = nullptr;
bool table_area_tried = false;

void* from_table_area(size_t length, int prot, int flags) {
    if (!table_area_tried) {
        table_area_tried = true;
        char* area = map_huge(nullptr, kHugePage, prot, flags);
        if (area != MAP_FAILED) {
            table_next = area;
            table_end = area + kHugePage;
        }
    }
    length = (length + kSystemPage - 1) & ~(kSystemPage - 1);
    if (size_t(table_end - table_next) < length) return nullptr;
    char* p = table_next;
    table_next += length;
    return p;
}

// The collector's requests for memory.
void* collector_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    constexpr int kPrivateAnonymous = MAP_PRIVATE | MAP_ANONYMOUS;
    if ((flags & ~MAP_NORESERVE) != kPrivateAnonymous || prot != (PROT_READ | PROT_WRITE))
        return __real_mmap(addr, length, prot, flags, fd, offset);
    if (length >= kHugePage) {
        char* p = map_huge(addr, length, prot, flags);
        return p != MAP_FAILED ? p : __real_mmap(addr, length, prot, flags, fd, offset);
    }
    if (void* p = from_table_area(length, prot, flags)) return p;
    return __real_mmap(addr, length, prot, flags, fd, offset);
}

}  // namespace
#endif

}  // namespace zorva::runtime

#ifdef ZORVA_HUGE_HEAP
extern "C" void* __wrap_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    return zorva::runtime::collector_mmap(addr, length, prot, flags, fd, offset);
}
#endif
