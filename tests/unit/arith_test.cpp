// The arithmetic dispatcher, rounding, the floating-point functions, shift,
// random, the numeric predicates and the logic natives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "natives/registry.h"
#include "natives/table.h"
#include "runtime/catcher.h"
#include "runtime/globals.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "test_values.h"

using namespace zorva::runtime;
using namespace zorva::natives;
using namespace test_values;

namespace {

// Builds the failure text: the datatype name, then the payload fields that type uses; types
// without a case print only their name.
std::string describe(const Value& v) {
    std::ostringstream o;
    o << type_name(v.type);
    switch (v.type) {
        case Type::Integer: o << ' ' << v.integer; break;
        case Type::Decimal: o << ' ' << v.decimal; break;
        // Chars print as their code, so 0, 255 and other unprintable bytes still show.
        case Type::Char: o << ' ' << int(v.character); break;
        case Type::Money: o << ' ' << v.money; break;
        case Type::Pair: o << ' ' << v.pair.x << 'x' << v.pair.y; break;
        case Type::Time: o << ' ' << v.time.seconds << "s " << v.time.nanos << "ns"; break;
        case Type::Date: o << " day " << v.date.day << " sec " << v.date.seconds; break;
        case Type::Tuple:
            o << " len " << v.aux << ':';
            // All ten tuple bytes print, not just the first aux of them, because same compares the
            // bytes past the length as well.
            for (int i = 0; i < 10; i++) o << ' ' << int(v.tuple[i]);
            break;
        case Type::Logic: o << ' ' << v.logic; break;
        default: break;
    }
    return o.str();
}

// Results must match bit for bit (bytes past a tuple's length included);
// decimals match by value, NaN matching NaN.
::testing::AssertionResult same(const Value& got, const Value& want) {
    bool ok;
    // Decimals go by value because NaN never equals itself under ==, and because -0.0 == 0.0 here
    // even though their bits differ.
    if (got.type == Type::Decimal && want.type == Type::Decimal)
        ok = std::isnan(want.decimal) ? std::isnan(got.decimal) : got.decimal == want.decimal;
    else
        ok = std::memcmp(&got, &want, sizeof(Value)) == 0;
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << describe(got) << ", want " << describe(want);
}

// A native as its spec lays out the argument cells: formal arguments, then a
// flag cell and the argument cells of each refinement. The record stands in
// for the one start-up builds, so handlers can find refinements by name.
class Native {
public:
    // The handler is looked up once by name; a name with no registered handler leaves fn_ null,
    // and each call then fails its EXPECT_NE.
    Native(const char* name, int arg_count,
           std::vector<std::pair<const char*, int>> refinements = {})
        : name_(name), fn_(registered_handler(name)) {
        for (auto& [ref, n] : refinements)
            refs_.push_back(Refinement{intern(ref), 0, static_cast<uint16_t>(n)});
        rec_.is_native = true;
        rec_.native_index = find_native_row(name);  // errors name the native by its row
        rec_.arg_count = static_cast<uint16_t>(arg_count);
        rec_.ref_count = static_cast<uint16_t>(refs_.size());
        // rec_.refs points into refs_, which is filled above and never resized afterwards.
        rec_.refs = refs_.data();
    }
    // Calls with the formal arguments and the refinements given (name, arguments).
    Value operator()(std::vector<Value> formals,
                     std::vector<std::pair<const char*, std::vector<Value>>> given = {}) {
        EXPECT_NE(fn_, nullptr) << name_;
        std::vector<Value> cells = formals;
        // Missing formals are padded with none; extra ones are cut to arg_count.
        cells.resize(rec_.arg_count, None());
        for (const Refinement& r : refs_) {
            const std::vector<Value>* ref_args = nullptr;
            // A given name that matches no declared refinement is ignored; if a name is given
            // twice, the later one wins.
            for (auto& [ref, values] : given)
                if (intern(ref) == r.sym) ref_args = &values;
            // The flag cell is logic true for a given refinement and none for one left out.
            cells.push_back(ref_args ? L(true) : None());
            for (int i = 0; i < r.arg_count; i++)
                cells.push_back(ref_args && i < int(ref_args->size()) ? (*ref_args)[i] : None());
        }
        Value out;
        // The result starts unset, so a handler that writes nothing returns unset.
        set_unset(&out);
        // Handlers reach rec_ through g.current_native to find refinements by name. If the handler
        // raises, the reset below never runs, which is why TearDown clears it again.
        g.current_native = &rec_;
        if (fn_) fn_(&out, cells.data(), static_cast<int>(cells.size()));
        g.current_native = nullptr;
        return out;
    }

private:
    const char* name_;
    NativeFn fn_;
    std::vector<Refinement> refs_;
    FunctionRecord rec_{};
};

// Raised errors reach a catcher instead of ending the process.
class Arith : public ::testing::Test {
protected:
    // Clears the native a raising call left set, so the next test starts with none.
    void TearDown() override { g.current_native = nullptr; }
    Catcher catcher_{Catches::Errors};
    // The id and argument texts of the error a call raises, or "no error".
    template <typename F>
    std::string error_of(F&& f) {
        try {
            // The text comes from g.error after a ScriptError, with the arguments joined by
            // spaces, e.g. "cannot-use add char!".
            f();
        } catch (const ScriptError&) {
            std::string s = g.error.id;
            if (g.error.has_arg1) s += " " + g.error.arg1;
            if (g.error.has_arg2) s += " " + g.error.arg2;
            return s;
        }
        return "no error";
    }
};

// The six binary operations, each checked against strings below.
const char* const kOps[] = {"add", "subtract", "multiply", "divide", "remainder", "power"};

// Builds a fresh two-argument native with no refinements for each call.
Value binary(const char* op, const Value& a, const Value& b) {
    return Native(op, 2)({a, b});
}

}  // namespace

// Integer cases: divide gives an integer only when exact (6/2 is 3, 7/2 is 3.5); remainder keeps
// the dividend's sign; overflow wraps (kMax*2 = 2^64-2, which wraps to -2). Chars wrap modulo 256:
// 'a' + kMax is 97 + 255 = 352, which wraps to 96. Tuples clamp against a scalar (10-15 gives 0),
// and a zero divisor byte gives 0. Money counts units of 1/10000, so I(1) adds 10000 units and
// M(5)/2 rounds 2.5 to 3. Time quotients floor their nanoseconds: 3600/7 gives 514s 285714285ns
// and -1/3 gives -333333334ns. A date minus a date gives whole days.
TEST_F(Arith, DispatcherResults) {
    const int64_t kMin = INT64_MIN, kMax = INT64_MAX;
    struct {
        const char* op;
        Value a, b, want;
    } cases[] = {
        // integers: exact quotients stay integer, overflow wraps
        {"divide", I(7), I(2), D(3.5)},
        {"divide", I(6), I(2), I(3)},
        {"divide", I(-6), I(4), D(-1.5)},
        {"remainder", I(7), I(-2), I(1)},
        {"remainder", I(-7), I(2), I(-1)},
        {"power", I(2), I(10), D(1024.0)},
        {"add", I(kMax), I(1), I(kMin)},
        {"subtract", I(kMin), I(1), I(kMax)},
        {"multiply", I(kMin), I(-1), I(kMin)},
        {"multiply", I(kMax), I(2), I(-2)},
        {"divide", I(kMin), I(-1), I(kMin)},
        {"remainder", I(kMin), I(-1), I(0)},
        {"divide", I(kMin), I(1), I(kMin)},
        // numbers mixed with decimals
        {"add", I(1), D(2.5), D(3.5)},
        {"remainder", D(7.5), I(2), D(1.5)},
        {"remainder", D(-7.5), I(2), D(-1.5)},
        {"remainder", D(5.0), I(0), D(NAN)},
        {"power", D(4.0), D(0.5), D(2.0)},
        // chars
        {"add", C('a'), I(1), C('b')},
        {"subtract", C(0), I(1), C(255)},
        {"add", C('a'), I(kMax), C(96)},
        {"subtract", C('a'), I(kMin), C('a')},
        // tuples
        {"add", T({255, 0, 0}), T({1, 0, 0}), T({0, 0, 0})},
        {"add", T({1, 2, 3}), T({1, 1, 1, 1}), T({2, 3, 4, 1})},
        {"subtract", T({1, 2, 3}), T({2, 2, 2}), T({255, 0, 1})},
        {"multiply", T({20, 20, 20}), T({20, 1, 0}), T({255, 20, 0})},
        {"divide", T({10, 20, 30}), T({3, 0, 7}), T({3, 0, 4})},
        {"remainder", T({10, 20, 30}), T({3, 0, 7}), T({1, 0, 2})},
        {"power", T({10, 20, 30}), T({1, 2, 3}), T({0, 0, 0})},
        {"add", T({255, 0, 0}), I(1), T({255, 1, 1})},
        {"subtract", T({10, 20, 30}), I(15), T({0, 5, 15})},
        {"multiply", T({10, 20, 30}), I(2), T({20, 40, 60})},
        {"multiply", T({10, 20, 30}), D(2.9), T({20, 40, 60})},
        {"add", T({10, 20, 30}), D(NAN), T({0, 0, 0})},
        {"add", T({10, 20, 30}), I(kMax), T({255, 255, 255})},
        {"multiply", T({10, 0, 30}), I(kMin), T({0, 0, 0})},
        {"divide", T({10, 20, 30}), I(0), T({0, 0, 0})},
        {"divide", T({10, 20, 30}), I(4), T({2, 5, 7})},
        {"divide", T({10, 20, 30}), D(-1), T({0, 0, 0})},
        {"remainder", T({10, 20, 30}), I(7), T({3, 6, 2})},
        {"remainder", T({10, 20, 30}), D(0.5), T({0, 0, 0})},
        {"power", T({10, 20, 30, 40}), I(2), T({10, 20, 30, 40})},
        {"multiply", I(2), T({10, 20, 30}), T({20, 40, 60})},
        {"multiply", D(1.5), T({1, 2, 3, 200}), T({2, 3, 5, 255})},
        {"multiply", I(-1), T({1, 2, 3}), T({0, 0, 0})},
        // pairs
        {"multiply", P(10, 20), I(2), P(20, 40)},
        {"multiply", P(10, 20), D(1.5), P(15, 30)},
        {"divide", P(10, 20), I(3), P(3, 6)},
        {"divide", P(-10, 20), D(4.0), P(-2, 5)},
        {"add", P(10, 20), D(2.5), P(13, 23)},
        {"subtract", P(10, 20), I(3), P(7, 17)},
        {"add", I(2), P(10, 20), P(12, 22)},
        {"multiply", D(0.5), P(10, 21), P(5, 10)},
        {"add", P(1, 2), P(3, 4), P(4, 6)},
        {"multiply", P(3, 4), P(5, 6), P(15, 24)},
        {"divide", P(kMin, 7), P(-1, 2), P(kMin, 3)},
        {"multiply", P(1, 1), D(1e300), P(kMin, kMin)},
        // money
        {"add", M(10000), I(1), M(20000)},
        {"subtract", I(1), M(20000), M(-10000)},
        {"add", D(0.5), M(1), M(5001)},
        {"multiply", I(3), M(10000), M(30000)},
        {"divide", M(100000), M(40000), D(2.5)},
        {"divide", M(100000), I(3), M(33333)},
        {"divide", M(5), I(2), M(3)},
        {"divide", M(-5), I(2), M(-3)},
        {"divide", M(kMin), I(-1), M(kMin)},
        {"multiply", M(10000), D(1.25), M(12500)},
        {"add", M(1), D(0.00005), M(2)},
        {"subtract", M(10000), M(2500), M(7500)},
        // times
        {"divide", Tm(3600), Tm(1800), I(2)},
        {"add", Tm(3600), I(1), Tm(3601)},
        {"add", Tm(3600, 5), D(1.5), Tm(3602, 5)},
        {"add", Tm(0, 500000000), Tm(0, 500000000), Tm(1, 0)},
        {"add", Tm(1, 900000000), Tm(2, 300000000), Tm(4, 200000000)},
        {"subtract", Tm(1), Tm(0, 500000000), Tm(0, 500000000)},
        {"subtract", Tm(0, 500000000), Tm(1), Tm(0, -500000000)},
        {"subtract", Tm(-1, -500000000), Tm(0, 700000000), Tm(-2, -200000000)},
        {"add", Tm(-1, 0), Tm(2, 500000000), Tm(1, 500000000)},
        {"multiply", Tm(3600), I(2), Tm(7200)},
        {"multiply", I(2), Tm(3600), Tm(7200)},
        {"add", I(2), Tm(3600), Tm(3602)},
        {"multiply", Tm(3600), D(1.5), Tm(5400)},
        {"multiply", Tm(1), D(NAN), Tm(0)},
        {"divide", Tm(3600), I(7), Tm(514, 285714285)},
        {"divide", Tm(-1), I(2), Tm(0, -500000000)},
        {"divide", Tm(-1), I(3), Tm(0, -333333334)},
        {"divide", Tm(1), D(4.0), Tm(0, 250000000)},
        // dates
        {"subtract", Dt(2000, 1, 1, 10), Tm(11 * 3600), Dt(1999, 12, 31, 23)},
        {"add", Dt(2000, 1, 1, 23), Tm(2 * 3600, 999), Dt(2000, 1, 2, 1)},
        {"add", Dt(2000, 1, 1, 0), Tm(-1), Dt(1999, 12, 31, 23, 59, 59)},
        {"add", Dt(2000, 1, 1, 0), Tm(3 * 86400), Dt(2000, 1, 4, 0)},
        {"add", Tm(60), Dt(2000, 1, 1, 0), Dt(2000, 1, 1, 0, 1)},
        {"subtract", Dt(2000, 1, 2), Dt(2000, 1, 1), I(1)},
        {"subtract", Dt(2000, 1, 1, 5), Dt(2000, 1, 2, 1), I(-1)},
        {"add", Dt(2000, 2, 28), I(1), Dt(2000, 2, 29)},
        {"add", I(1), Dt(1999, 12, 31), Dt(2000, 1, 1)},
        {"subtract", Dt(2000, 3, 1, 12), I(1), Dt(2000, 2, 29, 12)},
    };
    // Each case builds its own native through binary, so no state carries from one case to the
    // next.
    for (auto& c : cases)
        EXPECT_TRUE(same(binary(c.op, c.a, c.b), c.want))
            << c.op << " " << describe(c.a) << " with " << describe(c.b);
}

// Zero of any numeric kind as divisor, including -0.0, a zero pair component, money and time,
// raises divide-by-zero rather than giving infinity. Unsupported combinations raise cannot-use
// with the operation and a datatype name.
TEST_F(Arith, DispatcherErrors) {
    Value text = S("abc");
    struct {
        const char* op;
        Value a, b;
        const char* error;
    } cases[] = {
        {"divide", I(5), I(0), "divide-by-zero"},
        {"remainder", I(5), I(0), "divide-by-zero"},
        {"divide", I(5), D(0.0), "divide-by-zero"},
        {"divide", D(5.0), D(-0.0), "divide-by-zero"},
        {"divide", P(10, 20), P(0, 5), "divide-by-zero"},
        {"divide", P(10, 20), I(0), "divide-by-zero"},
        {"divide", M(10000), M(0), "divide-by-zero"},
        {"divide", M(10000), D(0.0), "divide-by-zero"},
        {"divide", Tm(1), Tm(0), "divide-by-zero"},
        {"divide", Tm(1), I(0), "divide-by-zero"},
        {"add", I(1), C('a'), "cannot-use add char!"},
        {"multiply", C('a'), I(2), "cannot-use multiply char!"},
        {"subtract", I(2), P(10, 20), "cannot-use subtract pair!"},
        {"remainder", P(10, 20), P(1, 1), "cannot-use remainder pair!"},
        {"multiply", M(10000), M(10000), "cannot-use multiply money!"},
        {"add", Dt(2000, 1, 1), Tm(3600), "cannot-use add date!"},
        {"subtract", Dt(2000, 1, 1), Tm(3600), "cannot-use add date!"},
        {"add", Dt(2000, 1, 1), Dt(2000, 1, 1), "cannot-use add date!"},
        {"subtract", I(2), Tm(1), "cannot-use subtract time!"},
        {"remainder", Tm(1), I(2), "cannot-use remainder integer!"},
        {"multiply", Tm(1), Tm(1), "cannot-use multiply time!"},
        {"add", D(1.5), Dt(2000, 1, 1), "cannot-use add date!"},
        {"add", text, I(1), "cannot-use add string!"},
        {"add", I(1), text, "cannot-use add string!"},
        {"power", None(), I(1), "cannot-use power none!"},
        {"subtract", T({1, 2, 3}), P(1, 1), "cannot-use subtract tuple!"},
        {"add", I(1), T({1, 2, 3}), "cannot-use add tuple!"},
    };
    for (auto& c : cases)
        EXPECT_EQ(error_of([&] { binary(c.op, c.a, c.b); }), c.error)
            << c.op << " " << describe(c.a) << " with " << describe(c.b);
    for (const char* op : kOps)  // every operation reaches the dispatcher
        EXPECT_EQ(error_of([&] { binary(op, text, text); }),
                  std::string("cannot-use ") + op + " string!");
}

TEST_F(Arith, Round) {
    Native round("round", 1,
                 {{"even", 0},
                  {"down", 0},
                  {"half-down", 0},
                  {"floor", 0},
                  {"ceiling", 0},
                  {"half-ceiling", 0},
                  {"to", 1}});
    using Given = std::vector<std::pair<const char*, std::vector<Value>>>;
    struct {
        Value n;
        Given given;
        Value want;
    } cases[] = {
        {D(2.5), {}, I(3)},
        {D(-2.5), {}, I(-3)},
        {D(2.4999), {}, I(2)},
        {D(-2.5), {{"half-down", {}}}, I(-2)},
        {D(2.5), {{"half-down", {}}}, I(2)},
        {D(2.5), {{"even", {}}}, I(2)},
        {D(3.5), {{"even", {}}}, I(4)},
        {D(-2.5), {{"even", {}}}, I(-2)},
        {D(-2.5), {{"half-ceiling", {}}}, I(-3)},
        {D(-2.7), {{"down", {}}}, I(-2)},
        {D(-2.5), {{"floor", {}}}, I(-3)},
        {D(2.1), {{"ceiling", {}}}, I(3)},
        {D(2.9), {{"down", {}}, {"ceiling", {}}}, I(2)},
        {I(7), {{"to", {I(5)}}}, I(5)},
        {I(12350), {{"to", {I(100)}}}, I(12400)},
        {D(1.25), {{"to", {D(0.5)}}}, D(1.5)},
        {I(7), {{"to", {D(2.0)}}}, D(8.0)},
        {D(2.5), {{"to", {I(0)}}}, I(3)},
        {D(2.5), {{"to", {S("x")}}}, I(3)},
        {D(1.26), {{"to", {M(1000)}}}, D(1.3)},
        {D(100.0), {{"to", {Tm(60)}}}, D(120.0)},
        {M(12345), {{"to", {M(100)}}}, M(12300)},
        {M(15000), {}, M(20000)},
        {Tm(3600, 500000000), {}, Tm(3601, 0)},
        {Tm(90), {{"to", {Tm(60)}}}, Tm(120, 0)},
        {Tm(1, 999999999), {{"to", {D(1e-9)}}}, Tm(1, 999999999)},
        // a negative time keeps its nanoseconds negative, as the scanner makes them
        {Tm(0, -250000000), {{"to", {D(0.5)}}}, Tm(0, -500000000)},
        {Tm(-3600, -300000000), {{"to", {D(0.5)}}}, Tm(-3600, -500000000)},
        {Tm(0, -600000000), {}, Tm(-1, 0)},
        {I(INT64_MAX), {}, I(INT64_MAX)},
        {I(INT64_MIN), {{"floor", {}}}, I(INT64_MIN)},
        {D(NAN), {}, I(0)},
        {D(1e300), {}, I(INT64_MAX)},
        {D(-1e300), {}, I(INT64_MIN)},
        {D(NAN), {{"to", {D(0.5)}}}, D(NAN)},
    };
    // Each case passes the number as the one formal and its refinements through the Native layout.
    for (auto& c : cases) EXPECT_TRUE(same(round({c.n}, c.given), c.want)) << describe(c.n);
    // Only the numeric input kinds are accepted; a string raises cannot-use.
    EXPECT_EQ(error_of([&] { round({S("1.5")}); }), "cannot-use round string!");
}

// Angles are in degrees unless radians is given (sine of 90 is 1, arctangent of 1 is 45). Integer
// arguments are accepted, and every result is a decimal. Out-of-domain inputs give NaN, or
// -infinity for log-e of 0, instead of raising.
TEST_F(Arith, FloatingPointFunctions) {
    struct {
        const char* name;
        Value x;
        double want;
    } cases[] = {
        {"sine", I(90), 1.0},        {"sine", D(0.0), 0.0},       {"cosine", I(0), 1.0},
        {"arctangent", I(1), 45.0},  {"arcsine", D(1.0), 90.0},   {"arccosine", I(1), 0.0},
        {"square-root", I(16), 4.0}, {"square-root", I(-1), NAN}, {"exp", I(0), 1.0},
        {"log-e", I(1), 0.0},        {"log-10", I(1000), 3.0},    {"log-2", I(8), 3.0},
        {"log-e", I(0), -INFINITY},  {"log-10", D(-1.0), NAN},    {"arcsine", D(2.0), NAN},
    };
    for (auto& c : cases) {
        Value r = Native(c.name, 1)({c.x});
        ASSERT_EQ(r.type, Type::Decimal) << c.name;
        // NaN wants isnan because EXPECT_DOUBLE_EQ never matches NaN.
        if (std::isnan(c.want))
            EXPECT_TRUE(std::isnan(r.decimal)) << c.name;
        else
            EXPECT_DOUBLE_EQ(r.decimal, c.want) << c.name << " " << describe(c.x);
    }
    EXPECT_NEAR(Native("tangent", 1, {{"radians", 0}})({D(45.0)}, {{"radians", {}}}).decimal, 1.0,
                1e-12);
    // Non-numeric arguments raise cannot-use, named after the function.
    EXPECT_EQ(error_of([] { Native("sine", 1)({S("90")}); }), "cannot-use sine string!");
    EXPECT_EQ(error_of([] { Native("exp", 1)({None()}); }), "cannot-use exp none!");
}

// negate and absolute leave INT64_MIN as it is, since it has no positive counterpart, and they
// return unsupported kinds unchanged. shift goes left for positive counts and arithmetic right for
// negative ones. A left count acts modulo 64: 64 gives 1, 65 gives 2, and INT64_MAX acts as 63, so
// the low bit of 5 lands in the sign bit. A non-integer count or value returns the first argument
// unchanged.
TEST_F(Arith, NegateAbsoluteShift) {
    Value text = S("abc");
    struct {
        const char* name;
        std::vector<Value> args;
        Value want;
    } cases[] = {
        {"negate", {I(5)}, I(-5)},
        {"negate", {I(INT64_MIN)}, I(INT64_MIN)},
        {"negate", {D(1.5)}, D(-1.5)},
        {"negate", {P(1, -2)}, P(-1, 2)},
        {"negate", {Tm(1, 500000000)}, Tm(-1, -500000000)},
        {"negate", {M(10000)}, M(-10000)},
        {"negate", {text}, text},
        {"negate", {C('a')}, C('a')},
        {"absolute", {I(-5)}, I(5)},
        {"absolute", {I(INT64_MIN)}, I(INT64_MIN)},
        {"absolute", {D(-1.5)}, D(1.5)},
        {"absolute", {M(-10000)}, M(-10000)},
        {"absolute", {P(-1, -1)}, P(-1, -1)},
        {"shift", {I(1), I(4)}, I(16)},
        {"shift", {I(-16), I(-2)}, I(-4)},
        {"shift", {I(1), I(63)}, I(INT64_MIN)},
        {"shift", {I(1), I(64)}, I(1)},
        {"shift", {I(1), I(65)}, I(2)},
        {"shift", {I(-1), I(-100)}, I(-1)},
        {"shift", {I(INT64_MIN), I(-63)}, I(-1)},
        {"shift", {I(5), I(INT64_MIN)}, I(5)},
        {"shift", {I(5), I(INT64_MAX)}, I(INT64_MIN)},
        {"shift", {text, I(1)}, text},
        {"shift", {I(1), D(1.0)}, I(1)},
    };
    for (auto& c : cases) {
        // The arity comes from the number of arguments in the case.
        Native native(c.name, int(c.args.size()));
        EXPECT_TRUE(same(native(c.args), c.want)) << c.name << " " << describe(c.args[0]);
    }
}

// The generator is the 15-bit linear congruential one: seeded with 1 it
// yields 41, 18467, 6334, 26500...
TEST_F(Arith, Random) {
    Native random("random", 1, {{"seed", 0}, {"secure", 0}, {"only", 0}});
    Native seed("random/seed", 1);
    // Seeding returns none and restarts the sequence at 41.
    EXPECT_TRUE(same(seed({I(1)}), None()));
    // A draw is reduced into the range and shifted to start at 1: 41 mod 32768 + 1 = 42.
    EXPECT_TRUE(same(random({I(32768)}), I(42)));
    // The seed flag on its own does not reseed here: this is the second draw, 18467 + 1.
    EXPECT_TRUE(same(random({I(32768)}, {{"seed", {}}}), I(18468)));
    seed({I(0x100000001)});                               // only the low 32 bits count
    // With seed 1 again, y is 41 mod 200 + 1 = 42 and x is 18467 mod 100 + 1 = 68.
    EXPECT_TRUE(same(random({P(100, 200)}), P(68, 42)));  // y is drawn first
    seed({I(1)});
    // Tuple bytes draw from 0 to n-1 with no shift, and a zero byte takes no draw: 41 mod 10 = 1,
    // 0 stays 0, then 18467 mod 20 = 7.
    EXPECT_TRUE(same(random({T({10, 0, 20})}), T({1, 0, 7})));
    // Components that are not positive give 0 without drawing.
    EXPECT_TRUE(same(random({P(-5, 0)}), P(0, 0)));
    struct {
        Value v, want;
    } fixed[] = {
        {I(1), I(1)}, {I(0), I(0)}, {I(-5), I(0)}, {D(1.5), D(1.5)}, {M(100), M(100)},
    };
    // Integers up to 1 give themselves, negatives give 0, and decimals and money come back
    // unchanged.
    for (auto& c : fixed) EXPECT_TRUE(same(random({c.v}), c.want)) << describe(c.v);
    // Any range of 6 must give 1 to 6 over many draws.
    for (int i = 0; i < 1000; i++) {
        int64_t r = random({I(6)}).integer;
        ASSERT_TRUE(r >= 1 && r <= 6) << r;
    }
}

// zero?, positive? and negative? hold only for integers and decimals; money and time never
// qualify, and -0.0 counts as zero but not as negative. odd? and even? hold only for integers,
// negative ones included.
TEST_F(Arith, PredicatesAndLogic) {
    Value text = S("abc");
    struct {
        const char* name;
        Value v;
        bool want;
    } unary[] = {
        {"zero?", I(0), true},           {"zero?", D(0.0), true},     {"zero?", D(-0.0), true},
        {"zero?", M(0), false},          {"zero?", None(), false},    {"zero?", Tm(0), false},
        {"positive?", I(1), true},       {"positive?", D(0.5), true}, {"positive?", I(0), false},
        {"positive?", M(1), false},      {"negative?", I(-1), true},  {"negative?", D(-0.0), false},
        {"negative?", P(-1, -1), false}, {"odd?", I(3), true},        {"odd?", I(-3), true},
        {"odd?", D(3.0), false},         {"even?", I(-2), true},      {"even?", I(0), true},
        {"even?", D(2.0), false},        {"even?", C('b'), false},    {"not", None(), true},
        {"not", L(false), true},         {"not", I(0), false},        {"not", text, false},
    };
    // not is true only for none, false and unset; 0 and text count as true.
    for (auto& c : unary)
        EXPECT_TRUE(same(Native(c.name, 1)({c.v}), L(c.want))) << c.name << " " << describe(c.v);
    // An unset value can only come from set_unset, since none of the short helpers build one.
    Value unset;
    set_unset(&unset);
    EXPECT_TRUE(same(Native("not", 1)({unset}), L(true)));
    struct {
        const char* name;
        Value a, b;
        bool want;
    } binary_cases[] = {
        {"and~", I(5), I(3), true},       {"and~", L(true), None(), false},
        {"and~", None(), L(true), false}, {"or~", None(), L(false), false},
        {"or~", None(), I(0), true},      {"xor~", L(true), I(1), false},
        {"xor~", None(), I(1), true},     {"xor~", None(), L(false), false},
    };
    for (auto& c : binary_cases)
        EXPECT_TRUE(same(Native(c.name, 2)({c.a, c.b}), L(c.want))) << c.name;
}
