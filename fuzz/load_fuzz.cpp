// Fuzzes the scanner: any text given to load becomes values without a
// crash, and molding what it gave works too.
#include "fuzz_common.h"
#include "text/molder.h"

using namespace zorva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input();
    runtime::Value block;
    // molding nests deeper than loading: a stack-overflow raised there is an
    // ordinary outcome
    if (fuzz::load_caught(&block, data, size)) fuzz::caught([&] { text::mold_text(block); });
    return 0;
}
