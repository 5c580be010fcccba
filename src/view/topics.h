// The native tables of the View layer that start-up opens
// (boot::open_native_tables), and the hooks it installs for the layers
// below.
#pragma once

#include "natives/registry.h"

namespace zorva::view {

extern const natives::NativeTable kImageNatives;  // image_natives.cpp

/// Registers what lower layers ask of images: `make image!`, `to image!`
/// of a face and the image decoder that `load` tries first.
void install_image_hooks(natives::NativeRegistry& registry);

}  // namespace zorva::view
