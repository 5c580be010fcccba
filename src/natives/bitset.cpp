// Bitsets: storage, the spec block that builds them, charset and complement.
#include "natives/bitset.h"

#include <cstring>

#include "natives/args.h"
#include "natives/topics.h"

namespace zorva::natives {

Value* bitset_new(Value* out) {
    Series* s = series_new(SeriesKind::Bytes, kBitsetBytes);
    std::memset(s->bytes, 0, kBitsetBytes);
    s->length = kBitsetBytes;
    return set_series(out, Type::Bitset, s);
}

void bitset_set(Value& bits, int64_t n) {
    if (n >= 0 && n < 256 && uint32_t(n >> 3) < bits.series->length)
        bits.series->bytes[n >> 3] |= uint8_t(1u << (n & 7));
}

void bitset_set_range(Value& bits, int64_t lo, int64_t hi) {
    if (lo < 0) lo = 0;
    if (hi > 255) hi = 255;
    for (int64_t n = lo; n <= hi; n++) bitset_set(bits, n);
}

void bitset_add_text(Value& bits, const Value& text) {
    for (uint8_t c : text.series->view(text.index))
        if (c < 128) bitset_set(bits, c);
}

namespace {

bool is_dash(const Value& v) {
    return v.type == Type::Word && spelling_view(word_sym(v)) == "-";
}

// The byte a word stands for in a range: the first byte of its spelling.
int64_t word_byte(const Value& v) {
    std::string_view name = spelling_view(word_sym(v));
    return name.empty() ? -1 : uint8_t(name[0]);
}

}  // namespace

// Walks the spec from its head. A char or word followed by `-` and a third
// element of the same kind is a range; the three are taken together.
void bitset_from_spec(Value* out, const Value& spec_in) {
    Value spec = spec_in;  // out may be the cell the spec came in
    bitset_new(out);
    if (spec.type != Type::Block) return;
    const Series* s = spec.series;
    for (uint32_t i = 0; i < s->length; i++) {
        const Value& e = s->cells[i];
        bool ranged =
            i + 2 < s->length && is_dash(s->cells[i + 1]) && s->cells[i + 2].type == e.type;
        switch (e.type) {
            case Type::Char:
                if (ranged) {
                    bitset_set_range(*out, e.character, s->cells[i + 2].character);
                    i += 2;
                } else {
                    bitset_set(*out, e.character);
                }
                break;
            case Type::Word:
                if (ranged) {
                    bitset_set_range(*out, word_byte(e), word_byte(s->cells[i + 2]));
                    i += 2;
                }
                break;
            case Type::String: bitset_add_text(*out, e); break;
            case Type::Binary:
                for (uint32_t k = 0; k < e.series->length; k++)
                    bitset_set(*out, e.series->bytes[k]);
                break;
            case Type::Bitset:
                for (uint32_t k = 0; k < kBitsetBytes; k++)
                    out->series->bytes[k] |= bitset_byte(e, k);
                break;
            default: break;
        }
    }
}

namespace {

void n_charset(Value* out, Value* args, int count) {
    bitset_from_spec(out, arg(args, count, 0));
}

// Bitwise complement: integers invert all 64 bits, logic is negated and a
// bitset gives a new one with every bit inverted; anything else is unchanged.
void n_complement(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    switch (v.type) {
        case Type::Integer: set_integer(out, ~v.integer); break;
        case Type::Logic: set_logic(out, !v.logic); break;
        case Type::Bitset: {
            Value bits = v;
            bitset_new(out);
            for (uint32_t k = 0; k < kBitsetBytes; k++)
                out->series->bytes[k] = uint8_t(~bitset_byte(bits, k));
            break;
        }
        default: *out = v; break;
    }
}

}  // namespace

constexpr NativeRow kBitsetRows[] = {
    {"charset", n_charset},
    {"complement", n_complement},
};

const NativeTable kBitsetNatives{"bitsets", kBitsetRows};

}  // namespace zorva::natives
