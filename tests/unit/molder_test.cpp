/*
 * Checks the two text renderings of values: mold_text, whose expected output keeps type marks such
 * as quotes, # prefixes and ! suffixes, and form_text, whose expected output drops most of them.
 * Most tests build a list of Case rows and hand it to check_cases, which makes each value afresh
 * and compares both renderings. The cycle tests also read the global mold guards in g.mold after
 * molding. The binary tests swap g.root through BinaryBase, so that a system/options/binary-base
 * word steers how bytes are written.
 */
#include "text/molder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "runtime/context.h"
#include "runtime/error.h"
#include "runtime/function_record.h"
#include "runtime/globals.h"
#include "runtime/image.h"
#include "runtime/memory.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "test_values.h"

using namespace zorva::runtime;
using zorva::text::form_text;
using zorva::text::mold_text;
using namespace test_values;

namespace {

// Returns the value that set_binary fills from the given bytes. The view's size is passed, not a
// terminator, so NUL bytes inside count.
Value binary(std::string_view bytes) {
    Value v;
    return *set_binary(&v, bytes.data(), bytes.size());
}
Value datatype(Type t) {
    Value v;
    return *set_datatype(&v, t);
}

// One expectation row. what labels failures, make builds the value when the row is checked (so
// captured locals are read then), and mold and form hold the expected texts.
struct Case {
    const char* what;
    std::function<Value()> make;
    std::string mold;
    std::string form;
};

// Every row is checked even after a failure, since EXPECT_EQ does not stop the loop, and the
// message names both the case and the rendering that failed.
void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Value v = c.make();
        EXPECT_EQ(mold_text(v), c.mold) << "mold of " << c.what;
        EXPECT_EQ(form_text(v), c.form) << "form of " << c.what;
    }
}

}  // namespace

TEST(Molder, Scalars) {
    Value t4, t3, t_short, pair, none, logic;
    set_tuple4(&t4, 1, 2, 3, 4);
    // The fourth argument is 255, yet the expected text has only three parts.
    set_tuple4(&t3, 0, 0, 0, 255);
    t_short = t4;
    // Copying t4 and zeroing aux gives a tuple whose expected text has three parts, 1.2.3, while
    // its other fields stay those of t4.
    t_short.aux = 0;
    set_pair(&pair, -3, 40);
    set_none(&none);
    set_logic(&logic, true);
    // Doubles are expected with at most fifteen significant digits (1.0 / 3 gives
    // 0.333333333333333), and with an exponent from 1e20 up. A datatype molds with a trailing !
    // that form drops.
    check_cases({
        {"none", [&] { return none; }, "none", "none"},
        {"true", [&] { return logic; }, "true", "true"},
        {"integer", [] { return I(-1234567890123LL); }, "-1234567890123", "-1234567890123"},
        {"1.0", [] { return D(1.0); }, "1.0", "1.0"},
        {"0.1", [] { return D(0.1); }, "0.1", "0.1"},
        {"1e300", [] { return D(1e300); }, "1e+300", "1e+300"},
        {"1e20", [] { return D(1e20); }, "1e+20", "1e+20"},
        {"-2.5", [] { return D(-2.5); }, "-2.5", "-2.5"},
        {"1/3", [] { return D(1.0 / 3); }, "0.333333333333333", "0.333333333333333"},
        {"tuple 4", [&] { return t4; }, "1.2.3.4", "1.2.3.4"},
        {"tuple 3", [&] { return t3; }, "0.0.0", "0.0.0"},
        {"tuple length 0", [&] { return t_short; }, "1.2.3", "1.2.3"},
        {"pair", [&] { return pair; }, "-3x40", "-3x40"},
        {"money", [] { return M(15050); }, "$1.50", "$1.50"},
        {"negative money", [] { return M(-1234567); }, "-$123.45", "-$123.45"},
        {"datatype", [] { return datatype(Type::Integer); }, "integer!", "integer"},
    });
}

// Mold writes a char as #"..." with caret escapes: quote and caret get a ^ in front, line feed is
// ^/, tab is ^-, bytes 0 to 31 run from ^@ to ^_, and 127 is ^~. Form writes the raw byte. Byte
// 200 is expected unescaped in both.
TEST(Molder, CharsAndEscapes) {
    check_cases({
        {"a", [] { return C('a'); }, "#\"a\"", "a"},
        {"quote", [] { return C('"'); }, "#\"^\"\"", "\""},
        {"caret", [] { return C('^'); }, "#\"^^\"", "^"},
        {"line feed", [] { return C('\n'); }, "#\"^/\"", "\n"},
        {"tab", [] { return C('\t'); }, "#\"^-\"", "\t"},
        {"byte 1", [] { return C(1); }, "#\"^A\"", "\x01"},
        {"byte 31", [] { return C(31); }, "#\"^_\"", "\x1f"},
        {"NUL", [] { return C(0); }, "#\"^@\"", std::string(1, '\0')},
        {"DEL", [] { return C(127); }, "#\"^~\"", "\x7f"},
        {"high byte", [] { return C(200); }, "#\"\xc8\"", "\xc8"},
    });
}

// The expected texts show how mold picks delimiters. Short text takes quotes, but braces are used
// once the text holds a quote, more than one line feed, or enough letters (60 take braces, 50 do
// not). Inside braces, a brace without a partner gets a ^, as the long-brace and s} {" cases show,
// while paired braces are left alone. Other string types get their own marks: % for file, # for
// issue, angle brackets for tag, and none for url and email, with ^ still doubled in url.
TEST(Molder, Strings) {
    std::string letters60(60, 'a');
    std::string brace51 = "{" + std::string(50, 'b');
    check_cases({
        {"plain", [] { return S("abc"); }, "\"abc\"", "abc"},
        {"empty", [] { return S(""); }, "\"\"", ""},
        {"quote", [] { return S("a\"b"); }, "{a\"b}", "a\"b"},
        {"60 letters", [&] { return S(letters60); }, "{" + letters60 + "}", letters60},
        {"50 letters", [&] { return S(letters60.substr(10)); }, "\"" + letters60.substr(10) + "\"",
         letters60.substr(10)},
        {"one line feed", [] { return S("a\nb"); }, "\"a^/b\"", "a\nb"},
        {"three line feeds", [] { return S("a\nb\nc\n"); }, "{a\nb\nc\n}", "a\nb\nc\n"},
        {"short brace", [] { return S("{"); }, "\"{\"", "{"},
        {"long unbalanced", [&] { return S(brace51); }, "{^" + brace51 + "}", brace51},
        {"braced balanced", [] { return S("\"{x}\"^"); }, "{\"{x}\"^^}", "\"{x}\"^"},
        {"braced, counts equal but not nested", [] { return S("s} {\""); }, "{s^} ^{\"}", "s} {\""},
        {"braced NUL", [] { return S(std::string("\"\0", 2)); }, "{\"^@}", std::string("\"\0", 2)},
        {"controls", [] { return S(std::string("^\t\x01\x7f", 4)); }, "\"^^^-^A^~\"",
         "^\t\x01\x7f"},
        {"NUL inside", [] { return S(std::string("a\0b", 3)); }, "\"a^@b\"",
         std::string("a\0b", 3)},
        {"file", [] { return S("dir/a b.txt", Type::File); }, "%dir/a b.txt", "dir/a b.txt"},
        {"file with tab", [] { return S("a\tb", Type::File); }, "%a^-b", "a\tb"},
        {"url", [] { return S("http://x.org/^", Type::Url); }, "http://x.org/^^", "http://x.org/^"},
        {"email", [] { return S("a@b.c", Type::Email); }, "a@b.c", "a@b.c"},
        {"issue", [] { return S("12-34", Type::Issue); }, "#12-34", "12-34"},
        {"tag", [] { return S("a\nb", Type::Tag); }, "<a^/b>", "<a\nb>"},
    });
    // Only the text from the position counts.
    Value s = S("\"abc");
    // Index 1 skips the leading quote, so the rest, abc, is molded in quotes rather than braces.
    // An index past the end (9 of 4) gives the empty string.
    s.index = 1;
    EXPECT_EQ(mold_text(s), "\"abc\"");
    s.index = 9;
    EXPECT_EQ(mold_text(s), "\"\"");
}

// The path mixes a word, an integer, a get-word and a string, and its expected text writes the
// get-word segment as plain b and the string segment as ?. Each word type gets one mark in mold
// (trailing colon, leading colon, quote or slash) that form drops, but path marks stay in form
// too.
TEST(Molder, WordsAndPaths) {
    Value path = B({W("a"), I(2), W("b", Type::GetWord), S("x")}, Type::Path);
    // Gives a copy of the path under another path type, so all four path cases share one series.
    auto retyped = [&](Type t) {
        Value v = path;
        v.type = t;
        v.index = 2;  // paths always start at segment 0
        return v;
    };
    // An empty set-path molds to the colon alone.
    check_cases({
        {"word", [] { return W("foo"); }, "foo", "foo"},
        {"set-word", [] { return W("foo", Type::SetWord); }, "foo:", "foo"},
        {"get-word", [] { return W("foo", Type::GetWord); }, ":foo", "foo"},
        {"lit-word", [] { return W("foo", Type::LitWord); }, "'foo", "foo"},
        {"refinement", [] { return W("only", Type::Refinement); }, "/only", "only"},
        {"path", [&] { return path; }, "a/2/b/?", "a/2/b/?"},
        {"set-path", [&] { return retyped(Type::SetPath); }, "a/2/b/?:", "a/2/b/?:"},
        {"get-path", [&] { return retyped(Type::GetPath); }, ":a/2/b/?", ":a/2/b/?"},
        {"lit-path", [&] { return retyped(Type::LitPath); }, "'a/2/b/?", "'a/2/b/?"},
        {"empty set-path", [] { return B({}, Type::SetPath); }, ":", ":"},
    });
}

// Form flattens nested blocks into space-separated text and drops string quotes, yet a paren keeps
// its parentheses in form.
TEST(Molder, BlocksAndParens) {
    Value loaded = B({I(1), I(2)});
    // Setting closing_newline on the series adds a line break before the closing bracket, in mold
    // only.
    loaded.series->closing_newline = true;
    Value tail = B({I(1), I(2)});
    // Molding starts at the value's index, so this block shows just [2].
    tail.index = 1;
    check_cases({
        {"nested",
         [] {
             return B({I(1), B({I(2), I(3)}), S("x")});
         },
         "[1 [2 3] \"x\"]", "1 2 3 x"},
        {"empty", [] { return B({}); }, "[]", ""},
        {"closing line break", [&] { return loaded; }, "[1 2\n]", "1 2"},
        {"from position", [&] { return tail; }, "[2]", "2"},
        {"paren",
         [] {
             return B({W("a"), S("b")}, Type::Paren);
         },
         "(a \"b\")", "(a b)"},
        {"words in block",
         [] {
             return B({W("x", Type::SetWord), W("y", Type::LitWord)});
         },
         "[x: 'y]", "x y"},
    });
}

TEST(Molder, BlockThatContainsItself) {
    Value outer = B({I(1)});
    Value inner = B({I(2), outer});
    // outer now holds inner, which holds outer; the next line makes outer hold itself. Molding
    // therefore meets the same series again on its own path, and each such repeat is cut to [...],
    // in form as well.
    series_append_cell(outer.series, inner);
    series_append_cell(outer.series, outer);
    EXPECT_EQ(mold_text(outer), "[1 [2 [...]] [...]]");
    EXPECT_EQ(form_text(outer), "1 2 [...] [...]");
    Value paren = B({I(1)}, Type::Paren);
    series_append_cell(paren.series, paren);
    // A paren that holds itself is cut as (...), keeping its own brackets.
    EXPECT_EQ(mold_text(paren), "(1 (...))");
    // The guard does not outlive the mold, and a sibling block is not a cycle.
    Value shared = B({I(7)});
    EXPECT_EQ(mold_text(B({shared, shared})), "[[7] [7]]");
    EXPECT_TRUE(g.mold.blocks.empty());
    EXPECT_EQ(g.mold.depth, 0);
}

// Each field goes on its own line, four spaces deep. Word values are molded as lit-words and block
// values in brackets, both of which form drops.
TEST(Molder, Objects) {
    Context* ctx = context_new(nullptr);
    Value v;
    // The self slot holds an object of ctx itself, yet the expected text has no self line.
    append_slot(ctx, intern("self"), *set_object(&v, ctx));
    append_slot(ctx, intern("a"), I(1));
    append_slot(ctx, intern("name"), S("x y"));
    append_slot(ctx, intern("w"), W("red"));
    append_slot(ctx, intern("b"), B({I(2)}));
    Value obj;
    set_object(&obj, ctx);
    EXPECT_EQ(mold_text(obj),
              "make object! [\n    a: 1\n    name: \"x y\"\n    w: 'red\n    b: [2]\n]");
    EXPECT_EQ(form_text(obj), "make object! [\n    a: 1\n    name: x y\n    w: red\n    b: 2\n]");
    // Inside a block the fields are one level deeper.
    Context* small = context_new(nullptr);
    append_slot(small, intern("k"), I(3));
    Value inner;
    set_object(&inner, small);
    // In a block the fields sit eight spaces deep and the closing bracket four.
    EXPECT_EQ(mold_text(B({inner})), "[make object! [\n        k: 3\n    ]]");
    // An object with no slots still gets a line break before its closing bracket.
    EXPECT_EQ(mold_text(*set_object(&v, context_new(nullptr))), "make object! [\n]");
}

TEST(Molder, ObjectThatContainsItself) {
    Context* ctx = context_new(nullptr);
    Value obj;
    set_object(&obj, ctx);
    // The object holds itself both directly and inside a block. Both repeats show make object!
    // [...] while the outermost one is written in full.
    append_slot(ctx, intern("me"), obj);
    append_slot(ctx, intern("list"), B({obj}));
    EXPECT_EQ(mold_text(obj),
              "make object! [\n    me: make object! [...]\n"
              "    list: [make object! [...]]\n]");
    // The object guard list is empty again once the mold returns.
    EXPECT_TRUE(g.mold.objects.empty());
    // A cycle entered below 64 nested objects still ends.
    Context* loop = context_new(nullptr);
    Value loop_obj;
    set_object(&loop_obj, loop);
    append_slot(loop, intern("again"), loop_obj);
    Value chain = loop_obj;
    // Seventy objects each hold the previous one under next, so the self-holding loop object sits
    // 70 levels down. The mold must still reach it and cut its repeat.
    for (int i = 0; i < 70; i++) {
        Context* c = context_new(nullptr);
        append_slot(c, intern("next"), chain);
        set_object(&chain, c);
    }
    std::string text = mold_text(chain);
    EXPECT_NE(text.find("again: make object! [...]"), std::string::npos);
    // Stale guards left by an abandoned mold are dropped at top level.
    g.mold.objects.push_back(ctx);
    EXPECT_NE(mold_text(obj).find("me: make object! [...]"), std::string::npos);
}

// Times drop the seconds when they and the fraction are zero, write minutes and seconds with two
// digits, trim trailing zeros from the fraction (up to nine digits), and let hours pass 24. Dates
// write the day unpadded, a three-letter month and a four-digit year (33 gives 0033), then /time
// and a signed zone in hours and minutes. For example, 330 gives +5:30 because 5 * 60 + 30 = 330,
// and -480 gives -8:00.
TEST(Molder, TimesDatesAndMoney) {
    check_cases({
        {"zero time", [] { return Tm(0, 0); }, "0:00", "0:00"},
        {"1:30", [] { return Tm(5400, 0); }, "1:30", "1:30"},
        {"-1:30", [] { return Tm(-5400, 0); }, "-1:30", "-1:30"},
        {"1:02:03.5", [] { return Tm(3723, 500000000); }, "1:02:03.5", "1:02:03.5"},
        {"seconds", [] { return Tm(5, 0); }, "0:00:05", "0:00:05"},
        {"nanos only", [] { return Tm(0, 1); }, "0:00:00.000000001", "0:00:00.000000001"},
        {"negative fraction", [] { return Tm(-1, -500000000); }, "-0:00:01.5", "-0:00:01.5"},
        {"long", [] { return Tm(100 * 3600 + 59, 0); }, "100:00:59", "100:00:59"},
        {"date", [] { return Dt(2011, 1, 12); }, "12-Jan-2011", "12-Jan-2011"},
        {"date time zone", [] { return Dt(2011, 1, 12, 10, 0, 0, 330); }, "12-Jan-2011/10:00+5:30",
         "12-Jan-2011/10:00+5:30"},
        {"negative zone", [] { return Dt(2011, 1, 1, 16, 39, 7, -480); },
         "1-Jan-2011/16:39:07-8:00", "1-Jan-2011/16:39:07-8:00"},
        {"fraction", [] { return Dt(1999, 12, 31, 1, 0, 0, 0, 250000000); },
         "31-Dec-1999/1:00:00.25", "31-Dec-1999/1:00:00.25"},
        {"early year", [] { return Dt(33, 3, 5); }, "5-Mar-0033", "5-Mar-0033"},
        // a time of day below zero (minutes written negative) keeps its signs
        {"negative time of day", [] { return Dt(2004, 3, 3, 5, -2004, 0); }, "3-Mar-2004/-28:-24",
         "3-Mar-2004/-28:-24"},
    });
}

// Sets system/options/binary-base in a fresh root context for one scope.
struct BinaryBase {
    // Initialised before the constructor body replaces g.root, so the destructor can put the old
    // root back.
    Context* saved = g.root;
    // Builds options holding binary-base, a system object holding options, and a new root holding
    // system. The new root has no other words while this guard lives.
    explicit BinaryBase(const Value& base) {
        Context* options = context_new(nullptr);
        append_slot(options, intern("binary-base"), base);
        Context* system = context_new(nullptr);
        Value v;
        append_slot(system, intern("options"), *set_object(&v, options));
        g.root = context_new(nullptr);
        append_slot(g.root, intern("system"), *set_object(&v, system));
    }
    ~BinaryBase() { g.root = saved; }
};

// Joins n copies of s; an n of zero or less gives the empty string.
std::string repeat(std::string_view s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
}

// Bytes are written as two upper-case hex digits each. Up to 31 bytes stay on one line; from 32 on
// they go on lines of 32 bytes (64 digits) between line breaks, so 40 bytes give a line of 32 and
// a line of 8. Form writes binaries the same way as mold.
TEST(Molder, Binaries) {
    Value at = binary("\x01\x02\x03");
    // Index 2 leaves only the third byte, 03.
    at.index = 2;
    check_cases({
        {"short", [] { return binary("\x01\xff"); }, "#{01FF}", "#{01FF}"},
        {"empty", [] { return binary(""); }, "#{}", "#{}"},
        {"from position", [&] { return at; }, "#{03}", "#{03}"},
        {"31 bytes", [] { return binary(std::string(31, 'A')); }, "#{" + repeat("41", 31) + "}",
         "#{" + repeat("41", 31) + "}"},
        {"32 bytes", [] { return binary(std::string(32, '\xab')); },
         "#{\n" + repeat("AB", 32) + "\n}", "#{\n" + repeat("AB", 32) + "\n}"},
        {"40 bytes", [] { return binary(std::string(40, '\x01')); },
         "#{\n" + repeat("01", 32) + "\n" + repeat("01", 8) + "\n}",
         "#{\n" + repeat("01", 32) + "\n" + repeat("01", 8) + "\n}"},
        {"64 bytes", [] { return binary(std::string(64, '\0')); },
         "#{\n" + repeat("00", 32) + "\n" + repeat("00", 32) + "\n}",
         "#{\n" + repeat("00", 32) + "\n" + repeat("00", 32) + "\n}"},
    });
    // Base 2 writes eight bits per byte, so 05 and 80 become 00000101 and 10000000. Base 64 writes
    // each three bytes as four characters, with = padding for a short end. It stays on one line up
    // to 48 bytes (64 characters) and breaks into lines of 64 characters beyond that, as 49 bytes
    // show.
    Value two = I(2), sixty_four = I(64), eight = I(8), text = S("64");
    {
        BinaryBase base(two);
        EXPECT_EQ(mold_text(binary("\x05\x80")), "2#{0000010110000000}");
        EXPECT_EQ(form_text(binary("")), "2#{}");
    }
    {
        BinaryBase base(sixty_four);
        EXPECT_EQ(mold_text(binary("abc")), "64#{YWJj}");
        EXPECT_EQ(mold_text(binary("ab")), "64#{YWI=}");
        EXPECT_EQ(mold_text(binary("a")), "64#{YQ==}");
        EXPECT_EQ(mold_text(binary(std::string(48, 'a'))), "64#{" + repeat("YWFh", 16) + "}");
        EXPECT_EQ(mold_text(binary(std::string(49, 'a'))),
                  "64#{\n" + repeat("YWFh", 16) + "\nYQ==\n}");
        EXPECT_EQ(mold_text(binary(std::string(96, 'a'))),
                  "64#{\n" + repeat("YWFh", 16) + "\n" + repeat("YWFh", 16) + "\n}");
    }
    // A base of 8, or a base given as the string "64", is expected to fall back to plain hex.
    for (const Value& other : {eight, text}) {
        BinaryBase base(other);
        EXPECT_EQ(mold_text(binary("\x05")), "#{05}");
    }
    {
        // A system that is not an object is ignored.
        Context* saved = g.root;
        g.root = context_new(nullptr);
        append_slot(g.root, intern("system"), I(1));
        EXPECT_EQ(mold_text(binary("\x05")), "#{05}");
        g.root = saved;
    }
}

// The bitset sets byte 8 of 32 to 2 and expects 8 zero bytes, then 02, then 23 more. The two-byte
// bitset is expected with no line break before its closing brace. Each image pixel takes four
// bytes, and its first three go into the first binary.
TEST(Molder, BitsetsAndImages) {
    Value full;
    set_binary(&full, std::string(32, '\0').data(), 32);
    full.type = Type::Bitset;
    full.series->bytes[8] = 0x02;
    EXPECT_EQ(mold_text(full),
              "make bitset! #{\n" + repeat("00", 8) + "02" + repeat("00", 23) + "\n}");
    Value part = binary("\x01\xfe");
    part.type = Type::Bitset;
    EXPECT_EQ(form_text(part), "make bitset! #{\n01FE}");

    Value img;
    set_image(&img, 2, 1);
    const uint8_t px[8] = {1, 2, 3, 0, 255, 0, 16, 0};
    std::memcpy(img.image->pixels, px, 8);
    EXPECT_EQ(mold_text(img), "make image! [2x1 #{\n010203FF0010\n}]");
    img.image->pixels[7] = 0x80;
    // Once pixels[7] is 0x80, the fourth byte of each pixel, 00 and 80, is expected in a second
    // binary.
    EXPECT_EQ(form_text(img), "make image! [2x1 #{\n010203FF0010\n} #{\n0080\n}]");
    Value wide;
    set_image(&wide, 11, 1);
    // Eleven pixels of three bytes go ten to a line (60 digits), with the last pixel on a line of
    // its own.
    EXPECT_EQ(mold_text(wide), "make image! [11x1 #{\n" + repeat("000000", 10) + "\n000000\n}]");
    Value missing;
    clear(&missing);
    missing.type = Type::Image;
    // A cleared value retyped as image has no image data and molds with an empty block.
    EXPECT_EQ(mold_text(missing), "make image! []");
}

// A function molds as func followed by its spec and body blocks. An error molds as make error!
// with one string: its id and its arguments joined by spaces, with the string argument's quotes
// shown as ^". A Function or Native value with no record gives ?function or ?native, and a vector
// gives ?.
TEST(Molder, FunctionsErrorsAndOthers) {
    auto* rec = make_record<FunctionRecord>();
    rec->spec = B({W("a")});
    rec->body = B({W("a"), W("+"), I(1)});
    Value fn;
    clear(&fn);
    fn.type = Type::Function;
    fn.func = rec;
    auto* loop = make_record<FunctionRecord>();
    loop->spec = B({});
    loop->body = B({});
    Value self_fn = fn;
    self_fn.func = loop;
    // The loop function's body holds a function value whose record is loop itself, so molding
    // revisits the same body and cuts it to [...].
    series_append_cell(loop->body.series, self_fn);
    auto* err = make_record<ErrorRecord>();
    err->id = "no-value";
    err->args[0] = "foo";
    err->kinds[0] = ArgKind::Word;
    err->args[1] = "ignored";  // present text but marked absent
    err->args[2] = "say \"hi\"";
    err->kinds[2] = ArgKind::String;
    // Returns a cleared value retyped to t, with no record assigned here.
    auto typed = [](Type t) {
        Value v;
        clear(&v);
        v.type = t;
        return v;
    };
    Value error = typed(Type::Error);
    error.error = err;
    // A record left as make_record built it, molded beside an error value that has no record at
    // all.
    auto* empty_err = make_record<ErrorRecord>();
    Value empty_error = typed(Type::Error);
    empty_error.error = empty_err;
    check_cases({
        {"function", [&] { return fn; }, "func [a][a + 1]", "func [a][a + 1]"},
        {"function in its body", [&] { return self_fn; }, "func [][func [][...]]",
         "func [][func [][...]]"},
        {"no record", [&] { return typed(Type::Function); }, "?function", "?function"},
        {"native", [&] { return typed(Type::Native); }, "?native", "?native"},
        {"error", [&] { return error; }, "make error! \"no-value foo say ^\"hi^\"\"",
         "make error! \"no-value foo say ^\"hi^\"\""},
        {"null error", [&] { return typed(Type::Error); }, "make error! \"\"", "make error! \"\""},
        {"empty error", [&] { return empty_error; }, "make error! \"\"", "make error! \"\""},
        {"unset", [&] { return typed(Type::Unset); }, "unset", "unset"},
        {"library", [&] { return typed(Type::Library); }, "library", "library"},
        {"routine", [&] { return typed(Type::Routine); }, "routine", "routine"},
        {"vector", [&] { return typed(Type::Vector); }, "?", "?"},
    });
}

// The result is a new string series starting at index 0, with a NUL byte just past its length.
TEST(Molder, ToTextValueMakesAFreshString) {
    Value s;
    zorva::text::to_text_value(&s, I(123456), zorva::text::Mode::Form);
    ASSERT_EQ(s.type, Type::String);
    EXPECT_EQ(s.index, 0u);
    EXPECT_EQ(s.series->view(), "123456");
    EXPECT_EQ(s.series->bytes[s.series->length], 0);
}
