// Fuzzes struct specs and field conversions: the first value loaded from
// the input is a field spec, the values after it the initial data. The
// struct made from them is molded; every field is written with every value
// (and with the struct itself, so pointers lead back to it) and read back;
// a struct made from its byte image must hold the same bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ffi/structs.h"
#include "fuzz_common.h"
#include "text/molder.h"

using namespace zorva;
using namespace zorva::runtime;

namespace {

constexpr uint32_t kMaxValues = 32;

// Writes each value (and the struct) into each field, reading it back.
void write_every_field(const Value& st, const Value& values) {
    ffi::StructRecord* r = ffi::struct_of(st);
    uint32_t n = std::min(remaining(values), kMaxValues);
    for (uint32_t k = 0; k < r->field_count; k++) {
        Value back;
        for (uint32_t i = 0; i <= n; i++) {
            ffi::write_field(r, k, i < n ? *cell_at(values, i) : st);
            ffi::read_field(&back, r, k);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input();
    Value block;
    if (!fuzz::load_caught(&block, data, size) || block.series->length == 0) return 0;
    fuzz::caught([&] {
        Value cells[3];
        set_datatype(&cells[0], Type::Struct);
        cells[1] = block.series->cells[0];
        cells[2] = block;
        cells[2].index = 1;
        Value st;
        ffi::make_struct(&st, cells, 3);
        text::mold_text(st);
        write_every_field(st, cells[2]);
        text::mold_text(st);
        Value pick[2] = {st, {}};
        set_integer(&pick[1], 2);
        ffi::struct_component(&cells[2], pick, 2);
        Value again;
        ffi::make_struct(&again, cells, 3);
        const ffi::StructRecord* a = ffi::struct_of(st);
        const ffi::StructRecord* b = ffi::struct_of(again);
        if (a->size != b->size || std::memcmp(a->data, b->data, a->size) != 0) {
            std::fprintf(stderr, "a struct made from its image holds other bytes\n");
            std::abort();
        }
    });
    return 0;
}
