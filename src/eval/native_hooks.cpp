/*
 * Defines the natives' hook table, all null until start-up fills it in.
 */
#include "eval/native_hooks.h"

namespace zorva::eval {

NativeHooks g_native_hooks = {};

}  // namespace zorva::eval
