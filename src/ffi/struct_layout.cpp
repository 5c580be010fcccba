// Laying out a struct from its field spec: every word or lit-word followed
// by a type block is a field, packed in spec order with no padding.
#include <string>
#include <vector>

#include "ffi/held_text.h"
#include "ffi/structs.h"
#include "ffi/type_names.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "runtime/names.h"
#include "runtime/series.h"

namespace zorva::ffi {

using namespace runtime;

namespace {

// Limits that keep a spec from laying out without end: nested specs may
// hold themselves or share one block many times over, and data is
// allocated whole.
constexpr int kMaxNesting = 32;
constexpr uint64_t kMaxFieldsVisited = uint64_t(1) << 20;
constexpr uint64_t kMaxSize = uint64_t(1) << 30;

// Fields visited so far by one layout, nested specs included.
struct Budget {
    uint64_t visited = 0;
};

[[noreturn]] void bad_spec() {
    raise(ErrorId::InvalidArg, "struct!");
}

// A field's storage and size from its type block.
struct FieldType {
    Storage storage;
    uint64_t size;
    std::string name;
};

uint64_t nested_size(const Value& spec, int depth, Budget& budget);

FieldType field_type(const Value& type_block, int depth, Budget& budget) {
    Series* t = type_block.series;
    uint32_t at = type_block.index;
    FieldType ft{Storage::Integer, 4, "integer!"};
    if (at >= t->length || !type_name_of(t->cells[at], &ft.name)) return ft;
    switch (classify(ft.name)) {
        case CType::Char: ft.storage = Storage::Char, ft.size = 1; break;
        case CType::Logic: ft.storage = Storage::Logic; break;
        case CType::String: ft.storage = Storage::String, ft.size = sizeof(void*); break;
        case CType::Double: ft.storage = Storage::Double, ft.size = 8; break;
        case CType::Float: ft.storage = Storage::Float, ft.size = 4; break;
        case CType::Pair: ft.storage = Storage::Pair, ft.size = 8; break;
        case CType::Struct:
            if (at + 1 < t->length && t->cells[at + 1].type == Type::Block) {
                ft.storage = Storage::Inline;
                ft.size = nested_size(t->cells[at + 1], depth + 1, budget);
            } else {
                ft.storage = Storage::Pointer;
                ft.size = sizeof(void*);
            }
            break;
        default: break;
    }
    return ft;
}

// Walks the fields of a spec, laying each out after the one before; each
// one is given to `take` with its offset. Answers the total size.
template <class Take>
uint64_t walk_fields(const Value& spec, int depth, Budget& budget, Take&& take) {
    if (spec.type != Type::Block || depth > kMaxNesting) bad_spec();
    Series* s = spec.series;
    uint64_t offset = 0;
    for (uint32_t k = spec.index; k + 1 < s->length; k++) {
        const Value& name = s->cells[k];
        const Value& type = s->cells[k + 1];
        if ((name.type != Type::Word && name.type != Type::LitWord) || type.type != Type::Block)
            continue;
        if (++budget.visited > kMaxFieldsVisited) bad_spec();
        FieldType ft = field_type(type, depth, budget);
        take(name.index, ft, offset);
        offset += ft.size;
        if (offset > kMaxSize) bad_spec();
        k++;
    }
    return offset;
}

uint64_t nested_size(const Value& spec, int depth, Budget& budget) {
    return walk_fields(spec, depth, budget, [](Sym, const FieldType&, uint64_t) {});
}

}  // namespace

StructRecord* make_struct_record(const Value& spec) {
    std::vector<Field> fields;
    Budget budget;
    uint64_t size =
        walk_fields(spec, 0, budget, [&](Sym name, const FieldType& ft, uint64_t offset) {
            fields.push_back(Field{name, held_text(ft.name), uint32_t(ft.name.size()), ft.storage,
                                   uint32_t(offset), uint32_t(ft.size)});
        });
    auto* r = make_record<StructRecord>();
    r->field_count = uint32_t(fields.size());
    r->fields =
        static_cast<Field*>(alloc_scanned(sizeof(Field) * (fields.empty() ? 1 : fields.size())));
    std::copy(fields.begin(), fields.end(), r->fields);
    r->size = uint32_t(size);
    r->data = static_cast<uint8_t*>(alloc_scanned(size));
    r->held =
        static_cast<void**>(alloc_scanned(sizeof(void*) * (fields.empty() ? 1 : fields.size())));
    return r;
}

}  // namespace zorva::ffi
