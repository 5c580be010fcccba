/*
 * Maps the type names of the struct and routine spec dialects to a CType. type_name_of takes the
 * name's text from the first value of a type block, classify matches that text against a fixed
 * table without regard to case, and type_code turns the CType into the routine's numeric code.
 * They are used in that order, and share nothing but the read-only table.
 */
#include "ffi/type_names.h"

#include <strings.h>

#include <cstring>

#include "runtime/names.h"
#include "runtime/series.h"

namespace zorva::ffi {

using namespace runtime;

namespace {

struct NamedType {
    const char* name;
    CType type;
};

// Several spellings map to one CType, and no spelling appears twice, so the order of a linear scan
// does not change the result.
constexpr NamedType kTypeNames[] = {
    {"integer!", CType::Integer}, {"integer", CType::Integer}, {"int", CType::Integer},
    {"long", CType::Integer},     {"int32", CType::Integer},   {"word", CType::Integer},
    {"char!", CType::Char},       {"char", CType::Char},       {"byte", CType::Char},
    {"int8", CType::Char},        {"logic!", CType::Logic},    {"logic", CType::Logic},
    {"bool", CType::Logic},       {"boolean", CType::Logic},   {"string!", CType::String},
    {"string", CType::String},    {"file!", CType::String},    {"c-string", CType::String},
    {"decimal!", CType::Double},  {"decimal", CType::Double},  {"double", CType::Double},
    {"float", CType::Float},      {"pair!", CType::Pair},      {"pair", CType::Pair},
    {"struct!", CType::Struct},   {"struct", CType::Struct},
};

}  // namespace

CType classify(std::string_view name) {
    for (const NamedType& t : kTypeNames)
        if (name.size() == std::strlen(t.name) &&
            strncasecmp(name.data(), t.name, name.size()) == 0)
            return t.type;
    // Empty and unlisted names, such as "uint64", end up here.
    return CType::Other;
}

bool type_name_of(const Value& first, std::string* name) {
    switch (first.type) {
        // A string gives its text from its current index on, so a string positioned past its head
        // contributes only its tail.
        case Type::String: *name = std::string(first.series->view(first.index)); return true;
        case Type::Word:
        case Type::LitWord: *name = spelling_view(first.index); return true;
        case Type::Datatype: *name = type_name(first.datatype); return true;
        // A struct value stands for its own type, which classify then maps to CType::Struct.
        case Type::Struct: *name = "struct!"; return true;
        default: return false;
    }
}

int type_code(CType t) {
    switch (t) {
        case CType::Integer: return 1;
        case CType::Char: return 2;
        case CType::Logic: return 3;
        case CType::String: return 4;
        case CType::Struct: return 5;
        // Double and Float share code 6, so the code alone cannot tell them apart.
        case CType::Double:
        case CType::Float: return 6;
        case CType::Pair: return 7;
        default: return 0;
    }
}

}  // namespace zorva::ffi
