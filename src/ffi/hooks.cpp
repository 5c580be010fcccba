// The library interface's hooks into the layers below it.
#include "ffi/library.h"
#include "ffi/routines.h"
#include "ffi/structs.h"
#include "ffi/topics.h"
#include "runtime/foreign_hooks.h"

namespace zorva::ffi {

using namespace runtime;

namespace {

// Looks the name up with find_field and answers false when the struct has no such field. The
// caller then decides what to raise. A found field is read through read_field with its index.
bool read_named_field(Value* out, const Value& s, Sym name) {
    int k = find_field(struct_of(s), name);
    if (k < 0) return false;
    read_field(out, struct_of(s), uint32_t(k));
    return true;
}

// Writes through write_field, so the value is converted by the field's storage kind. Answers false
// without writing when no field has the name.
bool write_named_field(const Value& s, Sym name, const Value& v) {
    int k = find_field(struct_of(s), name);
    if (k < 0) return false;
    write_field(struct_of(s), uint32_t(k), v);
    return true;
}

}  // namespace

// The registry runs these functions under the names given. The global hook record gives the lower
// layers routine calls, named field reads and writes, and struct text without including this
// library.
void install_hooks(natives::NativeRegistry& registry) {
    registry.set_hook("make struct!", make_struct);
    registry.set_hook("make routine!", make_routine);
    registry.set_hook("load/library", open_library);
    registry.set_hook("pick struct!", struct_component);
    g_foreign_hooks = ForeignHooks{call_routine, read_named_field, write_named_field, put_struct};
}

}  // namespace zorva::ffi
