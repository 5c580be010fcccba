// The standard-output writer: everything the output natives print reaches
// the destination held in the globals, byte for byte, so a console port can
// take the output over (a write straight to stdout would miss it here).
#include "runtime/writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "boot/startup.h"
#include "boot_once.h"
#include "eval/eval.h"
#include "runtime/catcher.h"
#include "runtime/globals.h"
#include "text/scanner.h"

using namespace zorva;
using namespace zorva::runtime;

namespace {

using test::boot_once;

// What running `code` writes, with the writer sent to a temporary file.
std::string output_of(const std::string& code) {
    std::FILE* file = std::tmpfile();
    if (!file) return "(no temporary file)";
    std::FILE* saved = g.out.stream;
    g.out.stream = file;
    {
        Catcher catcher(Catches::Both);
        try {
            Value block, result;
            text::load_text(&block, code.c_str());
            eval::eval_block(&result, block.series, block.index, g.current);
        } catch (...) {
        }
        g.status = kRunning;
    }
    flush_out();
    g.out.stream = saved;
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

}  // namespace

TEST(Writer, OutputNativesWriteToTheHeldDestination) {
    boot_once();
    struct Case {
        const char* code;
        std::string expected;
    };
    const Case cases[] = {
        {"print [1 \"a\" [b]]", "1 a b\n"},
        {"prin \"x\" prin 2", "x2"},
        {"probe [a \"b\"]", "[a \"b\"]\n"},
        {"prin as-string #{410042}", std::string("A\0B", 3)},  // NUL bytes pass through
        {"print \"\"", "\n"},
        {"x: 5", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(output_of(c.code), c.expected) << c.code;
}

TEST(Writer, HelpWritesToTheHeldDestination) {
    boot_once();
    std::string text = output_of("help print");
    EXPECT_NE(text.find("USAGE:"), std::string::npos) << text;
}
