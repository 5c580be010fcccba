// Memory the collector takes from the system, given huge pages.
//
// Page faults are costly on virtual machines (about 15 microseconds each on
// ours), and memory touched page by page pays one per 4 KB: a start-up that
// makes a megabyte and a half of values and the collector's tables for them
// paid for about 400 pages. The collector's calls to mmap are linked to
// these functions (-Wl,--wrap=mmap, when the collector is linked
// statically), which serve them from 2 MB pages where the system offers
// them:
// - sections of the heap (megabytes) are mapped aligned and advised to use
//   huge pages;
// - the collector's own tables (headers with mark bytes, black lists, the
//   mark stack: tens of kilobytes a request, kept for the whole run) are cut
//   from one shared 2 MB area, so that a start-up touches one page for all
//   of them instead of one per 4 KB.
// The collector calls mmap with its allocation lock held, so the area needs
// no lock of its own.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

#ifdef ZORVA_HUGE_HEAP

extern "C" void* __real_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);

namespace {

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
constexpr size_t kSystemPage = 4096;

// A mapping of `length` bytes starting on a huge-page boundary, advised to
// use huge pages; MAP_FAILED when there is no memory.
char* map_huge(void* hint, size_t length, int prot, int flags) {
    // Huge pages cover only whole aligned 2 MB ranges: map a little more
    // and keep the aligned part.
    size_t padded = length + kHugePage;
    auto* p = static_cast<char*>(__real_mmap(hint, padded, prot, flags, -1, 0));
    if (p == MAP_FAILED) return p;
    auto* start = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + kHugePage - 1) &
                                          ~(kHugePage - 1));
    if (start > p) munmap(p, size_t(start - p));
    if (start + length < p + padded) munmap(start + length, size_t(p + padded - (start + length)));
    madvise(start, length, MADV_HUGEPAGE);
    return start;
}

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

}  // namespace

extern "C" void* __wrap_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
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

#endif
