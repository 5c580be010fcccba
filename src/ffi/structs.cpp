// Struct fields: reading and writing each storage kind, and make struct!.
#include "ffi/structs.h"

#include <cfloat>
#include <cstring>
#include <string_view>

#include "ffi/convert.h"
#include "ffi/held_text.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::ffi {

using namespace runtime;

namespace {

// Uses memcpy because fields are packed with no padding, so p may sit at any byte offset.
int32_t load_i32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store_i32(uint8_t* p, int32_t v) {
    std::memcpy(p, &v, sizeof v);
}

// A double as a C float: beyond the float range it becomes an infinity of
// its sign rather than an undefined conversion.
float to_float(double d) {
    // For example 1e39 becomes INFINITY and -1e39 becomes -INFINITY. Values within range are
    // converted directly.
    if (d > FLT_MAX) return INFINITY;
    if (d < -FLT_MAX) return -INFINITY;
    return static_cast<float>(d);
}

// Any type other than decimal! or integer! gives 0.0, so a char! written to a double or float
// field stores zero.
double number_of(const Value& v) {
    if (v.type == Type::Decimal) return v.decimal;
    if (v.type == Type::Integer) return double(v.integer);
    return 0.0;
}

// The text a string field takes from a value: a text value's characters
// from its position, the formed text of anything else.
char* text_copy(const Value& v) {
    // The field gets its own copy, so later changes to the script's string do not reach the field.
    if (is_any_string(v.type)) return held_text(v.series->view(v.index));
    return held_text(text::form_text(v));
}

}  // namespace

// Returns v so the call can be used inside an expression.
Value* set_struct(Value* v, StructRecord* r) {
    clear(v);
    v->type = Type::Struct;
    v->handle = r;
    return v;
}

// Compares the canon of both names, so the first field whose canonical symbol matches wins.
// Answers -1 when none does, including when there are no fields.
int find_field(const StructRecord* r, Sym name) {
    Sym key = canon(name);
    for (uint32_t k = 0; k < r->field_count; k++)
        if (canon(r->fields[k].name) == key) return int(k);
    return -1;
}

void read_field(Value* out, const StructRecord* r, uint32_t k) {
    const Field& f = r->fields[k];
    const uint8_t* p = r->data + f.offset;
    switch (f.storage) {
        case Storage::Integer: set_integer(out, load_i32(p)); return;
        // Example: for a 2-byte nested struct, only those 2 bytes are copied into v and the other
        // bytes stay zero.
        case Storage::Inline: {
            // a nested struct reads as an integer through its first bytes
            // (no further than its own size)
            int32_t v = 0;
            std::memcpy(&v, p, f.size < 4 ? f.size : 4);
            set_integer(out, v);
            return;
        }
        // Reads the byte unsigned, so the result is 0 to 255.
        case Storage::Char: set_char(out, *p); return;
        case Storage::Logic: set_logic(out, load_i32(p) != 0); return;
        case Storage::Double: {
            double d;
            std::memcpy(&d, p, sizeof d);
            set_decimal(out, d);
            return;
        }
        case Storage::Float: {
            float d;
            std::memcpy(&d, p, sizeof d);
            set_decimal(out, d);
            return;
        }
        case Storage::Pair: set_pair(out, load_i32(p), load_i32(p + 4)); return;
        // Reads the text kept in held[k], not the pointer in the data bytes. A callee that changes
        // that pointer is not seen here.
        case Storage::String:
            if (r->held[k])
                set_string(out, static_cast<const char*>(r->held[k]));
            else
                set_none(out);
            return;
        // Answers the same target record that was written, so changes made through either value
        // show in both.
        case Storage::Pointer:
            if (r->held[k])
                set_struct(out, static_cast<StructRecord*>(r->held[k]));
            else
                set_none(out);
            return;
    }
}

void write_field(StructRecord* r, uint32_t k, const Value& v) {
    const Field& f = r->fields[k];
    uint8_t* p = r->data + f.offset;
    switch (f.storage) {
        // The low 32 bits of an integer! are kept, and a decimal! is cut toward zero. For example,
        // 3.9 stores 3.
        case Storage::Integer: store_i32(p, int32_of(v)); return;
        case Storage::Inline: {
            int32_t n = int32_of(v);
            std::memcpy(p, &n, f.size < 4 ? f.size : 4);
            return;
        }
        // An integer! keeps its low byte, so 300 stores 44. Here a decimal! stores 0, unlike a
        // char argument of a routine.
        case Storage::Char:
            *p = v.type == Type::Char      ? v.character
                 : v.type == Type::Integer ? uint8_t(v.integer)
                                           : 0;
            return;
        case Storage::Logic: store_i32(p, is_true(v) ? 1 : 0); return;
        case Storage::Double: {
            double d = number_of(v);
            std::memcpy(p, &d, sizeof d);
            return;
        }
        case Storage::Float: {
            float d = to_float(number_of(v));
            std::memcpy(p, &d, sizeof d);
            return;
        }
        // Any value other than a pair! clears both halves.
        case Storage::Pair:
            if (v.type == Type::Pair) {
                store_i32(p, int32_t(uint32_t(v.pair.x)));
                store_i32(p + 4, int32_t(uint32_t(v.pair.y)));
            } else {
                std::memset(p, 0, 8);
            }
            return;
        case Storage::String: {
            // the held copy keeps the text alive while the field points to it
            char* text = v.type == Type::None ? nullptr : text_copy(v);
            r->held[k] = text;
            std::memcpy(p, &text, sizeof text);
            return;
        }
        case Storage::Pointer: {
            // A non-struct value, none! included, leaves the field as it was. The data gets the
            // target's data address, and held[k] keeps the target record.
            if (v.type != Type::Struct) return;
            StructRecord* target = struct_of(v);
            r->held[k] = target;
            std::memcpy(p, &target->data, sizeof target->data);
            return;
        }
    }
}

// args[1] is the spec. An initial block fills fields in order: extra values are ignored, and
// fields beyond the block keep their allocated bytes.
void make_struct(Value* out, Value* args, int count) {
    const Value& spec = args[1];
    StructRecord* r = make_struct_record(spec);
    if (count > 2) {
        const Value& initial = args[2];
        if (initial.type == Type::Block) {
            uint32_t n = remaining(initial);
            for (uint32_t k = 0; k < r->field_count && k < n; k++)
                write_field(r, k, *cell_at(initial, k));
        } else if (initial.type == Type::Binary && r->size != 0 && remaining(initial) == r->size) {
            std::memcpy(r->data, initial.series->bytes + initial.index, r->size);
        }
    }
    set_struct(out, r);
}

}  // namespace zorva::ffi
