/*
 * Tests the text scanner. load_text turns source text into a block of values, scan_value reads one
 * value and advances a cursor, decode_escape reads one caret escape, and the load native applies
 * them to strings, binaries and files. Most checks compare a compact "type payload" rendering,
 * made by show straight from a value's fields, with an expected string. Error cases run through
 * error_of, which catches a raised script error and reports its id and first argument. Tests that
 * change g.stack_limit or g.root set them back before finishing.
 */
#include "text/scanner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "natives/registry.h"
#include "runtime/catcher.h"
#include "runtime/context.h"
#include "runtime/date.h"
#include "runtime/globals.h"
#include "runtime/names.h"
#include "runtime/series.h"

using namespace zorva::runtime;
using zorva::text::load_text;

namespace {

// Declared ahead because show and show_cells call each other for nested blocks and paths.
std::string show(const Value& v);

// The values of a cell series as "type payload" items joined by " | ".
std::string show_cells(const Series* s) {
    std::string out;
    for (uint32_t i = 0; i < s->length; i++) out += (i ? " | " : "") + show(s->cells[i]);
    return out;
}

// A compact text of a value's type and payload, independent of the molder.
std::string show(const Value& v) {
    // The type name plus a space. Types with no payload case fall through to the end, where the
    // space is cut off, giving for example "none!".
    std::string out = std::string(type_name(v.type)) + " ";
    char buf[128];
    switch (v.type) {
        case Type::Logic: return out + (v.logic ? "true" : "false");
        case Type::Integer: return out + std::to_string(v.integer);
        // The raw stored integer: the cases show $1.505 as 15050 and $-2 as -20000.
        case Type::Money: return out + std::to_string(v.money);
        case Type::Char: return out + std::to_string(v.character);
        // %.17g prints enough digits to tell doubles apart, so 2E-1 shows as 0.20000000000000001.
        case Type::Decimal: std::snprintf(buf, sizeof buf, "%.17g", v.decimal); return out + buf;
        case Type::Pair: return out + std::to_string(v.pair.x) + "x" + std::to_string(v.pair.y);
        case Type::Time:
            return out + std::to_string(v.time.seconds) + "s" + std::to_string(v.time.nanos) + "n";
        case Type::Tuple:
            // v.aux holds the number of tuple parts.
            for (int i = 0; i < v.aux; i++) out += (i ? "." : "") + std::to_string(v.tuple[i]);
            return out;
        case Type::Date: {
            // The day count becomes a civil year-month-day. A non-zero aux adds seconds and
            // nanoseconds, and a non-zero zone adds its minutes, so -8:00 shows as z-480.
            CivilDate d = civil_from_days(v.date.day);
            std::snprintf(buf, sizeof buf, "%lld-%d-%d", (long long)d.year, d.month, d.day);
            out += buf;
            if (v.aux)
                out += "/" + std::to_string(v.date.seconds) + "s" + std::to_string(v.date.nanos);
            if (v.date.zone) out += "z" + std::to_string(v.date.zone);
            return out;
        }
        case Type::Binary:
            for (uint32_t i = 0; i < v.series->length; i++) {
                std::snprintf(buf, sizeof buf, "%02X", v.series->bytes[i]);
                out += buf;
            }
            return out;
        case Type::Block:
        case Type::Paren:
        case Type::Path:
        case Type::SetPath:
        case Type::GetPath:
        case Type::LitPath: return out + "[" + show_cells(v.series) + "]";
        default: break;
    }
    // Strings show from the value's index onward, and words by the spelling of their symbol.
    if (is_any_string(v.type)) return out + std::string(v.series->view(v.index));
    if (is_any_word(v.type)) return out + spelling(word_sym(v));
    return out.substr(0, out.size() - 1);
}

// Renders only the top-level cells; an empty text gives "".
std::string load_show(const std::string& text) {
    Value block;
    load_text(&block, text.c_str());
    return show_cells(block.series);
}

// Runs f with an error catcher active; returns the raised error's id and
// first argument ("" when nothing was raised).
template <typename F>
std::string error_of(F f) {
    // Errors raised while the catcher is active arrive here as ScriptError. The result is "" when
    // f returns normally, and it keeps a trailing space when the first argument is empty, as in
    // "stack-overflow ".
    Catcher catcher(Catches::Errors);
    std::string result;
    try {
        f();
    } catch (const ScriptError&) {
        result = g.error.id + " " + g.error.arg1;
    }
    return result;
}

struct Case {
    const char* text;
    const char* expected;
};

const Case kCases[] = {
    // loading, end markers, headers
    {"1", "integer! 1"},
    {"1 2", "integer! 1 | integer! 2"},
    {"", ""},
    {"zorva [title: {x}] print 1", "word! print | integer! 1"},
    {"ZoRvA [] 1", "integer! 1"},
    {"x zorva []", "word! x | word! zorva | block! []"},
    {"[a ) b]", "block! [word! a] | word! b"},
    {"(a ] b)", "paren! [word! a] | word! b"},
    {"1 ) 2", "integer! 1"},
    {"[1 #[unset] 2] 3", "block! [integer! 1] | integer! 2"},
    {"[1 [2", "block! [integer! 1 | block! [integer! 2]]"},
    {"1 ; two\n3", "integer! 1 | integer! 3"},
    {"} 1", "none! | integer! 1"},
    // numbers
    {"-7 +5 007", "integer! -7 | integer! 5 | integer! 7"},
    {"99999999999999999999 -99999999999999999999",
     "integer! 9223372036854775807 | integer! -9223372036854775808"},
    {"1.2 .5 -.5 1. 1e3 1.5e2 2E-1",
     "decimal! 1.2 | decimal! 0.5 | decimal! -0.5 | decimal! 1 | "
     "decimal! 1000 | decimal! 150 | decimal! 0.20000000000000001"},
    {"1e 1x", "integer! 1 | word! e | integer! 1 | word! x"},
    {"1.2.3", "tuple! 1.2.3"},
    {"1.2.3.4.5.6.7.8.9.10.11", "tuple! 1.2.3.4.5.6.7.8.9.10"},
    {"300.1.1 1..2 1.2.3abc", "tuple! 255.1.1 | tuple! 1.0.2 | tuple! 1.2.3 | word! abc"},
    {"10x2.5 -10x-2.5 3X4 1x.5", "pair! 10x3 | pair! -10x-3 | pair! 3x4 | pair! 1x1"},
    {"$1.505 $-2 $ $x $1.5abc",
     "money! 15050 | money! -20000 | word! $ | word! $x | money! 15000 | word! abc"},
    {"$1e300", "money! 9223372036854775807"},
    // times
    {"12:30pm 12:30am 1:30PM", "time! 45000s0n | time! 1800s0n | time! 48600s0n"},
    {"1:2:3.5 -1:30 +1:00", "time! 3723s500000000n | time! -5400s0n | time! 3600s0n"},
    {"-0:0:1.25", "time! -1s-250000000n"},
    {"1: 1:a", "time! 3600s0n | time! 3600s0n | word! a"},
    // minutes carrying past the largest hour hold at its last second
    {"44444444444:44440 -2147483647:120",
     "time! 7730941132799s999999999n | time! -7730941132799s-999999999n"},
    // dates
    {"12-Jan-2011 2011-1-12 12/jan/2011", "date! 2011-1-12 | date! 2011-1-12 | date! 2011-1-12"},
    {"12-jan-11 5-Dec", "date! 11-1-12 | date! 0-12-5"},
    {"2011/1/12", "integer! 2011 | word! /1/12"},
    {"12-Foo-2011 1-2", "integer! 12 | word! -Foo-2011 | integer! 1 | integer! -2"},
    {"1-Jan-2011/16:39:07-8:00", "date! 2011-1-1/59947s0z-480"},
    {"2011-01-12T10:30:00.5Z 1-Feb-2000+5:30",
     "date! 2011-1-12/37800s500000000 | date! 2000-2-1z330"},
    {"31-Feb-2001", "date! 2001-3-3"},
    // days and months carrying past the largest year hold at its last day
    {"444444444444444-4444444444-44444444", "date! 2147483647-12-31"},
    {"3-Mar-2004/99999999999:6207", "date! 2004-3-3/7730941132799s999999999"},
    // strings and characters
    {"\"a^(line)b\" \"a^/b\" \"a^(0A)b\"", "string! a\nb | string! a\nb | string! a\nb"},
    {"\"^(bogus)\" \"^(tab)^(TAB)^(line)x\" \"^(123456789abcdef)\"",
     "string! (bogus) | string! \t\t\nx | string! (123456789abcdef)"},
    {"\"^-^\"^^^{^}^~^A^[^a^z^q^_^%\"", "string! \t\"^{}\x7f\x01\x1b\x01\x1a\x11\x1f%"},
    {"{a{b}c} {a^}b} {x\ny}", "string! a{b}c | string! a}b | string! x\ny"},
    {"\"open", "string! open"},
    {"{open {", "string! open {"},
    {"#\"a\" #\"^/\" #\"^(41)\" #\"^(esc)\"", "char! 97 | char! 10 | char! 65 | char! 27"},
    // files, issues, tags, urls
    {"%foo/bar.txt %", "file! foo/bar.txt | file! "},
    {"%\"a b\"", "file!  | string! a b"},
    {"#FF0000 #ff8000 #FF000 # #abc",
     "tuple! 255.0.0 | tuple! 255.128.0 | issue! FF000 | issue! "
     " | issue! abc"},
    {"#[none] #[true] #[false] #[foo]", "none! | logic! true | logic! false | issue! foo"},
    {"<a b> <a\nb>", "tag! a b | tag! a\nb"},
    {"a < b", "word! a | word! < | word! b"},
    {"<= <> < >", "word! <= | word! <> | word! < | word! >"},
    {"<x", "word! <x"},
    {"http://a.b/c?d=1 ab@c.d 1@a 1http://x",
     "url! http://a.b/c?d=1 | email! ab@c.d | integer! 1 | word! @a | integer! 1 | url! http://x"},
    // binaries
    {"#{0aFF} #{F} #{ABC} #{ 01\n02 }", "binary! 0AFF | binary! 0F | binary! AB0C | binary! 0102"},
    {"2#{0101}", "integer! 2 | binary! 0101"},
    {"64#{QUJD} 64#{QU JD==} 64#{}", "binary! 414243 | binary! 414243 | binary! "},
    // words and paths
    {"/ref / // /2 /_x", "refinement! ref | word! / | word! // | word! /2 | refinement! _x"},
    {"a/b/:c/1:", "set-path! [word! a | word! b | get-word! c | integer! 1]"},
    {"'a/b :a/b a/b a//b/ a/'b/-3/'",
     "lit-path! [word! a | word! b] | get-path! [word! a | word! b] | path! [word! a | word! b] | "
     "path! [word! a | word! b] | path! [word! a | lit-word! b | integer! -3 | word! ']"},
    {"' : a: 'a 'a: :a :a: ::a",
     "word! ' | word! : | set-word! a | lit-word! a | set-word! a | "
     "get-word! a | set-word! a | word! ::a"},
    {"+ - * = ':", "word! + | word! - | word! * | word! = | lit-word! :"},
};

}  // namespace

TEST(Scanner, LiteralForms) {
    // Each case loads its own text, and the text is printed with any mismatch.
    for (const Case& c : kCases) EXPECT_EQ(load_show(c.text), c.expected) << "text: " << c.text;
}

TEST(Scanner, LengthLimits) {
    std::string a70(70, 'a'), a600(600, 'a');
    // An issue keeps 60 characters and the rest of the token scans as a word.
    EXPECT_EQ(load_show("#" + a70), "issue! " + a70.substr(0, 60) + " | word! " + a70.substr(60));
    // Words and files keep 510 characters; the leftover of the word is dropped, while the file's
    // leftover becomes a word.
    EXPECT_EQ(load_show(a600), "word! " + a600.substr(0, 510));
    EXPECT_EQ(load_show("%" + a600),
              "file! " + a600.substr(0, 510) + " | word! " + a600.substr(510));
    // a url is only recognised in tokens shorter than 500 characters; longer ones are paths
    std::string url = "http://" + std::string(495, 'x');
    // At 502 characters the token is too long for a url, so it scans as a path whose first part is
    // the word http:.
    EXPECT_EQ(load_show(url), "path! [word! http: | word! " + std::string(495, 'x') + "]");
    EXPECT_EQ(load_show(url.substr(0, 499)), "url! " + url.substr(0, 499));
    // The name inside #[...] keeps 30 characters, and the remaining 10 come back as a word.
    std::string construct = "#[" + std::string(40, 'c') + "]";
    EXPECT_EQ(load_show(construct),
              "issue! " + std::string(30, 'c') + " | word! " + std::string(10, 'c'));
}

TEST(Scanner, ScanValueMovesTheCursor) {
    const char* text = "  12 ] x";
    const char* p = text;
    Value v;
    // The cursor moves past the value. A closing bracket gives Unset and leaves p just after it,
    // on the space.
    zorva::text::scan_value(&v, p);
    EXPECT_EQ(show(v), "integer! 12");
    zorva::text::scan_value(&v, p);
    EXPECT_EQ(v.type, Type::Unset);
    EXPECT_EQ(*p, ' ');
    // This call reads x and the next reaches the end, again giving Unset with p on the terminating
    // NUL.
    zorva::text::scan_value(&v, p);
    zorva::text::scan_value(&v, p);
    EXPECT_EQ(v.type, Type::Unset);
    EXPECT_EQ(*p, '\0');
    // A caret at the very end decodes as itself and moves to the NUL; the loop checks four
    // spellings of the zero character.
    const char* e = "^";
    EXPECT_EQ(zorva::text::decode_escape(e), '^');
    EXPECT_EQ(*e, '\0');
    for (const char* zero : {"^@", "^()", "^(null)", "^(00)"}) {
        const char* z = zero;
        EXPECT_EQ(zorva::text::decode_escape(z), 0) << zero;
        EXPECT_EQ(*z, '\0') << zero;
    }
    EXPECT_EQ(load_show("#\"\" 1"), "char! 0 | integer! 1");
}

TEST(Scanner, HeaderAndLineBreaks) {
    Value block, header;
    // The header block comes back through the third argument and is not part of the loaded block.
    load_text(&block, "Zorva [title: \"t\"]\nprint 1\n[\n a b\n]", &header);
    EXPECT_TRUE(block.series->closing_newline);
    EXPECT_EQ(show(header), "block! [set-word! title | string! t]");
    ASSERT_EQ(block.series->length, 3u);
    const Value* c = block.series->cells;
    // kFlagNewLine marks a value that follows a line break: print and the inner block do, 1 does
    // not, and inside the block a does while b does not.
    EXPECT_TRUE(c[0].flags & kFlagNewLine);
    EXPECT_FALSE(c[1].flags & kFlagNewLine);
    EXPECT_TRUE(c[2].flags & kFlagNewLine);
    const Value* inner = c[2].series->cells;
    EXPECT_TRUE(inner[0].flags & kFlagNewLine);
    EXPECT_FALSE(inner[1].flags & kFlagNewLine);
    // Text without a header leaves the header as none.
    load_text(&block, "1 2", &header);
    EXPECT_EQ(header.type, Type::None);
}

TEST(Scanner, DeepNestingRaisesStackOverflow) {
    std::string deep(10'000'000, '[');
    char probe;
    auto here = reinterpret_cast<uintptr_t>(&probe);
    // The limit is placed 512 KiB below this frame, as for a stack that grows downward. The
    // recursive scan of ten million brackets then raises stack-overflow instead of running off the
    // real stack.
    g.stack_limit = reinterpret_cast<char*>(here - 512 * 1024);
    std::string err = error_of([&] {
        Value v;
        load_text(&v, deep.c_str());
    });
    g.stack_limit = nullptr;
    EXPECT_EQ(err, "stack-overflow ");
    Value v;
    // With the limit cleared, 2000 nested parens load as one top-level paren.
    load_text(&v, std::string(2000, '(').c_str());
    EXPECT_EQ(v.series->length, 1u);
}

// Values scanned but not yet in their block must survive the collections
// that scanning a large text causes.
TEST(Scanner, LargeTextSurvivesCollections) {
    std::string text;
    // Sixty thousand items, each holding a string and a nested block, allocate enough to force
    // collections while the scan is still running.
    for (int i = 0; i < 60'000; i++) text += "[\"abc\" [" + std::to_string(i) + " x]] ";
    Value v;
    load_text(&v, text.c_str());
    ASSERT_EQ(v.series->length, 60'000u);
    // Every 997th item is sampled to check its string, its integer and the spelling of its word,
    // whose cell index holds the symbol.
    for (uint32_t i = 0; i < v.series->length; i += 997) {
        const Value& item = v.series->cells[i];
        ASSERT_EQ(item.type, Type::Block);
        EXPECT_EQ(item.series->cells[0].series->view(), "abc");
        EXPECT_EQ(item.series->cells[1].series->cells[0].integer, int64_t(i));
        EXPECT_EQ(spelling_view(item.series->cells[1].series->cells[1].index), "x");
    }
}

// Every prefix of texts that stop inside a construct, and random bytes,
// must scan without crashing, hanging or reading past the end.
TEST(Scanner, TruncatedAndGarbageInput) {
    const char* tricky[] = {
        "#\"^(41)\" #{0A 1} 64#{QUJD} #[none] #ab \"a^(line)\" {a{b^}}",
        "12-Jan-2011/10:30:45.5+8:00 2011-1-12T1:2Z 1:30:45.25pm -1:30 1x2.5 -3X-.5",
        "$1.5e3 1.2.3.4.5.6.7.8.9.10.11 <tag a> 'a/b/:c/1: ::a /ref http://x a@b",
        "[a (b {c \"d ; e\n]) ^( ^",
        "%file 64#\"QQ\" <a <= '",
        "#[unset] 1e+5 .5 +.5 -"};
    Value v;
    for (const char* t : tricky) {
        std::string text(t);
        // Every prefix length from 0 to the full text is tried, including the empty text.
        for (size_t n = 0; n <= text.size(); n++) {
            // heap copies end exactly at the NUL, so an over-read is caught by ASan
            std::vector<char> prefix(text.begin(), text.begin() + n);
            prefix.push_back('\0');
            load_text(&v, prefix.data());
        }
    }
    // A fixed seed makes the rounds repeatable; each text is 0 to 63 bytes long.
    std::mt19937 rng(12345);
    const char alphabet[] = "0123456789-+:./xXeE$#^(){}[]<>\"'%;@aAmMpPzZT \n\t\x01\xff";
    for (int round = 0; round < 3000; round++) {
        std::vector<char> text(rng() % 64);
        for (char& c : text) {
            // Two bytes in three come from the alphabet, whose sizeof minus 1 leaves out its NUL.
            // The others are any byte from 1 to 255, so no NUL can end the text early.
            c = rng() % 3 ? alphabet[rng() % (sizeof alphabet - 1)] : char(rng() % 255 + 1);
        }
        text.push_back('\0');
        load_text(&v, text.data());
    }
}

// ---------------------------------------------------------------- load native

namespace {

Value call_load(const Value& arg) {
    // Looks up the registered handler of the load native and calls it with one argument; out
    // starts as none.
    auto load = zorva::natives::registered_handler("load");
    Value args[1] = {arg};
    Value out;
    set_none(&out);
    load(&out, args, 1);
    return out;
}

// A root context whose system/script/path is the given directory.
Context* root_with_script_path(const std::string& dir) {
    // Three fresh contexts are linked as root/system/script, with path holding the directory as a
    // file value.
    Context* root = context_new(nullptr);
    Context* system = context_new(nullptr);
    Context* script = context_new(nullptr);
    Value v;
    set_slot(script, intern("path"), *set_text(&v, Type::File, dir));
    set_slot(system, intern("script"), *set_object(&v, script));
    set_slot(root, intern("system"), *set_object(&v, system));
    return root;
}

}  // namespace

TEST(Scanner, LoadNative) {
    Value s;
    // One loaded value comes back by itself, several come back as a block, and an empty string
    // gives an empty block.
    EXPECT_EQ(show(call_load(*set_string(&s, "1"))), "integer! 1");
    EXPECT_EQ(show(call_load(*set_string(&s, "1 2"))), "block! [integer! 1 | integer! 2]");
    EXPECT_EQ(show(call_load(*set_string(&s, ""))), "block! []");
    set_string(&s, "x 7");
    // Index 1 starts the scan after the x, so only 7 loads.
    s.index = 1;
    EXPECT_EQ(show(call_load(s)), "integer! 7");
    // A binary scans as text, and a non-text argument such as 5 comes back unchanged.
    EXPECT_EQ(show(call_load(*set_binary(&s, "[a]", 3))), "block! [word! a]");
    EXPECT_EQ(show(call_load(*set_integer(&s, 5))), "integer! 5");

    char dir_template[] = "/tmp/zorva-load-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    std::string dir = std::string(dir_template) + "/";
    FILE* f = std::fopen((dir + "one.z").c_str(), "wb");
    std::fputs("ZORVA [title: \"x\"]\n$2", f);
    std::fclose(f);
    Context* saved = g.root;
    // A relative name is resolved against system/script/path of g.root, and the header in the file
    // is skipped.
    g.root = root_with_script_path(dir);
    Value name;
    EXPECT_EQ(show(call_load(*set_text(&name, Type::File, "one.z"))), "money! 20000");
    EXPECT_EQ(show(call_load(*set_text(&name, Type::File, dir + "one.z"))), "money! 20000");
    // An empty name resolves to the directory itself, which cannot be opened as a file.
    EXPECT_EQ(error_of([&] { call_load(*set_text(&name, Type::File, "")); }), "cannot-open " + dir);
    EXPECT_EQ(error_of([&] { call_load(*set_text(&name, Type::File, "none.z")); }),
              "cannot-open " + dir + "none.z");
    g.root = saved;
    // With the original root back, the directory given directly fails the same way.
    EXPECT_EQ(error_of([&] { call_load(*set_text(&name, Type::File, dir)); }),
              "cannot-open " + dir);
    unlink((dir + "one.z").c_str());
    rmdir(dir_template);
}
