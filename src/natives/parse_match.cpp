// The parse engine's single-value matching: literals against text or block
// elements, datatype rules, and the one-pass forward scans of `to`/`thru`.
#include <cstring>

#include "natives/compare.h"
#include "natives/parse.h"
#include "runtime/names.h"

namespace zorva::natives {

using namespace runtime;

namespace {

bool is_letter(uint8_t c) {
    return ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z';
}

// Whether n bytes at a and b are equal, letters folded unless exact.
bool bytes_equal(const uint8_t* a, const uint8_t* b, uint32_t n, bool exact) {
    if (exact) return std::memcmp(a, b, n) == 0;
    for (uint32_t k = 0; k < n; k++)
        if (a[k] != b[k] && ascii_lower(a[k]) != ascii_lower(b[k])) return false;
    return true;
}

bool match_text_literal(ParseInput& in, const Value& lit, uint32_t& pos) {
    const uint8_t* b = in.s->bytes;
    switch (lit.type) {
        case Type::Char: {
            uint8_t c = b[pos];
            if (c != lit.character && (in.exact() || ascii_lower(c) != ascii_lower(lit.character)))
                return false;
            pos++;
            return true;
        }
        case Type::String: {
            uint32_t n = remaining(lit);
            if (n > in.s->length - pos) return false;
            if (!bytes_equal(b + pos, lit.series->bytes + lit.index, n, in.exact())) return false;
            pos += n;
            return true;
        }
        case Type::Bitset:
            if (!bitset_has(lit, b[pos])) return false;
            pos++;
            return true;
        case Type::Datatype: return match_datatype(in, lit.datatype, pos);
        default: return false;
    }
}

// Equality of a rule value and a block element: words by spelling in any case,
// chars and strings without regard to case unless /case, else value equality
// between values of one datatype.
bool element_equal(const Value& el, const Value& lit, bool exact) {
    if (is_any_word(el.type) && is_any_word(lit.type)) return same_name(el.index, lit.index);
    if (el.type != lit.type) return false;
    if (!exact && el.type == Type::Char)
        return ascii_lower(el.character) == ascii_lower(lit.character);
    if (!exact && el.type == Type::String) {
        uint32_t n = remaining(el);
        return n == remaining(lit) &&
               bytes_equal(el.series->bytes + el.index, lit.series->bytes + lit.index, n, false);
    }
    return equal_values(el, lit);
}

// The first position in [pos, end) where the needle's n bytes follow, or end.
uint32_t find_bytes(const uint8_t* b, uint32_t pos, uint32_t end, const uint8_t* needle, uint32_t n,
                    bool exact) {
    if (n > end - pos) return end;
    uint32_t last = end - n;  // last start that leaves room for the needle
    uint8_t first = needle[0];
    bool fold_first = !exact && is_letter(first);
    uint8_t lower = ascii_lower(first);
    for (uint32_t p = pos; p <= last; p++) {
        if (fold_first) {
            while (p <= last && (b[p] | 0x20) != lower) p++;
        } else {
            auto* hit = static_cast<const uint8_t*>(std::memchr(b + p, first, last - p + 1));
            if (!hit) return end;
            p = uint32_t(hit - b);
        }
        if (p > last) return end;
        if (bytes_equal(b + p + 1, needle + 1, n - 1, exact)) return p;
    }
    return end;
}

}  // namespace

bool match_datatype(ParseInput& in, Type type, uint32_t& pos) {
    if (in.at_end(pos)) return false;
    bool ok = in.text ? (type == Type::Char || type == Type::Integer || type == Type::None)
                      : (type == Type::None || in.s->cells[pos].type == type);
    if (ok) pos++;
    return ok;
}

bool match_literal(ParseInput& in, const Value& lit, uint32_t& pos) {
    if (in.at_end(pos)) return false;
    if (in.text) return match_text_literal(in, lit, pos);
    if (lit.type == Type::Datatype) return match_datatype(in, lit.datatype, pos);
    if (!element_equal(in.s->cells[pos], lit, in.exact())) return false;
    pos++;
    return true;
}

bool scan_text(ParseInput& in, const Value& needle, bool thru, uint32_t& pos) {
    const uint8_t* b = in.s->bytes;
    uint32_t end = in.s->length;
    bool exact = in.exact();
    if (pos >= end) return false;  // every literal fails at the end
    ParseRun& run = *in.run;
    const void* needle_series = needle.type == Type::Char ? nullptr : needle.series;
    uint32_t needle_index = needle.type == Type::Char ? needle.character : needle.index;
    for (const ScanMemo& m : run.memos) {
        if (m.input == in.s && m.from <= pos && m.length == end && m.effects == run.effects &&
            m.needle == needle_series && m.needle_index == needle_index &&
            m.needle_type == needle.type && m.exact == exact)
            return false;
    }

    uint32_t hit = end, width = 1;
    switch (needle.type) {
        case Type::Char: {
            uint8_t c = needle.character;
            hit = find_bytes(b, pos, end, &c, 1, exact);
            break;
        }
        case Type::String: {
            width = remaining(needle);
            if (width == 0) {  // matches anywhere before the end, consuming nothing
                hit = pos;
                break;
            }
            hit = find_bytes(b, pos, end, needle.series->bytes + needle.index, width, exact);
            break;
        }
        case Type::Bitset: {
            hit = pos;
            while (hit < end && !bitset_has(needle, b[hit])) hit++;
            break;
        }
        default: return false;
    }
    if (hit >= end) {
        ScanMemo& m = run.memos[run.next_memo];
        m = ScanMemo{in.s, end, run.effects, pos, needle.type, needle_series, needle_index, exact};
        run.next_memo = (run.next_memo + 1) % ParseRun::kMemos;
        return false;
    }
    pos = thru ? hit + width : hit;
    return true;
}

}  // namespace zorva::natives
