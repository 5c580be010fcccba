// What the evaluator asks of the natives above it. The evaluator knows a
// native by its table row and its name, never by its code: the natives
// fill these hooks in at start-up (natives::install_eval_hooks), before any
// native record is made. The hooks are called when compiling, when joining
// a record to its row and by path steps into blocks and dates, never by the
// walker's or the runners' own steps.
#pragma once

#include <string_view>

#include "runtime/function_record.h"
#include "runtime/value.h"

namespace zorva::eval {

struct NativeHooks {
    /// The designed row of the native table with exactly this name, or -1.
    int (*find_row)(std::string_view name);
    /// The row of the internal native (start-up scripts only) with this name, or -1.
    int (*find_internal_row)(std::string_view name);
    /// The name of a designed or internal row.
    const char* (*row_name)(int row);
    /// The handler of a row, or null (also for -1).
    runtime::NativeFn (*row_handler)(int row);
    /// Equality as `equal?` sees it: a path into a block searches with it.
    bool (*equal_values)(const runtime::Value& a, const runtime::Value& b);
    /// A value as `to-time` makes it: a path setting a date's time takes it.
    void (*to_time)(runtime::Value* out, const runtime::Value& spec);
};

/// The hooks in force: null until start-up installs them.
extern NativeHooks g_native_hooks;

}  // namespace zorva::eval
