// The type names of the struct and routine spec dialects: the first value
// of a field's or argument's type block names what it holds, as a text, a
// word, a datatype or a struct value, compared without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/value.h"

namespace zorva::ffi {

using runtime::Value;

/// What a type name stands for.
enum class CType : uint8_t {
    Other,    // any other name, or none: a 32-bit integer field, no argument type
    Integer,  // integer! integer int long int32 word
    Char,     // char! char byte int8
    Logic,    // logic! logic bool boolean
    String,   // string! string file! c-string
    Struct,   // struct! struct
    Double,   // decimal! decimal double
    Float,    // float: a C float
    Pair,     // pair! pair
};

/// The type a name stands for.
CType classify(std::string_view name);

/// The type name given by the first value of a type block, or false when
/// that value gives none (an empty block, a number...).
bool type_name_of(const Value& first, std::string* name);

/// The routine type code of a type: 1 integer, 2 char, 3 logic, 4 string,
/// 5 struct, 6 decimal, 7 pair, 0 anything else.
int type_code(CType t);

}  // namespace zorva::ffi
