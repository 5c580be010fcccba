// The image pipeline of effect blocks and the 3x3 filters, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/image.h"
#include "runtime/series.h"
#include "text/scanner.h"
#include "view/effects.h"

using namespace zorva;
using runtime::ImageRecord;
using runtime::Value;

namespace {

using Pixel = std::array<uint8_t, 4>;

// An image of the given pixels, row by row.
Value image(int64_t w, int64_t h, const std::vector<Pixel>& px) {
    Value v;
    runtime::set_image(&v, w, h);
    for (size_t k = 0; k < px.size(); k++) std::memcpy(v.image->pixels + k * 4, px[k].data(), 4);
    return v;
}

// A grey image: each value becomes red, green and blue, alpha 0.
Value grey(int64_t w, int64_t h, const std::vector<int>& values) {
    std::vector<Pixel> px;
    for (int g : values) px.push_back({uint8_t(g), uint8_t(g), uint8_t(g), 0});
    return image(w, h, px);
}

std::vector<Pixel> pixels(const ImageRecord* img) {
    std::vector<Pixel> out(size_t(img->width * img->height));
    std::memcpy(out.data(), img->pixels, out.size() * 4);
    return out;
}

std::vector<int> reds(const ImageRecord* img) {
    std::vector<int> out;
    for (const Pixel& p : pixels(img)) out.push_back(p[0]);
    return out;
}

// The first value of some code: the effect block, or a single word.
Value block(const char* code) {
    Value v;
    text::load_text(&v, code);
    return *runtime::cell_at(v);
}

ImageRecord* run(const Value& img, const char* effect) {
    return view::apply_effects(img, block(effect));
}

// Letters for the pixels of a small image: pixel k is k.k.k (alpha 0).
Value numbered(int64_t w, int64_t h) {
    std::vector<int> v;
    for (int k = 0; k < w * h; k++) v.push_back(k + 1);
    return grey(w, h, v);
}

TEST(ImageEffects, RotateTurnsByNearestQuarter) {
    struct Case {
        const char* effect;
        int64_t width, height;
        std::vector<int> order;  // the numbered pixels of the 2x1 image, row by row
    } cases[] = {
        {"[rotate 45]", 1, 2, {1, 2}},  {"[rotate 44]", 2, 1, {1, 2}},
        {"[rotate -45]", 2, 1, {1, 2}}, {"[rotate -46]", 1, 2, {2, 1}},
        {"[rotate 180]", 2, 1, {2, 1}}, {"[rotate 315]", 2, 1, {1, 2}},
        {"[rotate 270]", 1, 2, {2, 1}}, {"[rotate 90.9]", 1, 2, {1, 2}},
        {"[rotate 450]", 1, 2, {1, 2}}, {"[rotate]", 2, 1, {1, 2}},
        {"[rotate red]", 2, 1, {1, 2}}, {"[rotate 90 rotate 90]", 2, 1, {2, 1}},
    };
    for (const Case& c : cases) {
        Value img = numbered(2, 1);
        ImageRecord* out = run(img, c.effect);
        ASSERT_NE(out, nullptr) << c.effect;
        EXPECT_EQ(out->width, c.width) << c.effect;
        EXPECT_EQ(out->height, c.height) << c.effect;
        EXPECT_EQ(reds(out), c.order) << c.effect;
    }
}

TEST(ImageEffects, HalfTurnOfThreeByThreeSwapsCorners) {
    Value img = numbered(3, 3);
    ImageRecord* out = run(img, "[rotate 180]");
    EXPECT_EQ(reds(out), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // a quarter: (x, y) goes to (height - 1 - y, x)
    Value wide = numbered(3, 2);
    out = run(wide, "[rotate 90]");
    EXPECT_EQ(out->width, 2);
    EXPECT_EQ(out->height, 3);
    EXPECT_EQ(reds(out), (std::vector<int>{4, 1, 5, 2, 6, 3}));
}

TEST(ImageEffects, FlipMirrorsRowsOrColumns) {
    struct Case {
        const char* effect;
        std::vector<int> order;
    } cases[] = {
        {"[flip]", {3, 2, 1, 6, 5, 4}},     {"[flip 1x0]", {3, 2, 1, 6, 5, 4}},
        {"[flip 0x1]", {4, 5, 6, 1, 2, 3}}, {"[flip 1x1]", {6, 5, 4, 3, 2, 1}},
        {"[flip 0x0]", {1, 2, 3, 4, 5, 6}}, {"[flip flip]", {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        Value img = numbered(3, 2);
        EXPECT_EQ(reds(run(img, c.effect)), c.order) << c.effect;
    }
}

TEST(ImageEffects, PointOperationsKeepAlpha) {
    struct Case {
        const char* effect;
        Pixel in, out;
    } cases[] = {
        {"[invert]", {10, 200, 0, 77}, {245, 55, 255, 77}},
        {"[multiply 255.128.64]", {100, 100, 100, 9}, {199, 100, 50, 9}},
        {"[multiply 255.128.64]", {200, 0, 255, 0}, {255, 0, 127, 0}},
        {"[multiply red]", {100, 100, 100, 0}, {100, 100, 100, 0}},
        {"[multiply red invert]", {100, 100, 100, 0}, {155, 155, 155, 0}},
        {"[luma 30]", {0, 240, 100, 5}, {30, 255, 130, 5}},
        {"[luma -30.7]", {0, 240, 100, 5}, {0, 210, 70, 5}},
        {"[luma 100000000000]", {0, 240, 100, 5}, {255, 255, 255, 5}},
        {"[luma red]", {0, 240, 100, 5}, {0, 240, 100, 5}},
        {"[grayscale]", {100, 150, 200, 3}, {140, 140, 140, 3}},
        {"[grayscale]", {255, 255, 255, 0}, {255, 255, 255, 0}},
        {"[key 255.255.255]", {255, 255, 255, 0}, {255, 255, 255, 255}},
        {"[key 255.255.255]", {255, 255, 254, 0}, {255, 255, 254, 0}},
        {"[key 1x1 invert]", {0, 0, 0, 0}, {255, 255, 255, 0}},
        {"[key]", {1, 2, 3, 0}, {1, 2, 3, 0}},
        {"[key invert]", {1, 2, 3, 0}, {254, 253, 252, 0}},
        {"[colorize 255.0.0]", {0, 100, 255, 1}, {128, 49, 127, 1}},
        {"[colorize 255.0.0 invert]", {0, 100, 255, 1}, {128, 49, 127, 1}},
        {"[colorize 255.0.0 255]", {0, 100, 255, 1}, {255, 0, 0, 1}},
        {"[colorize 255.0.0 0]", {0, 100, 255, 1}, {0, 100, 255, 1}},
        {"[colorize 255.0.0 1000]", {0, 100, 255, 1}, {255, 0, 0, 1}},
        {"[colorize 255.0.0 -5]", {0, 100, 255, 1}, {0, 100, 255, 1}},
        {"[colorize 0.0.255 51.9]", {100, 100, 100, 0}, {80, 80, 131, 0}},
        {"[colorize invert]", {1, 2, 3, 0}, {254, 253, 252, 0}},
        {"[invert fit 10 \"x\" tile invert]", {1, 2, 3, 0}, {1, 2, 3, 0}},
        {"[INVERT]", {1, 2, 3, 0}, {254, 253, 252, 0}},
    };
    for (const Case& c : cases) {
        Value img = image(1, 1, {c.in});
        ImageRecord* out = run(img, c.effect);
        ASSERT_NE(out, nullptr) << c.effect;
        EXPECT_EQ(pixels(out)[0], c.out) << c.effect;
        EXPECT_EQ(pixels(img.image)[0], c.in) << c.effect << ": the image itself changed";
    }
}

TEST(ImageEffects, KeyWithNothingAfterItEndsThePipeline) {
    Value img = image(1, 1, {{1, 2, 3, 0}});
    // the invert before the key has run; the key itself changes nothing
    EXPECT_EQ(pixels(run(img, "[invert key]"))[0], (Pixel{254, 253, 252, 0}));
}

TEST(ImageEffects, NothingWithoutPipelineWords) {
    Value img = numbered(2, 2);
    for (const char* effect : {"[]", "[fit]", "[tile]", "[crop 1x1 2x2]", "[emboss]",
                               "[gradient 1x0 255.0.0 0.0.255]", "[\"invert\" 'invert]"})
        EXPECT_EQ(run(img, effect), nullptr) << effect;
    Value word = block("invert");
    EXPECT_EQ(view::apply_effects(img, word), nullptr);
    Value not_image;
    runtime::set_integer(&not_image, 1);
    EXPECT_EQ(view::apply_effects(not_image, block("[invert]")), nullptr);
    // the walk starts at the block's position
    Value at = block("[invert fit]");
    at.index = 1;
    EXPECT_EQ(view::apply_effects(img, at), nullptr);
}

TEST(ImageEffects, FindCrop) {
    struct Case {
        const char* effect;
        bool found;
        int64_t x, y;
    } cases[] = {
        {"[crop 3x4 10x10]", true, 3, 4},  {"[fit crop -1x2]", true, -1, 2},
        {"[crop 5 crop 1x2]", true, 1, 2}, {"[crop]", false, 0, 0},
        {"[\"crop\" 1x1]", false, 0, 0},   {"[CROP 7x8]", true, 7, 8},
    };
    for (const Case& c : cases) {
        int64_t x = 0, y = 0;
        EXPECT_EQ(view::find_crop(block(c.effect), &x, &y), c.found) << c.effect;
        if (c.found) EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.x, c.y)) << c.effect;
    }
}

TEST(ImageFilters, KernelsOnADot) {
    // a 3x3 image, 20 around a centre of 100
    std::vector<int> dot{20, 20, 20, 20, 100, 20, 20, 20, 20};
    struct Case {
        const char* name;
        std::vector<int> out;
    } cases[] = {
        {"blur", {20, 36, 20, 36, 36, 36, 20, 36, 20}},
        {"sharpen", {20, 0, 20, 0, 180, 0, 20, 0, 20}},
        {"emboss", {207, 207, 127, 207, 127, 47, 127, 47, 47}},
    };
    for (const Case& c : cases) {
        Value img = grey(3, 3, dot);
        std::string name = c.name;
        if (name == "blur") view::convolve(img.image, view::kBlurKernel);
        if (name == "sharpen") view::convolve(img.image, view::kSharpenKernel);
        if (name == "emboss") view::emboss(img.image);
        EXPECT_EQ(reds(img.image), c.out) << c.name;
    }
}

// The filter as its definition reads, one pixel and channel at a time.
std::vector<Pixel> reference_filter(const ImageRecord* img, const view::Kernel& k) {
    int64_t w = img->width, h = img->height;
    std::vector<Pixel> src = pixels(img), out = src;
    for (int64_t y = 0; y < h; y++)
        for (int64_t x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                int64_t sum = 0;
                for (int j = 0; j < 3; j++)
                    for (int i = 0; i < 3; i++) {
                        int64_t sx = std::clamp<int64_t>(x + i - 1, 0, w - 1);
                        int64_t sy = std::clamp<int64_t>(y + j - 1, 0, h - 1);
                        sum += k.taps[j * 3 + i] * src[size_t(sy * w + sx)][size_t(c)];
                    }
                int64_t v = sum / k.divisor + k.offset;
                out[size_t(y * w + x)][size_t(c)] = uint8_t(std::clamp<int64_t>(v, 0, 255));
            }
    return out;
}

TEST(ImageFilters, MatchTheirDefinitionOnRandomImages) {
    std::mt19937 rng(7);
    const view::Kernel odd{{3, -2, 0, 1, -7, 2, 0, 5, -1}, 3, 10};
    const view::Kernel* kernels[] = {&view::kBlurKernel, &view::kSharpenKernel,
                                     &view::kEmbossKernel, &odd};
    for (auto [w, h] : {std::pair{1, 1}, {1, 5}, {5, 1}, {2, 2}, {7, 5}, {33, 9}}) {
        for (const view::Kernel* k : kernels) {
            std::vector<Pixel> px(size_t(w * h));
            for (Pixel& p : px)
                for (uint8_t& b : p) b = uint8_t(rng());
            Value img = image(w, h, px);
            std::vector<Pixel> want = reference_filter(img.image, *k);
            view::convolve(img.image, *k);
            EXPECT_EQ(pixels(img.image), want) << w << "x" << h << " divisor " << k->divisor;
        }
    }
}

TEST(ImageEffects, GrayscaleOfEveryChannelValue) {
    // each byte value in each channel, against the weighted sum's hundredths
    std::vector<Pixel> px;
    for (int c = 0; c < 256; c++)
        px.push_back({uint8_t(c), uint8_t(255 - c), uint8_t(c * 7), uint8_t(c)});
    Value img = image(256, 1, px);
    view::grayscale(img.image);
    for (int c = 0; c < 256; c++) {
        int want = (30 * c + 59 * (255 - c) + 11 * uint8_t(c * 7)) / 100;
        EXPECT_EQ(pixels(img.image)[size_t(c)],
                  (Pixel{uint8_t(want), uint8_t(want), uint8_t(want), uint8_t(c)}));
    }
}

TEST(ImageFilters, PipelineBlurAndSharpenWorkOnTheCopy) {
    Value img = grey(3, 3, {20, 20, 20, 20, 100, 20, 20, 20, 20});
    EXPECT_EQ(reds(run(img, "[blur]")), (std::vector<int>{20, 36, 20, 36, 36, 36, 20, 36, 20}));
    EXPECT_EQ(reds(run(img, "[sharpen]")), (std::vector<int>{20, 0, 20, 0, 180, 0, 20, 0, 20}));
    EXPECT_EQ(reds(img.image)[4], 100);
}

}  // namespace
