// Fuzzes image decoding: random bytes given to the decoder (the plain PNG
// reader, stb_image and the header-only fallback) and to `load` as a
// binary; a small decoded image also goes through the effect pipeline and
// the filters. Whatever the plain PNG reader takes, stb_image must read as
// the same pixels (a difference traps).
#include <stb/stb_image.h>

#include "fuzz_common.h"
#include "view/decode_image.h"
#include "view/decode_png.h"
#include "view/effects.h"

using namespace zorva;
using namespace zorva::runtime;

namespace {

// Decoded images up to this many pixels go through the effects too.
constexpr int64_t kEffectPixels = int64_t(1) << 16;

const char* const kEffects =
    "[flip 1x1 rotate 90 invert blur sharpen luma 20 multiply 200.100.50 grayscale key 0.0.0 "
    "colorize 255.0.0 100 rotate -45.5 flip]";

// The plain PNG reader and stb_image agree on what the reader takes.
void check_plain_png(const uint8_t* data, size_t size) {
    Value fast;
    if (size > size_t(INT32_MAX) || !view::decode_plain_png(&fast, data, size)) return;
    int w = 0, h = 0, n = 0;
    uint8_t* px = stbi_load_from_memory(data, int(size), &w, &h, &n, 4);
    if (!px || w != fast.image->width || h != fast.image->height) __builtin_trap();
    for (int64_t k = 0; k < int64_t(w) * h; k++) {
        const uint8_t* s = px + k * 4;
        const uint8_t* d = fast.image->pixels + k * 4;
        uint8_t want[4] = {s[3] ? s[0] : uint8_t(0), s[3] ? s[1] : uint8_t(0),
                           s[3] ? s[2] : uint8_t(0), uint8_t(255 - s[3])};
        if (std::memcmp(d, want, 4) != 0) __builtin_trap();
    }
    stbi_image_free(px);
}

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
    check_plain_png(data, size);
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
