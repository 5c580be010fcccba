// The error catalogue against the boot text's `system/error`, the error!
// values raised ids become, the errno-aware raise, the catcher, and errors
// crossing a C frame.
#include "runtime/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "boot/startup.h"
#include "boot_once.h"
#include "runtime/c_boundary.h"
#include "runtime/catcher.h"
#include "runtime/context.h"
#include "runtime/globals.h"
#include "runtime/names.h"
#include "text/molder.h"
#include "text/scanner.h"

using namespace zorva;
using namespace zorva::runtime;

namespace {

using test::boot_once;

std::string word_text(Sym sym) {
    return std::string(spelling_view(sym));
}

// The fields of an object as scripts see them (words-of leaves out `self`).
std::vector<std::pair<std::string, Value>> fields_of(const Context* ctx) {
    std::vector<std::pair<std::string, Value>> fields;
    for (uint32_t i = 0; i < ctx->count; i++)
        if (word_text(ctx->names[i]) != "self")
            fields.emplace_back(word_text(ctx->names[i]), ctx->values[i]);
    return fields;
}

// ------------------------------------------------------------ the catalogue

bool same_rule(const ArgRule& a, const ArgRule& b) {
    for (int i = 0; i < 3; i++)
        if (a.slots[i].source != b.slots[i].source || a.slots[i].kind != b.slots[i].kind)
            return false;
    return true;
}

// An id listed in two classes must raise the same way from both rows, and
// an id's arguments are presented by its final id alone: a text raised at
// run time finds the first row, so any disagreement would depend on order.
TEST(ErrorCatalogue, RowsOfOneIdAgree) {
    for (const ErrorEntry& a : kErrorCatalogue) {
        for (const ErrorEntry& b : kErrorCatalogue) {
            if (&a == &b) continue;
            if (std::string(a.id) == b.id) {
                EXPECT_EQ(a.code, b.code) << a.id;
                EXPECT_EQ(a.type, b.type) << a.id;
                EXPECT_STREQ(a.final_id, b.final_id) << a.id;
            }
            if (std::string(a.final_id) == b.final_id || std::string(a.final_id) == b.id) {
                EXPECT_TRUE(same_rule(a.args, b.args)) << a.id << " and " << b.id;
            }
        }
        EXPECT_EQ(find_error(a.id)->final_id, a.final_id) << a.id;
    }
}

// Scripts read the templates from system/error, which the boot text builds:
// it must list the same classes, codes, type texts, ids and templates, in
// the same order, as the catalogue.
TEST(ErrorCatalogue, MatchesTheBootTextsSystemError) {
    boot_once();
    Value* system = find_slot(g.root, intern("system"));
    ASSERT_TRUE(system && system->type == Type::Object);
    Value* errors = find_slot(system->object, intern("error"));
    ASSERT_TRUE(errors && errors->type == Type::Object);
    auto classes = fields_of(errors->object);
    ASSERT_EQ(classes.size(), std::size(kErrorClasses));
    for (size_t c = 0; c < classes.size(); c++) {
        const ErrorClassInfo& info = kErrorClasses[c];
        EXPECT_EQ(classes[c].first, info.word);
        ASSERT_EQ(classes[c].second.type, Type::Object) << info.word;
        std::vector<std::string> want{"code " + std::to_string(info.code),
                                      std::string("type \"") + info.type_text + "\""};
        for (const ErrorEntry& e : kErrorCatalogue)
            if (e.message && static_cast<size_t>(e.error_class) == c)
                want.push_back(std::string(e.id) + " " + e.message);
        std::vector<std::string> got;
        for (const auto& [name, value] : fields_of(classes[c].second.object))
            got.push_back(name + " " + text::mold_text(value));
        EXPECT_EQ(got, want) << info.word;
    }
}

// ------------------------------------------------------------ error! values

struct Expected {
    const char* text;  // the argument's text, or null when absent
    ArgKind kind;
};

struct ValueCase {
    const char* name;
    bool by_text;  // raised with a text id (as ids made at run time are)
    ErrorId id;
    const char* text_id;
    const char *a1, *a2, *expected_types;
    int64_t code;
    const char* type;
    const char* final_id;
    Expected args[3];
};

// The error! value try makes: code, type, id and arguments of each case.
TEST(ErrorValue, FromRaisedIds) {
    using enum ArgKind;
    // clang-format off
    const ValueCase cases[] = {
        {"zero divide", false, ErrorId::DivideByZero, nullptr, nullptr, nullptr, nullptr, 400,
         "math", "zero-divide", {}},
        {"undefined word", false, ErrorId::NotDefined, nullptr, "foo", nullptr, nullptr, 300,
         "script", "no-value", {{"foo", Word}}},
        {"undefined, no word", false, ErrorId::NotDefined, nullptr, nullptr, nullptr, nullptr, 300,
         "script", "no-value", {{"not-defined", Word}}},
        {"expect-arg", false, ErrorId::ExpectArg, nullptr, "use", "body", "block!", 303, "script",
         "expect-arg", {{"use", Word}, {"body", Word}, {"block!", TypeList}}},
        {"cannot-use", false, ErrorId::CannotUse, nullptr, "add", "block!", nullptr, 312, "script",
         "cannot-use", {{"add", Word}, {"block!", Word}}},
        {"cannot-open", false, ErrorId::CannotOpen, nullptr, "a b.z", "x", nullptr, 500, "access",
         "cannot-open", {{"a b.z", String}}},
        {"out-of-range", false, ErrorId::OutOfRange, nullptr, "11", nullptr, nullptr, 300,
         "script", "out-of-range", {{"out-of-range", String}, {"11", String}}},
        {"listed, raised as user", false, ErrorId::InvalidPath, nullptr, "path", nullptr, nullptr,
         800, "user", "invalid-path", {{"invalid-path", String}, {"path", String}}},
        {"catalogued text", true, {}, "divide-by-zero", nullptr, nullptr, nullptr, 400, "math",
         "zero-divide", {}},
        {"final id as text", true, {}, "no-value", nullptr, nullptr, nullptr, 800, "user",
         "no-value", {{"no-value", Word}}},
        {"run-time text", true, {}, "my-error", "a", "b", nullptr, 800, "user", "my-error",
         {{"my-error", String}, {"a", String}, {"b", String}}},
        {"empty text", true, {}, "", nullptr, nullptr, nullptr, 800, "user", "error",
         {{"error", String}}},
    };
    // clang-format on
    for (const ValueCase& c : cases) {
        Catcher catcher(Catches::Errors);
        try {
            if (c.expected_types) raise_expect(c.a1, c.a2, c.expected_types);
            if (c.by_text) raise(c.text_id, c.a1, c.a2);
            raise(c.id, c.a1, c.a2);
        } catch (const ScriptError&) {
        }
        Value v;
        make_error_value(&v, nullptr);
        const ErrorRecord* rec = v.error;
        EXPECT_EQ(rec->code, c.code) << c.name;
        EXPECT_STREQ(rec->type, c.type) << c.name;
        EXPECT_STREQ(rec->id, c.final_id) << c.name;
        for (int i = 0; i < 3; i++) {
            EXPECT_STREQ(rec->args[i], c.args[i].text) << c.name << " arg" << i + 1;
            if (c.args[i].text) {
                EXPECT_EQ(rec->kinds[i], c.args[i].kind) << c.name << " arg" << i + 1;
            }
        }
        EXPECT_TRUE(g.error.expected.empty()) << c.name;
    }
}

// ------------------------------------------------------------ errno

// The errno value stays out of every text a script or the error line sees.
TEST(RaiseErrno, KeepsErrnoOutOfTheTexts) {
    Catcher catcher(Catches::Errors);
    EXPECT_THROW(raise_errno(ErrorId::CannotOpen, "/no/such", ENOENT), ScriptError);
    EXPECT_EQ(g.error.os_error, ENOENT);
    EXPECT_EQ(g.error.id, "cannot-open");
    EXPECT_EQ(g.error.arg1, "/no/such");
    EXPECT_FALSE(g.error.has_arg2);
    Value v;
    make_error_value(&v, nullptr);
    EXPECT_STREQ(v.error->args[0], "/no/such");
    EXPECT_EQ(v.error->args[1], nullptr);
    EXPECT_THROW(raise(ErrorId::PastEnd), ScriptError);
    EXPECT_EQ(g.error.os_error, 0) << "a later error must not inherit the errno";
}

TEST(RaiseErrno, LoadingAMissingFileRecordsWhy) {
    Catcher catcher(Catches::Errors);
    Value out;
    EXPECT_THROW(text::load_file(&out, "/nonexistent-dir/x.z"), ScriptError);
    EXPECT_EQ(g.error.os_error, ENOENT);
    EXPECT_THROW(text::load_file(&out, "/tmp"), ScriptError);
    EXPECT_EQ(g.error.os_error, EISDIR);
    EXPECT_EQ(g.error.arg1, "/tmp");
}

// ------------------------------------------------------------ catchers

TEST(Catcher, UncaughtErrorsBypassScriptCatchSites) {
    ASSERT_EQ(g.error_catchers, 0);
    EXPECT_THROW(raise(ErrorId::PastEnd), UncaughtError);
    Catcher catcher(Catches::Throws);  // a catch does not take errors
    EXPECT_THROW(raise(ErrorId::PastEnd), UncaughtError);
}

// A throw that leaves a try, or an error that leaves a catch, puts both
// counts and the current context back as they were.
TEST(Catcher, BothChainsRestoredOnEveryWayOut) {
    Context* before = g.current;
    Context* inner = context_new(nullptr);
    try {
        Catcher outer(Catches::Throws);
        Catcher errors(Catches::Errors);
        g.current = inner;
        EXPECT_EQ(g.error_catchers, 1);
        EXPECT_EQ(g.throw_catchers, 1);
        throw ThrowSignal{};
    } catch (const ThrowSignal&) {
    }
    EXPECT_EQ(g.error_catchers, 0);
    EXPECT_EQ(g.throw_catchers, 0);
    EXPECT_EQ(g.current, before);
    {
        Catcher errors(Catches::Errors);
        try {
            Catcher both(Catches::Both);
            g.current = inner;
            raise(ErrorId::PastEnd);
        } catch (const ScriptError&) {
        }
        EXPECT_EQ(g.error_catchers, 1);
        EXPECT_EQ(g.throw_catchers, 0);
        EXPECT_EQ(g.current, before);
    }
}

// ------------------------------------------------------------ C frames

struct CompareRun {
    int calls = 0;
    int raise_on = 0;  // the call that raises; 0: none
};
CompareRun compare_run;

// A comparator called by the C library's qsort: its errors must not unwind
// through qsort's frames.
extern "C" int compare_ints(const void* a, const void* b) {
    return catch_for_c(0, [&] {
        if (++compare_run.calls == compare_run.raise_on) raise(ErrorId::CannotUse, "compare");
        return *static_cast<const int*>(a) - *static_cast<const int*>(b);
    });
}

std::vector<int> sort_raising_on(int call) {
    compare_run = CompareRun{0, call};
    std::vector<int> v{5, 3, 9, 1, 7, 2, 8};
    std::qsort(v.data(), v.size(), sizeof(int), compare_ints);
    rethrow_pending();
    return v;
}

TEST(CBoundary, ErrorRaisedInsideQsortIsRaisedAfterIt) {
    Catcher catcher(Catches::Errors);
    EXPECT_EQ(sort_raising_on(0), (std::vector<int>{1, 2, 3, 5, 7, 8, 9}));
    int all_calls = compare_run.calls;
    EXPECT_THROW(sort_raising_on(2), ScriptError);
    EXPECT_EQ(g.error.id, "cannot-use");
    EXPECT_LT(compare_run.calls, all_calls) << "the body must not run once an error is pending";
    EXPECT_FALSE(g.pending);
}

TEST(CBoundary, QuitAndUncaughtErrorsCrossToo) {
    compare_run = CompareRun{};
    int a = 1, b = 2;
    catch_for_c(0, []() -> int { throw QuitSignal{3}; });
    EXPECT_EQ(compare_ints(&a, &b), 0) << "pending: the body is skipped";
    try {
        rethrow_pending();
        FAIL() << "nothing was raised again";
    } catch (const QuitSignal& q) {
        EXPECT_EQ(q.status, 3);
    }
    EXPECT_EQ(compare_run.calls, 0);
    EXPECT_THROW(sort_raising_on(1), UncaughtError);
    EXPECT_NO_THROW(rethrow_pending());
}

}  // namespace
