/*
 * Defines the hook table, zero-initialised so every hook is null until start-up.
 */
#include "runtime/foreign_hooks.h"

namespace zorva::runtime {

ForeignHooks g_foreign_hooks{};

}  // namespace zorva::runtime
