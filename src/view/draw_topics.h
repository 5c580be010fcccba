// The native tables of the drawing and text metric topics of the view
// layer. Start-up opens each of them into the registry
// (boot::open_native_tables).
#pragma once

#include "natives/registry.h"

namespace zorva::view {

extern const natives::NativeTable kDrawNatives;        // draw.cpp
extern const natives::NativeTable kTextMetricNatives;  // text_metrics_natives.cpp

}  // namespace zorva::view
