// Opening and releasing dynamic libraries.
//
// A name with a "/" is a path; any other is found by the system's usual
// search. A name whose last part has no dot is tried again with ".so"
// after it, and a name ending in ".dll" with ".so" in its place, so that
// scripts written for systems with other library names find ours.
#include "ffi/library.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstring>
#include <string>

#include "ffi/held_text.h"
#include "ffi/topics.h"
#include "natives/args.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "runtime/series.h"

namespace zorva::ffi {

using namespace runtime;
using natives::NativeRow;
using natives::NativeTable;

namespace {

void* open_by_name(const std::string& name) {
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The name to try when the one given does not open, or "" for none.
std::string other_name(const std::string& name) {
    size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.find('.') == std::string::npos) return name + ".so";
    constexpr size_t kDll = 4;
    if (base.size() > kDll && strcasecmp(name.c_str() + name.size() - kDll, ".dll") == 0)
        return name.substr(0, name.size() - kDll) + ".so";
    return "";
}

// free value: releases a library (its record stays, marked freed); none!
// for any argument.
void n_free(Value* out, Value* args, int count) {
    const Value& v = natives::arg(args, count, 0);
    if (v.type == Type::Library && v.handle) {
        LibraryRecord* lib = library_of(v);
        if (!lib->freed) {
            dlclose(lib->handle);
            lib->handle = nullptr;
            lib->freed = true;
        }
    }
    set_none(out);
}

}  // namespace

void open_library(Value* out, Value* args, int) {
    const Value& v = args[0];
    std::string name(v.series->view(v.index));
    // an empty name would give the interpreter itself; a NUL would cut it
    void* handle = nullptr;
    if (!name.empty() && name.find('\0') == std::string::npos) {
        handle = open_by_name(name);
        std::string retry = handle ? "" : other_name(name);
        if (!retry.empty()) handle = open_by_name(retry);
    }
    if (!handle) raise(ErrorId::CannotOpen, name);
    auto* lib = make_record<LibraryRecord>();
    lib->handle = handle;
    lib->name = held_text(name);
    clear(out);
    out->type = Type::Library;
    out->handle = lib;
}

constexpr NativeRow kFfiRows[] = {
    {"free", n_free},
};

const NativeTable kFfiNatives{"libraries", kFfiRows};

}  // namespace zorva::ffi
