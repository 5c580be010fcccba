// Images made from a spec: a size, an image, or a block of size, colour and
// alpha.
#pragma once

#include "runtime/value.h"

namespace zorva::view {

/// The image `make image! spec` gives: a pair is the size, an integer n
/// gives n x n, an image is shared, a block gives a size from its first
/// value filled with the colour of its second (alpha from a third integer);
/// anything else 1x1. Sides below 1 become 1.
void make_image(runtime::Value* out, const runtime::Value& spec);

}  // namespace zorva::view
