// The built-in native table: one row per native, in the designed order.
#pragma once

#include <string_view>

#include "runtime/function_record.h"

namespace zorva::natives {

struct NativeEntry {
    const char* name;
    const char* spec;  // argument list used until the boot text re-declares the native
    runtime::NativeFn handler;
};

/// The rows of the table; `count` receives their number.
const NativeEntry* native_table(int* count);
/// Index of the first row with exactly this name, or -1.
int find_native_row(std::string_view name);

}  // namespace zorva::natives
