// Function records: spec parsing, making functions and natives, argument
// gathering and the call itself.
#pragma once

#include "eval/eval.h"
#include "runtime/function_record.h"
#include "runtime/globals.h"
#include "runtime/value.h"

namespace zorva::eval {

using runtime::FunctionRecord;
using runtime::Sym;
using runtime::Value;

/// Fills the argument, refinement and local tables of a record from a spec block.
void parse_spec(FunctionRecord* f, const Value& spec);
/// A new user function from a spec block and a body block.
FunctionRecord* make_function(const Value& spec, const Value& body);
/// A native record for a table row name (index -1 when no row has it) and spec text.
FunctionRecord* make_native_record(const char* name, const char* spec_text);
/// A native record with a parsed spec and no table row yet (native, action, op).
FunctionRecord* make_declared_native(const Value& spec);
/// Joins a native record to the table row of that name (index and handler).
void assign_native_row(FunctionRecord* f, Sym name);
/// name_function_value for a function! or native! value.
void name_function_record(const Value& v, Sym name);
/// When a set-word stores a function value: names it and joins a declared
/// native to its table row.
inline void name_function_value(const Value& v, Sym name) {
    if (v.type == runtime::Type::Native || v.type == runtime::Type::Function)
        name_function_record(v, name);
}
/// Calls a function with every argument cell none! (refinements off).
void call_with_no_arguments(Value* out, FunctionRecord* f);

/// The context that new functions and objects take as parent when nothing
/// else decides: the current context, seen through the frames of start-up
/// helper functions (func, does, context...) to their caller's context.
runtime::Context* creation_context();
/// Marks functions made from now on as start-up helpers (see creation_context).
void set_making_helpers(bool on);

/// Calls a native directly when it has a handler (the hot path), else
/// goes through call_function for its checks.
inline void call_native(Value* out, FunctionRecord* f, Value* cells, int count) {
    if (f->handler && !f->is_routine) {
        FunctionRecord* saved = runtime::g.current_native;
        runtime::g.current_native = f;
        f->handler(out, cells, count);
        runtime::g.current_native = saved;
    } else {
        call_function(out, f, cells, count);
    }
}

/// Table rows whose calls gather arguments specially.
void init_special_rows();
/// True for the natives whose arguments are gathered their own way (do, make).
bool gathers_specially(const FunctionRecord* f);

/// fill_frame for frames whose slots have changed since they were built,
/// and for calls given fewer cells than the function takes.
void fill_frame_by_name(FunctionRecord* f, runtime::Context* frame, const Value* cells, int count);
/// Copies the argument cells into the frame slots of a user function.
inline void fill_frame(FunctionRecord* f, runtime::Context* frame, const Value* cells, int count) {
    if (frame->count == f->frame_slots && f->cell_slot && count >= f->cell_count) {
        // the frame as built: each cell has its slot
        for (int c = 0; c < f->cell_count; c++) frame->values[f->cell_slot[c]] = cells[c];
        return;
    }
    fill_frame_by_name(f, frame, cells, count);
}
/// Calls a user function: its frame's values are saved, the arguments put
/// in, the body run in the frame and the values put back.
void call_user_function(Value* out, FunctionRecord* f, Value* cells, int count);

/// Takes one argument from the block at i by its kind; unset! past the end.
uint32_t take_argument(Value* cell, runtime::ParamKind kind, runtime::Series* s, uint32_t i);
/// Finishes a call whose first `taken` argument cells are filled: takes the
/// other arguments and any refinements from the block at i, then calls.
/// Returns the index after what it took.
uint32_t finish_call(Value* out, FunctionRecord* f, Value* cells, int taken, const Sym* refs,
                     int path_refs, runtime::Series* s, uint32_t i);

}  // namespace zorva::eval
