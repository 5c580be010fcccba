/*
 * Maps datatype numbers to their names and datatype words to numbers. kTypeNames is indexed by the
 * Type number, so its order must follow the enum. kDatatypeWords is a separate list searched by
 * name, where several words fold onto one number. datatype_words hands that list out with its
 * length.
 */
#include "runtime/value.h"

#include <strings.h>

namespace zorva::runtime {

namespace {

// Entry n names Type n for all 42 numbers; the order matches the enum exactly.
const char* const kTypeNames[kTypeCount] = {
    "none!",     "unset!",      "logic!",    "integer!",  "decimal!", "char!",     "tuple!",
    "pair!",     "string!",     "binary!",   "block!",    "word!",    "set-word!", "get-word!",
    "lit-word!", "refinement!", "paren!",    "path!",     "file!",    "url!",      "email!",
    "issue!",    "tag!",        "object!",   "function!", "native!",  "op!",       "datatype!",
    "error!",    "time!",       "date!",     "money!",    "image!",   "vector!",   "bitset!",
    "set-path!", "get-path!",   "lit-path!", "library!",  "routine!", "struct!",   "port!"};

// Every datatype word and the number it designates; pseudo-types fold
// onto real numbers so that testing against them tests the real type.
const DatatypeWord kDatatypeWords[] = {
    {"none!", Type::None},        {"logic!", Type::Logic},
    {"integer!", Type::Integer},  {"decimal!", Type::Decimal},
    {"char!", Type::Char},        {"tuple!", Type::Tuple},
    {"pair!", Type::Pair},        {"string!", Type::String},
    {"binary!", Type::Binary},    {"block!", Type::Block},
    {"paren!", Type::Paren},      {"word!", Type::Word},
    {"set-word!", Type::SetWord}, {"get-word!", Type::GetWord},
    {"lit-word!", Type::LitWord}, {"refinement!", Type::Refinement},
    {"path!", Type::Path},        {"file!", Type::File},
    {"url!", Type::Url},          {"email!", Type::Email},
    {"issue!", Type::Issue},      {"tag!", Type::Tag},
    {"object!", Type::Object},    {"function!", Type::Function},
    {"native!", Type::Native},    {"datatype!", Type::Datatype},
    {"error!", Type::Error},      {"time!", Type::Time},
    {"bitset!", Type::Bitset},    {"event!", Type::None},
    {"port!", Type::None},        {"struct!", Type::Struct},
    {"library!", Type::Library},  {"any-string!", Type::String},
    {"hash!", Type::Block},       {"list!", Type::Block},
    {"map!", Type::Block},        {"symbol!", Type::Word},
    {"typeset!", Type::Block},    {"lit-path!", Type::LitPath},
    {"set-path!", Type::SetPath}, {"get-path!", Type::GetPath},
    {"action!", Type::Native},    {"routine!", Type::Routine},
    {"vector!", Type::Vector},    {"end!", Type::None},
    {"unset!", Type::Unset},      {"op!", Type::Op},
    {"any-block!", Type::Block},  {"any-function!", Type::Function},
    {"series!", Type::Block},     {"number!", Type::Integer},
    {"any-type!", Type::None},    {"image!", Type::Image},
    {"money!", Type::Money},      {"date!", Type::Date},
};

}  // namespace

// Numbers at or past kTypeCount come back as "?" instead of reading past the table.
const char* type_name(Type t) {
    auto n = static_cast<unsigned>(t);
    return n < kTypeCount ? kTypeNames[n] : "?";
}

// Lengths are compared first, so "block" does not match "block!", then ASCII case is ignored:
// "Series!" gives 10, the number of Type::Block. Words folded onto None, such as "event!", return
// 0, the same as "none!".
int datatype_of_word(std::string_view name) {
    for (const auto& w : kDatatypeWords) {
        if (name.size() == strlen(w.name) && strncasecmp(w.name, name.data(), name.size()) == 0)
            return static_cast<int>(w.type);
    }
    return -1;
}

const DatatypeWord* datatype_words(int* count) {
    *count = static_cast<int>(sizeof(kDatatypeWords) / sizeof(kDatatypeWords[0]));
    return kDatatypeWords;
}

}  // namespace zorva::runtime
