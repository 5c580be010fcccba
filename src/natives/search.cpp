// Searching series: find (values, sequences, substrings, wildcard patterns,
// character sets, backwards), select, the lookup built on it, and the
// block replace native.
#include <algorithm>
#include <cstring>
#include <vector>

#include "natives/args.h"
#include "natives/compare.h"
#include "natives/modify.h"
#include "natives/topics.h"
#include "runtime/ascii.h"
#include "runtime/context.h"
#include "runtime/series.h"

namespace zorva::natives {

namespace {

constexpr int64_t kNotFound = -1;

bool bytes_match(uint8_t a, uint8_t b, bool exact) {
    return a == b || (!exact && ascii_lower(a) == ascii_lower(b));
}

// The equality find and select use: a datatype matches its members, and
// without /case chars and strings match whatever their letter case.
bool search_equal(const Value& a, const Value& b, bool exact) {
    if (b.type == Type::Datatype) return a.type == b.datatype;
    if (!exact && a.type == b.type) {
        if (a.type == Type::Char) return ascii_lower(a.character) == ascii_lower(b.character);
        if (a.type == Type::String) {
            uint32_t n = remaining(a);
            if (n != remaining(b)) return false;
            const uint8_t* x = a.series->bytes + a.index;
            const uint8_t* y = b.series->bytes + b.index;
            for (uint32_t k = 0; k < n; k++)
                if (ascii_lower(x[k]) != ascii_lower(y[k])) return false;
            return true;
        }
    }
    return equal_values(a, b);
}

// The refinements of find and select, read once.
struct FindOptions {
    bool exact = false;  // /case
    bool any = false;    // /any: wildcard patterns
    bool match = false;  // /match: only at the position, result after the match
    bool tail = false;   // /tail
    bool last = false;
    bool reverse = false;
    uint8_t star = '*', single = '?';
};

FindOptions read_options(Value* args, int count) {
    static const Sym kCase = sym("case"), kAny = sym("any"), kWith = sym("with"),
                     kMatch = sym("match"), kTail = sym("tail"), kLast = sym("last"),
                     kReverse = sym("reverse");
    FindOptions o;
    o.exact = has_refinement(args, count, kCase);
    o.any = has_refinement(args, count, kAny);
    o.match = has_refinement(args, count, kMatch);
    o.tail = has_refinement(args, count, kTail);
    o.last = has_refinement(args, count, kLast);
    o.reverse = has_refinement(args, count, kReverse);
    if (has_refinement(args, count, kWith)) {
        const Value* wild = refinement_arg(args, count, kWith);
        if (wild && wild->type == Type::String && remaining(*wild) > 0) {
            o.star = wild->series->bytes[wild->index];
            if (remaining(*wild) > 1) o.single = wild->series->bytes[wild->index + 1];
        }
    }
    return o;
}

// Tries offsets 0 ... limit in order (only 0 under /match); the first
// offset accepted wins, or the last one under /last.
template <typename Test>
int64_t scan_offsets(int64_t limit, const FindOptions& o, Test test) {
    if (o.match) limit = std::min<int64_t>(limit, 0);
    int64_t found = kNotFound;
    for (int64_t i = 0; i <= limit; i++) {
        if (!test(i)) continue;
        found = i;
        if (!o.last) break;
    }
    return found;
}

// ---------------------------------------------------------------- forward search

// Block series: a block value is a run of elements to find, anything else one element.
int64_t find_in_block(const Value& series, const Value& value, int64_t window, const FindOptions& o,
                      int64_t* m) {
    const Value* base = series.series->cells + std::min(series.index, series.series->length);
    if (value.type != Type::Block) {
        *m = 1;
        return scan_offsets(window - 1, o,
                            [&](int64_t i) { return search_equal(base[i], value, o.exact); });
    }
    uint32_t n = remaining(value);
    const Value* seq = n ? cell_at(value) : nullptr;
    *m = n;
    return scan_offsets(window - n, o, [&](int64_t i) {
        for (uint32_t k = 0; k < n; k++)
            if (!search_equal(base[i + k], seq[k], o.exact)) return false;
        return true;
    });
}

// Wildcard match of pattern p[0..n) against the r bytes at s; the star
// matches any run (found by backing up to the last star seen), single any
// one byte. Returns the matched length, or -1.
//
// Each run of the pattern after a star is found at the first place it fits,
// and from a later start each lands no earlier; so when a start fails after
// a star, the run it could not fit fits from no later start either, and
// `*later_fail` is set to say so.
int64_t wild_match(const uint8_t* p, int64_t n, const uint8_t* s, int64_t r, const FindOptions& o,
                   bool* later_fail) {
    auto rest_all_stars = [&](int64_t j) {
        for (; j < n; j++)
            if (p[j] != o.star) return false;
        return true;
    };
    if (n == 0) return 0;
    if (r == 0) return rest_all_stars(0) ? 0 : -1;
    int64_t j = 0, a = 0, star_j = -1, star_a = 0;
    while (j < n) {
        if (a == r) {
            if (rest_all_stars(j)) return a;
            *later_fail = star_j >= 0;
            return -1;
        }
        if (p[j] == o.star) {
            star_j = j++;
            star_a = a;
        } else if (p[j] == o.single || bytes_match(p[j], s[a], o.exact)) {
            j++;
            a++;
        } else if (star_j < 0) {
            return -1;
        } else {
            a = ++star_a;
            j = star_j + 1;
        }
    }
    return a;
}

// Text and binary series: character sets, wildcard patterns, substrings, single chars.

// Substrings up to this length are compared byte by byte at each offset
// (no table to build); longer ones are found in linear time.
constexpr int64_t kShortPattern = 16;

// The first (or, under /last, the last) offset in text[0, window) where the
// pattern of n > 0 bytes matches, letter case ignored unless /case: the
// offsets scan_offsets would accept, found in linear time (Knuth-Morris-Pratt).
int64_t find_text(const uint8_t* text, int64_t window, const uint8_t* pattern, int64_t n,
                  const FindOptions& o) {
    if (n > window) return kNotFound;
    auto fold = [&o](uint8_t c) { return o.exact ? c : ascii_lower(c); };
    std::vector<int64_t> border(size_t(n), 0);  // longest proper border of pattern[0..k]
    for (int64_t k = 1, b = 0; k < n; k++) {
        while (b > 0 && fold(pattern[k]) != fold(pattern[b])) b = border[size_t(b - 1)];
        if (fold(pattern[k]) == fold(pattern[b])) b++;
        border[size_t(k)] = b;
    }
    int64_t found = kNotFound;
    for (int64_t i = 0, q = 0; i < window; i++) {
        while (q > 0 && fold(text[i]) != fold(pattern[q])) q = border[size_t(q - 1)];
        if (fold(text[i]) == fold(pattern[q])) q++;
        if (q == n) {
            found = i - n + 1;
            if (!o.last) break;
            q = border[size_t(q - 1)];
        }
    }
    return found;
}

int64_t find_in_bytes(const Value& series, const Value& value, int64_t window, const FindOptions& o,
                      int64_t* m) {
    const uint8_t* base = series.series->bytes + std::min(series.index, series.series->length);
    bool text = is_any_string(series.type);
    if (value.type == Type::Bitset &&
        (series.type == Type::String || series.type == Type::Binary)) {
        const Series* bits = value.series;
        *m = 1;
        return scan_offsets(window - 1, o, [&](int64_t i) {
            uint8_t c = base[i];
            return (c >> 3) < bits->length && (bits->bytes[c >> 3] >> (c & 7) & 1);
        });
    }
    if (!text) return kNotFound;
    if (value.type == Type::String) {
        const uint8_t* p = value.series->bytes + std::min(value.index, value.series->length);
        int64_t n = remaining(value);
        if (o.any) {
            int64_t found_m = 0;
            bool later_fail = false;
            int64_t found = scan_offsets(window, o, [&](int64_t i) {
                if (later_fail) return false;
                int64_t len = wild_match(p, n, base + i, window - i, o, &later_fail);
                if (len >= 0) found_m = len;
                return len >= 0;
            });
            *m = found_m;
            return found;
        }
        *m = n;
        if (n > kShortPattern && !o.match) return find_text(base, window, p, n, o);
        return scan_offsets(window - n, o, [&](int64_t i) {
            for (int64_t k = 0; k < n; k++)
                if (!bytes_match(base[i + k], p[k], o.exact)) return false;
            return true;
        });
    }
    // One element: only a char, or the datatype char!, can equal a char of the text.
    *m = 1;
    if (value.type == Type::Datatype && value.datatype == Type::Char)
        return scan_offsets(window - 1, o, [](int64_t) { return true; });
    if (value.type != Type::Char) return kNotFound;
    uint8_t c = value.character;
    return scan_offsets(window - 1, o, [&](int64_t i) { return bytes_match(base[i], c, o.exact); });
}

// ---------------------------------------------------------------- backward search

// The single byte a non-text value stands for in a backward byte search,
// or -1 for values whose payload is storage rather than a number.
int byte_of_payload(const Value& v) {
    switch (v.type) {
        case Type::Char: return v.character;
        case Type::Integer: return int(uint64_t(v.integer) & 0xFF);
        case Type::Money: return int(uint64_t(v.money) & 0xFF);
        case Type::Logic: return v.logic;
        case Type::None:
        case Type::Unset: return 0;
        case Type::Datatype: return int(v.datatype);
        case Type::Decimal: {
            uint64_t bits;
            std::memcpy(&bits, &v.decimal, sizeof bits);
            return int(bits & 0xFF);
        }
        case Type::Tuple: return v.tuple[0];
        case Type::Pair: return int(uint64_t(v.pair.x) & 0xFF);
        case Type::Time: return int(uint64_t(v.time.seconds) & 0xFF);
        case Type::Date: return int(uint64_t(v.date.day) & 0xFF);
        default: return -1;
    }
}

// Searches backwards from the position: starts run from pos - m down to the
// head; the nearest start wins, or the one nearest the head under /last.
// /part, /any and /match play no part here.
int64_t find_reverse(const Value& series, const Value& value, const FindOptions& o, int64_t* m) {
    const Series* s = series.series;
    int64_t pos = std::min(series.index, s->length);
    int64_t start = kNotFound;
    auto scan = [&](int64_t n, auto test) {
        *m = n;
        for (int64_t i = pos - n; i >= 0; i--) {
            if (!test(i)) continue;
            start = i;
            if (!o.last) break;
        }
    };
    if (is_any_block(series.type)) {
        if (value.type == Type::Block) {
            const Value* seq = remaining(value) ? cell_at(value) : nullptr;
            scan(remaining(value), [&](int64_t i) {
                for (int64_t k = 0; k < *m; k++)
                    if (!search_equal(s->cells[i + k], seq[k], o.exact)) return false;
                return true;
            });
        } else {
            scan(1, [&](int64_t i) { return search_equal(s->cells[i], value, o.exact); });
        }
    } else if (is_any_string(series.type) || series.type == Type::Binary) {
        if (value.type == Type::String || value.type == Type::Binary) {
            const uint8_t* p = value.series->bytes + std::min(value.index, value.series->length);
            scan(remaining(value), [&](int64_t i) {
                for (int64_t k = 0; k < *m; k++)
                    if (!bytes_match(s->bytes[i + k], p[k], o.exact)) return false;
                return true;
            });
        } else if (int c = byte_of_payload(value); c >= 0) {
            scan(1, [&](int64_t i) { return bytes_match(s->bytes[i], uint8_t(c), o.exact); });
        }
    }
    return start;
}

// ---------------------------------------------------------------- natives

// Runs the search for find and select; true with `out` set to the series at
// the found place (after the match under /tail, or forwards under /match).
bool run_find(Value* out, Value* args, int count, const FindOptions& o) {
    static const Sym kPart = sym("part");
    const Value& series = arg(args, count, 0);
    const Value& value = arg(args, count, 1);
    bool blocks = is_any_block(series.type);
    if (!blocks && !is_any_string(series.type) && series.type != Type::Binary) return false;
    int64_t m = 0, found;
    bool after = o.tail;  // the result lies past the match
    if (o.reverse) {
        found = find_reverse(series, value, o, &m);
    } else {
        after = after || o.match;
        int64_t window = remaining(series);
        if (has_refinement(args, count, kPart))
            if (const Value* range = refinement_arg(args, count, kPart))
                window = std::min(window, part_count(series, *range));
        found = blocks ? find_in_block(series, value, window, o, &m)
                       : find_in_bytes(series, value, window, o, &m);
        // a position past the tail has an empty window: only an empty
        // pattern matches there, and the result keeps that position
        if (found >= 0) found += series.index;
    }
    if (found < 0) return false;
    *out = series;
    out->index = uint32_t(found + (after ? m : 0));
    return true;
}

void n_find(Value* out, Value* args, int count) {
    if (!run_find(out, args, count, read_options(args, count))) set_none(out);
}

// The element after a match in a string or block; an object's slot by word.
void n_select(Value* out, Value* args, int count) {
    const Value& series = arg(args, count, 0);
    const Value& value = arg(args, count, 1);
    if (series.type == Type::Object) {
        const Value* slot =
            value.type == Type::Word ? find_slot(series.object, word_sym(value)) : nullptr;
        if (slot)
            *out = *slot;
        else
            set_none(out);
        return;
    }
    FindOptions o = read_options(args, count);
    o.tail = true;
    Value at;
    bool text = series.type == Type::String;
    if (!(text || is_any_block(series.type)) || !run_find(&at, args, count, o) ||
        at.index >= at.series->length) {
        set_none(out);
        return;
    }
    if (text)
        set_char(out, at.series->bytes[at.index]);
    else
        *out = *cell_at(at);
}

// A new block from the head of a block, in which each element equal to
// `search` that has two more elements after it is replaced, together with
// those two, by the replacement. Other values are returned unchanged.
void n_replace(Value* out, Value* args, int count) {
    const Value& series = arg(args, count, 0);
    if (series.type != Type::Block) {
        *out = series;
        return;
    }
    const Value& search = arg(args, count, 1);
    const Value& replacement = arg(args, count, 2);
    const Series* s = series.series;
    set_block(out, s->length);
    for (uint32_t i = 0; i < s->length; i++) {
        if (i + 2 < s->length && equal_values(s->cells[i], search)) {
            series_append_cell(out->series, replacement);
            i += 2;
        } else {
            series_append_cell(out->series, s->cells[i]);
        }
    }
}

}  // namespace

constexpr NativeRow kSearchRows[] = {
    {"find", n_find},
    {"select", n_select},
    {"replace", n_replace},
};

const NativeTable kSearchNatives{"search", kSearchRows};

}  // namespace zorva::natives
