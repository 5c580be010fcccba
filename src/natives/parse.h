// The parse engine's shared pieces: the state of a run, the input being
// matched, and the matchers the engine's files call across.
#pragma once

#include <cstdint>

#include "runtime/ascii.h"
#include "runtime/series.h"
#include "runtime/value.h"

namespace zorva::natives {

using runtime::Series;
using runtime::Type;
using runtime::Value;

/// Flags of a parse run.
enum ParseFlag : uint8_t {
    kParseCase = 1,  // /case: letters compare exactly
    kParseAll = 2,   // /all: no whitespace skipping
};

/// A `to`/`thru` text scan that found nothing. A later scan for the same
/// needle from a position at or after `from` fails too, as long as nothing could
/// have changed the input or the needle (no paren ran, the length is the same).
struct ScanMemo {
    const Series* input = nullptr;  // null: nothing remembered
    uint32_t length = 0;            // input length at the time
    uint64_t effects = 0;           // paren count at the time
    uint32_t from = 0;              // first position searched
    Type needle_type = Type::None;
    const void* needle = nullptr;  // series of a string or bitset needle
    uint32_t needle_index = 0;     // its index, or the char
    bool exact = false;
};

/// State shared by every input of one parse call (into starts nested inputs).
struct ParseRun {
    static constexpr int kMemos = 4;  // rules that alternate a few needles keep all
    uint8_t flags = 0;
    uint64_t effects = 0;  // parens evaluated so far
    ScanMemo memos[kMemos];
    int next_memo = 0;  // the entry the next failed scan replaces
};

/// The series being matched. Positions are absolute indexes into `s`; the input
/// ends at the series' current tail, which a paren may move at any time.
struct ParseInput {
    Value value;  // string!, binary!, block! or paren!
    Series* s;    // value.series
    bool text;    // string! or binary!: positions count bytes
    ParseRun* run;

    ParseInput(const Value& v, ParseRun* r)
        : value(v), s(v.series), text(v.type == Type::String || v.type == Type::Binary), run(r) {}
    bool at_end(uint32_t pos) const { return pos >= s->length; }
    bool exact() const { return run->flags & kParseCase; }
};

/// Thrown when a paren left a break, return or exit pending: the run stops and
/// the status goes outward.
struct ParseHalt {};

/// Whether byte c is a member of a bitset value.
inline bool bitset_has(const Value& set, uint8_t c) {
    return (c >> 3) < set.series->length && (set.series->bytes[c >> 3] >> (c & 7)) & 1;
}

/// The rule-block matcher: walks `rules` from its first element, alternative by
/// alternative; true when one alternative matched (pos is left after it).
bool match_rules(ParseInput& in, Series* rules, uint32_t& pos);

/// Matches one value (char, string, bitset, datatype, word, or any value against
/// a block element) at pos, advancing pos past what it consumed.
bool match_literal(ParseInput& in, const Value& lit, uint32_t& pos);

/// A datatype rule: one element of that datatype (byte-sized ones in text).
bool match_datatype(ParseInput& in, Type type, uint32_t& pos);

/// `to`/`thru` over text with a char, string or bitset needle, in one forward
/// scan. Sets pos to the start of the first match (after it with thru).
bool scan_text(ParseInput& in, const Value& needle, bool thru, uint32_t& pos);

/// Whitespace skipping between elements (text input without /all only).
inline void skip_space(const ParseInput& in, uint32_t& pos) {
    if (!in.text || (in.run->flags & kParseAll)) return;
    const uint8_t* b = in.s->bytes;
    uint32_t n = in.s->length;
    while (pos < n && (b[pos] == ' ' || b[pos] == '\t' || b[pos] == '\n' || b[pos] == '\r')) pos++;
}

}  // namespace zorva::natives
