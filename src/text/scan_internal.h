// Pieces shared by the scanner's source files: the scan state, character
// classes and the per-form scanners that scanner.cpp dispatches to.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value.h"
#include "text/scanner.h"

namespace zorva::text::scan {

using runtime::Value;

/// The state of one scan over one NUL-terminated text.
struct Scanner {
    const char* p;                   // the cursor
    const char* gt_from = nullptr;   // a search for '>' started here ...
    const char* gt_found = nullptr;  // ... and found the first one here (null: none left)
    const char* start = nullptr;     // the text's first byte (for line numbers)
    ScanReport* report = nullptr;    // where unpaired brackets are noted, if asked
};

/// Words longer than this are cut; file names stop here.
constexpr size_t kWordLimit = 510;

/// True for the bytes that end a token, NUL included.
inline bool is_delimiter(uint8_t c) {
    switch (c) {
        case 0:
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '"':
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}':
        case ';': return true;
        default: return false;
    }
}
inline bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}
inline bool is_letter(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline uint8_t at(const char* p) {
    return static_cast<uint8_t>(*p);
}

/// The end of the token that starts at p (the next delimiter).
inline const char* token_end(const char* p) {
    while (!is_delimiter(at(p))) p++;
    return p;
}

/// Numbers, times, dates, pairs and tuples; false (cursor unmoved) when
/// the token is not a number and the word rule should take it.
bool scan_number(Value* out, Scanner& s);
/// `$` money; false (cursor unmoved) when no digits follow the `$`.
bool scan_money(Value* out, Scanner& s);
/// A url! or email! for a token that starts with a letter; false otherwise.
bool scan_url_or_email(Value* out, Scanner& s);
/// The word rule: words of every kind, refinements and paths.
void scan_word(Value* out, Scanner& s);
/// The value of an integer path segment or similar text: optional sign and
/// digits, saturating at the 64-bit range.
int64_t parse_integer(std::string_view digits);

}  // namespace zorva::text::scan
