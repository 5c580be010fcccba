// The scanner's dispatch, blocks, strings, characters, binaries and
// issues, and the loaders built on it. Numbers live in scan_number.cpp,
// words and paths in scan_word.cpp.
#include "text/scanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "codec/base64.h"
#include "runtime/ascii.h"
#include "runtime/error.h"
#include "runtime/globals.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "text/scan_internal.h"

namespace zorva::text {

using namespace runtime;
using scan::at;
using scan::Scanner;

namespace {

constexpr size_t kIssueLimit = 60;
constexpr size_t kConstructLimit = 30;
constexpr size_t kEscapeNameLimit = 14;

int hex_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Skips whitespace and comments; true when a line feed was passed.
bool skip_space(Scanner& s) {
    bool line = false;
    for (;;) {
        switch (*s.p) {
            case '\n': line = true; [[fallthrough]];
            case ' ':
            case '\t':
            case '\r': s.p++; break;
            case ';':
                while (*s.p && *s.p != '\n') s.p++;
                break;
            default: return line;
        }
    }
}

// ---------------------------------------------------------------- escapes

struct EscapeName {
    const char* name;
    uint8_t code;
};
constexpr EscapeName kEscapeNames[] = {{"null", 0},  {"back", 8},   {"tab", 9},
                                       {"line", 10}, {"page", 12},  {"esc", 27},
                                       {"del", 127}, {"space", 32}, {"cr", 13}};

bool same_ascii_nocase(std::string_view a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++) {
        if (ascii_lower(uint8_t(a[i])) != uint8_t(b[i])) return false;
    }
    return true;
}

// `^(...)` with p just after the `(`: a hex code or a character name. When
// neither fits, the escape stands for `(` and p is left where it is.
uint8_t decode_paren(const char*& p) {
    size_t n = 0;
    while (n <= kEscapeNameLimit && p[n] && p[n] != ')') n++;
    if (n > kEscapeNameLimit || p[n] != ')') return '(';
    std::string_view inside(p, n);
    bool all_hex = true;
    unsigned code = 0;
    for (char c : inside) {
        int d = hex_digit(static_cast<uint8_t>(c));
        if (d < 0) all_hex = false;
        code = (code << 4 | unsigned(d)) & 0xFF;
    }
    if (all_hex) {
        p += n + 1;
        return static_cast<uint8_t>(code);
    }
    for (const EscapeName& e : kEscapeNames) {
        if (same_ascii_nocase(inside, e.name)) {
            p += n + 1;
            return e.code;
        }
    }
    return '(';
}

// ---------------------------------------------------------------- pairing

// The line of a byte of the text being scanned, counted from 1.
uint32_t line_of(const Scanner& s, const char* where) {
    uint32_t line = 1;
    for (const char* q = s.start; q && q < where; q++) line += *q == '\n';
    return line;
}

// Notes that the bracket or quote at `where` is still open at the end of
// the text; the first note made is the innermost one.
void note_unclosed(Scanner& s, const char* where) {
    ScanReport& r = *s.report;
    if (*where != '"') r.ends_open = true;
    if (r.unclosed) return;
    r.unclosed = *where;
    r.unclosed_line = line_of(s, where);
}

// ---------------------------------------------------------------- strings

// Appends the bytes from the cursor up to (not including) the first byte
// that is NUL, `^` or one of the two stops; moves the cursor there.
void append_run(Series* str, const char*& p, char stop1, char stop2) {
    const char* start = p;
    for (char c = *p; c && c != '^' && c != stop1 && c != stop2; c = *++p) {
    }
    series_append_bytes(str, start, size_t(p - start));
}

// `"..."`: escapes decoded, ends at the closing quote or the end of text.
void scan_quoted(Value* out, Scanner& s) {
    const char* open = s.p - 1;
    Series* str = series_new(SeriesKind::Text, 16);
    for (;;) {
        append_run(str, s.p, '"', '"');
        if (*s.p != '^') break;
        series_append_byte(str, decode_escape(s.p));
    }
    if (*s.p == '"')
        s.p++;
    else if (s.report) [[unlikely]]
        note_unclosed(s, open);
    set_series(out, Type::String, str);
}

// `{...}`: nested braces are kept, `^{` and `^}` do not count.
void scan_braced(Value* out, Scanner& s) {
    const char* open = s.p - 1;
    Series* str = series_new(SeriesKind::Text, 16);
    int64_t depth = 1;
    for (;;) {
        append_run(str, s.p, '{', '}');
        char c = *s.p;
        if (!c) {
            if (s.report) [[unlikely]]
                note_unclosed(s, open);
            break;
        }
        if (c == '^') {
            series_append_byte(str, decode_escape(s.p));
            continue;
        }
        s.p++;
        if (c == '}' && depth == 1) break;
        depth += c == '{' ? 1 : -1;
        series_append_byte(str, static_cast<uint8_t>(c));
    }
    set_series(out, Type::String, str);
}

// A text value of up to `limit` bytes of the token at the cursor; returns the text.
std::string_view scan_limited(Value* out, Scanner& s, Type type, size_t limit) {
    const char* start = s.p;
    while (!scan::is_delimiter(at(s.p)) && size_t(s.p - start) < limit) s.p++;
    std::string_view text(start, s.p - start);
    set_text(out, type, text);
    return text;
}

// `<...>` when a `>` follows somewhere; false leaves the `<` to the word rule.
bool scan_tag(Value* out, Scanner& s) {
    uint8_t next = at(s.p + 1);
    if (next == '=' || next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r' ||
        next == 0)
        return false;
    const char* from = s.p + 1;
    if (!(s.gt_from && from >= s.gt_from && (!s.gt_found || from <= s.gt_found))) {
        s.gt_from = from;
        s.gt_found = std::strchr(from, '>');
    }
    if (!s.gt_found) return false;
    set_text(out, Type::Tag, std::string_view(from, s.gt_found - from));
    s.p = s.gt_found + 1;
    return true;
}

// ---------------------------------------------------------------- binaries and # forms

// `#{...}`: pairs of hex digits, a lone digit is a byte of its own value.
void scan_hex_binary(Value* out, Scanner& s) {
    Series* bin = series_new(SeriesKind::Bytes, 16);
    while (*s.p && *s.p != '}') {
        int hi = hex_digit(at(s.p));
        if (hi < 0) {
            s.p++;
            continue;
        }
        int lo = hex_digit(at(s.p + 1));
        if (lo >= 0) {
            series_append_byte(bin, static_cast<uint8_t>(hi << 4 | lo));
            s.p += 2;
        } else {
            series_append_byte(bin, static_cast<uint8_t>(hi));
            s.p++;
        }
    }
    if (*s.p == '}') s.p++;
    set_series(out, Type::Binary, bin);
}

// `64#{...}` with the cursor after `64#`: other characters are skipped.
void scan_base64(Value* out, Scanner& s) {
    bool quoted = *s.p == '"';
    if (*s.p == '{' || quoted) s.p++;
    const char* start = s.p;
    while (*s.p && *s.p != '"' && *s.p != '}') s.p++;
    std::string_view text(start, size_t(s.p - start));
    Series* bin = series_new(SeriesKind::Bytes, int64_t(text.size() * 3 / 4 + 1));
    bin->length = uint32_t(codec::base64_decode(text, bin->bytes));
    // the closing quote of a quoted form is consumed too, so it cannot
    // start a string that swallows the rest of the text
    if (*s.p == '}' || (quoted && *s.p == '"')) s.p++;
    set_series(out, Type::Binary, bin);
}

// `#[...]`: none, true, false and unset; any other text is an issue.
void scan_construct(Value* out, Scanner& s) {
    const char* start = s.p;
    while (*s.p && *s.p != ']' && size_t(s.p - start) < kConstructLimit) s.p++;
    std::string_view text(start, s.p - start);
    if (*s.p == ']') s.p++;
    if (text == "none") {
        set_none(out);
    } else if (text == "true" || text == "false") {
        set_logic(out, text == "true");
    } else if (text == "unset") {
        set_unset(out);
    } else {
        set_text(out, Type::Issue, text);
    }
}

// `#` forms with the cursor after the `#`.
void scan_hash(Value* out, Scanner& s) {
    switch (*s.p) {
        case '"':
            s.p++;
            if (*s.p == '"') {
                s.p++;
                set_char(out, 0);
                return;
            }
            set_char(out, decode_escape(s.p));
            if (*s.p == '"') s.p++;
            return;
        case '{': s.p++; return scan_hex_binary(out, s);
        case '[': s.p++; return scan_construct(out, s);
    }
    std::string_view text = scan_limited(out, s, Type::Issue, kIssueLimit);
    if (text.size() != 6) return;
    uint8_t rgb[3];
    for (int i = 0; i < 3; i++) {
        int hi = hex_digit(static_cast<uint8_t>(text[2 * i]));
        int lo = hex_digit(static_cast<uint8_t>(text[2 * i + 1]));
        if (hi < 0 || lo < 0) return;
        rgb[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    set_tuple4(out, rgb[0], rgb[1], rgb[2], 255);
}

// ---------------------------------------------------------------- dispatch

void scan_one(Value* out, Scanner& s);

// Values scanned for the blocks being read, innermost block on top: each
// block's values are gathered here and copied once into a series of their
// exact number. A series, so the collector sees the values while they are
// only here; kept in the globals, made on first use.
Series* scan_stack() {
    if (!g.scan.stack) [[unlikely]]
        g.scan.stack = series_new(SeriesKind::Cells, 256);
    return g.scan.stack;
}

// Takes the values gathered since `base` off the stack on every way out.
class ScanStackMark {
public:
    ScanStackMark() : base_(scan_stack()->length) {}
    ~ScanStackMark() { series_truncate(scan_stack(), base_); }
    ScanStackMark(const ScanStackMark&) = delete;
    ScanStackMark& operator=(const ScanStackMark&) = delete;
    uint32_t base() const { return base_; }

private:
    uint32_t base_;
};

// The values up to the `close` byte (consumed; 0 for none) or the end of the
// text, or up to a closing bracket of the other kind; a new series of them.
// `open` is the opening bracket (null for the whole text).
Series* scan_items(Scanner& s, char close, const char* open) {
    ScanStackMark mark;
    Series* stack = scan_stack();
    for (;;) {
        bool line = skip_space(s);
        if (*s.p == 0) {
            if (open && s.report) [[unlikely]]
                note_unclosed(s, open);
            break;
        }
        if (close && *s.p == close) {
            s.p++;
            break;
        }
        if (s.report && (*s.p == ']' || *s.p == ')') && !s.report->stray) [[unlikely]] {
            s.report->stray = *s.p;
            s.report->stray_line = line_of(s, s.p);
        }
        Value v;
        scan_one(&v, s);
        if (v.type == Type::Unset) break;
        if (line) v.flags |= kFlagNewLine;
        series_append_cell(stack, v);
    }
    return series_copy(stack, mark.base(), stack->length - mark.base());
}

// The cells of a block or paren up to its closing bracket. An end marker
// (a stray closer of the other kind, `#[unset]`, the end of text) also ends it.
void scan_series(Value* out, Scanner& s, Type type, char close) {
    check_stack();
    const char* open = s.p - 1;
    set_series(out, type, scan_items(s, close, open));
}

void scan_one(Value* out, Scanner& s) {
    skip_space(s);
    const char* p = s.p;
    switch (*p) {
        case 0: set_unset(out); return;
        case ']':
        case ')':
            s.p++;
            set_unset(out);
            return;
        case '[': s.p++; return scan_series(out, s, Type::Block, ']');
        case '(': s.p++; return scan_series(out, s, Type::Paren, ')');
        case '"': s.p++; return scan_quoted(out, s);
        case '{': s.p++; return scan_braced(out, s);
        case '%':
            s.p++;
            scan_limited(out, s, Type::File, scan::kWordLimit);
            return;
        case '#': s.p++; return scan_hash(out, s);
        case '$':
            if (!scan::scan_money(out, s)) scan::scan_word(out, s);
            return;
        case '<':
            if (!scan_tag(out, s)) scan::scan_word(out, s);
            return;
    }
    if (p[0] == '6' && p[1] == '4' && p[2] == '#') {
        s.p += 3;
        return scan_base64(out, s);
    }
    if (scan::is_letter(at(p)) && scan::scan_url_or_email(out, s)) return;
    if (!scan::scan_number(out, s)) scan::scan_word(out, s);
}

}  // namespace

// ---------------------------------------------------------------- interface

uint8_t decode_escape(const char*& cursor) {
    uint8_t c = at(cursor);
    if (c == 0) return 0;
    cursor++;
    if (c != '^') return c;
    uint8_t e = at(cursor);
    if (e == 0) return '^';
    cursor++;
    switch (e) {
        case '"': return 34;
        case '-': return 9;
        case '/': return 10;
        case '^': return 94;
        case '{': return 123;
        case '}': return 125;
        case '~': return 127;
        case '(': return decode_paren(cursor);
    }
    if (e >= 64 && e <= 95) return static_cast<uint8_t>(e - 64);
    if (e >= 'a' && e <= 'z') return static_cast<uint8_t>(e - 96);
    return e;
}

void scan_value(Value* out, const char*& cursor) {
    Scanner s{cursor};
    scan_one(out, s);
    cursor = s.p;
}

Value* load_text(Value* out, const char* text, Value* header, ScanReport* report) {
    Scanner s{text ? text : ""};
    s.start = s.p;
    s.report = report;
    Series* cells = scan_items(s, 0, nullptr);
    cells->closing_newline = true;
    if (header) set_none(header);
    static const Sym zorva = intern("zorva");
    if (cells->length >= 2 && cells->cells[0].type == Type::Word &&
        same_name(word_sym(cells->cells[0]), zorva) && cells->cells[1].type == Type::Block) {
        if (header) {
            *header = cells->cells[1];
            header->flags = 0;
        }
        series_remove(cells, 0, 2);
    }
    return set_series(out, Type::Block, cells);
}

std::string read_file(const char* path) {
    if (!path) raise(ErrorId::CannotOpen, "");
    FILE* f = std::fopen(path, "rb");
    struct stat st;
    if (f && (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode))) {
        std::fclose(f);
        f = nullptr;
        errno = EISDIR;
    }
    if (!f) raise_errno(ErrorId::CannotOpen, path);
    std::string text;
    char chunk[16384];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) raise(ErrorId::CannotOpen, path);
    return text;
}

Value* load_script_text(Value* out, std::string text, Value* header, ScanReport* report) {
    // a first line starting with #! names the program that runs the file
    // (`chmod +x tool.z; ./tool.z`): skipped, its line feed kept for line numbers
    if (text.compare(0, 2, "#!") == 0) text.erase(0, std::min(text.find('\n'), text.size()));
    return load_text(out, text.c_str(), header, report);
}

Value* load_file(Value* out, const char* path, Value* header, ScanReport* report) {
    return load_script_text(out, read_file(path), header, report);
}

}  // namespace zorva::text
