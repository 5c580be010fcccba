// Micro-benchmarks of the evaluator's hot paths (Google Benchmark): word
// lookup, native and function calls, appending to a series, mold and load.
// Built as `micro-bench` when the library is installed; `bench/run --micro`
// runs it.
#include <benchmark/benchmark.h>

#include <string>

#include "boot/startup.h"
#include "eval/eval.h"
#include "runtime/globals.h"
#include "runtime/memory.h"
#include "runtime/series.h"
#include "text/molder.h"
#include "text/scanner.h"

namespace {

using namespace zorva;
using namespace zorva::runtime;

void boot_once() {
    static bool booted = false;
    if (booted) return;
    booted = true;
    init_memory();
    char base;
    g.stack_limit = &base - (size_t(4) << 20);
    boot::start_up();
}

// Loads code once, then evaluates it on every iteration.
void run_code(benchmark::State& state, const char* setup, const char* code) {
    boot_once();
    Value block, out;
    text::load_text(&block, setup);
    eval::eval_block(&out, block.series, 0, g.current);
    text::load_text(&block, code);
    for (auto _ : state) {
        eval::eval_block(&out, block.series, 0, g.current);
        benchmark::DoNotOptimize(out);
    }
}

// Evaluated code: name, set-up evaluated once, the code timed.
struct CodeBench {
    const char* name;
    const char* setup;
    const char* code;
};

const CodeBench kCodeBenches[] = {
    {"WordLookup", "x: 1", "x x x x x x x x x x"},
    {"NativeCall", "", "negate 1"},
    {"OperatorChain", "x: 3", "x * x + 1 - x"},
    {"FunctionCall", "f: func [v] [v]", "f 1"},
    {"ObjectField", "o: make object! [n: 0]", "o/n: o/n + 1"},
    {"SeriesAppend", "b: make block! 0", "if 100000 < length? b [clear b] append b 1"},
};

[[maybe_unused]] const bool kRegistered = [] {
    for (const CodeBench& b : kCodeBenches)
        benchmark::RegisterBenchmark(
            b.name, [b](benchmark::State& state) { run_code(state, b.setup, b.code); });
    return true;
}();

void Mold(benchmark::State& state) {
    boot_once();
    Value block;
    text::load_text(&block,
                    "[1 2.5 \"text\" word set-word: [nested block] 1-Jan-2000 10:00 #issue]");
    for (auto _ : state) benchmark::DoNotOptimize(text::mold_text(block));
}
BENCHMARK(Mold);

void Load(benchmark::State& state) {
    boot_once();
    std::string text;
    for (int i = 0; i < 50; i++) text += "f: func [n] [either n < 2 [n] [(f n - 1) + (f n - 2)]] ";
    Value block;
    for (auto _ : state) {
        text::load_text(&block, text.c_str());
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(Load);

}  // namespace

BENCHMARK_MAIN();
