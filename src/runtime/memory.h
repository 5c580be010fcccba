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

/// Before a large allocation: the areas of earlier large allocations that
/// are garbage now are collected and given back to the system, so that a
/// series growing by doubling does not keep every area it outgrew mapped.
void make_room_for_large_area(size_t bytes);

/// A vector whose elements the collector scans (values held by a native
/// while it runs script code, which may collect).
template <typename T>
using traced_vector = std::vector<T, traceable_allocator<T>>;

/// A new scanned object of type T, value-initialised.
template <typename T>
T* make_record() {
    return new (alloc_scanned(sizeof(T))) T();
}

/// Starts the collector; call once from the main thread. The heap may grow
/// to `max_heap` bytes (0: three quarters of the physical memory).
void init_memory(uint64_t max_heap = 0);

}  // namespace zorva::runtime
