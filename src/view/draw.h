// The draw dialect: a block of vector drawing commands painted into an
// image! with the rasteriser (view/raster.h).
#pragma once

#include "runtime/image.h"
#include "runtime/value.h"

namespace zorva::view {

/// Runs a block of draw commands over the image, from the reset state.
/// Commands that are not a block reset the state and paint nothing.
void run_draw(runtime::ImageRecord& img, const runtime::Value& commands);

/// Puts back the state that outlives a run: transform, clipping,
/// anti-aliasing, line cap and the push stack. The face renderer calls it
/// around its runs.
void reset_draw_state();

}  // namespace zorva::view
