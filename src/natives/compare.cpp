// Value equality, value order and the comparison natives built on them.
#include "natives/compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_set>

#include "natives/args.h"
#include "natives/arith.h"
#include "natives/topics.h"
#include "runtime/ascii.h"
#include "runtime/series.h"

namespace zorva::natives {

namespace {

// ---------------------------------------------------------------- hashing

int64_t date_instant(const Value& d);

// Folds x into h; the shifts of h make the result depend on the order of calls, so the fields of a
// pair, a time or a block are always mixed in one fixed order.
uint64_t mix(uint64_t h, uint64_t x) {
    h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// Uses the standard library's string hash, which is only required to agree within one run of the
// program, so these hashes are not to be stored.
uint64_t hash_bytes(const void* p, size_t n) {
    return std::hash<std::string_view>()(std::string_view(static_cast<const char*>(p), n));
}

// Integers and decimals that are equal hash alike: both hash as a double,
// with -0.0 folded into 0.0.
uint64_t hash_number(double d) {
    // -0.0 == 0 holds, so this rewrites -0.0 as +0.0; the two have different bit patterns and
    // would otherwise hash apart although they compare equal.
    if (d == 0) d = 0;
    // Every NaN gets one fixed hash whatever its payload bits.
    if (std::isnan(d)) return 0x7ff8;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // Integers and decimals are both tagged as Decimal here, so integer 3 (converted to 3.0) and
    // decimal 3.0 give the same hash, as equal_values requires; integers above 2^53 that round to
    // the same double also share a hash, which only costs a collision.
    return mix(uint64_t(Type::Decimal), bits);
}

// Each case mixes into the type tag the same fields that equal_impl compares, so values equal by
// it hash alike; numbers are the exception and skip the tag, and depth bounds the walk into nested
// blocks.
uint64_t hash_value(const Value& v, int depth) {
    uint64_t h = uint64_t(v.type);
    switch (v.type) {
        case Type::Integer: return hash_number(double(v.integer));
        case Type::Decimal: return hash_number(v.decimal);
        case Type::Logic: return mix(h, v.logic);
        case Type::Char: return mix(h, v.character);
        case Type::Money: return mix(h, uint64_t(v.money));
        case Type::Pair: return mix(mix(h, uint64_t(v.pair.x)), uint64_t(v.pair.y));
        case Type::Time: return mix(mix(h, uint64_t(v.time.seconds)), uint64_t(v.time.nanos));
        case Type::Date: return mix(h, uint64_t(date_instant(v)));
        case Type::Tuple: {
            // Capped at ten bytes, the same bound tuple_length applies when comparing.
            int n = v.aux < 10 ? v.aux : 10;
            return mix(mix(h, n), hash_bytes(v.tuple, n));
        }
        case Type::String:
        case Type::Binary:
        case Type::File:
        case Type::Url:
        case Type::Email:
        case Type::Issue:
        case Type::Tag: {
            // The bytes from the value's index to the tail, with letter case counting, as
            // bytes_equal compares them.
            std::string_view bytes = v.series->view(v.index);
            return mix(h, hash_bytes(bytes.data(), bytes.size()));
        }
        case Type::Block:
        case Type::Paren: {
            // The cell count is always mixed, then at most the first four cells; equal blocks
            // share both, so they still agree.
            uint32_t n = remaining(v);
            h = mix(h, n);
            // Only depths 0 and 1 mix cells, so a block that contains itself is never walked
            // endlessly and one block costs at most 4 + 16 nested cell hashes.
            if (depth < 2)
                for (uint32_t i = 0; i < n && i < 4; i++)
                    h = mix(h, hash_value(*cell_at(v, i), depth + 1));
            return h;
        }
        case Type::Word:
        case Type::SetWord:
        case Type::GetWord:
        case Type::LitWord:
        // Words of every kind hash through canon of their symbol, the counterpart of same_name in
        // equal_impl.
        case Type::Refinement: return mix(h, canon(word_sym(v)));
        case Type::Datatype: return mix(h, uint64_t(v.datatype));
        // Only the error code is mixed, matching equal_impl; a missing error hashes like code 0.
        case Type::Error: return mix(h, v.error ? uint64_t(v.error->code) : 0);
        case Type::None:
        case Type::Unset: return h;
        default:  // equal only when they share their payload
            return mix(h, uint64_t(reinterpret_cast<uintptr_t>(v.handle)));
    }
}

// ---------------------------------------------------------------- equality

// Blocks can contain themselves, so every pair entered is remembered while
// it is compared (g.compare): meeting one again means the walk has gone
// round a cycle, and the pair is taken as equal. Pairs found equal are
// remembered until the outermost comparison ends, so shared sub-blocks are
// compared once (no blow-up on blocks that hold themselves several times).

// Enters one level of block comparison; false when the pair is already being
// compared further up. Leaving (also by an error) restores the state.
class BlockGuard {
public:
    // check_stack runs before anything changes: if it raises, the constructor never completes and
    // no destructor runs, so depth must not be raised yet. Depth is raised before either early
    // return so the destructor's decrement always balances it.
    explicit BlockGuard(const BlockPair& p) : pair_(p) {
        check_stack();
        ++g.compare.depth;
        // A pair already proven equal in this outermost comparison counts as repeated without
        // being entered again.
        if (g.compare.proven.count(p)) {
            repeated_ = true;
            return;
        }
        // insert fails when the pair is already on the path of comparisons above, which means a
        // cycle; only the guard that inserted the pair erases it, so an inner repeat cannot remove
        // its outer entry.
        tracked_ = g.compare.active.insert(p).second;
        repeated_ = !tracked_;
    }
    ~BlockGuard() {
        if (tracked_) g.compare.active.erase(pair_);
        // When the outermost guard leaves, the proven cache is emptied, since blocks can change
        // between separate comparisons; strict stays fixed within one outermost call, so the cache
        // never mixes strict and loose results.
        if (--g.compare.depth == 0) g.compare.proven.clear();
    }
    /// Records that the pair compared equal.
    void proven() {
        // At depth 1 the pair is not recorded, because the cache is cleared as that guard leaves
        // anyway.
        if (g.compare.depth > 1) g.compare.proven.insert(pair_);
    }
    // Copies are refused because each copy's destructor would erase the pair and lower the depth a
    // second time.
    BlockGuard(const BlockGuard&) = delete;
    BlockGuard& operator=(const BlockGuard&) = delete;
    bool repeated() const { return repeated_; }

private:
    // Holds both series and both indexes, so one series compared at two positions makes different
    // pairs.
    BlockPair pair_;
    bool tracked_ = false, repeated_ = false;
};

// One instant in seconds: day * 86400 plus seconds, less the zone scaled by 60 (so the zone counts
// minutes). Day 1, 3600 seconds, zone 60 gives 86400 + 3600 - 3600 = 86400, the same as day 1, 0
// seconds, zone 0, so those two dates compare and hash equal.
int64_t date_instant(const Value& d) {
    return wrap_sub(wrap_add(wrap_mul(d.date.day, 86400), d.date.seconds),
                    int64_t{d.date.zone} * 60);
}

// The tuple's length from aux, never more than ten bytes.
int tuple_length(const Value& v) {
    return std::min<int>(v.aux, 10);
}

// Texts and binaries: the bytes from each position to the tail, case counting.
bool bytes_equal(const Value& a, const Value& b) {
    // Compared from each value's own index; a zero-length tail skips memcmp, so the byte pointers
    // are not touched when nothing remains.
    uint32_t n = remaining(a);
    return n == remaining(b) &&
           (n == 0 || std::memcmp(a.series->bytes + a.index, b.series->bytes + b.index, n) == 0);
}

// Declared ahead because blocks_equal and equal_impl call each other.
bool equal_impl(const Value& a, const Value& b, bool strict);

bool blocks_equal(const Value& a, const Value& b, bool strict) {
    uint32_t n = remaining(a);
    // Lengths are checked before the guard is built, so unequal sizes cost no cycle bookkeeping.
    if (n != remaining(b)) return false;
    BlockGuard guard(BlockPair{a.series, b.series, a.index, b.index});
    // Covers both a pair proven earlier and a cycle: comparing a block that holds itself with
    // itself meets the pair (b, b) again at its own cell and takes it as equal instead of
    // recursing forever.
    if (guard.repeated()) return true;
    for (uint32_t i = 0; i < n; i++)
        if (!equal_impl(*cell_at(a, i), *cell_at(b, i), strict)) return false;
    // Recorded only after every cell matched; the early return false above leaves the pair
    // unproven.
    guard.proven();
    return true;
}

// Equality of two values; strict refuses an integer equal to a decimal, down
// through nested blocks as well.
bool equal_impl(const Value& a, const Value& b, bool strict) {
    // Differing types are settled first, so even loosely a word and a set-word of the same
    // spelling are unequal; only integer against decimal crosses types, through double, where 1
    // equals 1.0.
    if (a.type != b.type) {
        if (strict) return false;
        if (a.type == Type::Integer && b.type == Type::Decimal)
            return static_cast<double>(a.integer) == b.decimal;
        if (a.type == Type::Decimal && b.type == Type::Integer)
            return a.decimal == static_cast<double>(b.integer);
        return false;
    }
    switch (a.type) {
        case Type::None:
        case Type::Unset: return true;
        case Type::Logic: return a.logic == b.logic;
        case Type::Integer: return a.integer == b.integer;
        case Type::Money: return a.money == b.money;
        // Plain double ==: NaN never equals itself, while 0.0 equals -0.0.
        case Type::Decimal: return a.decimal == b.decimal;
        case Type::Char: return a.character == b.character;
        case Type::Tuple: {
            int n = tuple_length(a);
            return n == tuple_length(b) && std::memcmp(a.tuple, b.tuple, n) == 0;
        }
        case Type::Pair: return a.pair.x == b.pair.x && a.pair.y == b.pair.y;
        case Type::String:
        case Type::Binary:
        case Type::File:
        case Type::Url:
        case Type::Email:
        case Type::Issue:
        case Type::Tag: return bytes_equal(a, b);
        case Type::Block:
        case Type::Paren: return blocks_equal(a, b, strict);
        case Type::Word:
        case Type::SetWord:
        case Type::GetWord:
        case Type::LitWord:
        case Type::Refinement: return same_name(word_sym(a), word_sym(b));
        case Type::Time: return a.time.seconds == b.time.seconds && a.time.nanos == b.time.nanos;
        case Type::Date: return date_instant(a) == date_instant(b);
        case Type::Datatype: return a.datatype == b.datatype;
        // Objects, functions and images are equal only when they are the same payload, not by
        // contents.
        case Type::Object: return a.object == b.object;
        case Type::Function:
        case Type::Native:
        case Type::Op:
        case Type::Routine: return a.func == b.func;
        case Type::Error:
            // Two errors compare by code; when either is missing, they are equal only if both are.
            return a.error && b.error ? a.error->code == b.error->code : a.error == b.error;
        case Type::Image: return a.image == b.image;
        case Type::Bitset:
        case Type::Path:
        case Type::SetPath:
        case Type::GetPath:
        // Bitsets and paths compare by shared series alone; neither contents nor index is looked
        // at.
        case Type::LitPath: return a.series == b.series;
        default: return a.handle == b.handle;
    }
}

// ---------------------------------------------------------------- order

template <typename T>
int order_of(T x, T y) {
    // Uses only <, so a NaN orders as 0 against anything.
    return x < y ? -1 : (y < x ? 1 : 0);
}

// The payload of a value that a decimal is ordered against, read as an
// integer; false for values whose payload is storage (no order with those).
bool payload_integer(const Value& v, int64_t* out) {
    switch (v.type) {
        case Type::None:
        case Type::Unset: *out = 0; return true;
        case Type::Logic: *out = v.logic; return true;
        case Type::Integer: *out = v.integer; return true;
        case Type::Money: *out = v.money; return true;
        case Type::Char: *out = v.character; return true;
        case Type::Pair: *out = v.pair.x; return true;
        case Type::Time: *out = v.time.seconds; return true;
        case Type::Date: *out = v.date.day; return true;
        case Type::Datatype: *out = static_cast<int64_t>(v.datatype); return true;
        case Type::Error: *out = v.error ? v.error->code : 0; return true;
        case Type::Tuple: {
            uint64_t u = 0;
            // Bytes 0 to 7 are read whatever the tuple's length, byte 0 least significant: 1.2.3
            // with zeros after reads as 0x030201, which is 197121.
            for (int i = 7; i >= 0; i--) u = u << 8 | v.tuple[i];
            *out = static_cast<int64_t>(u);
            return true;
        }
        default: return false;
    }
}

// Byte-wise order of two texts; a prefix comes before the longer text.
int text_order(std::string_view x, std::string_view y, bool fold_case) {
    // Bytes compare as unsigned, so bytes above 127 sort after ASCII; with fold_case each byte
    // goes through ascii_lower first. "abc" against "ab" matches for two bytes and then orders by
    // size, giving 1.
    size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; i++) {
        uint8_t cx = static_cast<uint8_t>(x[i]), cy = static_cast<uint8_t>(y[i]);
        if (fold_case) {
            cx = ascii_lower(cx);
            cy = ascii_lower(cy);
        }
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    return order_of(x.size(), y.size());
}

// The types whose identity is their storage and position for same_values.
bool is_identity_series(Type t) {
    return is_any_string(t) || t == Type::Binary || t == Type::Block || t == Type::Paren;
}

// ---------------------------------------------------------------- natives

void n_equal(Value* out, Value* args, int count) {
    set_logic(out, equal_values(arg(args, count, 0), arg(args, count, 1)));
}
void n_not_equal(Value* out, Value* args, int count) {
    set_logic(out, !equal_values(arg(args, count, 0), arg(args, count, 1)));
}
void n_strict_equal(Value* out, Value* args, int count) {
    set_logic(out, strict_equal_values(arg(args, count, 0), arg(args, count, 1)));
}
void n_strict_not_equal(Value* out, Value* args, int count) {
    set_logic(out, !strict_equal_values(arg(args, count, 0), arg(args, count, 1)));
}
void n_same(Value* out, Value* args, int count) {
    set_logic(out, same_values(arg(args, count, 0), arg(args, count, 1)));
}

// The ordering natives always pass case_sensitive true.
int order_args(Value* args, int count) {
    return compare_values(arg(args, count, 0), arg(args, count, 1), true);
}
void n_lesser(Value* out, Value* args, int count) {
    set_logic(out, order_args(args, count) < 0);
}
void n_greater(Value* out, Value* args, int count) {
    set_logic(out, order_args(args, count) > 0);
}
void n_lesser_or_equal(Value* out, Value* args, int count) {
    set_logic(out, order_args(args, count) <= 0);
}
void n_greater_or_equal(Value* out, Value* args, int count) {
    set_logic(out, order_args(args, count) >= 0);
}

// Pairs and tuples combine element-wise; other values pick one side, and
// ties (or values with no order) pick value1.
void min_max(Value* out, Value* args, int count, bool want_max) {
    // Copied so that the tuple branch may clear out before reading both inputs, even if out shares
    // storage with an argument.
    const Value a = arg(args, count, 0), b = arg(args, count, 1);
    if (a.type == Type::Pair && b.type == Type::Pair) {
        auto pick = [&](int64_t x, int64_t y) {
            return want_max ? std::max(x, y) : std::min(x, y);
        };
        // Each coordinate is picked on its own: the maximum of 1x5 and 3x2 is 3x5.
        set_pair(out, pick(a.pair.x, b.pair.x), pick(a.pair.y, b.pair.y));
    } else if (a.type == Type::Tuple && b.type == Type::Tuple) {
        // The result takes the longer length and picks each byte on its own.
        int n = std::max(tuple_length(a), tuple_length(b));
        clear(out);
        out->type = Type::Tuple;
        out->aux = static_cast<uint16_t>(n);
        for (int i = 0; i < n; i++)
            out->tuple[i] =
                want_max ? std::max(a.tuple[i], b.tuple[i]) : std::min(a.tuple[i], b.tuple[i]);
        if (n < 4) out->tuple[3] = 255;
    } else {
        // b wins only on a strict order, so ties and unordered pairs keep a: the maximum of 2 and
        // "x" orders as 0 and returns 2.
        int order = compare_values(a, b, true);
        *out = (want_max ? order < 0 : order > 0) ? b : a;
    }
}
void n_minimum(Value* out, Value* args, int count) {
    min_max(out, args, count, false);
}
void n_maximum(Value* out, Value* args, int count) {
    min_max(out, args, count, true);
}

}  // namespace

uint64_t equality_hash(const Value& v) {
    return hash_value(v, 0);
}

bool equal_values(const Value& a, const Value& b) {
    return equal_impl(a, b, false);
}

bool strict_equal_values(const Value& a, const Value& b) {
    return a.type == b.type && equal_impl(a, b, true);
}

// Series values are the same only when they share storage and position; any
// other values when they are strictly equal.
bool same_values(const Value& a, const Value& b) {
    // Two literals "ab" and "ab" are separate series and so not the same, while same? 1 1 falls
    // through to strict equality and is true.
    if (is_identity_series(a.type) && is_identity_series(b.type))
        return a.series == b.series && a.index == b.index;
    return equal_impl(a, b, true);
}

// The first rule that fits the two datatypes decides; numbers first, so an
// integer and a decimal order by value.
int compare_values(const Value& a, const Value& b, bool case_sensitive) {
    Type ta = a.type, tb = b.type;
    if (ta == Type::Integer && tb == Type::Integer) return order_of(a.integer, b.integer);
    // With a decimal on either side, the other value's payload is read as an integer and the order
    // is flipped when the decimal is on the right. 2.5 against 1x9 compares 2.5 with 1 and gives
    // 1; with the arguments swapped it gives -1. A value with no integer payload, such as a
    // string, gives 0.
    if (ta == Type::Decimal || tb == Type::Decimal) {
        if (ta == tb) return order_of(a.decimal, b.decimal);
        const Value& other = ta == Type::Decimal ? b : a;
        double d = ta == Type::Decimal ? a.decimal : b.decimal;
        int64_t p;
        if (!payload_integer(other, &p)) return 0;
        int order = order_of(d, static_cast<double>(p));
        return ta == Type::Decimal ? order : -order;
    }
    // Words of any kinds order by spelling with case folded, and this comes before the type test,
    // so a word and a set-word are ordered too.
    if (is_any_word(ta) && is_any_word(tb))
        return text_order(spelling_view(word_sym(a)), spelling_view(word_sym(b)), true);
    // Any other pair of differing types has no order.
    if (ta != tb) return 0;
    switch (ta) {
        case Type::Char: return order_of(a.character, b.character);
        case Type::Pair: {
            int order = order_of(a.pair.x, b.pair.x);
            return order ? order : order_of(a.pair.y, b.pair.y);
        }
        case Type::Tuple: {
            // Up to the longer length, byte by byte; the first differing byte decides.
            int n = std::max(tuple_length(a), tuple_length(b));
            for (int i = 0; i < n; i++)
                if (a.tuple[i] != b.tuple[i]) return a.tuple[i] < b.tuple[i] ? -1 : 1;
            return 0;
        }
        case Type::Date: return order_of(date_instant(a), date_instant(b));
        case Type::Time:
            // Seconds plus nanoseconds are ordered as one double.
            return order_of(a.time.seconds + a.time.nanos / 1e9,
                            b.time.seconds + b.time.nanos / 1e9);
        case Type::Money: return order_of(a.money, b.money);
        case Type::String:  // whole series from the head, whatever the positions
            // Both strings are read from their heads, so two strings at different indexes over the
            // same series give 0.
            return text_order(a.series->view(0), b.series->view(0), !case_sensitive);
        // Binaries, blocks and every other type give 0 (no order).
        default: return 0;
    }
}

// Each row binds a native's name to its function.
constexpr NativeRow kCompareRows[] = {
    {"equal?", n_equal},
    {"not-equal?", n_not_equal},
    {"strict-equal?", n_strict_equal},
    {"strict-not-equal?", n_strict_not_equal},
    {"same?", n_same},
    {"lesser?", n_lesser},
    {"greater?", n_greater},
    {"lesser-or-equal?", n_lesser_or_equal},
    {"greater-or-equal?", n_greater_or_equal},
    {"minimum", n_minimum},
    {"maximum", n_maximum},
};

const NativeTable kCompareNatives{"comparison", kCompareRows};

}  // namespace zorva::natives
