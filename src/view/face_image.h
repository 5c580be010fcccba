// Faces painted into images: `to image!` of a face gives a new image! with
// the face's colour, image (through its effects), draw commands, edge,
// text in the bitmap font and the faces of its pane, all in memory.
#pragma once

#include "runtime/image.h"
#include "runtime/value.h"

namespace zorva::view {

/// Paints a face and its pane into a new image! (`out`), or sets none!
/// when the value is not an object or the depth is 9 or more. A face
/// already being painted further up its own pane chain is skipped.
void face_to_image(runtime::Value* out, const runtime::Value& face, int depth);

/// Composes `src`, scaled (nearest neighbour) to tw x th, onto `dst` at
/// (x0, y0): each source pixel of weight 1 - alpha / 255 blends all four
/// bytes toward itself; fully transparent pixels leave the destination
/// alone. Only destination pixels inside `dst` are visited.
void compose_image(runtime::ImageRecord& dst, const runtime::ImageRecord& src, int64_t x0,
                   int64_t y0, int64_t tw, int64_t th);

}  // namespace zorva::view
