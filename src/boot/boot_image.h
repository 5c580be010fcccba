// The start-up scripts, already loaded: the values `load` makes of each
// embedded script, written at build time into a compact byte image that is
// read back at start-up instead of scanning the texts again.
#pragma once

#include <string>
#include <string_view>

#include "runtime/value.h"

namespace zorva::boot {

/// The image of every embedded script as loaded now; empty when some
/// loaded value is of a kind the image does not hold.
std::string write_boot_image();

/// The loaded block of an embedded script from the image the program was
/// built with; false when there is no image or no such script in it.
bool read_boot_image(std::string_view name, runtime::Value* out);

/// The block of an embedded script: from the image when it has the script,
/// else loaded from its text. False when there is no such script.
bool load_embedded(std::string_view name, runtime::Value* out);

}  // namespace zorva::boot
