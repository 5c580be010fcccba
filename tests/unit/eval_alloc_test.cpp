// The evaluator's hot path allocates nothing: evaluating words, looking
// them up (cached or not) and calling natives and operators.
#include <gtest/gtest.h>

#include "boot/startup.h"
#include "boot_once.h"
#include "eval/eval.h"
#include "runtime/globals.h"
#include "runtime/memory.h"
#include "text/scanner.h"

using namespace zorva;
using runtime::Value;

namespace {

using test::boot_once;

size_t bytes_allocated_by(const char* code, int rounds) {
    Value block, result;
    text::load_text(&block, code);
    // warm the caches; the block is compiled on its second run
    for (int i = 0; i < 3; i++) eval::eval_block(&result, block.series, 0, runtime::g.current);
    size_t before = GC_get_total_bytes();
    for (int i = 0; i < rounds; i++) eval::eval_block(&result, block.series, 0, runtime::g.current);
    return GC_get_total_bytes() - before;
}

}  // namespace

TEST(EvalAlloc, WordsLookupsAndNativeCallsAllocateNothing) {
    boot_once();
    EXPECT_EQ(bytes_allocated_by("x: 1 y: x z: x + y w: negate z x < y", 10000), 0u);
}

TEST(EvalAlloc, UserFunctionCallsAllocateNothing) {
    boot_once();
    Value block, result;
    text::load_text(&block, "alloc-test-f: func [n /local t] [t: n + 1 t * 2]");
    eval::eval_block(&result, block.series, 0, runtime::g.current);
    EXPECT_EQ(bytes_allocated_by("alloc-test-f 3 alloc-test-f 4", 10000), 0u);
}
