// Fuzzes image decoding: random bytes given to the decoder (stb_image and
// the header-only fallback) and to `load` as a binary; a small decoded
// image also goes through the effect pipeline and the filters.
#include "fuzz_common.h"
#include "view/decode_image.h"
#include "view/effects.h"

using namespace zorva;
using namespace zorva::runtime;

namespace {

// Decoded images up to this many pixels go through the effects too.
constexpr int64_t kEffectPixels = int64_t(1) << 16;

const char* const kEffects =
    "[flip 1x1 rotate 90 invert blur sharpen luma 20 multiply 200.100.50 grayscale key 0.0.0 "
    "colorize 255.0.0 100 rotate -45.5 flip]";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input();
    static Value effects, load_code;
    static bool loaded = false;
    if (!loaded) {
        text::load_text(&effects, kEffects);
        effects = *cell_at(effects);
        text::load_text(&load_code, "load fuzz-bin");
        loaded = true;
    }
    Value img;
    if (view::decode_image(&img, data, size) &&
        img.image->width * img.image->height <= kEffectPixels) {
        view::apply_effects(img, effects);
        view::emboss(img.image);
        int64_t x, y;
        view::find_crop(effects, &x, &y);
    }
    Value bin, result;
    set_binary(&bin, data, size);
    fuzz::set_root("fuzz-bin", bin);
    fuzz::run_caught(&result, load_code.series);
    return 0;
}
