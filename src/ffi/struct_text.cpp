// What scripts see of a struct as a whole: its text, and its field names,
// field values and data bytes through first, second and third.
#include <algorithm>

#include "ffi/structs.h"
#include "runtime/globals.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::ffi {

using namespace runtime;

namespace {

// Marks a struct as being molded for as long as its text is written, so
// that pointers leading back to it stop there.
class MoldingStruct {
public:
    explicit MoldingStruct(const StructRecord* r) { g.mold.structs.push_back(r); }
    ~MoldingStruct() { g.mold.structs.pop_back(); }
    MoldingStruct(const MoldingStruct&) = delete;
    MoldingStruct& operator=(const MoldingStruct&) = delete;
};

bool being_molded(const StructRecord* r) {
    const auto& open = g.mold.structs;
    return std::find(open.begin(), open.end(), r) != open.end();
}

}  // namespace

// make struct! [name [type] ...] [value ...]; a struct met again inside its
// own text (through pointer fields) writes as make struct! [...].
void put_struct(Series* out, const Value& s) {
    const StructRecord* r = struct_of(s);
    if (being_molded(r)) {
        series_append_text(out, "make struct! [...]");
        return;
    }
    check_stack();
    MoldingStruct guard(r);
    series_append_text(out, "make struct! [");
    for (uint32_t k = 0; k < r->field_count; k++) {
        const Field& f = r->fields[k];
        if (k) series_append_byte(out, ' ');
        series_append_text(out, spelling_view(f.name));
        series_append_text(out, " [");
        series_append_bytes(out, f.type_name, f.type_length);
        series_append_byte(out, ']');
    }
    series_append_text(out, "] [");
    for (uint32_t k = 0; k < r->field_count; k++) {
        if (k) series_append_byte(out, ' ');
        Value v;
        read_field(&v, r, k);
        text::emit(out, v, text::Mode::Mold);
    }
    series_append_byte(out, ']');
}

void struct_component(Value* out, Value* args, int) {
    const StructRecord* r = struct_of(args[0]);
    int64_t n = args[1].integer;
    Value cell;
    switch (n) {
        case 0:
            set_block(out, r->field_count);
            for (uint32_t k = 0; k < r->field_count; k++)
                series_append_cell(out->series, *set_word(&cell, Type::Word, r->fields[k].name));
            return;
        case 1:
            set_block(out, r->field_count);
            for (uint32_t k = 0; k < r->field_count; k++) {
                read_field(&cell, r, k);
                series_append_cell(out->series, cell);
            }
            return;
        case 2: set_binary(out, r->data, r->size); return;
        default: set_none(out);
    }
}

}  // namespace zorva::ffi
