// The value cell: every datum the interpreter handles is one Value.
//
// A Value is a small trivially-copyable struct: datatype number, flags,
// a 16-bit auxiliary field, a 32-bit index and a 24-byte payload. Copies
// of series values share the Series; copies of objects share the Context.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorva::runtime {

struct Series;
struct Context;
struct FunctionRecord;
struct ErrorRecord;
struct ImageRecord;

/// Datatype numbers, in the order of the datatype name table.
enum class Type : uint8_t {
    None = 0,
    Unset,
    Logic,
    Integer,
    Decimal,
    Char,
    Tuple,
    Pair,
    String,
    Binary,
    Block,
    Word,
    SetWord,
    GetWord,
    LitWord,
    Refinement,
    Paren,
    Path,
    File,
    Url,
    Email,
    Issue,
    Tag,
    Object,
    Function,
    Native,
    Op,
    Datatype,
    Error,
    Time,
    Date,
    Money,
    Image,
    Vector,
    Bitset,
    SetPath,
    GetPath,
    LitPath,
    Library,
    Routine,
    Struct,
    Port
};
constexpr int kTypeCount = 42;

/// Symbol id: an index into the name table (one per exact spelling).
using Sym = uint32_t;

/// Value flags.
enum ValueFlag : uint8_t {
    kFlagNewLine = 1,  // a line break stands before this value in its block
};

struct Value {
    Type type;       // datatype number
    uint8_t flags;   // ValueFlag bits
    uint16_t aux;    // tuple length; date has-time flag
    uint32_t index;  // series position; symbol of a word
    union {
        int64_t integer;
        double decimal;
        int64_t money;  // 1/10000 units
        uint8_t character;
        bool logic;
        uint8_t tuple[10];
        struct {
            int64_t x, y;
        } pair;
        Series* series;  // strings, binaries, blocks, paths, bitsets
        struct {
            Context* binding;    // null for unbound words
            Value* cache_slot;   // lookup cache: slot found
            uint32_t cache_ctx;  // id of the context the cached lookup started in
            uint32_t cache_epoch;
        } word;
        Context* object;
        FunctionRecord* func;
        Type datatype;
        ErrorRecord* error;
        ImageRecord* image;
        void* handle;  // library!, struct!
        struct {
            int64_t seconds;
            int32_t nanos;
        } time;
        struct {
            int64_t day;      // days since 1-Jan-1970
            int64_t seconds;  // since midnight
            int32_t nanos;
            int32_t zone;  // minutes
        } date;
    };
};
static_assert(sizeof(Value) <= 32, "Value must stay at 32 bytes or less");

// ---------------------------------------------------------------- families

inline bool is_any_string(Type t) {
    return t == Type::String || (t >= Type::File && t <= Type::Tag);
}
inline bool is_text_series(Type t) {
    return is_any_string(t);
}
inline bool is_block_like(Type t) {
    return t == Type::Block || t == Type::Paren || t == Type::Path ||
           (t >= Type::SetPath && t <= Type::LitPath);
}
inline bool is_any_block(Type t) {
    return t == Type::Block || t == Type::Paren;
}
inline bool is_any_path(Type t) {
    return t == Type::Path || (t >= Type::SetPath && t <= Type::LitPath);
}
/// The series family: what head, next, index? and friends move through.
inline bool is_series_type(Type t) {
    return t == Type::String || t == Type::Binary || t == Type::Block || t == Type::Paren ||
           (t >= Type::File && t <= Type::Tag) || t == Type::Image;
}
/// Types whose payload is a Series pointer (series family minus image, plus paths and bitset).
inline bool has_series(Type t) {
    return is_any_string(t) || t == Type::Binary || is_block_like(t) || t == Type::Bitset;
}
inline bool is_any_word(Type t) {
    return t >= Type::Word && t <= Type::Refinement;
}
inline bool is_any_function(Type t) {
    return t == Type::Function || t == Type::Native || t == Type::Routine;
}
inline bool is_true(const Value& v) {
    return !(v.type == Type::None || v.type == Type::Unset || (v.type == Type::Logic && !v.logic));
}

// ---------------------------------------------------------------- makers

inline void clear(Value* v) {
    std::memset(static_cast<void*>(v), 0, sizeof(Value));
}

/// Writes a whole cell holding only a datatype and an 8-byte payload. The
/// first half is written in one store, so a copy of the cell made soon
/// after reads it back from that store directly.
inline Value* set_scalar(Value* v, Type t, uint64_t payload) {
#if defined(__SSE2__)
    auto* half = reinterpret_cast<__m128i*>(v);
    _mm_storeu_si128(half, _mm_set_epi64x(static_cast<int64_t>(payload), static_cast<int64_t>(t)));
    _mm_storeu_si128(half + 1, _mm_setzero_si128());
#else
    clear(v);
    v->type = t;
    std::memcpy(&v->integer, &payload, sizeof payload);
#endif
    return v;
}
inline Value* set_none(Value* v) {
    return set_scalar(v, Type::None, 0);
}
inline Value* set_unset(Value* v) {
    return set_scalar(v, Type::Unset, 0);
}
inline Value* set_logic(Value* v, bool b) {
    return set_scalar(v, Type::Logic, b ? 1 : 0);
}
inline Value* set_integer(Value* v, int64_t i) {
    return set_scalar(v, Type::Integer, static_cast<uint64_t>(i));
}
inline Value* set_decimal(Value* v, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return set_scalar(v, Type::Decimal, bits);
}
inline Value* set_money(Value* v, int64_t units) {
    clear(v);
    v->type = Type::Money;
    v->money = units;
    return v;
}
inline Value* set_char(Value* v, uint8_t c) {
    clear(v);
    v->type = Type::Char;
    v->character = c;
    return v;
}
/// A tuple of r.g.b.a; its length is 3 when a is 255, else 4.
inline Value* set_tuple4(Value* v, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    clear(v);
    v->type = Type::Tuple;
    v->tuple[0] = r;
    v->tuple[1] = g;
    v->tuple[2] = b;
    v->tuple[3] = a;
    v->aux = a == 255 ? 3 : 4;
    return v;
}
inline Value* set_pair(Value* v, int64_t x, int64_t y) {
    clear(v);
    v->type = Type::Pair;
    v->pair.x = x;
    v->pair.y = y;
    return v;
}
inline Value* set_datatype(Value* v, Type t) {
    clear(v);
    v->type = Type::Datatype;
    v->datatype = t;
    return v;
}
inline Value* set_time(Value* v, int64_t seconds, int32_t nanos) {
    clear(v);
    v->type = Type::Time;
    v->time.seconds = seconds;
    v->time.nanos = nanos;
    return v;
}
/// Any series-backed value at a position.
inline Value* set_series(Value* v, Type t, Series* s, uint32_t pos = 0) {
    clear(v);
    v->type = t;
    v->series = s;
    v->index = pos;
    return v;
}
inline Value* set_object(Value* v, Context* ctx) {
    clear(v);
    v->type = Type::Object;
    v->object = ctx;
    return v;
}
/// A word of the given kind (word!, set-word!, get-word!, lit-word!, refinement!), unbound.
inline Value* set_word(Value* v, Type kind, Sym sym, Context* binding = nullptr) {
    clear(v);
    v->type = kind;
    v->index = sym;
    v->word.binding = binding;
    return v;
}
inline Sym word_sym(const Value& v) {
    return v.index;
}

// ---------------------------------------------------------------- names of types

/// The name of datatype number t, such as "integer!".
const char* type_name(Type t);
/// The datatype a datatype word designates ("series!" is block!), or -1 when unknown.
int datatype_of_word(std::string_view name);

/// One datatype word and the number it designates.
struct DatatypeWord {
    const char* name;
    Type type;
};
/// The datatype words defined at start-up, in order; `count` receives their number.
const DatatypeWord* datatype_words(int* count);

}  // namespace zorva::runtime
