// Opening ports from specs, shared by open and by read and write of
// block and object specs.
#pragma once

#include <string_view>

#include "runtime/value.h"

namespace zorva::io {

/// The refinements of open that change what it makes.
struct OpenOptions {
    bool binary = false, direct = false, seek = false, is_new = false;
    bool read = false, write = false, lines = false;
};

/// The refinements of open as given to a native's arguments.
OpenOptions open_options(runtime::Value* args, int count);

/// open: a port (or, for schemes the port layer does not serve, a plain
/// object) made from a spec.
void open_spec(runtime::Value* out, const runtime::Value& spec, const OpenOptions& o);

/// A file port on a name; raises cannot-open when the file cannot be opened.
void open_file_port(runtime::Value* out, std::string_view name, const OpenOptions& o);

/// A port on the console (standard input and output).
void open_console_port(runtime::Value* out);

}  // namespace zorva::io
