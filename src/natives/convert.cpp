// to, the to- natives, to-hex, as-string and as-binary: one value converted
// into another datatype. The per-target work lives here for numbers and
// scalars, in convert_text.cpp for text and lists, in convert_time.cpp for
// times and dates.
#include "natives/convert.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "natives/args.h"
#include "natives/arith.h"
#include "natives/topics.h"
#include "runtime/memory.h"
#include "runtime/series.h"

namespace zorva::natives {

namespace {

// ASCII digits only.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The floating-point number at the start of a text (blanks, a sign, digits,
// a fraction and an exponent); 0.0 when none is there.
double read_decimal(std::string_view t) {
    // Parsing skips blanks and takes a sign, then digits and a fraction; the sign is kept aside
    // and applied after strtod, so " -2.5e1x" passes "2.5e1" and returns -25.
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n')) i++;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    size_t start = i, digits = 0;
    for (; i < t.size() && is_digit(t[i]); i++) digits++;
    if (i < t.size() && t[i] == '.')
        for (i++; i < t.size() && is_digit(t[i]); i++) digits++;
    // No digit before or after the dot, as in "." or "-x", gives 0.0 rather than an error.
    if (digits == 0) return 0.0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t e = i + 1;
        if (e < t.size() && (t[e] == '+' || t[e] == '-')) e++;
        // The exponent is taken only when a digit follows the e and its sign, so "1e" and "1e+"
        // read as 1.
        if (e < t.size() && is_digit(t[e]))
            for (i = e; i < t.size() && is_digit(t[i]);) i++;
    }
    // Only digits, a dot and an exponent reach strtod (no "inf", "nan" or hex forms).
    double d = std::strtod(std::string(t.substr(start, i - start)).c_str(), nullptr);
    return negative ? -d : d;
}

void to_integer(Value* out, const Value& spec) {
    switch (spec.type) {
        case Type::Logic: set_integer(out, spec.logic ? 1 : 0); return;
        case Type::Integer: *out = spec; return;
        // Decimals go through trunc_to_int here, while element_number rounds them.
        case Type::Decimal: set_integer(out, trunc_to_int(spec.decimal)); return;
        case Type::Char: set_integer(out, spec.character); return;
        case Type::Pair: set_integer(out, spec.pair.x); return;
        case Type::Time: set_integer(out, spec.time.seconds); return;
        // Integer division truncates toward zero: 25000 units (2.5) gives 2 and -25000 gives -2.
        case Type::Money: set_integer(out, spec.money / 10000); return;
        case Type::String: {
            std::string_view t = spec.series->view(spec.index);
            int64_t n;
            size_t end;
            // Unlike to_decimal, a string that does not read as an integer raises an error naming
            // the text.
            if (!read_integer(t, &n, &end))
                raise(ErrorId::InvalidArg, "to-integer", std::string(t).c_str());
            set_integer(out, n);
            return;
        }
        // Every other type becomes 0.
        default: set_integer(out, 0); return;
    }
}

void to_decimal(Value* out, const Value& spec) {
    switch (spec.type) {
        case Type::Integer: set_decimal(out, double(spec.integer)); return;
        case Type::Decimal: *out = spec; return;
        // A string with no leading number gives 0.0 here, with no error.
        case Type::String: set_decimal(out, read_decimal(spec.series->view(spec.index))); return;
        case Type::Time:
            set_decimal(out, double(spec.time.seconds) + spec.time.nanos / 1e9);
            return;
        // Money counts 1/10000 units: 25000 gives 2.5.
        case Type::Money: set_decimal(out, double(spec.money) / 10000.0); return;
        default: set_decimal(out, 0.0); return;
    }
}

void to_char(Value* out, const Value& spec) {
    switch (spec.type) {
        case Type::Char: *out = spec; return;
        // Only the low byte is kept: 321 gives 65.
        case Type::Integer: set_char(out, uint8_t(spec.integer)); return;
        case Type::String: {
            std::string_view t = spec.series->view(spec.index);
            // The byte at the string's index; an empty tail gives char 0.
            set_char(out, t.empty() ? 0 : uint8_t(t[0]));
            return;
        }
        default: set_char(out, 0); return;
    }
}

// Money in 1/10000 units: integers exactly, decimals rounded to hundredths;
// amounts beyond the range are clamped.
void to_money(Value* out, const Value& spec) {
    // Types other than money, integer and decimal end with zero units.
    int64_t units = 0;
    if (spec.type == Type::Money) {
        *out = spec;
        return;
    } else if (spec.type == Type::Integer) {
        // Integer 5 gives 50000 units; a product beyond int64 is clamped to the end of the range
        // that has the input's sign.
        if (__builtin_mul_overflow(spec.integer, int64_t(10000), &units))
            units = spec.integer < 0 ? INT64_MIN : INT64_MAX;
    } else if (spec.type == Type::Decimal) {
        // Rounded to whole hundredths first, then scaled by 100: 1.23 gives 123 hundredths, which
        // is 12300 units.
        int64_t cents = round_to_int(spec.decimal * 100.0);
        if (__builtin_mul_overflow(cents, int64_t(100), &units))
            units = cents < 0 ? INT64_MIN : INT64_MAX;
    }
    set_money(out, units);
}

// An object (a face) is rendered into an image by the face renderer when
// one is registered; anything else is returned unchanged.
void to_image(Value* out, const Value& spec) {
    // The renderer is looked up by name in the native registry on each call; without one, or for a
    // value that is not an object, spec passes through.
    NativeFn render = spec.type == Type::Object ? native_registry().hook("to image!") : nullptr;
    if (!render) {
        *out = spec;
        return;
    }
    // A local copy, because the native signature takes a mutable argument array.
    Value cell = spec;
    render(out, &cell, 1);
}

// ---------------------------------------------------------------- natives

void n_to(Value* out, Value* args, int) {
    // A first argument that is not a datatype returns the second unchanged.
    if (args[0].type != Type::Datatype) {
        *out = args[1];
        return;
    }
    // spec is copied so that convert_to can write out without losing it if out shares storage with
    // the arguments.
    Value spec = args[1];
    convert_to(out, args[0].datatype, spec);
}

// One instantiation per target type, used by the to- rows of the table.
template <Type T>
void n_to_type(Value* out, Value* args, int) {
    Value spec = args[0];
    convert_to(out, T, spec);
}

// Eight uppercase hexadecimal digits of the low 32 bits.
void n_to_hex(Value* out, Value* args, int) {
    const Value& v = args[0];
    bool numeric = v.type == Type::Integer || v.type == Type::Decimal || v.type == Type::Char;
    // Values that are not numeric give zero; decimals are rounded by element_number, so 2.6 gives
    // "00000003", and -1 keeps its low 32 bits, "FFFFFFFF".
    auto u = numeric ? uint32_t(uint64_t(element_number(v))) : 0u;
    static const char kDigits[] = "0123456789ABCDEF";
    char text[8];
    // Digits are filled from the last one, four bits at a time.
    for (int k = 7; k >= 0; k--, u >>= 4) text[k] = kDigits[u & 15];
    set_text(out, Type::Issue, std::string_view(text, 8));
}

// A string! over a binary's storage at position 0. The storage becomes text
// (NUL-terminated) so that both views stay safe to read and extend.
void n_as_string(Value* out, Value* args, int) {
    const Value& v = args[0];
    if (v.type != Type::Binary) {
        *out = v;
        return;
    }
    Series* s = v.series;
    // Byte storage is copied into a new area one byte longer for the NUL, and the series is
    // switched to text in place, so every value on this series, the original binary included, sees
    // the change; a series already text is used as it is.
    if (s->kind == SeriesKind::Bytes) {
        auto* area = static_cast<uint8_t*>(alloc_bytes(size_t(s->capacity) + 1));
        std::memcpy(area, s->bytes, s->length);
        area[s->length] = 0;
        s->bytes = area;
        s->kind = SeriesKind::Text;
    }
    set_series(out, Type::String, s);
}

void n_as_binary(Value* out, Value* args, int) {
    const Value& v = args[0];
    if (v.type != Type::String) {
        *out = v;
        return;
    }
    // The string's series is shared, not copied, so changes through either value show in the
    // other.
    set_series(out, Type::Binary, v.series);
}

}  // namespace

int64_t element_number(const Value& v) {
    switch (v.type) {
        case Type::Integer: return v.integer;
        // Decimals are rounded here, unlike to_integer, which truncates.
        case Type::Decimal: return round_to_int(v.decimal);
        case Type::Char: return v.character;
        default: return 0;
    }
}

void convert_to(Value* out, Type target, const Value& spec) {
    switch (target) {
        case Type::Logic: set_logic(out, is_true(spec)); return;
        case Type::Integer: to_integer(out, spec); return;
        case Type::Decimal: to_decimal(out, spec); return;
        case Type::Char: to_char(out, spec); return;
        case Type::Tuple: to_tuple(out, spec); return;
        case Type::Pair: to_pair(out, spec); return;
        case Type::String:
            // A string is returned as it is, sharing its series; other values are formed.
            if (spec.type == Type::String)
                *out = spec;
            else
                formed_as(out, Type::String, spec);
            return;
        case Type::Binary: to_binary(out, spec); return;
        case Type::Block: to_block(out, spec); return;
        case Type::Word:
        case Type::SetWord:
        case Type::GetWord:
        case Type::LitWord:
        case Type::Refinement: word_from(out, target, spec); return;
        case Type::Paren:
            // Any block or paren is retyped as a paren over the same series; anything else becomes
            // the single cell of a new paren.
            if (is_any_block(spec.type)) {
                *out = spec;
                out->type = Type::Paren;
            } else {
                set_block(out, 1, Type::Paren);
                series_append_cell(out->series, spec);
            }
            return;
        case Type::Path:
        case Type::SetPath:
        case Type::GetPath:
        case Type::LitPath: to_path(out, target, spec); return;
        case Type::File:
            // A string gives its text from its index, taken as is; other values are formed.
            if (spec.type == Type::File)
                *out = spec;
            else if (spec.type == Type::String)
                set_text(out, Type::File, spec.series->view(spec.index));
            else
                formed_as(out, Type::File, spec);
            return;
        case Type::Url:
        case Type::Email:
            if (spec.type == target)
                *out = spec;
            else
                formed_as(out, target, spec);
            return;
        case Type::Issue:
        // Issues and tags are always formed anew, even from a value of the same type.
        case Type::Tag: formed_as(out, target, spec); return;
        case Type::Object: {
            static const Value kNoSpec{};
            // Only a block serves as a spec; anything else makes an object from a
            // default-constructed value.
            make_object(out, nullptr, spec.type == Type::Block ? spec : kNoSpec);
            return;
        }
        case Type::Datatype: to_datatype(out, spec); return;
        case Type::Time: to_time(out, spec); return;
        case Type::Date: to_date(out, spec); return;
        case Type::Money: to_money(out, spec); return;
        case Type::Image: to_image(out, spec); return;
        case Type::Bitset:
            if (spec.type == Type::Bitset)
                *out = spec;
            else
                bitset_from(out, spec);
            return;
        // Targets not listed return spec unchanged.
        default: *out = spec; return;
    }
}

// to-hash, to-list, to-map and to-typeset all convert to a block.
constexpr NativeRow kConvertRows[] = {
    {"to", n_to},
    {"to-integer", n_to_type<Type::Integer>},
    {"to-decimal", n_to_type<Type::Decimal>},
    {"to-string", n_to_type<Type::String>},
    {"to-block", n_to_type<Type::Block>},
    {"to-binary", n_to_type<Type::Binary>},
    {"to-char", n_to_type<Type::Char>},
    {"to-logic", n_to_type<Type::Logic>},
    {"to-word", n_to_type<Type::Word>},
    {"to-lit-word", n_to_type<Type::LitWord>},
    {"to-set-word", n_to_type<Type::SetWord>},
    {"to-get-word", n_to_type<Type::GetWord>},
    {"to-refinement", n_to_type<Type::Refinement>},
    {"to-file", n_to_type<Type::File>},
    {"to-tuple", n_to_type<Type::Tuple>},
    {"to-pair", n_to_type<Type::Pair>},
    {"to-hex", n_to_hex},
    {"to-hash", n_to_type<Type::Block>},
    {"to-list", n_to_type<Type::Block>},
    {"to-map", n_to_type<Type::Block>},
    {"to-typeset", n_to_type<Type::Block>},
    {"to-path", n_to_type<Type::Path>},
    {"to-set-path", n_to_type<Type::SetPath>},
    {"to-get-path", n_to_type<Type::GetPath>},
    {"to-lit-path", n_to_type<Type::LitPath>},
    {"to-datatype", n_to_type<Type::Datatype>},
    {"to-date", n_to_type<Type::Date>},
    {"to-time", n_to_type<Type::Time>},
    {"to-money", n_to_type<Type::Money>},
    {"to-email", n_to_type<Type::Email>},
    {"to-url", n_to_type<Type::Url>},
    {"to-tag", n_to_type<Type::Tag>},
    {"to-issue", n_to_type<Type::Issue>},
    {"to-object", n_to_type<Type::Object>},
    {"to-paren", n_to_type<Type::Paren>},
    {"to-bitset", n_to_type<Type::Bitset>},
    {"as-string", n_as_string},
    {"as-binary", n_as_binary},
};

const NativeTable kConvertNatives{"conversion", kConvertRows};

}  // namespace zorva::natives
