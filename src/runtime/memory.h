// Allocation of interpreter objects through the conservative collector.
//
// Everything that can hold a pointer to another interpreter object is
// allocated scanned; plain byte areas (text, binary data, pixels) are
// allocated atomic so the collector never reads them for pointers.
#pragma once

#define GC_THREADS 1
#include <gc.h>
#include <gc/gc_allocator.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace zorva::runtime {

/// Raises out-of-memory: the collector could not provide an allocation.
[[noreturn]] void out_of_memory();

/// Zero-filled memory the collector scans for pointers.
inline void* alloc_scanned(size_t bytes) {
    void* p = GC_MALLOC(bytes ? bytes : 1);
    if (!p) out_of_memory();
    return p;
}

/// Memory the collector never scans (bytes only). Not zero-filled.
inline void* alloc_bytes(size_t bytes) {
    void* p = GC_MALLOC_ATOMIC(bytes ? bytes : 1);
    if (!p) out_of_memory();
    return p;
}

/// Grows a block from either allocator, keeping its kind.
inline void* realloc_gc(void* old, size_t bytes) {
    void* p = GC_REALLOC(old, bytes ? bytes : 1);
    if (!p) out_of_memory();
    return p;
}

/// Areas from this size on are worth a collection before they are made.
constexpr size_t kLargeArea = size_t(4) << 20;
/// make_room_for_large_area for an area of kLargeArea or more.
void make_room_before(size_t bytes);
/// Before a large allocation (a series made or grown to some megabytes):
/// what is garbage now is collected, so that the area can take its place
/// instead of growing the heap; before the largest, free areas are also
/// given back to the system, so that a series growing by doubling does not
/// keep every area it outgrew mapped. Inline: every series made passes here.
inline void make_room_for_large_area(size_t bytes) {
    if (bytes >= kLargeArea) [[unlikely]]
        make_room_before(bytes);
}

/// A vector whose elements the collector scans (values held by a native
/// while it runs script code, which may collect).
template <typename T>
using traced_vector = std::vector<T, traceable_allocator<T>>;

/// Memory the collector neither scans nor owns, for large temporary arrays
/// of plain numbers (positions, keys) that hold no reference to an
/// interpreter object: freed, it goes back to the system at once instead of
/// staying in the collector's heap. Large areas are mapped with huge pages.
void* allocate_untraced(size_t bytes);
void free_untraced(void* p, size_t bytes);

template <typename T>
struct untraced_allocator {
    using value_type = T;
    untraced_allocator() = default;
    template <typename U>
    untraced_allocator(const untraced_allocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(allocate_untraced(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { free_untraced(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const untraced_allocator<U>&) const {
        return true;
    }
};

template <typename T>
using untraced_vector = std::vector<T, untraced_allocator<T>>;

/// A new scanned object of type T, value-initialised.
template <typename T>
T* make_record() {
    return new (alloc_scanned(sizeof(T))) T();
}

/// Starts the collector; call once from the main thread. The heap may grow
/// to `max_heap` bytes (0: three quarters of the physical memory).
void init_memory(uint64_t max_heap = 0);

}  // namespace zorva::runtime
