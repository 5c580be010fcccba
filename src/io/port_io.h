// Reading and writing ports: what copy, insert, read and write do on a
// usable port, shared by those natives and the port natives.
#pragma once

#include <cstdint>

#include "io/port.h"
#include "natives/registry.h"
#include "runtime/value.h"

namespace zorva::io {

/// copy/read on a port: what is available, shaped as the port's results
/// are (string!, binary! or block of lines), or none. `part` is the /part
/// count, or -1 when none was given.
void read_port(runtime::Value* out, PortRecord* r, int64_t part);

/// Up to `limit` bytes of a file port's file from its position on (all of
/// them when negative); the position advances past them. A read error
/// leaves the stream's error flag set.
std::string read_file_at(PortRecord* r, int64_t limit);

/// insert/write on a port: the value's bytes written. False when a file
/// write failed.
bool write_port(PortRecord* r, const runtime::Value& value);

/// close: the file or socket let go of, the record marked closed.
void close_port(PortRecord* r);

/// Installs the port branches of copy, insert, first, pick and length?,
/// and the sound decoder load tries.
void install_hooks(natives::NativeRegistry& registry);

}  // namespace zorva::io
