// Text encodings of bytes: enbase and debase (bases 2, 16 and 64) and the
// URL percent-decoder dehex. None of them raises an error on bad input:
// the decoders skip what they do not understand.
#include <string_view>

#include "codec/base64.h"
#include "natives/args.h"
#include "natives/topics.h"
#include "runtime/series.h"

namespace zorva::natives {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Value of a hexadecimal digit of either case, or -1.
int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A new series of the kind with room for n elements and length n, to be
// filled in place (text stays NUL-terminated).
Series* new_filled(Value* out, Type t, SeriesKind kind, uint64_t n) {
    Series* s = series_new(kind, static_cast<int64_t>(n));
    s->length = static_cast<uint32_t>(n);
    if (kind == SeriesKind::Text) s->bytes[n] = 0;
    set_series(out, t, s);
    return s;
}

// A new string! of n characters to be written in place.
char* text_area(Value* out, uint64_t n) {
    return reinterpret_cast<char*>(new_filled(out, Type::String, SeriesKind::Text, n)->bytes);
}

// Shrinks a series filled in place to the bytes actually written.
void set_length(Series* s, uint64_t n) {
    s->length = static_cast<uint32_t>(n);
    if (s->kind == SeriesKind::Text) s->bytes[n] = 0;
}

// The base argument: an integer! base-value when /base was given, else 64.
int64_t base_of(Value* args, int count) {
    static const Sym base = sym("base");
    if (!has_refinement(args, count, base)) return 64;
    const Value* b = refinement_arg(args, count, base);
    return b && b->type == Type::Integer ? b->integer : 64;
}

// Bytes of a byte series from a position (empty past the tail).
std::string_view bytes_from(const Value& v, uint32_t from) {
    return v.series->view(from);
}

void n_enbase(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    std::string_view in;
    if (v.type == Type::Binary)
        in = bytes_from(v, 0);  // a binary is encoded from its head
    else if (v.type == Type::String)
        in = bytes_from(v, v.index);
    const auto* d = reinterpret_cast<const uint8_t*>(in.data());
    uint64_t n = in.size();
    int64_t base = base_of(args, count);
    if (base == 16) {
        char* p = text_area(out, n * 2);
        for (uint64_t i = 0; i < n; i++) {
            *p++ = kHexDigits[d[i] >> 4];
            *p++ = kHexDigits[d[i] & 15];
        }
    } else if (base == 2) {
        char* p = text_area(out, n * 8);
        for (uint64_t i = 0; i < n; i++)
            for (int bit = 7; bit >= 0; bit--) *p++ = static_cast<char>('0' + (d[i] >> bit & 1));
    } else {
        codec::base64_encode(d, n, text_area(out, codec::base64_encoded_size(n, 0)), 0);
    }
}

void n_debase(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    std::string_view in = v.type == Type::String ? bytes_from(v, v.index) : std::string_view();
    int64_t base = base_of(args, count);
    const auto* d = reinterpret_cast<const uint8_t*>(in.data());
    if (base == 16) {
        Series* s = new_filled(out, Type::Binary, SeriesKind::Bytes, in.size() / 2);
        for (size_t i = 0; i + 1 < in.size(); i += 2) {
            int hi = hex_value(d[i]), lo = hex_value(d[i + 1]);
            s->bytes[i / 2] = static_cast<uint8_t>((hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo));
        }
    } else if (base == 2) {
        Series* s = new_filled(out, Type::Binary, SeriesKind::Bytes, in.size() / 8);
        uint64_t written = 0;
        unsigned bits = 0, acc = 0;
        for (uint8_t c : in) {
            if (c != '0' && c != '1') continue;
            acc = acc << 1 | (c - '0');
            if (++bits == 8) {
                s->bytes[written++] = static_cast<uint8_t>(acc);
                bits = acc = 0;
            }
        }
        set_length(s, written);
    } else {
        Series* s = new_filled(out, Type::Binary, SeriesKind::Bytes, in.size() * 3 / 4 + 1);
        set_length(s, codec::base64_decode(in, s->bytes));
    }
}

// "%" and two hexadecimal digits become one byte; everything else is copied.
void n_dehex(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    if (v.type != Type::String) {
        *out = v;
        return;
    }
    std::string_view in = bytes_from(v, v.index);
    Series* s = new_filled(out, Type::String, SeriesKind::Text, in.size());
    uint64_t w = 0;
    for (size_t i = 0; i < in.size(); i++) {
        auto c = static_cast<uint8_t>(in[i]);
        int hi, lo;
        if (c == '%' && i + 2 < in.size() && (hi = hex_value(uint8_t(in[i + 1]))) >= 0 &&
            (lo = hex_value(uint8_t(in[i + 2]))) >= 0) {
            c = static_cast<uint8_t>(hi << 4 | lo);
            i += 2;
        }
        s->bytes[w++] = c;
    }
    set_length(s, w);
}

}  // namespace

constexpr NativeRow kEncodingRows[] = {
    {"enbase", n_enbase},
    {"debase", n_debase},
    {"dehex", n_dehex},
};

const NativeTable kEncodingNatives{"encoding", kEncodingRows};

}  // namespace zorva::natives
