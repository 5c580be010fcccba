// The near context of error diagnostics: the values around the expression
// an error came from.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/series.h"

namespace zorva::eval {

/// Prints " value" for the values of a block from index-6 to index+5 (each
/// molded, "?" when that gives nothing), then a line feed. Installed at
/// start-up as the near printer of the trace line raise prints.
void print_near(FILE* out, runtime::Series* s, uint32_t index);

}  // namespace zorva::eval
