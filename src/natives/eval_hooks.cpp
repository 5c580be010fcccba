/*
 * Fills the evaluator's hook table with native row lookup, row names and handlers, value equality
 * and time conversion, so the evaluator reaches the natives only through these function pointers.
 */
#include "natives/eval_hooks.h"

#include "eval/native_hooks.h"
#include "natives/compare.h"
#include "natives/convert.h"
#include "natives/registry.h"
#include "natives/table.h"

namespace zorva::natives {

namespace {

const char* row_name(int row) {
    return native_row(row)->name;
}

// The handler comes from the registry by row index, while the name is read from the row itself.
runtime::NativeFn row_handler(int row) {
    return native_registry().handler(row);
}

}  // namespace

void install_eval_hooks() {
    eval::g_native_hooks = {
        .find_row = find_native_row,
        .find_internal_row = find_internal_row,
        .row_name = row_name,
        .row_handler = row_handler,
        .equal_values = equal_values,
        .to_time = to_time,
    };
}

}  // namespace zorva::natives
