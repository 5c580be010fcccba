// The parse dialect under generated rules and inputs: every run ends, with a
// result or an error, and long text scans stay linear.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "boot/startup.h"
#include "boot_once.h"
#include "eval/eval.h"
#include "runtime/catcher.h"
#include "runtime/context.h"
#include "runtime/globals.h"
#include "runtime/series.h"
#include "text/scanner.h"

using namespace zorva;
using namespace zorva::runtime;

namespace {

using test::boot_once;

// Runs code under an error catcher with a small stack, so that runaway
// recursion ends quickly. Returns the error id, or "" with the result in out.
std::string run(const std::string& code, Value* out) {
    char probe;
    char* saved_limit = g.stack_limit;
    g.stack_limit = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(&probe) - 256 * 1024);
    std::string error;
    {
        Catcher catcher(Catches::Errors);
        try {
            Value block;
            text::load_text(&block, code.c_str());
            eval::eval_block(out, block.series, block.index, g.current);
        } catch (const ScriptError&) {
            error = g.error.id.empty() ? "?" : g.error.id;
        }
    }
    g.stack_limit = saved_limit;
    g.status = kRunning;
    return error;
}

// Rule pieces: literals, keywords with and without operands, counts, marks,
// words holding bitsets and blocks, `r` (the rule block itself) and parens.
const char* const kPieces[] = {
    "\"a\"",    "\"ab\"", "\"\"",      "#\"b\"", "#\"A\"", "skip",       "end", "none", "some",
    "any",      "opt",    "to",        "thru",   "copy w", "set w",      "not", "and",  "into",
    "|",        "|",      "2",         "0",      "-1",     "w:",         ":w",  "'a",   "a",
    "integer!", "char!",  "any-type!", "digits", "r",      "(n: n + 1)", "1.5", "x/y",
};

std::string random_rules(std::mt19937& rng, int depth) {
    std::uniform_int_distribution<int> len(0, 6), pick(0, int(std::size(kPieces)) + 2);
    std::string out = "[";
    for (int k = len(rng); k > 0; k--) {
        int p = pick(rng);
        if (p >= int(std::size(kPieces)))
            out += depth < 3 ? random_rules(rng, depth + 1) : "skip";
        else
            out += kPieces[p];
        out += ' ';
    }
    return out + "]";
}

std::string random_input(std::mt19937& rng) {
    static const char* const kBytes[] = {"61", "62", "20", "2C"};
    static const char* const kCells[] = {"a", "1", "\"ab\"", "#\"a\"", "[a 1]", "(b)", "b:", "2.5"};
    std::uniform_int_distribution<int> len(0, 8), kind(0, 2), byte(0, 4), cell(0, 7);
    std::string out;
    int n = len(rng);
    switch (kind(rng)) {
        case 0:
            out = "\"";
            for (int k = 0; k < n; k++) out += "ab 1,"[byte(rng)];
            return out + "\"";
        case 1:
            out = "#{";
            for (int k = 0; k < n; k++) out += kBytes[byte(rng) % 4];
            return out + "}";
        default:
            out = "[";
            for (int k = 0; k < n; k++) out += std::string(kCells[cell(rng)]) + " ";
            return out + "]";
    }
}

// What a case starts from: every word its rules read or change is set
// afresh, so that a failing case's code replays alone. `w` starts as one of
// these values (a position in another series among them).
const char* const kStarts[] = {"none", "next \"xy\"", "[a 1]", "#\"a\"", "2", "'a"};

std::string case_start(std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, int(std::size(kStarts)) - 1);
    return std::string("digits: make bitset! \"0123456789\" n: 0 w: ") + kStarts[pick(rng)] + " ";
}

}  // namespace

TEST(ParseFuzz, GeneratedRulesEndWithResultOrError) {
    boot_once();
    Value out;
    ASSERT_EQ(run("digits: make bitset! \"0123456789\" n: 0 w: none", &out), "");
    std::mt19937 rng(20261213), start_rng(5);
    static const char* const kRefinements[] = {"parse", "parse/all", "parse/case"};
    int results = 0, errors = 0;
    for (int i = 0; i < 10000; i++) {
        std::string rules = random_rules(rng, 0), input = random_input(rng);
        std::string code =
            case_start(start_rng) + "r: " + rules + " " + kRefinements[i % 3] + " " + input + " r";
        std::string error = run(code, &out);
        if (error.empty()) {
            ASSERT_TRUE(out.type == Type::Logic || out.type == Type::None) << code;
            results++;
        } else {
            ASSERT_TRUE(error == "stack-overflow" || error == "invalid-arg")
                << code << ": " << error;
            errors++;
        }
    }
    EXPECT_GT(results, 5000);
    EXPECT_GT(errors, 0);
}

TEST(ParseFuzz, SplitModeOnGeneratedText) {
    boot_once();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> len(0, 12), byte(0, 3);
    Value out;
    for (int i = 0; i < 500; i++) {
        std::string text, delim;
        for (int k = len(rng); k > 0; k--) text += ",a:"[byte(rng) % 3];
        for (int k = len(rng) % 3; k > 0; k--) delim += ",a:"[byte(rng) % 3];
        std::string code = "parse/all \"" + text + "\" \"" + delim + "\"";
        ASSERT_EQ(run(code, &out), "") << code;
        ASSERT_EQ(out.type, Type::Block) << code;
        // The pieces and the delimiters between them give back the text.
        std::string joined;
        for (uint32_t k = 0; k < out.series->length; k++) {
            const Value& piece = out.series->cells[k];
            if (delim.empty()) {
                joined += std::string(piece.series->view(piece.index));
                break;
            }
            if (k) joined += delim;
            joined += std::string(piece.series->view(piece.index));
        }
        EXPECT_EQ(joined, text) << code;
    }
}

// Ten megabytes: thru with a literal needle scans forward once, also over a
// long tail where the needle never occurs again.
TEST(ParseFuzz, TenMegabytesWithThruAndSkip) {
    boot_once();
    std::string big;
    while (big.size() < 9'000'000) big += "abcdefgh,";
    big.append(1'000'000, 'x');
    Value text;
    set_string(&text, big);
    set_slot(g.root, intern("big-text"), text);
    Value out;
    ASSERT_EQ(run("parse big-text [some [thru \",\" | skip]]", &out), "");
    EXPECT_TRUE(out.type == Type::Logic && out.logic);
    ASSERT_EQ(run("parse/case big-text [some [thru \"Xyz\" | to #\"q\" | skip]]", &out), "");
    EXPECT_TRUE(out.type == Type::Logic && out.logic);
    ASSERT_EQ(run("n: 0 parse big-text [any [copy w to \",\" skip (n: n + 1)] to end] n", &out),
              "");
    EXPECT_EQ(out.type, Type::Integer);
    EXPECT_EQ(out.integer, 1'000'000);
}
