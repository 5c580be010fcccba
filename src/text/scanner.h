// The scanner: source text to values. It never reports a syntax error:
// text that fits no other form becomes a word, and over-long tokens are
// cut at their limits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/value.h"

namespace zorva::text {

using runtime::Value;

/// Where the brackets and quotes of a text do not pair up. The scanner
/// reads such text as always (it reports nothing itself); a caller that
/// wants to warn about it passes one of these to be filled in.
struct ScanReport {
    char unclosed = 0;           // the innermost of [ ( { " still open at the end, or 0
    uint32_t unclosed_line = 0;  // the line it stands on (from 1)
    bool ends_open = false;      // the text ends inside a block, paren or braced string
    char stray = 0;              // the first ] or ) that closes nothing open of its kind, or 0
    uint32_t stray_line = 0;     // the line it stands on
};

/// Scans one value at the cursor and moves the cursor past it. The end of
/// the text, `]` and `)` give unset! (the end marker).
void scan_value(Value* out, const char*& cursor);
/// Decodes one character of a string or char literal at the cursor (a
/// plain byte or a `^` escape) and moves past it; at the end of the text
/// it gives 0 and leaves the cursor there.
uint8_t decode_escape(const char*& cursor);
/// Loads all values of a NUL-terminated text into a new block (closing
/// line break flag set). A leading `zorva [...]` header is removed and,
/// when `header` is given, stored there (none! when absent).
/// With `report`, notes where brackets and quotes do not pair up.
Value* load_text(Value* out, const char* text, Value* header = nullptr,
                 ScanReport* report = nullptr);
/// Reads a file whole; raises "cannot-open" with the path when it cannot
/// be read.
std::string read_file(const char* path);
/// Loads the text of a script file, a first line starting with `#!` skipped.
Value* load_script_text(Value* out, std::string text, Value* header = nullptr,
                        ScanReport* report = nullptr);
/// Reads a file whole and loads it as text, a first line starting with `#!`
/// skipped; raises "cannot-open" with the path when it cannot be read.
Value* load_file(Value* out, const char* path, Value* header = nullptr,
                 ScanReport* report = nullptr);

}  // namespace zorva::text
