// Fuzzes the evaluator and the natives: a random short script runs under
// attempt with a loop limit, so natives meet random arguments. It runs
// three times, so its blocks also run compiled, with whatever its first
// runs changed. Scripts naming files or URLs are skipped (no file or
// network access).
#include "fuzz_common.h"

using namespace zorva;
using namespace zorva::runtime;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input();
    if (size > 512) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('%') != std::string::npos || text.find("://") != std::string::npos) return 0;
    Value body, result;
    if (!fuzz::load_caught(&body, data, size)) return 0;
    Value code;
    set_block(&code, 6);
    Value word;
    text::load_text(&word, "attempt");
    for (int run = 0; run < 3; run++) {
        series_append_cell(code.series, word.series->cells[0]);
        series_append_cell(code.series, body);
    }
    fuzz::run_caught(&result, code.series);
    return 0;
}
