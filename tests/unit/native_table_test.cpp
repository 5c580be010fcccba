/*
 * Checks the designed table that native_table returns: its 330 rows and the names at chosen rows,
 * and that find_native_row gives a name's first row by exact, case-sensitive match. It also checks
 * that each row's spec is only single-spaced argument words and refinements, and pins the exact
 * specs of a few rows.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>

#include "natives/table.h"

using namespace zorva::natives;

namespace {

// A spec token is a word, 'lit-word, :get-word or /refinement.
bool is_spec_token(const std::string& t) {
    // Skips one leading mark; what follows must start with a lowercase letter, so a bare mark
    // fails.
    size_t i = (t[0] == '\'' || t[0] == ':' || t[0] == '/') ? 1 : 0;
    if (i >= t.size() || !std::islower(static_cast<unsigned char>(t[i]))) return false;
    for (; i < t.size(); i++) {
        char c = t[i];
        // After the first letter only lowercase letters, digits, -, ?, ! and ~ are allowed, so
        // upper case or a slash inside a token fails.
        if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(c) && c != '-' &&
            c != '?' && c != '!' && c != '~')
            return false;
    }
    return true;
}

}  // namespace

TEST(NativeTable, RowsInDesignedOrder) {
    int n = 0;
    const NativeEntry* t = native_table(&n);
    // Rows 160 and 284 both read bitset?, the one repeated name.
    ASSERT_EQ(n, 330);
    struct {
        int row;
        const char* name;
    } cases[] = {
        {0, "print"},  {3, "add"},       {23, "random/seed"}, {160, "bitset?"},
        {199, "make"}, {284, "bitset?"}, {329, "spec-of"},
    };
    for (auto& c : cases) EXPECT_STREQ(t[c.row].name, c.name) << "row " << c.row;
}

TEST(NativeTable, FindsFirstRowByExactName) {
    int n = 0;
    const NativeEntry* t = native_table(&n);
    int dups = 0;
    for (int i = 0; i < n; i++) {
        int found = find_native_row(t[i].name);
        // A row whose name search lands elsewhere is a later duplicate. Only the second bitset?
        // may do so, and it resolves to row 160.
        if (found != i) {
            dups++;
            EXPECT_STREQ(t[i].name, "bitset?");
            EXPECT_EQ(found, 160);
        }
    }
    EXPECT_EQ(dups, 1);
    EXPECT_EQ(find_native_row("random/seed"), 23);
    // Upper case does not match, and random finds its own row 22, not random/seed at 23.
    EXPECT_EQ(find_native_row("PRINT"), -1);
    EXPECT_EQ(find_native_row("random"), 22);
    EXPECT_EQ(find_native_row(""), -1);
    EXPECT_EQ(find_native_row("no-such-native"), -1);
}

TEST(NativeTable, SpecsHoldOnlyArgumentWords) {
    int n = 0;
    const NativeEntry* t = native_table(&n);
    for (int i = 0; i < n; i++) {
        std::string spec = t[i].spec;
        // A double space would mean an irregular spec string; /local is refused as well.
        EXPECT_EQ(spec.find("  "), std::string::npos) << t[i].name;
        std::istringstream in(spec);
        std::set<std::string> refs;
        for (std::string tok; in >> tok;) {
            EXPECT_TRUE(is_spec_token(tok)) << t[i].name << ": " << tok;
            EXPECT_NE(tok, "/local") << t[i].name;
            // A repeated refinement would be unreachable by name.
            if (tok[0] == '/') {
                EXPECT_TRUE(refs.insert(tok).second) << t[i].name << ": " << tok;
            }
        }
    }
}

TEST(NativeTable, ArgumentShapes) {
    // Literal-taking arguments and refinement layouts that handlers rely on.
    struct {
        const char* name;
        const char* spec;
    } cases[] = {
        {"print", "value"},
        {"insert", "series value /part range /only /dup count"},
        {"mold", "value /only /all /flat"},
        {"parse", "input rules /all /case"},
        {"foreach", "'word data body"},
        {"help", "'word"},
        {"infix", "name 'function"},
        {"now", "/year /month /day /time /zone /date /weekday /yearday /precise"},
        {"quit", "/return value"},
    };
    int n = 0;
    const NativeEntry* t = native_table(&n);
    for (auto& c : cases) {
        int r = find_native_row(c.name);
        ASSERT_GE(r, 0) << c.name;
        EXPECT_STREQ(t[r].spec, c.spec) << c.name;
    }
}
