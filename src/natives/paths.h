// File names: the language's names and the system's are the same text ("/"
// separators, no drive letters); relative names are taken against the
// script's directory held in system/script/path.
#pragma once

#include <optional>
#include <string>

#include "runtime/value.h"

namespace zorva::natives {

using runtime::Value;

/// The directory relative names start from: system/script/path when it is
/// a file!, else "./".
std::string base_directory();

/// The system path a file! or string! argument names (from its position):
/// empty, "." and "./" name the base directory, a name starting with "/"
/// stands as it is, any other follows the base directly. Any other value
/// names the base directory. Nothing when the name holds a NUL byte, which
/// no file's name can.
std::optional<std::string> local_path(const Value& v);

/// The local path of the file a file! names, resolved as above; raises
/// cannot-open for a name no file can have or a directory.
std::string named_file_path(const Value& file);

/// Loads the file a file! names, resolved as above, into a block (load
/// and do of a file); raises cannot-open for a name no file can have, a
/// directory, or a file that cannot be read.
void load_named_file(Value* out, const Value& file);

}  // namespace zorva::natives
