// PNG writing: images as RGBA PNG files.
#pragma once

#include "runtime/image.h"

namespace zorva::codec {

/// Writes the image as an RGBA PNG file (alpha turned back to 255 for
/// opaque). False, with nothing written, for an image without pixels or a
/// file that cannot be created.
bool write_png(const char* name, const runtime::ImageRecord* img);

}  // namespace zorva::codec
