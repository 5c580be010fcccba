// Ordering and selection over blocks: sort (in place, by records, with a
// comparator), unique, minimum-of and maximum-of.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "eval/eval.h"
#include "natives/args.h"
#include "natives/compare.h"
#include "natives/modify.h"
#include "natives/topics.h"
#include "runtime/ascii.h"
#include "runtime/memory.h"
#include "runtime/series.h"

namespace zorva::natives {

namespace {

// Record numbers in some order (plain numbers: outside the collector's heap).
using Positions = runtime::untraced_vector<uint32_t>;
// Integer keys, each with its record number.
using KeyedPositions = runtime::untraced_vector<std::pair<int64_t, uint32_t>>;

// ---------------------------------------------------------------- element order

// What one sort call orders by; each call has its own, so a comparator may sort too.
struct SortSettings {
    bool exact = false;  // /case: text compares with letter case
    bool all = false;    // /all: differing datatypes order by datatype number
    bool reverse = false;
    FunctionRecord* comparator = nullptr;
    runtime::traced_vector<Value> cells;  // argument cells handed to the comparator
    bool stopped = false;                 // a comparator broke out; the sort is abandoned
};

template <typename T>
int order_of(T x, T y) {
    return x < y ? -1 : (y < x ? 1 : 0);
}

bool is_text_like(Type t) {
    return is_any_string(t) || t == Type::Binary;
}

// Text order from each value's position; a prefix sorts before the longer text.
int text_order(const Value& a, const Value& b, bool exact) {
    std::string_view x = a.series->view(a.index), y = b.series->view(b.index);
    size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; i++) {
        auto cx = uint8_t(x[i]), cy = uint8_t(y[i]);
        if (!exact) {
            cx = ascii_lower(cx);
            cy = ascii_lower(cy);
        }
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    return order_of(x.size(), y.size());
}

// Calls the comparator with a and b; its result gives the sign of the order.
int call_comparator(SortSettings& s, const Value& a, const Value& b) {
    FunctionRecord* f = s.comparator;
    std::memset(static_cast<void*>(s.cells.data()), 0, s.cells.size() * sizeof(Value));
    if (f->arg_count > 0) s.cells[0] = a;
    if (f->arg_count > 1) s.cells[1] = b;
    Value r;
    eval::call_function(&r, f, s.cells.data(), f->cell_count);
    if (g.status != kRunning) s.stopped = true;
    switch (r.type) {
        case Type::Integer: return order_of<int64_t>(r.integer, 0);
        case Type::Decimal: return order_of(r.decimal, 0.0);
        case Type::Logic: return r.logic ? 1 : -1;
        default: return 0;
    }
}

// The order sort puts a and b in: above 0 when a belongs after b.
int sort_order(SortSettings& s, const Value& a, const Value& b) {
    if (s.stopped) return 0;
    int c;
    if (s.comparator)
        c = call_comparator(s, a, b);
    else if (a.type == Type::Integer && b.type == Type::Integer)
        c = order_of(a.integer, b.integer);
    else if (s.all && a.type != b.type)
        c = order_of(int(a.type), int(b.type));
    else if (a.type == b.type && is_text_like(a.type))
        c = text_order(a, b, s.exact);
    else
        c = compare_values(a, b, true);
    return s.reverse ? -c : c;
}

// ---------------------------------------------------------------- sorting records

// Records are sorted by a stable merge sort: O(n log n), and equal records
// keep their order. Runs of this many are insertion-sorted first.
constexpr size_t kInsertionRun = 16;

// Orders record numbers by their keys; keys[r] is the key element of record r.
class RecordSorter {
public:
    RecordSorter(SortSettings& s, const Value* keys, size_t count)
        : s_(s), keys_(keys), order_(count) {
        for (size_t r = 0; r < count; r++) order_[r] = uint32_t(r);
    }

    // The record numbers in their sorted order.
    Positions sort() {
        merge_sort();
        return std::move(order_);
    }

private:
    bool after(uint32_t a, uint32_t b) { return sort_order(s_, keys_[a], keys_[b]) > 0; }

    // Insertion-sorted runs, then merges of doubling width; a record is taken
    // from the right run only when the left one belongs after it (stable).
    void merge_sort() {
        size_t n = order_.size();
        for (size_t lo = 0; lo < n; lo += kInsertionRun) {
            size_t hi = std::min(n, lo + kInsertionRun);
            for (size_t i = lo + 1; i < hi; i++) {
                uint32_t x = order_[i];
                size_t j = i;
                for (; j > lo && after(order_[j - 1], x); j--) order_[j] = order_[j - 1];
                order_[j] = x;
            }
        }
        Positions buffer(n);
        for (size_t width = kInsertionRun; width < n; width *= 2) {
            for (size_t lo = 0; lo < n; lo += 2 * width) {
                size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
                size_t i = lo, j = mid, k = lo;
                if (mid < hi && after(order_[mid - 1], order_[mid])) {
                    while (i < mid && j < hi)
                        buffer[k++] = after(order_[i], order_[j]) ? order_[j++] : order_[i++];
                }
                while (i < mid) buffer[k++] = order_[i++];
                while (j < hi) buffer[k++] = order_[j++];
            }
            order_.swap(buffer);
        }
    }

    SortSettings& s_;
    const Value* keys_;
    Positions order_;
};

bool all_integers(const Value* keys, size_t count) {
    return std::all_of(keys, keys + count, [](const Value& v) { return v.type == Type::Integer; });
}

// The stable order of integer keys: for each place, the number of the
// record that goes there (equal keys keep their records' order). Keys that
// all fit in 32 bits are sorted packed with their record numbers in single
// words (key above, number below), in half the memory of key and number
// pairs; wider keys are sorted as pairs.
Positions integer_order(const Value* keys, size_t count, bool reverse) {
    Positions order(count);
    bool narrow = std::all_of(keys, keys + count, [](const Value& v) {
        return v.integer >= INT32_MIN && v.integer <= INT32_MAX;
    });
    if (narrow) {
        runtime::untraced_vector<uint64_t> packed(count);
        for (size_t r = 0; r < count; r++) {
            // the key's order as an unsigned number, inverted for /reverse
            uint32_t key = uint32_t(int32_t(keys[r].integer)) ^ 0x80000000u;
            packed[r] = uint64_t(reverse ? ~key : key) << 32 | r;
        }
        std::sort(packed.begin(), packed.end());
        for (size_t r = 0; r < count; r++) order[r] = uint32_t(packed[r]);
        return order;
    }
    KeyedPositions pairs(count);
    for (size_t r = 0; r < count; r++) pairs[r] = {keys[r].integer, uint32_t(r)};
    auto by_key = [reverse](const auto& a, const auto& b) {
        if (a.first != b.first) return reverse ? a.first > b.first : a.first < b.first;
        return a.second < b.second;
    };
    std::sort(pairs.begin(), pairs.end(), by_key);
    for (size_t r = 0; r < count; r++) order[r] = pairs[r].second;
    return order;
}

// Sorts single-element records that are all integers, with no comparator:
// keys are read from the block, sorted stably with their positions, and the
// cells permuted in place (so new-line markers travel with their values).
// False when some element is not an integer.
bool sort_integers_in_place(Series* block, uint32_t from, size_t records, bool reverse) {
    Value* cells = block->cells + from;
    if (!all_integers(cells, records)) return false;
    series_changed(block);
    Positions order = integer_order(cells, records, reverse);
    // cycle by cycle: position r takes the cell that was at order[r]; a
    // placed position is marked by pointing at itself
    for (size_t start = 0; start < records; start++) {
        if (order[start] == start) continue;
        Value held = cells[start];
        size_t r = start;
        for (;;) {
            size_t src = order[r];
            order[r] = uint32_t(r);
            if (src == start) {
                cells[r] = held;
                break;
            }
            cells[r] = cells[src];
            r = src;
        }
    }
    return true;
}

// Sorts the range [from, from + length) of a block in records of `size`
// elements, each keyed by its element `key`. The range is sorted as a copy
// and written back, so a comparator that changes the block cannot make the
// sort read past its end.
void sort_range(SortSettings& s, Series* block, uint32_t from, uint32_t length, uint32_t size,
                uint32_t key) {
    size_t records = length / size;
    if (records < 2) return;
    if (size == 1 && !s.comparator && sort_integers_in_place(block, from, records, s.reverse))
        return;
    // a comparator may drop the block's values: these copies keep them alive
    runtime::traced_vector<Value> items(block->cells + from, block->cells + from + records * size);
    runtime::traced_vector<Value> keys(records);
    for (size_t r = 0; r < records; r++) keys[r] = items[r * size + key];
    Positions order;
    if (!s.comparator && all_integers(keys.data(), records))
        order = integer_order(keys.data(), records, s.reverse);
    else
        order = RecordSorter(s, keys.data(), records).sort();
    if (s.stopped || block->length < from + records * size) return;
    series_changed(block);
    Value* dest = block->cells + from;
    for (size_t r = 0; r < records; r++)
        std::copy_n(items.begin() + order[r] * size, size, dest + r * size);
}

// ---------------------------------------------------------------- natives

void n_sort(Value* out, Value* args, int count) {
    static const Sym kCase = sym("case"), kSkip = sym("skip"), kCompare = sym("compare"),
                     kPart = sym("part"), kAll = sym("all"), kReverse = sym("reverse");
    const Value& series = arg(args, count, 0);
    *out = series;
    if (!is_any_block(series.type)) return;
    SortSettings s;
    s.exact = has_refinement(args, count, kCase);
    s.all = has_refinement(args, count, kAll);
    s.reverse = has_refinement(args, count, kReverse);
    int64_t size = 1, key = 1;
    if (has_refinement(args, count, kSkip))
        if (const Value* v = refinement_arg(args, count, kSkip); v && v->type == Type::Integer)
            size = v->integer;
    if (has_refinement(args, count, kCompare)) {
        if (const Value* c = refinement_arg(args, count, kCompare)) {
            if (c->type == Type::Integer) {
                key = c->integer;
            } else if (c->type == Type::Function || c->type == Type::Native ||
                       c->type == Type::Op) {
                s.comparator = c->func;
                s.cells.resize(std::max<size_t>(c->func->cell_count, 2));
            }
        }
    }
    uint32_t length = remaining(series);
    if (has_refinement(args, count, kPart))
        if (const Value* range = refinement_arg(args, count, kPart))
            length = uint32_t(std::min<int64_t>(length, part_count(series, *range)));
    if (size <= 1) {
        size = 1;
        key = 1;
    }
    key = std::clamp<int64_t>(key, 1, size);  // a key past the record is its last element
    if (size > length) return;
    sort_range(s, series.series, series.index, length, uint32_t(size), uint32_t(key - 1));
}

// Spreads every input bit over the whole word, so a table index taken from
// the low bits stays well distributed.
uint64_t finish_hash(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// A new block of the elements from the position, each kept only when no
// element kept before equals it. Kept elements are found again through an
// open-addressed table of hashes, so long blocks stay fast.
void n_unique(Value* out, Value* args, int count) {
    const Value& set = arg(args, count, 0);
    if (set.type != Type::Block) {
        *out = set;
        return;
    }
    uint32_t n = remaining(set);
    const Value* src = n ? cell_at(set) : nullptr;
    set_block(out, n);
    Series* dest = out->series;
    size_t mask = 15;
    while (mask < size_t(n) * 2) mask = mask * 2 + 1;
    std::vector<uint32_t> table(mask + 1, UINT32_MAX);  // kept element number, or empty
    std::vector<uint64_t> hashes;
    hashes.reserve(n);
    for (uint32_t i = 0; i < n; i++) {
        uint64_t h = finish_hash(equality_hash(src[i]));
        size_t slot = h & mask;
        bool seen = false;
        for (; table[slot] != UINT32_MAX; slot = (slot + 1) & mask) {
            uint32_t k = table[slot];
            if (hashes[k] == h && equal_values(dest->cells[k], src[i])) {
                seen = true;
                break;
            }
        }
        if (seen) continue;
        table[slot] = uint32_t(hashes.size());
        hashes.push_back(h);
        series_append_cell(dest, src[i]);
    }
}

// The kind of value a value order compares within: the numbers together,
// the word types together, every other datatype by itself.
int order_kind(const Value& v) {
    if (v.type == Type::Decimal) return int(Type::Integer);
    if (is_any_word(v.type)) return int(Type::Word);
    return int(v.type);
}

// True when value order ranks the n elements kind by kind: each kind in
// one line (no NaN, which no number is below or above), and no order
// between different kinds (decimals, which value order also ranks against
// chars, money, times and more, only among numbers).
template <typename Element>
bool ranked_by_kind(uint32_t n, Element element) {
    Value v;
    bool decimals = false, others = false;
    for (uint32_t i = 0; i < n; i++) {
        element(i, &v);
        if (v.type == Type::Decimal) {
            if (v.decimal != v.decimal) return false;
            decimals = true;
        } else if (order_kind(v) != int(Type::Integer)) {
            others = true;
        }
    }
    return !(decimals && others);
}

// The first element of the whole block that no later one beats (is below,
// or above for the maximum), and its 1-based index; text and binaries are
// scanned as chars and integers. Values with no order between them (a
// string and an integer) beat neither.
void min_max_of(Value* out, const Value& series, bool want_max) {
    if (!is_any_block(series.type) && !is_text_like(series.type)) {
        set_none(out);
        return;
    }
    Series* s = series.series;
    auto element = [&](uint32_t i, Value* v) {
        if (s->is_cells())
            *v = s->cells[i];
        else if (series.type == Type::Binary)
            set_integer(v, s->bytes[i]);
        else
            set_char(v, s->bytes[i]);
        v->flags &= uint8_t(~kFlagNewLine);
    };
    auto beats = [want_max](const Value& later, const Value& held) {
        int c = compare_values(later, held, true);
        return want_max ? c > 0 : c < 0;
    };
    set_block(out, 2);
    uint32_t n = s->length;
    if (n == 0) return;
    Value best, next;
    uint32_t at = 0;
    if (ranked_by_kind(n, element)) {
        // back from the tail, with the best later element of each kind: an
        // element that the best later one of its kind does not beat is kept
        std::array<Value, kTypeCount> later;
        std::array<bool, kTypeCount> seen{};
        for (uint32_t k = n; k-- > 0;) {
            element(k, &next);
            int kind = order_kind(next);
            if (!seen[kind] || !beats(later[kind], next)) at = k;
            if (!seen[kind] || beats(next, later[kind])) later[kind] = next;
            seen[kind] = true;
        }
    } else {
        for (;; at++) {
            element(at, &best);
            uint32_t j = at + 1;
            for (; j < n; j++) {
                element(j, &next);
                if (beats(next, best)) break;
            }
            if (j == n) break;  // the last element is never beaten
        }
    }
    element(at, &best);
    series_append_cell(out->series, best);
    series_append_cell(out->series, *set_integer(&next, int64_t(at) + 1));
}

void n_minimum_of(Value* out, Value* args, int count) {
    min_max_of(out, arg(args, count, 0), false);
}
void n_maximum_of(Value* out, Value* args, int count) {
    min_max_of(out, arg(args, count, 0), true);
}

}  // namespace

constexpr NativeRow kSortRows[] = {
    {"sort", n_sort},
    {"unique", n_unique},
    {"minimum-of", n_minimum_of},
    {"maximum-of", n_maximum_of},
};

const NativeTable kSortNatives{"sorting", kSortRows};

}  // namespace zorva::natives
