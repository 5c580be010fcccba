// Short value builders shared by the unit tests: each returns a fresh Value
// of one datatype, zeroed where the maker leaves bytes unset.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "runtime/date.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "runtime/value.h"

namespace test_values {

using namespace zorva::runtime;

inline Value I(int64_t i) {
    Value v;
    return *set_integer(&v, i);
}
inline Value D(double d) {
    Value v;
    return *set_decimal(&v, d);
}
inline Value C(uint8_t c) {
    Value v;
    return *set_char(&v, c);
}
// Money in 1/10000 units.
inline Value M(int64_t units) {
    Value v;
    return *set_money(&v, units);
}
inline Value P(int64_t x, int64_t y) {
    Value v;
    return *set_pair(&v, x, y);
}
inline Value Tm(int64_t s, int32_t ns = 0) {
    Value v;
    return *set_time(&v, s, ns);
}
// A text series of kind t; the view may hold NUL bytes.
inline Value S(std::string_view text, Type t = Type::String) {
    Value v;
    return *set_text(&v, t, text);
}
inline Value W(const char* name, Type kind = Type::Word) {
    Value v;
    return *set_word(&v, kind, intern(name));
}
inline Value None() {
    Value v;
    return *set_none(&v);
}
inline Value Unset() {
    Value v;
    return *set_unset(&v);
}
inline Value L(bool b) {
    Value v;
    return *set_logic(&v, b);
}
// A tuple of the given bytes; shorter than 4 keeps the alpha byte at 255.
inline Value T(std::initializer_list<int> bytes) {
    Value v;
    clear(&v);
    v.type = Type::Tuple;
    v.aux = static_cast<uint16_t>(bytes.size());
    int i = 0;
    for (int b : bytes) v.tuple[i++] = static_cast<uint8_t>(b);
    if (v.aux < 4) v.tuple[3] = 255;
    return v;
}
// A date; given hh it also has a time of day, a zone in minutes and nanos.
inline Value Dt(int y, int m, int d, int hh = -1, int mm = 0, int ss = 0, int zone = 0,
                int32_t nanos = 0) {
    Value v;
    clear(&v);
    v.type = Type::Date;
    v.date.day = days_from_civil(y, m, d);
    if (hh >= 0) {
        v.aux = 1;
        v.date.seconds = hh * 3600 + mm * 60 + ss;
        v.date.zone = zone;
        v.date.nanos = nanos;
    }
    return v;
}
// A block-family series (block, paren, path...) holding the items.
inline Value B(std::initializer_list<Value> items, Type t = Type::Block) {
    Value v;
    set_block(&v, 8, t);
    for (const Value& item : items) series_append_cell(v.series, item);
    return v;
}

}  // namespace test_values
