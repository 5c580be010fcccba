// Text cut into lines, as read/lines and ports opened with /lines give it.
#pragma once

#include <string_view>

#include "runtime/value.h"

namespace zorva::io {

/// A block of strings cut after each line feed: the line feed dropped, a
/// carriage return before it too when the line is not empty, a last piece
/// without line feed kept when not empty.
void split_lines(runtime::Value* out, std::string_view text);

}  // namespace zorva::io
