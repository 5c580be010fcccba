// The set natives union, intersect, difference and exclude, on two bitsets
// (bitwise) or two blocks (by value equality, in order of appearance).
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "natives/args.h"
#include "natives/arith.h"
#include "natives/bitset.h"
#include "natives/compare.h"
#include "natives/topics.h"

namespace zorva::natives {

namespace {

// Elements seen so far, bucketed by hash; membership is decided by
// equal_values within the bucket, so the answers are those of a linear scan.
class ValueSet {
public:
    bool contains(const Value& v) const {
        auto [from, to] = buckets_.equal_range(equality_hash(v));
        for (auto it = from; it != to; ++it)
            if (equal_values(*it->second, v)) return true;
        return false;
    }
    /// Adds an element; it must stay where it is while the set is used.
    void add(const Value& v) { buckets_.emplace(equality_hash(v), &v); }
    /// Adds every element of a block from its head.
    void add_all(const Value& block) {
        for (uint32_t i = 0; i < block.series->length; i++) add(block.series->cells[i]);
    }

private:
    std::unordered_multimap<uint64_t, const Value*> buckets_;
};

// ---------------------------------------------------------------- set natives

enum class SetOp { Union, Intersect, Difference, Exclude };

void bitset_op(Value* out, SetOp op, const Value& a, const Value& b) {
    bitset_new(out);
    for (uint32_t k = 0; k < kBitsetBytes; k++) {
        uint8_t x = bitset_byte(a, k), y = bitset_byte(b, k);
        uint8_t r = 0;
        switch (op) {
            case SetOp::Union: r = x | y; break;
            case SetOp::Intersect: r = x & y; break;
            case SetOp::Difference: r = x ^ y; break;
            case SetOp::Exclude: r = x & uint8_t(~y); break;
        }
        out->series->bytes[k] = r;
    }
}

// Appends the elements of `from` (from its head) that `keep` accepts, each
// unless an equal one is already in `seen` (when given).
template <typename Keep>
void append_kept(Series* result, const Value& from, ValueSet* seen, Keep keep) {
    for (uint32_t i = 0; i < from.series->length; i++) {
        const Value& e = from.series->cells[i];
        if (!keep(e) || (seen && seen->contains(e))) continue;
        series_append_cell(result, e);
        if (seen) seen->add(e);
    }
}

void block_op(Value* out, SetOp op, const Value& a, const Value& b) {
    Value result;
    set_block(&result, a.series->length + (op == SetOp::Union ? b.series->length : 0));
    Series* r = result.series;
    ValueSet seen, in_a, in_b;
    auto any = [](const Value&) { return true; };
    auto in_b_too = [&](const Value& e) { return in_b.contains(e); };
    auto not_in_b = [&](const Value& e) { return !in_b.contains(e); };
    switch (op) {
        case SetOp::Union:
            append_kept(r, a, &seen, any);
            append_kept(r, b, &seen, any);
            break;
        case SetOp::Intersect:
            in_b.add_all(b);
            append_kept(r, a, nullptr, in_b_too);
            break;
        case SetOp::Exclude:
            in_b.add_all(b);
            append_kept(r, a, nullptr, not_in_b);
            break;
        case SetOp::Difference:
            in_a.add_all(a);
            in_b.add_all(b);
            append_kept(r, a, &seen, not_in_b);
            append_kept(r, b, &seen, [&](const Value& e) { return !in_a.contains(e); });
            break;
    }
    *out = result;
}

// Two bitsets or two blocks; any other pair gives set1 unchanged. /case and
// /skip are accepted and have no effect.
template <SetOp Op>
void n_set_op(Value* out, Value* args, int count) {
    Value a = arg(args, count, 0), b = arg(args, count, 1);
    if (a.type == Type::Bitset && b.type == Type::Bitset)
        bitset_op(out, Op, a, b);
    else if (a.type == Type::Block && b.type == Type::Block)
        block_op(out, Op, a, b);
    else
        *out = a;
}

}  // namespace

constexpr NativeRow kSetRows[] = {
    {"union", n_set_op<SetOp::Union>},
    {"intersect", n_set_op<SetOp::Intersect>},
    {"difference", n_set_op<SetOp::Difference>},
    {"exclude", n_set_op<SetOp::Exclude>},
};

const NativeTable kSetNatives{"sets", kSetRows};

}  // namespace zorva::natives
