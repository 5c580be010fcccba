// The start-up scripts compiled into the program (from src/boot/scripts).
#pragma once

#include <string_view>

namespace zorva::boot {

struct EmbeddedScript {
    const char* name;  // file name without .z
    const char* text;
};

extern const EmbeddedScript kEmbeddedScripts[];
extern const int kEmbeddedScriptCount;

/// The text of an embedded script by name, or null.
const char* embedded_script(std::string_view name);

}  // namespace zorva::boot
