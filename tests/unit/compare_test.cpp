// Value equality, value order and the comparison natives.
#include "natives/compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "natives/registry.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "test_values.h"

using namespace zorva::runtime;
using namespace zorva::natives;
using namespace test_values;

namespace {

// Returns a copy that shares the series but looks at another position.
Value at(Value v, uint32_t index) {
    v.index = index;
    return v;
}

// Calls a registered comparison native with two arguments.
Value call(const char* name, const Value& a, const Value& b) {
    NativeFn fn = registered_handler(name);
    EXPECT_NE(fn, nullptr) << name;
    Value args[2] = {a, b}, out;
    // The result starts as none, so a missing handler yields none instead of garbage.
    set_none(&out);
    if (fn) fn(&out, args, 2);
    return out;
}
bool call_logic(const char* name, const Value& a, const Value& b) {
    // A result that is not logic fails here, and its logic field is read regardless.
    Value r = call(name, a, b);
    EXPECT_EQ(r.type, Type::Logic) << name;
    return r.logic;
}

}  // namespace

// Loose equality compares integers with decimals by value and folds the case of words but not of
// text. Strict equality also demands the same datatype. Series compare from their positions, so
// two values both past their tails are equal as empty. Each pair is also checked swapped, so
// equality must be symmetric.
TEST(Compare, EqualityLooseAndStrict) {
    Value s = S("ab");
    struct {
        Value a, b;
        bool equal, strict;
        const char* what;
    } cases[] = {
        {I(1), D(1.0), true, false, "1 = 1.0"},
        {D(0.5), I(0), false, false, "0.5 vs 0"},
        {B({I(1)}), B({D(1.0)}), true, false, "[1] = [1.0]"},
        {S("abc"), S("ABC"), false, false, "text keeps case"},
        {W("abc", Type::LitWord), W("ABC", Type::LitWord), true, true, "words fold case"},
        {W("abc"), W("abc", Type::LitWord), false, false, "word kinds differ"},
        {S("a"), S("a", Type::File), false, false, "string vs file"},
        {at(s, 1), S("b"), true, true, "compared from the position"},
        {at(s, 5), at(S("xyz"), 3), true, true, "both past their tails"},
        {D(NAN), D(NAN), false, false, "NaN never equal"},
        {None(), None(), true, true, "none"},
        {Unset(), Unset(), true, true, "unset"},
        {I(0), None(), false, false, "zero is not none"},
        {M(10000), I(10000), false, false, "money vs integer"},
        {M(10000), M(10000), true, true, "money"},
        {T({1, 2, 3}), T({1, 2, 3, 255}), false, false, "tuple lengths"},
        {T({1, 2, 3}), T({1, 2, 3}), true, true, "tuples"},
        {Tm(1, 5), Tm(1, 6), false, false, "time nanoseconds count"},
        {Dt(2000, 1, 1, 12, 0, 0, 60), Dt(2000, 1, 1, 11), true, true, "dates by instant"},
        {Dt(2000, 1, 1, 11, 0, 0, 0, 5), Dt(2000, 1, 1, 11), true, true, "date nanos ignored"},
        {P(1, 2), P(1, 2), true, true, "pairs"},
        {P(1, 2), P(2, 1), false, false, "pairs differ"},
        {C('a'), C('A'), false, false, "chars keep case"},
        {B({I(1), B({I(2), S("a")})}), B({I(1), B({I(2), S("a")})}), true, true, "nested"},
        {B({I(1), B({I(2), S("a")})}), B({I(1), B({I(2), S("A")})}), false, false, "nested text"},
        {B({I(1)}), B({I(1), I(2)}), false, false, "block lengths"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(equal_values(c.a, c.b), c.equal) << c.what;
        EXPECT_EQ(equal_values(c.b, c.a), c.equal) << c.what << " (swapped)";
        EXPECT_EQ(strict_equal_values(c.a, c.b), c.strict) << c.what;
    }
}

// Bitsets compare by storage: the same series at another index is equal, while two fresh series of
// the same size are not. Datatype values compare by the type they name.
TEST(Compare, IdentityPayloadsCompareByStorage) {
    Value bits1, bits2;
    set_series(&bits1, Type::Bitset, series_new(SeriesKind::Bytes, 32));
    set_series(&bits2, Type::Bitset, series_new(SeriesKind::Bytes, 32));
    Value same_bits = bits1;
    same_bits.index = 3;
    EXPECT_TRUE(equal_values(bits1, same_bits));
    EXPECT_FALSE(equal_values(bits1, bits2));
    Value int_type, int_type2, dec_type;
    set_datatype(&int_type, Type::Integer);
    set_datatype(&int_type2, Type::Integer);
    set_datatype(&dec_type, Type::Decimal);
    EXPECT_TRUE(equal_values(int_type, int_type2));
    EXPECT_FALSE(equal_values(int_type, dec_type));
    Value yes, no;
    set_logic(&yes, true);
    set_logic(&no, false);
    EXPECT_FALSE(equal_values(yes, no));
    EXPECT_TRUE(equal_values(no, no));
}

// Blocks that contain themselves (directly or through each other) compare
// without running away; structures that unfold alike are equal.
TEST(Compare, CyclicBlocksTerminate) {
    Value a = B({I(1)}), b = B({I(1)}), c = B({I(2)}), d = B({I(1)});
    series_append_cell(a.series, a);  // a: [1 a]
    series_append_cell(b.series, b);  // b: [1 b]
    series_append_cell(c.series, c);  // c: [2 c]
    // d unfolds into the same endless [1 [1 ...]] as a, although its cycle is two blocks long.
    Value inner = B({I(1), d});       // d: [1 [1 d]]
    series_append_cell(d.series, inner);
    EXPECT_TRUE(equal_values(a, a));
    EXPECT_TRUE(equal_values(a, b));
    EXPECT_TRUE(strict_equal_values(a, b));
    EXPECT_FALSE(equal_values(a, c));
    EXPECT_TRUE(equal_values(a, d));
    Value x = B({W("x")}), y = B({W("x")});  // x: [x y], y: [x x]
    series_append_cell(x.series, y);
    series_append_cell(y.series, x);
    EXPECT_TRUE(equal_values(x, y));
    EXPECT_FALSE(equal_values(x, a));
    // A cycle that differs only far down still differs.
    Value deep = B({I(1)}), tail = deep;
    for (int i = 0; i < 100; i++) {
        Value next = B({I(1)});
        series_append_cell(tail.series, next);
        tail = next;
    }
    series_append_cell(tail.series, c);  // ... then [2 c] forever
    EXPECT_FALSE(equal_values(a, deep));
    // A value must equal itself even when it reaches a cycle through a long chain.
    EXPECT_TRUE(equal_values(deep, deep));
}

// compare_values returns -1, 0 or 1; 0 also stands for no order, as with NaN, file! and mixed
// kinds. The swapped call must give the negated result, including for the pairs with no order.
TEST(Compare, ValueOrder) {
    Value ab = S("ab");
    Value big = S("abc");
    struct {
        Value a, b;
        int order;
        const char* what;
    } cases[] = {
        {I(1), I(2), -1, "integers"},
        {I(INT64_MIN), I(INT64_MAX), -1, "integer extremes"},
        {I(2), D(1.5), 1, "integer with decimal"},
        {D(1.5), I(2), -1, "decimal with integer"},
        {I(1), D(1.0), 0, "1 and 1.0"},
        {D(NAN), D(1.0), 0, "NaN has no order"},
        {S("abc"), S("abd"), -1, "strings"},
        {S("abc"), S("ab"), 1, "prefix comes first"},
        {at(ab, 1), S("b"), -1, "strings from their heads"},
        {S("B"), S("a"), -1, "case counts"},
        {S("a", Type::File), S("b", Type::File), 0, "file! has no order"},
        {I(1), S("a"), 0, "integer and string"},
        {P(1, 5), P(2, 0), -1, "pair by x"},
        {P(1, 5), P(1, 6), -1, "pair then by y"},
        {W("abc"), W("ABD"), -1, "words fold case"},
        {W("b", Type::SetWord), W("A", Type::LitWord), 1, "any words together"},
        {W("ab"), W("abc"), -1, "word prefix"},
        {T({1, 2, 3}), T({1, 2, 3, 0}), 1, "three-tuple's fourth byte is 255"},
        {T({1, 2, 3}), T({1, 2, 4}), -1, "tuples"},
        {T({1, 2, 200}), T({1, 2, 100}), 1, "tuple bytes unsigned"},
        {Dt(2000, 1, 1, 12, 0, 0, 60), Dt(2000, 1, 1, 11), 0, "date instants"},
        {Dt(1999, 12, 31), Dt(2000, 1, 1), -1, "dates"},
        {Tm(1, 500000000), Tm(2), -1, "times"},
        {Tm(-1), Tm(0, 5), -1, "negative time"},
        {M(10000), M(20000), -1, "money"},
        {C('a'), C('b'), -1, "chars"},
        {C(255), C('a'), 1, "chars unsigned"},
        {None(), None(), 0, "none has no order"},
        // A decimal against another datatype reads its payload as an integer...
        {D(1.0), M(10000), -1, "decimal vs money units"},
        {D(97.0), C('a'), 0, "decimal vs char code"},
        {D(5.0), Tm(4), 1, "decimal vs time seconds"},
        {D(10.0), Dt(1970, 1, 11), 0, "decimal vs date day"},
        {D(1.0), None(), 1, "decimal vs none"},
        {D(2.0), P(3, 0), -1, "decimal vs pair x"},
        // ...but one held in storage has no order.
        {D(1e300), S("abc"), 0, "decimal vs string"},
        {S("abc"), D(-1e300), 0, "string vs decimal"},
        {D(1e300), B({}), 0, "decimal vs block"},
        {D(1e300), W("abc"), 0, "decimal vs word"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(compare_values(c.a, c.b, true), c.order) << c.what;
        EXPECT_EQ(compare_values(c.b, c.a, true), -c.order) << c.what << " (swapped)";
    }
    // With false as the third argument, case folds: "B" sorts after "a", and "ABC" ties with
    // "abc".
    EXPECT_EQ(compare_values(S("B"), S("a"), false), 1);
    EXPECT_EQ(compare_values(S("ABC"), big, false), 0);
}

// Where compare_values finds no order, lesser? and greater? are false while the -or-equal forms
// are true, because 0 counts as equal.
TEST(Compare, OrderNatives) {
    Value a = S("a", Type::File), b = S("b", Type::File);
    struct {
        const char* name;
        Value x, y;
        bool result;
    } cases[] = {
        {"lesser?", I(1), S("a"), false},
        {"greater?", I(1), S("a"), false},
        {"lesser-or-equal?", I(1), S("a"), true},
        {"greater-or-equal?", I(1), S("a"), true},
        {"lesser?", a, b, false},
        {"lesser-or-equal?", a, b, true},
        {"lesser?", S("abc"), S("abd"), true},
        {"greater?", I(3), D(2.5), true},
        {"lesser-or-equal?", I(2), I(2), true},
        {"greater-or-equal?", I(1), I(2), false},
        {"equal?", I(1), D(1.0), true},
        {"not-equal?", I(1), D(1.0), false},
        {"strict-equal?", I(1), D(1.0), false},
        {"strict-not-equal?", I(1), D(1.0), true},
        {"equal?", W("abc"), W("ABC"), true},
        {"not-equal?", S("a"), S("A"), true},
    };
    for (auto& c : cases) EXPECT_EQ(call_logic(c.name, c.x, c.y), c.result) << c.name;
}

// same? holds for one series at one position, even when the datatype is changed to binary. Equal
// copies, or the same series at another position, do not count. Scalars must match in datatype and
// value, and words match by spelling with case folded.
TEST(Compare, Same) {
    Value s = S("ab");
    Value bin = s;
    bin.type = Type::Binary;  // as-binary shares the series
    Value blk = B({I(1)});
    struct {
        Value a, b;
        bool same;
        const char* what;
    } cases[] = {
        {S("ab"), S("ab"), false, "two literals"},
        {s, s, true, "one string"},
        {s, bin, true, "string and its binary view"},
        {s, at(s, 1), false, "other position"},
        {blk, blk, true, "one block"},
        {B({I(1)}), B({I(1)}), false, "two blocks"},
        {I(1), I(1), true, "integers"},
        {I(1), D(1.0), false, "strict about datatypes"},
        {W("a"), W("A"), true, "words by spelling"},
        {s, W("ab"), false, "series and word"},
    };
    for (auto& c : cases) EXPECT_EQ(call_logic("same?", c.a, c.b), c.same) << c.what;
}

TEST(Compare, MinimumMaximum) {
    // Results must match bit for bit, not just by type or value.
    auto expect_same_bits = [](const Value& got, const Value& want, const char* what) {
        EXPECT_EQ(got.type, want.type) << what;
        EXPECT_EQ(std::memcmp(&got, &want, sizeof(Value)), 0) << what;
    };
    // Pairs and tuples take the minimum or maximum byte by byte or component by component, so the
    // result can match neither argument.
    expect_same_bits(call("minimum", P(1, 5), P(2, 0)), P(1, 0), "minimum pairs");
    expect_same_bits(call("maximum", P(1, 5), P(2, 0)), P(2, 5), "maximum pairs");
    expect_same_bits(call("maximum", T({1, 2, 3}), T({1, 1, 4})), T({1, 2, 4}), "max tuples");
    expect_same_bits(call("minimum", T({1, 2, 3}), T({1, 1, 4, 9})), T({1, 1, 3, 9}),
                     "stored fourth byte counts");
    // When the order is a tie, as with 1 and 1.0, both natives return the first argument
    // unchanged.
    expect_same_bits(call("minimum", I(1), D(1.0)), I(1), "tie gives value1");
    expect_same_bits(call("maximum", I(1), D(1.0)), I(1), "tie gives value1");
    expect_same_bits(call("minimum", I(2), D(1.5)), D(1.5), "minimum mixed");
    expect_same_bits(call("maximum", I(2), D(2.5)), D(2.5), "maximum mixed");
    Value text = S("a");
    // With no order between the arguments, both natives return the first argument.
    expect_same_bits(call("maximum", text, I(1)), text, "no order gives value1");
    expect_same_bits(call("minimum", I(1), text), I(1), "no order gives value1");
}
