// Handlers register themselves by native name from the file of their topic;
// start-up joins them to the rows of the native table.
#pragma once

#include <initializer_list>
#include <string_view>

#include "runtime/function_record.h"

namespace zorva::natives {

struct NativeBinding {
    const char* name;
    runtime::NativeFn handler;
};

/// Records handlers by name; returns true so it can initialise a static.
bool register_natives(std::initializer_list<NativeBinding> bindings);
/// The handler registered for a name, or null.
runtime::NativeFn registered_handler(std::string_view name);

}  // namespace zorva::natives

/// Registers a topic's handlers at start-up: ZORVA_NATIVES({"print", n_print}, ...);
#define ZORVA_NATIVES_CAT2(a, b) a##b
#define ZORVA_NATIVES_CAT(a, b) ZORVA_NATIVES_CAT2(a, b)
#define ZORVA_NATIVES(...)                                               \
    static const bool ZORVA_NATIVES_CAT(zorva_natives_registered_, __LINE__) = \
        ::zorva::natives::register_natives({__VA_ARGS__})
