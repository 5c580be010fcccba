// Type tests shared by natives: which values count as ports.
#pragma once

#include "runtime/value.h"

namespace zorva::natives {

/// True when v is an object shaped as a port; type? answers port! for it.
bool is_port(const runtime::Value& v);

}  // namespace zorva::natives
