/*
 * Finds an embedded script's text by name, scanning the table in order; null if absent.
 */
#include "boot/embedded.h"

namespace zorva::boot {

const char* embedded_script(std::string_view name) {
    for (int i = 0; i < kEmbeddedScriptCount; i++)
        if (name == kEmbeddedScripts[i].name) return kEmbeddedScripts[i].text;
    return nullptr;
}

}  // namespace zorva::boot
