// The native tables of the files, ports and network layer. Start-up opens
// each of them into the registry (boot::open_native_tables).
#pragma once

#include "natives/registry.h"

namespace zorva::io {

extern const natives::NativeTable kFileNatives;     // files.cpp
extern const natives::NativeTable kNameNatives;     // names.cpp
extern const natives::NativeTable kProcessNatives;  // process.cpp
extern const natives::NativeTable kWaitNatives;     // wait.cpp
extern const natives::NativeTable kOpenNatives;     // port_open.cpp
extern const natives::NativeTable kPortNatives;     // port_io.cpp

}  // namespace zorva::io
