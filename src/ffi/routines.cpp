// Routines: a spec of typed arguments and a return type, bound to one
// exported function of a library. The libffi call description is prepared
// once, when the routine is made; a call converts each argument into a
// slot on the stack, calls, and converts the result.
#include "ffi/routines.h"

#include <dlfcn.h>
#include <ffi.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ffi/convert.h"
#include "ffi/held_text.h"
#include "ffi/library.h"
#include "ffi/structs.h"
#include "ffi/type_names.h"
#include "runtime/error.h"
#include "runtime/globals.h"
#include "runtime/memory.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::ffi {

using namespace runtime;

namespace {

/// Argument type codes of the spec dialect.
enum ArgCode : uint8_t {
    kOther = 0,
    kInteger = 1,
    kChar = 2,
    kLogic = 3,
    kString = 4,
    kStruct = 5,
    kDecimal = 6,
    kPair = 7
};

/// How a result is read and what it becomes.
enum class Result : uint8_t { Unset, Integer, Char, Logic, String, Struct, Double, Float };

struct RoutineRecord {
    LibraryRecord* library;
    void* entry;       // the function's address
    const char* name;  // the exported name (collector memory)
    uint8_t arg_count;
    uint8_t arg_codes[kMaxRoutineArgs];
    Result result;
    StructRecord* return_struct;  // filled from each struct result; may be null
    ffi_type* arg_types[kMaxRoutineArgs];
    ffi_cif cif;
};

// The C type an argument is passed as.
ffi_type* arg_type(uint8_t code) {
    switch (code) {
        case kInteger:
        case kLogic: return &ffi_type_sint32;
        case kChar: return &ffi_type_sint8;
        case kDecimal: return &ffi_type_double;
        default: return &ffi_type_pointer;  // texts, structs; 0 for the rest
    }
}

Result result_of(CType t) {
    switch (t) {
        case CType::Integer:
        case CType::Pair: return Result::Integer;
        case CType::Char: return Result::Char;
        case CType::Logic: return Result::Logic;
        case CType::String: return Result::String;
        case CType::Struct: return Result::Struct;
        case CType::Double: return Result::Double;
        case CType::Float: return Result::Float;
        default: return Result::Unset;
    }
}

ffi_type* result_type(Result r) {
    switch (r) {
        case Result::Unset: return &ffi_type_void;
        case Result::Integer:
        case Result::Logic: return &ffi_type_sint32;
        case Result::Char: return &ffi_type_sint8;
        case Result::Double: return &ffi_type_double;
        case Result::Float: return &ffi_type_float;
        default: return &ffi_type_pointer;
    }
}

// The type of a type block: its first value's name (Other when it has none).
CType type_of_block(const Value& block) {
    std::string name;
    if (remaining(block) == 0 || !type_name_of(*cell_at(block), &name)) return CType::Other;
    return classify(name);
}

// The routine's arguments and result from its spec: words and lit-words
// followed by a type block are arguments (the first sixteen), `return:`
// followed by one gives the result, and a struct result with a spec block
// after its type gets the struct that each call fills.
void read_spec(const Value& spec, RoutineRecord* r, Sym* names) {
    static const Sym kReturn = intern("return");
    Series* s = spec.series;
    for (uint32_t k = spec.index; k + 1 < s->length; k++) {
        const Value& word = s->cells[k];
        const Value& type = s->cells[k + 1];
        if (type.type != Type::Block) continue;
        if (word.type == Type::Word || word.type == Type::LitWord) {
            if (r->arg_count < kMaxRoutineArgs) {
                names[r->arg_count] = word.index;
                r->arg_codes[r->arg_count++] = uint8_t(type_code(type_of_block(type)));
            }
        } else if (word.type == Type::SetWord && same_name(word.index, kReturn)) {
            CType t = type_of_block(type);
            r->result = result_of(t);
            r->return_struct = nullptr;
            if (t == CType::Struct && remaining(type) > 1 && cell_at(type, 1)->type == Type::Block)
                r->return_struct = make_struct_record(*cell_at(type, 1));
        } else {
            continue;
        }
        k++;
    }
}

// The exported name: a string's or file's text as written, else formed.
std::string export_name(const Value& v) {
    if (v.type == Type::String || v.type == Type::File) return std::string(v.series->view(v.index));
    return text::form_text(v);
}

// The address of a text value's characters at its position, in its own
// storage (the callee may write into them): a NUL is kept after the last
// character, the storage grown by one byte when it has no room for it.
void* text_in_place(const Value& v) {
    Series* s = v.series;
    if (s->kind != SeriesKind::Text && s->length >= s->capacity)
        series_ensure(s, uint64_t(s->length) + 1);
    s->bytes[s->length] = 0;
    return s->bytes + std::min(v.index, s->length);
}

union Slot {
    int32_t i32;
    int8_t i8;
    void* p;
};

// An argument's slot; texts formed for it are kept in `formed` for the call.
void fill_slot(Slot* slot, uint8_t code, const Value& v, Value* formed) {
    switch (code) {
        case kInteger:
        case kLogic: slot->i32 = int32_of(v); return;
        case kChar:
            slot->i8 = int8_t(v.type == Type::Decimal ? saturate(v.decimal, INT8_MIN, UINT8_MAX)
                                                      : int32_of(v));
            return;
        case kString:
            // none! gives an empty text of its own: the callee may write into it
            if (is_any_string(v.type)) {
                slot->p = text_in_place(v);
            } else {
                if (v.type == Type::None)
                    set_string(formed, "");
                else
                    text::to_text_value(formed, v, text::Mode::Form);
                slot->p = text_in_place(*formed);
            }
            return;
        case kStruct: slot->p = v.type == Type::Struct ? struct_of(v)->data : nullptr; return;
        case kDecimal: raise(ErrorId::InvalidArg, "decimal!");
        default: slot->p = nullptr; return;
    }
}

}  // namespace

void make_routine(Value* out, Value* args, int count) {
    static const Value none{};
    const Value& spec = args[1];
    const Value& library = args[2];
    const Value& name_value = count > 3 ? args[3] : none;
    LibraryRecord* lib = library_of(library);
    if (!lib || lib->freed) raise(ErrorId::InvalidArg, "library!");
    if (spec.type != Type::Block) raise(ErrorId::InvalidArg, "routine!");
    std::string name = export_name(name_value);
    void* entry = name.find('\0') == std::string::npos ? dlsym(lib->handle, name.c_str()) : nullptr;
    if (!entry) raise(ErrorId::CannotOpen, name);

    auto* r = make_record<RoutineRecord>();
    r->library = lib;
    r->entry = entry;
    r->name = held_text(name);
    Sym names[kMaxRoutineArgs];
    read_spec(spec, r, names);
    for (int k = 0; k < r->arg_count; k++) r->arg_types[k] = arg_type(r->arg_codes[k]);
    if (ffi_prep_cif(&r->cif, FFI_DEFAULT_ABI, r->arg_count, result_type(r->result),
                     r->arg_types) != FFI_OK)
        raise(ErrorId::InvalidArg, "routine!");

    auto* f = make_record<FunctionRecord>();
    f->native_index = -1;
    f->is_routine = true;
    f->routine = r;
    f->spec = spec;
    f->arg_count = r->arg_count;
    f->cell_count = r->arg_count;
    f->args = static_cast<Param*>(alloc_scanned(sizeof(Param) * (r->arg_count ? r->arg_count : 1)));
    for (int k = 0; k < r->arg_count; k++) f->args[k] = Param{names[k], ParamKind::Eval};
    clear(out);
    out->type = Type::Routine;
    out->func = f;
}

void call_routine(Value* out, FunctionRecord* f, Value* cells, int count) {
    static const Value none{};
    auto* r = static_cast<RoutineRecord*>(f->routine);
    if (r->library->freed) raise(ErrorId::InvalidArg, "library!");
    Slot slots[kMaxRoutineArgs];
    void* values[kMaxRoutineArgs];
    Value formed[kMaxRoutineArgs];  // seen by the collector until the call returns
    for (int k = 0; k < r->arg_count; k++) {
        fill_slot(&slots[k], r->arg_codes[k], k < count ? cells[k] : none, &formed[k]);
        values[k] = &slots[k];
    }
    union {
        ffi_arg i;
        double d;
        float f;
        void* p;
    } ret;
    ffi_call(&r->cif, FFI_FN(r->entry), &ret, values);
    switch (r->result) {
        case Result::Unset: set_unset(out); return;
        case Result::Integer: set_integer(out, int32_t(ret.i)); return;
        case Result::Char: set_char(out, uint8_t(ret.i)); return;
        case Result::Logic: set_logic(out, int32_t(ret.i) != 0); return;
        case Result::Double: set_decimal(out, ret.d); return;
        case Result::Float: set_decimal(out, ret.f); return;
        case Result::String:
            if (ret.p)
                set_string(out, static_cast<const char*>(ret.p));
            else
                set_none(out);
            return;
        case Result::Struct: {
            StructRecord* rs = r->return_struct;
            if (!rs || !ret.p) {
                set_none(out);
                return;
            }
            std::memcpy(rs->data, ret.p, rs->size);
            set_struct(out, rs);
            return;
        }
    }
}

}  // namespace zorva::ffi
