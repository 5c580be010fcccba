// The image pipeline of an effect block: its words run in order on a copy
// of the image, each taking the arguments that follow it.
#include "view/effects.h"

#include <algorithm>
#include <cmath>

#include "runtime/names.h"
#include "runtime/number.h"
#include "runtime/series.h"

namespace zorva::view {

using namespace runtime;

namespace {

// The words an effect block can run on the image; None covers every other value, which the
// pipeline passes over.
enum class Word {
    None,
    Flip,
    Rotate,
    Invert,
    Blur,
    Sharpen,
    Luma,
    Multiply,
    Grayscale,
    Key,
    Colorize
};

// The pipeline word a value is, or None.
Word pipeline_word(const Value& v) {
    if (v.type != Type::Word) return Word::None;
    // Built once, on the first call; both the table's symbols and the looked-up word go through
    // canon, so they are compared in the same form.
    static const struct {
        Sym sym;
        Word word;
    } kWords[] = {
        {canon(intern("flip")), Word::Flip},         {canon(intern("rotate")), Word::Rotate},
        {canon(intern("invert")), Word::Invert},     {canon(intern("blur")), Word::Blur},
        {canon(intern("sharpen")), Word::Sharpen},   {canon(intern("luma")), Word::Luma},
        {canon(intern("multiply")), Word::Multiply}, {canon(intern("grayscale")), Word::Grayscale},
        {canon(intern("key")), Word::Key},           {canon(intern("colorize")), Word::Colorize},
    };
    Sym s = canon(word_sym(v));
    for (const auto& w : kWords)
        if (w.sym == s) return w.word;
    return Word::None;
}

// An integer, a decimal truncated toward zero, or `otherwise`.
int64_t whole_number(const Value& v, int64_t otherwise) {
    // An integer is returned as it is; a decimal such as -2.7 becomes -2, held within range by
    // clamp_to_int.
    if (v.type == Type::Integer) return v.integer;
    if (v.type == Type::Decimal) return clamp_to_int(std::trunc(v.decimal));
    return otherwise;
}

// Quarter turns clockwise for an angle in degrees, to the nearest quarter
// (45 gives one, 44 none, -46 three).
int quarter_turns(int64_t angle) {
    // The remainder is moved into 0..359 first, so -46 becomes 314; adding 45 then dividing by 90
    // rounds to the nearest quarter, and % 4 turns 315 and above back into 0.
    int64_t a = angle % 360;
    if (a < 0) a += 360;
    return int((a + 45) / 90 % 4);
}

// The effect block's values from its position.
struct Items {
    const Value* v;
    uint32_t n;
};

// A block at or past its tail gives a null pointer with n of 0, so loops over it never read.
Items items_of(const Value& effect) {
    uint32_t n = remaining(effect);
    return {n ? cell_at(effect) : nullptr, n};
}

}  // namespace

bool has_pipeline_words(const Value& effect) {
    if (effect.type != Type::Block) return false;
    Items it = items_of(effect);
    for (uint32_t i = 0; i < it.n; i++)
        if (pipeline_word(it.v[i]) != Word::None) return true;
    return false;
}

ImageRecord* apply_effects(const Value& image, const Value& effect) {
    if (image.type != Type::Image || !image.image || !image.image->pixels) return nullptr;
    if (!has_pipeline_words(effect)) return nullptr;
    ImageRecord* img = copy_image(image.image);
    if (!img) return nullptr;
    Items it = items_of(effect);
    // the value after the word at i, if any
    uint32_t i = 0;
    // Reads i at call time, so after an argument is consumed (i++) it gives the value after that
    // argument; the loop's own i++ then steps past whatever was consumed.
    auto next = [&]() -> const Value* { return i + 1 < it.n ? &it.v[i + 1] : nullptr; };
    for (; i < it.n; i++) {
        const Value* arg = next();
        switch (pipeline_word(it.v[i])) {
            case Word::None: break;
            case Word::Flip:
                // A pair picks the axes, and zero on both consumes it and changes nothing; any
                // other following value is left for the loop, and the rows are mirrored.
                if (arg && arg->type == Type::Pair) {
                    i++;
                    if (arg->pair.x != 0) mirror_rows(img);
                    if (arg->pair.y != 0) mirror_columns(img);
                } else {
                    mirror_rows(img);
                }
                break;
            case Word::Rotate: {
                // Whatever follows rotate is consumed; a value that is not a number counts as 0
                // turns.
                int64_t angle = arg ? whole_number(*arg, 0) : 0;
                if (arg) i++;
                for (int q = quarter_turns(angle); q > 0; q--) {
                    ImageRecord* turned = rotate_quarter(img);
                    // Each quarter turn makes a new image, so a failed allocation stops the
                    // pipeline with the turns made so far.
                    if (!turned) return img;
                    img = turned;
                }
                break;
            }
            case Word::Invert: invert(img); break;
            case Word::Blur: convolve(img, kBlurKernel); break;
            case Word::Sharpen: convolve(img, kSharpenKernel); break;
            case Word::Luma:
                // Any following value is consumed, even another pipeline word: in [luma blur] the
                // blur becomes luma's 0 and never runs.
                if (arg) {
                    i++;
                    luma(img, whole_number(*arg, 0));
                }
                break;
            case Word::Multiply:
                if (arg) {
                    i++;
                    if (arg->type == Type::Tuple) multiply(img, arg->tuple);
                }
                break;
            case Word::Grayscale: grayscale(img); break;
            case Word::Key:
                if (!arg) return img;  // a key with nothing after it ends the pipeline
                // A value that is not a tuple is not consumed and runs next as a word in its own
                // right.
                if (arg->type == Type::Tuple) {
                    i++;
                    key(img, arg->tuple);
                }
                break;
            case Word::Colorize:
                if (arg && arg->type == Type::Tuple) {
                    i++;
                    int64_t strength = 128;
                    // The value after the tint is always taken as the strength; a non-number gives
                    // 128, and 300 is clamped to 255.
                    if (const Value* s = next()) {
                        i++;
                        strength = whole_number(*s, 128);
                    }
                    colorize(img, arg->tuple, int(std::clamp<int64_t>(strength, 0, 255)));
                }
                break;
        }
    }
    return img;
}

bool find_crop(const Value& effect, int64_t* x, int64_t* y) {
    if (effect.type != Type::Block) return false;
    static const Sym crop = canon(intern("crop"));
    Items it = items_of(effect);
    // Stopping one short of the end guarantees a value exists after the word; only the first crop
    // followed by a pair counts.
    for (uint32_t i = 0; i + 1 < it.n; i++) {
        const Value& w = it.v[i];
        if (w.type == Type::Word && canon(word_sym(w)) == crop && it.v[i + 1].type == Type::Pair) {
            *x = it.v[i + 1].pair.x;
            *y = it.v[i + 1].pair.y;
            return true;
        }
    }
    return false;
}

}  // namespace zorva::view
