#include "text/molder.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "codec/base64.h"
#include "runtime/context.h"
#include "runtime/date.h"
#include "runtime/error.h"
#include "runtime/foreign_hooks.h"
#include "runtime/function_record.h"
#include "runtime/globals.h"
#include "runtime/image.h"
#include "runtime/names.h"
#include "runtime/series.h"

namespace zorva::text {

using namespace runtime;

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// ---------------------------------------------------------------- raw output

// Room for n more bytes at the end of out; finish() records how many were written.
inline char* reserve(Series* out, uint64_t n) {
    series_ensure(out, uint64_t(out->length) + n);
    return reinterpret_cast<char*>(out->bytes) + out->length;
}
inline void finish(Series* out, char* end) {
    out->length = static_cast<uint32_t>(end - reinterpret_cast<char*>(out->bytes));
    out->bytes[out->length] = 0;
}

inline void put(Series* out, char c) {
    series_append_byte(out, static_cast<uint8_t>(c));
}
inline void put(Series* out, std::string_view s) {
    series_append_bytes(out, s.data(), s.size());
}

void put_int(Series* out, int64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    series_append_bytes(out, buf, static_cast<size_t>(r.ptr - buf));
}
void put_uint(Series* out, uint64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    series_append_bytes(out, buf, static_cast<size_t>(r.ptr - buf));
}
// Two decimal digits, zero-padded ("%02d" for 0..99).
void put2(Series* out, uint64_t n) {
    if (n >= 100) return put_uint(out, n);
    char buf[2] = {char('0' + n / 10), char('0' + n % 10)};
    series_append_bytes(out, buf, 2);
}
// A signed field as "%02d" writes it: a negative one as its sign and digits.
void put2_signed(Series* out, int64_t n) {
    if (n >= 0) return put2(out, uint64_t(n));
    put(out, '-');
    put_uint(out, 0 - uint64_t(n));
}
// Four spaces per nesting level.
void put_indent(Series* out, int depth) {
    if (depth <= 0) return;
    char* p = reserve(out, uint64_t(depth) * 4);
    std::fill(p, p + depth * 4, ' ');
    finish(out, p + depth * 4);
}

// Writes one byte the way mold escapes text: ^^, ^/, ^-, ^@ .. ^_, ^~.
inline char* escape_byte(char* p, uint8_t c) {
    if (c == '^') {
        *p++ = '^';
        *p++ = '^';
    } else if (c == '\n') {
        *p++ = '^';
        *p++ = '/';
    } else if (c == '\t') {
        *p++ = '^';
        *p++ = '-';
    } else if (c < 32) {
        *p++ = '^';
        *p++ = static_cast<char>(c + 64);
    } else if (c == 127) {
        *p++ = '^';
        *p++ = '~';
    } else {
        *p++ = static_cast<char>(c);
    }
    return p;
}

void put_escaped(Series* out, std::string_view text) {
    char* p = reserve(out, uint64_t(text.size()) * 2);
    for (char c : text) p = escape_byte(p, static_cast<uint8_t>(c));
    finish(out, p);
}

// The bytes of a text-kind value from its position.
std::string_view text_of(const Value& v) {
    return v.series ? v.series->view(v.index) : "";
}

// ---------------------------------------------------------------- scalars

// "%.15g", with ".0" added when the text would otherwise read back as an integer.
void put_decimal(Series* out, double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    put(out, s);
    if (s.find_first_of(".eni") == std::string_view::npos) put(out, ".0");
}

// Mold: #"c" with the character escaped (a double quote as ^"); form: the byte.
void put_char(Series* out, uint8_t c, Mode mode) {
    if (mode == Mode::Form) return put(out, static_cast<char>(c));
    char* p = reserve(out, 5);
    *p++ = '#';
    *p++ = '"';
    if (c == '"') {
        *p++ = '^';
        *p++ = '"';
    } else {
        p = escape_byte(p, c);
    }
    *p++ = '"';
    finish(out, p);
}

// The bytes in use joined by dots; a length below 1 counts as 3, at most 10.
void put_tuple(Series* out, const Value& v) {
    int n = v.aux < 1 ? 3 : std::min<int>(v.aux, 10);
    for (int i = 0; i < n; i++) {
        if (i) put(out, '.');
        put_uint(out, v.tuple[i]);
    }
}

// Nanoseconds as a fraction: "%09d" without its trailing zeros, one digit kept.
void put_fraction(Series* out, uint32_t nanos) {
    char buf[9];
    for (int i = 8; i >= 0; i--, nanos /= 10) buf[i] = static_cast<char>('0' + nanos % 10);
    int n = 9;
    while (n > 1 && buf[n - 1] == '0') n--;
    series_append_bytes(out, buf, static_cast<size_t>(n));
}

// A sign, then h:mm, h:mm:ss or h:mm:ss.fraction of the absolute value.
void put_time(Series* out, int64_t seconds, int32_t nanos) {
    __int128 total = static_cast<__int128>(seconds) * 1000000000 + nanos;
    if (total < 0) {
        put(out, '-');
        total = -total;
    }
    if (total == 0) return put(out, "0:00");
    auto secs = static_cast<uint64_t>(total / 1000000000);
    auto ns = static_cast<uint32_t>(total % 1000000000);
    put_uint(out, secs / 3600);
    put(out, ':');
    put2(out, secs % 3600 / 60);
    if (secs % 60 || ns) {
        put(out, ':');
        put2(out, secs % 60);
    }
    if (ns) {
        put(out, '.');
        put_fraction(out, ns);
    }
}

// d-Mon-yyyy, then /h:mm[:ss[.fraction]] with a time of day and +h:mm with a zone.
void put_date(Series* out, const Value& v) {
    CivilDate c = civil_from_days(v.date.day);
    put_int(out, c.day);
    put(out, '-');
    put(out, kMonthNames[(c.month - 1) % 12]);
    put(out, '-');
    char year[32];
    int n = std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(c.year));
    series_append_bytes(out, year, static_cast<size_t>(n));
    if (v.aux) {
        int64_t s = v.date.seconds;
        put(out, '/');
        put_int(out, s / 3600);
        put(out, ':');
        put2_signed(out, s % 3600 / 60);
        if (v.date.nanos > 0 || s % 60) {
            put(out, ':');
            put2_signed(out, s % 60);
        }
        if (v.date.nanos > 0) {
            put(out, '.');
            put_fraction(out, static_cast<uint32_t>(v.date.nanos));
        }
    }
    if (v.date.zone) {
        int64_t z = v.date.zone;
        put(out, z < 0 ? '-' : '+');
        if (z < 0) z = -z;
        put_int(out, z / 60);
        put(out, ':');
        put2(out, static_cast<uint64_t>(z % 60));
    }
}

// Hundredths are cut off, not rounded.
void put_money(Series* out, int64_t m) {
    uint64_t a = m < 0 ? 0 - static_cast<uint64_t>(m) : static_cast<uint64_t>(m);
    if (m < 0) put(out, '-');
    put(out, '$');
    put_uint(out, a / 10000);
    put(out, '.');
    put2(out, a % 10000 / 100);
}

// ---------------------------------------------------------------- strings

// Quoted when short, without double quotes and with few line feeds; braced
// otherwise, escaping braces only when they do not nest (equal counts are
// not enough: in "} {" the first brace would end the string).
void mold_string(Series* out, std::string_view s) {
    size_t quotes = 0, lines = 0;
    int64_t depth = 0;
    bool nested = true;
    for (char c : s) {
        quotes += c == '"';
        lines += c == '\n';
        if (c == '{') depth++;
        if (c == '}' && --depth < 0) nested = false;
    }
    char* p = reserve(out, uint64_t(s.size()) * 2 + 2);
    if (s.size() <= 50 && quotes == 0 && lines < 3) {
        *p++ = '"';
        for (char c : s) p = escape_byte(p, static_cast<uint8_t>(c));
        *p++ = '"';
    } else {
        bool escape_braces = !nested || depth != 0;
        *p++ = '{';
        for (char c : s) {
            if (c == '^' || c == 0 || (escape_braces && (c == '{' || c == '}'))) *p++ = '^';
            *p++ = c == 0 ? '@' : c;  // a raw NUL would end the string when loaded
        }
        *p++ = '}';
    }
    finish(out, p);
}

// Strings, files, urls, emails, issues and tags: prefix and escaped text in
// mold, the text as it is in form (tags keep their angle brackets).
void put_any_string(Series* out, const Value& v, Mode mode) {
    std::string_view s = text_of(v);
    if (v.type == Type::Tag) {
        put(out, '<');
        mode == Mode::Mold ? put_escaped(out, s) : put(out, s);
        return put(out, '>');
    }
    if (mode == Mode::Form) return put(out, s);
    switch (v.type) {
        case Type::String: return mold_string(out, s);
        case Type::File: put(out, '%'); break;
        case Type::Issue: put(out, '#'); break;
        default: break;
    }
    put_escaped(out, s);
}

// ---------------------------------------------------------------- binaries

// system/options/binary-base when it is 2 or 64, else 16.
int binary_base() {
    static const Sym system_sym = intern("system"), options_sym = intern("options"),
                     base_sym = intern("binary-base");
    const Value* sys = find_slot(g.root, system_sym);
    if (!sys || sys->type != Type::Object) return 16;
    const Value* opts = find_slot(sys->object, options_sym);
    if (!opts || opts->type != Type::Object) return 16;
    const Value* base = find_slot(opts->object, base_sym);
    if (base && base->type == Type::Integer && (base->integer == 2 || base->integer == 64))
        return static_cast<int>(base->integer);
    return 16;
}

// Eight binary digits a byte, most significant bit first.
void put_base2(Series* out, std::string_view b) {
    put(out, "2#{");
    char* p = reserve(out, uint64_t(b.size()) * 8 + 1);
    for (char c : b)
        for (int bit = 7; bit >= 0; bit--) *p++ = (static_cast<uint8_t>(c) >> bit) & 1 ? '1' : '0';
    *p++ = '}';
    finish(out, p);
}

// Base 64 with padding; past 64 characters, one line of 64 characters each.
void put_base64(Series* out, std::string_view b) {
    const auto* d = reinterpret_cast<const uint8_t*>(b.data());
    size_t width = (b.size() + 2) / 3 * 4 > 64 ? 64 : 0;
    put(out, width ? "64#{\n" : "64#{");
    char* p = reserve(out, codec::base64_encoded_size(b.size(), width) + 1);
    p += codec::base64_encode(d, b.size(), p, width);
    *p++ = '}';
    finish(out, p);
}

// Two hex digits a byte; from 32 bytes on, 32 bytes a line between line feeds.
void put_base16(Series* out, std::string_view b) {
    bool lines = b.size() >= 32;
    char* p = reserve(out, uint64_t(b.size()) * 2 + b.size() / 32 + 5);
    *p++ = '#';
    *p++ = '{';
    if (lines) *p++ = '\n';
    for (size_t i = 0; i < b.size(); i++) {
        if (i && i % 32 == 0) *p++ = '\n';
        auto c = static_cast<uint8_t>(b[i]);
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 15];
    }
    if (lines) *p++ = '\n';
    *p++ = '}';
    finish(out, p);
}

void put_binary(Series* out, const Value& v) {
    std::string_view b = text_of(v);
    switch (binary_base()) {
        case 2: return put_base2(out, b);
        case 64: return put_base64(out, b);
        default: return put_base16(out, b);
    }
}

// At most the first 32 bytes in hex, line feeds around a full set.
void put_bitset(Series* out, const Value& v) {
    uint32_t n = v.series ? std::min<uint32_t>(v.series->length, 32) : 0;
    put(out, "make bitset! #{\n");
    char* p = reserve(out, uint64_t(n) * 2 + 2);
    for (uint32_t i = 0; i < n; i++) {
        *p++ = kHex[v.series->bytes[i] >> 4];
        *p++ = kHex[v.series->bytes[i] & 15];
    }
    if (n == 32) *p++ = '\n';
    *p++ = '}';
    finish(out, p);
}

// Colour bytes six hex digits a pixel, then the alpha bytes when any is set.
void put_image(Series* out, const Value& v) {
    const ImageRecord* img = v.image;
    if (!img || !img->pixels) return put(out, "make image! []");
    put(out, "make image! [");
    put_int(out, img->width);
    put(out, 'x');
    put_int(out, img->height);
    put(out, " #{");
    uint64_t count = uint64_t(img->width) * uint64_t(img->height);
    const uint8_t* px = img->pixels;
    char* p = reserve(out, count * 7 + 3);
    bool alpha = false;
    for (uint64_t i = 0; i < count; i++, px += 4) {
        if (i % 10 == 0) *p++ = '\n';
        for (int k = 0; k < 3; k++) {
            *p++ = kHex[px[k] >> 4];
            *p++ = kHex[px[k] & 15];
        }
        alpha |= px[3] != 0;
    }
    *p++ = '\n';
    *p++ = '}';
    finish(out, p);
    if (alpha) {
        put(out, " #{");
        p = reserve(out, count * 3 + 3);
        px = img->pixels;
        for (uint64_t i = 0; i < count; i++, px += 4) {
            if (i % 10 == 0) *p++ = '\n';
            *p++ = kHex[px[3] >> 4];
            *p++ = kHex[px[3] & 15];
        }
        *p++ = '\n';
        *p++ = '}';
        finish(out, p);
    }
    put(out, ']');
}

// ---------------------------------------------------------------- records

// "make error!" and a quoted text: the id and the present argument texts.
void put_error(Series* out, const Value& v) {
    put(out, "make error! \"");
    const ErrorRecord* e = v.error;
    bool first = true;
    auto word = [&](const char* s) {
        if (!s || !*s) return;
        if (!first) put(out, ' ');
        first = false;
        char* p = reserve(out, std::char_traits<char>::length(s) * 2);
        for (; *s; s++) {
            if (*s == '"') *p++ = '^';
            p = escape_byte(p, static_cast<uint8_t>(*s));
        }
        finish(out, p);
    };
    if (e) {
        word(e->id);
        for (int i = 0; i < 3; i++)
            if (e->kinds[i] != ArgKind::Absent) word(e->args[i]);
    }
    put(out, '"');
}

// integer! in mold, integer in form.
void put_datatype(Series* out, Type t, Mode mode) {
    std::string_view name = type_name(t);
    if (mode == Mode::Form && !name.empty() && name.back() == '!') name.remove_suffix(1);
    put(out, name);
}

// ---------------------------------------------------------------- containers

// The cycle guard over one of the molder's stacks in the globals (blocks or
// objects being molded). The first entries are searched in place; deeper
// ones are mirrored in a hash set, so that molding deeply nested data stays
// linear.
template <typename T>
struct CycleGuard {
    static constexpr size_t kLinear = 32;
    static std::vector<T*>& stack();
    static std::unordered_set<const T*>& deep();

    static bool contains(const T* item) {
        std::vector<T*>& st = stack();
        auto end = st.begin() + static_cast<std::ptrdiff_t>(std::min(st.size(), kLinear));
        return std::find(st.begin(), end, item) != end ||
               (st.size() > kLinear && deep().count(item));
    }
    static void push(T* item) {
        if (stack().size() >= kLinear) deep().insert(item);
        stack().push_back(item);
    }
    static void pop_to(size_t size) {
        std::vector<T*>& st = stack();
        for (; st.size() > size; st.pop_back())
            if (st.size() > kLinear) deep().erase(st.back());
    }
};

template <>
std::vector<Series*>& CycleGuard<Series>::stack() {
    return g.mold.blocks;
}
template <>
std::unordered_set<const Series*>& CycleGuard<Series>::deep() {
    return g.mold.deep_blocks;
}
template <>
std::vector<Context*>& CycleGuard<Context>::stack() {
    return g.mold.objects;
}
template <>
std::unordered_set<const Context*>& CycleGuard<Context>::deep() {
    return g.mold.deep_objects;
}

// Keeps an entry on a cycle guard for the length of a scope (errors included).
template <typename T>
struct GuardEntry {
    size_t size;
    explicit GuardEntry(T* item) : size(CycleGuard<T>::stack().size()) {
        CycleGuard<T>::push(item);
    }
    ~GuardEntry() { CycleGuard<T>::pop_to(size); }
};

// Raises the nesting depth for one element or one object's fields.
struct DepthEntry {
    int saved = g.mold.depth;
    DepthEntry() { g.mold.depth++; }
    ~DepthEntry() { g.mold.depth = saved; }
};

// The elements from the position, space-separated, each one level deeper.
void put_elements(Series* out, const Value& v, Mode mode) {
    Series* s = v.series;
    for (uint32_t i = v.index; i < s->length; i++) {
        if (i > v.index) put(out, ' ');
        DepthEntry depth;
        emit(out, s->cells[i], mode);
    }
}

// Blocks and parens; a series already being molded is cut short as [...] or (...).
void put_block(Series* out, const Value& v, Mode mode) {
    bool paren = v.type == Type::Paren;
    if (CycleGuard<Series>::contains(v.series)) return put(out, paren ? "(...)" : "[...]");
    check_stack();
    GuardEntry<Series> entry(v.series);
    bool brackets = paren || mode == Mode::Mold;
    if (brackets) put(out, paren ? '(' : '[');
    put_elements(out, v, mode);
    if (!paren && mode == Mode::Mold && v.series->closing_newline) put(out, '\n');
    if (brackets) put(out, paren ? ')' : ']');
}

// Segments joined by slashes: integers, word spellings, ? for anything else.
void put_path(Series* out, const Value& v) {
    if (v.type == Type::GetPath) put(out, ':');
    if (v.type == Type::LitPath) put(out, '\'');
    for (uint32_t i = 0; v.series && i < v.series->length; i++) {
        if (i) put(out, '/');
        const Value& seg = v.series->cells[i];
        if (seg.type == Type::Integer)
            put_int(out, seg.integer);
        else if (is_any_word(seg.type))
            put(out, spelling_view(word_sym(seg)));
        else
            put(out, '?');
    }
    if (v.type == Type::SetPath) put(out, ':');
}

// Every slot but self on its own indented line; an object already being
// molded writes `make object! [...]`.
void put_object(Series* out, const Value& v, Mode mode) {
    static const Sym self_sym = intern("self");
    Context* ctx = v.object;
    if (!ctx || CycleGuard<Context>::contains(ctx)) return put(out, "make object! [...]");
    check_stack();
    // Every object is recorded, however deep: a cycle entered below the
    // 64th nested object must terminate as well.
    GuardEntry<Context> entry(ctx);
    put(out, "make object! [");
    {
        DepthEntry depth;
        for (uint32_t i = 0; i < ctx->count; i++) {
            if (ctx->names[i] == self_sym) continue;
            put(out, '\n');
            put_indent(out, g.mold.depth);
            put(out, spelling_view(ctx->names[i]));
            put(out, ": ");
            const Value& field = ctx->values[i];
            if (field.type == Type::Word) {
                if (mode == Mode::Mold) put(out, '\'');
                put(out, spelling_view(word_sym(field)));
            } else {
                emit(out, field, mode);
            }
        }
    }
    put(out, '\n');
    put_indent(out, g.mold.depth);
    put(out, ']');
}

// func, the spec and the body, both molded.
void put_function(Series* out, const Value& v) {
    const FunctionRecord* f = v.func;
    if (!f) return put(out, "?function");
    check_stack();
    put(out, "func ");
    emit(out, f->spec, Mode::Mold);
    emit(out, f->body, Mode::Mold);
}

// The spelling, with its prefix or suffix in mold.
void put_word(Series* out, const Value& v, Mode mode) {
    std::string_view name = spelling_view(word_sym(v));
    if (mode == Mode::Mold) {
        switch (v.type) {
            case Type::GetWord: put(out, ':'); break;
            case Type::LitWord: put(out, '\''); break;
            case Type::Refinement: put(out, '/'); break;
            default: break;
        }
    }
    put(out, name);
    if (mode == Mode::Mold && v.type == Type::SetWord) put(out, ':');
}

}  // namespace

void start_top_level() {
    MoldState& m = g.mold;
    if (m.depth != 0) return;
    m.blocks.clear();
    m.objects.clear();
    // clearing a hash set walks its buckets even when it is empty
    if (!m.deep_blocks.empty()) m.deep_blocks.clear();
    if (!m.deep_objects.empty()) m.deep_objects.clear();
}

// The one recursive routine: every datatype's text in either mode.
void emit(Series* out, const Value& v, Mode mode) {
    switch (v.type) {
        case Type::None: return put(out, "none");
        case Type::Unset: return put(out, "unset");
        case Type::Logic: return put(out, v.logic ? "true" : "false");
        case Type::Integer: return put_int(out, v.integer);
        case Type::Decimal: return put_decimal(out, v.decimal);
        case Type::Char: return put_char(out, v.character, mode);
        case Type::Tuple: return put_tuple(out, v);
        case Type::Pair:
            put_int(out, v.pair.x);
            put(out, 'x');
            return put_int(out, v.pair.y);
        case Type::String:
        case Type::File:
        case Type::Url:
        case Type::Email:
        case Type::Issue:
        case Type::Tag: return put_any_string(out, v, mode);
        case Type::Binary: return put_binary(out, v);
        case Type::Block:
        case Type::Paren: return put_block(out, v, mode);
        case Type::Word:
        case Type::SetWord:
        case Type::GetWord:
        case Type::LitWord:
        case Type::Refinement: return put_word(out, v, mode);
        case Type::Path:
        case Type::SetPath:
        case Type::GetPath:
        case Type::LitPath: return put_path(out, v);
        case Type::Object: return put_object(out, v, mode);
        case Type::Function: return put_function(out, v);
        case Type::Native: return put(out, "?native");
        case Type::Datatype: return put_datatype(out, v.datatype, mode);
        case Type::Error: return put_error(out, v);
        case Type::Time: return put_time(out, v.time.seconds, v.time.nanos);
        case Type::Date: return put_date(out, v);
        case Type::Money: return put_money(out, v.money);
        case Type::Image: return put_image(out, v);
        case Type::Bitset: return put_bitset(out, v);
        case Type::Library: return put(out, "library");
        case Type::Routine: return put(out, "routine");
        case Type::Struct: return g_foreign_hooks.put_struct(out, v);
        default: return put(out, '?');
    }
}

Value* to_text_value(Value* out, const Value& v, Mode mode) {
    start_top_level();
    Series* s = series_new(SeriesKind::Text, 32);
    emit(s, v, mode);
    return set_series(out, Type::String, s);
}

std::string mold_text(const Value& v) {
    Value text;
    to_text_value(&text, v, Mode::Mold);
    return std::string(text.series->view());
}

std::string form_text(const Value& v) {
    Value text;
    to_text_value(&text, v, Mode::Form);
    return std::string(text.series->view());
}

}  // namespace zorva::text
