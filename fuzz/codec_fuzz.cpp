// Fuzzes the decoders: decompress, debase (64, 16 and 2) and dehex on
// random bytes, given as binary and as string.
#include "fuzz_common.h"

using namespace zorva;
using namespace zorva::runtime;

namespace {

// Each line runs under its own catcher so that one error does not hide the rest.
const char* const kCalls[] = {
    "decompress fuzz-bin",     "decompress fuzz-str",    "debase fuzz-str",
    "debase/base fuzz-str 16", "debase/base fuzz-str 2", "debase/base fuzz-str 64",
    "debase fuzz-bin",         "dehex fuzz-str",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input();
    static Value code[std::size(kCalls)];
    static bool loaded = false;
    if (!loaded) {
        for (size_t i = 0; i < std::size(kCalls); i++) text::load_text(&code[i], kCalls[i]);
        loaded = true;
    }
    Value bin, str, result;
    set_binary(&bin, data, size);
    set_string(&str, std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::set_root("fuzz-bin", bin);
    fuzz::set_root("fuzz-str", str);
    for (auto& c : code) fuzz::run_caught(&result, c.series);
    return 0;
}
