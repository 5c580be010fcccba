// struct! values: a block of raw memory laid out from a field spec, read
// and written field by field, handed to C functions by address.
#pragma once

#include <cstdint>

#include "runtime/function_record.h"
#include "runtime/value.h"

namespace zorva::ffi {

using runtime::Series;
using runtime::Sym;
using runtime::Value;

/// How a field keeps its value in the data bytes.
enum class Storage : uint8_t {
    Integer,  // signed 32-bit
    Char,     // one byte
    Logic,    // a byte 0 or 1, then three zero bytes
    String,   // address of a NUL-terminated copy of the text, or null
    Double,   // IEEE-754 double
    Float,    // C float
    Pair,     // x then y, each signed 32-bit
    Inline,   // a nested struct laid out in place; reads and writes as an integer
    Pointer,  // address of another struct's data, or null
};

/// One field: its name, its type as written in the spec, where it lies.
struct Field {
    Sym name;
    const char* type_name;  // as written, or "integer!" (collector memory)
    uint32_t type_length;
    Storage storage;
    uint32_t offset;
    uint32_t size;
};

struct StructRecord {
    uint32_t field_count;
    Field* fields;  // at least one slot
    uint32_t size;  // bytes of data
    uint8_t* data;  // at least one byte, zero-filled when made
    void** held;    // per field: the text a string field points to, the
                    // struct a pointer field points to (keeps them alive)
};

/// A struct record laid out from a spec block (data zero-filled); raises
/// invalid-arg (struct!) when the spec is no block or lays out too large.
StructRecord* make_struct_record(const Value& spec);

/// A struct! value on a record.
Value* set_struct(Value* v, StructRecord* r);
inline StructRecord* struct_of(const Value& v) {
    return static_cast<StructRecord*>(v.handle);
}

/// Index of the field of that name (any letter case), or -1.
int find_field(const StructRecord* r, Sym name);
/// Field k's value.
void read_field(Value* out, const StructRecord* r, uint32_t k);
/// Converts a value into field k.
void write_field(StructRecord* r, uint32_t k, const Value& v);

/// make struct! spec initial: the evaluator's cells (datatype, spec, initial).
void make_struct(Value* out, Value* args, int count);
/// The field names, the field values or the data bytes (n = 0, 1, 2) of a
/// struct (cells: the struct and n); none! for any other n.
void struct_component(Value* out, Value* args, int count);
/// Appends the struct's text: its spec, then its values.
void put_struct(Series* out, const Value& s);

}  // namespace zorva::ffi
