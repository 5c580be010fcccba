// What the lower layers ask of the library interface (src/ffi): calling a
// routine, reaching a struct's fields through paths, and a struct's text.
// The interface fills these in at start-up (ffi::install_hooks); before
// that no routine! or struct! value can be made, so a caller holding one
// always finds its hook set.
#pragma once

#include "runtime/function_record.h"
#include "runtime/value.h"

namespace zorva::runtime {

struct ForeignHooks {
    /// Calls an external routine with the evaluated argument cells.
    void (*call_routine)(Value* out, FunctionRecord* f, Value* cells, int count);
    /// The value of the struct's field of that name (any letter case);
    /// false, with nothing written, when it has no such field.
    bool (*read_field)(Value* out, const Value& s, Sym name);
    /// Writes a value into the struct's field of that name; false when it
    /// has no such field.
    bool (*write_field)(const Value& s, Sym name, const Value& v);
    /// Appends the struct's text (the same in mold and form).
    void (*put_struct)(Series* out, const Value& s);
};

/// The hooks in force: null until start-up installs them.
extern ForeignHooks g_foreign_hooks;

}  // namespace zorva::runtime
