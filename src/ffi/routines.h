// routine! values: functions of a dynamic library called through libffi,
// their arguments and results converted by the types of their spec.
#pragma once

#include "runtime/function_record.h"
#include "runtime/value.h"

namespace zorva::ffi {

using runtime::FunctionRecord;
using runtime::Value;

/// Arguments a routine takes at most; its spec's further ones are ignored.
constexpr int kMaxRoutineArgs = 16;

/// make routine! spec library name: the evaluator's cells (datatype, spec,
/// library, name).
void make_routine(Value* out, Value* args, int count);

/// Calls a routine with its evaluated arguments (missing ones are none!).
void call_routine(Value* out, FunctionRecord* f, Value* cells, int count);

}  // namespace zorva::ffi
