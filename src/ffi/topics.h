// The library interface's native table and its hooks into the layers
// below. Start-up opens the table and installs the hooks
// (boot::open_native_tables).
#pragma once

#include "natives/registry.h"

namespace zorva::ffi {

extern const natives::NativeTable kFfiNatives;  // library.cpp

/// Gives the layers below what they reach of libraries, structs and
/// routines: make struct! and make routine!, load/library, the components
/// of a struct (registry hooks), calls, fields and text (runtime hooks).
void install_hooks(natives::NativeRegistry& registry);

}  // namespace zorva::ffi
