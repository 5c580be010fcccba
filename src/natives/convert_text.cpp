// Conversions that read or build text and element lists: numbers read from
// strings, tuples, pairs, words, paths, text datatypes, binaries and blocks.
#include <strings.h>

#include <cstring>
#include <string>
#include <utility>

#include "natives/args.h"
#include "natives/arith.h"
#include "natives/convert.h"
#include "runtime/context.h"
#include "runtime/image.h"
#include "runtime/series.h"
#include "text/molder.h"
#include "text/scanner.h"

namespace zorva::natives {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

uint8_t clamp_byte(int64_t n) {
    return n < 0 ? 0 : n > 255 ? 255 : uint8_t(n);
}

// Reads an optionally signed run of digits at the start of t, without
// skipping blanks; clamps to the int64 range.
bool read_digits(std::string_view t, int64_t* result, size_t* end) {
    // Works on t exactly as given, so a leading blank makes this fail, and a sign with no digit
    // after it ("-" or "+x") also fails, leaving *result and *end untouched.
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    size_t first = i;
    uint64_t magnitude = 0;
    // The magnitude is capped at 2^63 for a negative number and at INT64_MAX otherwise, so
    // "-9223372036854775808" reads exactly and anything larger clamps.
    const uint64_t limit = negative ? uint64_t(1) << 63 : INT64_MAX;
    for (; i < t.size() && is_digit(t[i]); i++) {
        uint64_t digit = uint64_t(t[i] - '0');
        // magnitude * 10 + digit exceeds limit exactly when magnitude > (limit - digit) / 10, so
        // the sum is never computed past the cap; once at the cap, each further digit keeps it
        // there.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (i == first) return false;
    *result = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    *end = i;
    return true;
}

// Stores n bytes and records the count in aux, raised to 3 when shorter: two bytes give aux 3.
Value* set_tuple_bytes(Value* out, const uint8_t* bytes, int n) {
    clear(out);
    out->type = Type::Tuple;
    out->aux = uint16_t(n < 3 ? 3 : n);
    std::memcpy(out->tuple, bytes, size_t(n));
    return out;
}

// A word cell of the given kind with a spelling; a word turned into another
// word kind keeps its binding (refinements carry none).
void word_cell(Value* out, Type kind, Sym sym, const Value* from) {
    // The binding is carried only when a source word is given and neither the source nor the
    // target kind is a refinement; every other case gives an unbound word.
    Context* binding = nullptr;
    if (from && kind != Type::Refinement && from->type != Type::Refinement)
        binding = from->word.binding;
    set_word(out, kind, sym, binding);
}

}  // namespace

// Skips blanks and then reads digits, so *end counts from the start of text: "  12x" gives 12 with
// end 4.
bool read_integer(std::string_view text, int64_t* result, size_t* end) {
    size_t i = 0;
    while (i < text.size() && is_blank(text[i])) i++;
    size_t after = 0;
    if (!read_digits(text.substr(i), result, &after)) return false;
    *end = i + after;
    return true;
}

// ---------------------------------------------------------------- tuples and pairs

void to_tuple(Value* out, const Value& spec) {
    // Zeroed so that the unused bytes of shorter inputs stay 0, for example the third byte of a
    // pair's tuple.
    uint8_t bytes[10] = {};
    int n = 0;
    switch (spec.type) {
        case Type::Integer:
        case Type::Decimal:
        case Type::Char: {
            auto u = uint32_t(uint64_t(element_number(spec)));
            set_tuple4(out, uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u));
            return;
        }
        case Type::Tuple: *out = spec; return;
        case Type::Pair:
            bytes[0] = uint8_t(spec.pair.x);
            bytes[1] = uint8_t(spec.pair.y);
            // Always three elements: x, y and the zeroed third byte.
            n = 3;
            break;
        case Type::String: {
            // Numbers joined by dots; the first number not followed by a dot ends the tuple.
            std::string_view t = spec.series->view(spec.index);
            size_t at = 0;
            // Stops at the tenth number. Negative numbers clamp to 0 and large ones to 255, so
            // "1.2.300" gives 1.2.255. Because read_digits skips no blanks, " 1.2" yields no
            // bytes.
            while (n < 10) {
                int64_t number;
                size_t end;
                if (!read_digits(t.substr(at), &number, &end)) break;
                bytes[n++] = clamp_byte(number);
                at += end;
                if (at >= t.size() || t[at] != '.') break;
                at++;
            }
            break;
        }
        case Type::Binary: {
            const Series* s = spec.series;
            // Reads from the series head, not spec.index. Four or more bytes keep only the first
            // four, and shorter binaries keep their own count, raised to 3 if below it.
            if (s->length >= 4) {
                set_tuple4(out, s->bytes[0], s->bytes[1], s->bytes[2], s->bytes[3]);
                return;
            }
            n = int(s->length);
            std::memcpy(bytes, s->bytes, size_t(n));
            break;
        }
        case Type::Block:
        case Type::Paren: {
            uint32_t count = remaining(spec);
            // A tuple holds at most 10 bytes, so any longer block raises out-of-range instead of
            // truncating.
            if (count > 10) raise(ErrorId::OutOfRange, "11");
            for (uint32_t k = 0; k < count; k++)
                bytes[n++] = clamp_byte(element_number(*cell_at(spec, k)));
            break;
        }
        default: set_tuple4(out, 0, 0, 0, 0); return;
    }
    // Shared by pair, string, short binary and block: aux becomes at least 3 even when no byte was
    // read.
    set_tuple_bytes(out, bytes, n);
}

void to_pair(Value* out, const Value& spec) {
    switch (spec.type) {
        case Type::Integer:
        case Type::Decimal:
        case Type::Char: {
            int64_t n = element_number(spec);
            set_pair(out, n, n);
            return;
        }
        case Type::Tuple: set_pair(out, spec.tuple[0], spec.tuple[1]); return;
        case Type::Pair: *out = spec; return;
        case Type::String: {
            std::string_view t = spec.series->view(spec.index);
            int64_t x = 0, y;
            size_t end = 0;
            // With no leading number, x is 0 and end stays 0, so "x7" still finds the 'x' at
            // offset 0 and gives 0x7.
            if (!read_integer(t, &x, &end)) x = 0;
            // "3x4" gives 3x4; with no 'x' after the number, as in "5", y copies x, giving 5x5.
            if (end < t.size() && (t[end] == 'x' || t[end] == 'X')) {
                size_t rest;
                if (!read_integer(t.substr(end + 1), &y, &rest)) y = 0;
            } else {
                y = x;
            }
            set_pair(out, x, y);
            return;
        }
        case Type::Block:
        case Type::Paren: {
            uint32_t count = remaining(spec);
            // An empty block gives 0x0, and a one-element block repeats its number, so [7] gives
            // 7x7.
            if (count == 0) {
                set_pair(out, 0, 0);
            } else {
                int64_t x = element_number(*cell_at(spec));
                set_pair(out, x, count >= 2 ? element_number(*cell_at(spec, 1)) : x);
            }
            return;
        }
        default: set_pair(out, 0, 0); return;
    }
}

// ---------------------------------------------------------------- words and text

void word_from(Value* out, Type kind, const Value& spec) {
    // Text is read from the string's position, and only an any-word source keeps its binding.
    if (spec.type == Type::String) {
        word_cell(out, kind, intern(spec.series->view(spec.index)), nullptr);
    } else if (is_any_word(spec.type)) {
        word_cell(out, kind, word_sym(spec), &spec);
    } else {
        word_cell(out, kind, intern(text::form_text(spec)), nullptr);
    }
}

void formed_as(Value* out, Type kind, const Value& spec) {
    // Builds the formed text, then retags it, so every text datatype shares one layout.
    text::to_text_value(out, spec, text::Mode::Form);
    out->type = kind;
}

void to_path(Value* out, Type kind, const Value& spec) {
    if (is_any_block(spec.type)) {
        // Copies only from the block's position to its tail, with the new kind.
        set_series(out, kind, series_copy(spec.series, spec.index, remaining(spec)));
    } else if (is_any_path(spec.type)) {
        // another kind of path: all its segments (a path always starts at its first)
        set_series(out, kind, series_copy(spec.series, 0, spec.series->length));
    } else if (spec.type == Type::String) {
        // Pieces between slashes: all digits make an integer, anything else a word.
        std::string_view t = spec.series->view(spec.index);
        set_block(out, 4, kind);
        size_t at = 0;
        // The <= lets the piece after the last slash be read. Empty pieces from a leading,
        // trailing or doubled slash are skipped, so "/a//b/" gives [a b].
        while (at <= t.size()) {
            size_t slash = t.find('/', at);
            if (slash == std::string_view::npos) slash = t.size();
            std::string_view piece = t.substr(at, slash - at);
            at = slash + 1;
            if (piece.empty()) continue;
            Value element;
            int64_t number;
            size_t end;
            // The first-digit check keeps "-1" and "+1" as words. The full-length check makes "1x"
            // a word, while "a/b/12" ends with the integer 12.
            if (is_digit(piece[0]) && read_digits(piece, &number, &end) && end == piece.size())
                set_integer(&element, number);
            else
                set_word(&element, Type::Word, intern(piece));
            series_append_cell(out->series, element);
        }
    } else if (is_any_word(spec.type)) {
        set_block(out, 1, kind);
        Value element;
        // The element is always a plain word, whatever kind spec has, but it keeps spec's binding.
        word_cell(&element, Type::Word, word_sym(spec), &spec);
        series_append_cell(out->series, element);
    } else {
        // Any other value gives an empty path.
        set_block(out, 1, kind);
    }
}

// ---------------------------------------------------------------- binaries and blocks

void to_binary(Value* out, const Value& spec) {
    switch (spec.type) {
        case Type::Char: set_binary(out, &spec.character, 1); return;
        // Copies exactly aux bytes, the tuple's element count.
        case Type::Tuple: set_binary(out, spec.tuple, spec.aux); return;
        case Type::String: {
            std::string_view t = spec.series->view(spec.index);
            set_binary(out, t.data(), t.size());
            return;
        }
        // Assigns spec's cell, so the result refers to the same series rather than a copy.
        case Type::Binary: *out = spec; return;
        case Type::Image: {
            // Pixels as stored (red, green, blue, alpha) with red and blue exchanged.
            const ImageRecord* img = spec.image;
            // width and height are multiplied in their own field type before the size_t
            // conversion; each pixel takes four bytes.
            size_t n = size_t(img->width * img->height) * 4;
            set_binary(out, img->pixels, n);
            uint8_t* b = out->series->bytes;
            // Only the new binary's bytes are swapped; the image's pixels are not modified.
            for (size_t k = 0; k < n; k += 4) std::swap(b[k], b[k + 2]);
            return;
        }
        default: {
            std::string t = text::form_text(spec);
            set_binary(out, t.data(), t.size());
            return;
        }
    }
}

void to_block(Value* out, const Value& spec) {
    // Only block! is returned as it is; a paren! or other block kind is wrapped like any other
    // value.
    if (spec.type == Type::Block) {
        *out = spec;
    } else if (spec.type == Type::String) {
        // The view is copied into a std::string to get the NUL-terminated text load_text takes.
        std::string t(spec.series->view(spec.index));
        text::load_text(out, t.c_str());
        out->series->closing_newline = false;
    } else if (spec.type == Type::Binary) {
        // A binary is scanned from its head, ignoring its position, and keeps the closing_newline
        // that load_text sets.
        std::string t(spec.series->view(0));
        text::load_text(out, t.c_str());
    } else {
        set_block(out, 1);
        series_append_cell(out->series, spec);
    }
}

// A datatype as it is; otherwise the datatype a text names: a word of the
// context chain holding a datatype, else a datatype name (any letter case)
// among the first 35, else none!. (A datatype's formed text drops its "!",
// so it would name nothing.)
void to_datatype(Value* out, const Value& spec) {
    if (spec.type == Type::Datatype) {
        *out = spec;
        return;
    }
    std::string t = text::form_text(spec);
    // A word in the current context chain bound to a datatype wins over the built-in names.
    const Value* slot = chain_lookup(g.current, intern(t));
    if (slot && slot->type == Type::Datatype) {
        *out = *slot;
        return;
    }
    for (int n = 0; n <= int(Type::Bitset); n++) {
        const char* name = type_name(Type(n));
        // The lengths must match first, so a name that is only a prefix of the text never matches.
        if (t.size() == std::strlen(name) && strncasecmp(name, t.data(), t.size()) == 0) {
            set_datatype(out, Type(n));
            return;
        }
    }
    set_datatype(out, Type::None);
}

}  // namespace zorva::natives
