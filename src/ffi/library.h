// library! values: dynamic libraries opened by load/library and released
// by free.
#pragma once

#include "runtime/value.h"

namespace zorva::ffi {

using runtime::Value;

struct LibraryRecord {
    void* handle;      // from dlopen; null once freed
    const char* name;  // the name it was opened by (collector memory)
    bool freed;        // free has released it: its routines may not be called
};

inline LibraryRecord* library_of(const Value& v) {
    return static_cast<LibraryRecord*>(v.handle);
}

/// load/library name: opens a library (cells: the name, a string! or file!).
void open_library(Value* out, Value* args, int count);

}  // namespace zorva::ffi
