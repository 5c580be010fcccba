// Times the image effects and PNG writing and reading on one 2000x2000
// image, for bench/images (which runs Pillow on the same pixels). Prints
// one line per operation: its name and its seconds, measured around the
// operation alone.
//   image-bench PATTERN.rgba WORKDIR   (the pattern is written when missing)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/png.h"
#include "runtime/image.h"
#include "runtime/memory.h"
#include "view/decode_image.h"
#include "view/effects.h"

using namespace zorva;
using runtime::ImageRecord;
using runtime::Value;

namespace {

constexpr int kSide = 2000;

// A picture-like pattern: smooth gradients with a little noise, opaque.
std::vector<uint8_t> pattern() {
    std::vector<uint8_t> px(size_t(kSide) * kSide * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            seed = seed * 1103515245u + 12345u;
            uint8_t* p = &px[(size_t(y) * kSide + x) * 4];
            p[0] = uint8_t(x * 255 / kSide + (seed >> 28));
            p[1] = uint8_t(y * 255 / kSide + (seed >> 24 & 7));
            p[2] = uint8_t((x ^ y) >> 3);
            p[3] = 255;  // opaque, as other programs store it
        }
    return px;
}

std::vector<uint8_t> read_file(const std::string& name) {
    std::vector<uint8_t> b;
    if (FILE* f = std::fopen(name.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        b.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(b.data(), 1, b.size(), f) != b.size()) b.clear();
        std::fclose(f);
    }
    return b;
}

// The pattern as an image (alpha turned around: 0 is opaque).
ImageRecord* fresh(const std::vector<uint8_t>& px) {
    ImageRecord* img = runtime::image_new(kSide, kSide);
    for (size_t k = 0; k < px.size(); k += 4) {
        std::memcpy(img->pixels + k, &px[k], 3);
        img->pixels[k + 3] = uint8_t(255 - px[k + 3]);
    }
    return img;
}

template <typename Work>
void timed(const char* name, Work work) {
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%s %.4f\n", name, took.count());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: image-bench PATTERN.rgba WORKDIR\n");
        return 2;
    }
    runtime::init_memory();
    std::string pattern_file = argv[1], work = argv[2];
    std::vector<uint8_t> px = read_file(pattern_file);
    if (px.size() != size_t(kSide) * kSide * 4) {
        px = pattern();
        FILE* f = std::fopen(pattern_file.c_str(), "wb");
        if (!f || std::fwrite(px.data(), 1, px.size(), f) != px.size()) return 1;
        std::fclose(f);
    }
    const uint8_t red[3] = {255, 0, 0};
    ImageRecord* img = fresh(px);
    timed("blur", [&] { view::convolve(img, view::kBlurKernel); });
    img = fresh(px);
    timed("sharpen", [&] { view::convolve(img, view::kSharpenKernel); });
    img = fresh(px);
    timed("emboss", [&] { view::emboss(img); });
    img = fresh(px);
    timed("grayscale", [&] { view::grayscale(img); });
    img = fresh(px);
    timed("colorize", [&] { view::colorize(img, red, 128); });
    img = fresh(px);
    std::string png = work + "/zorva.png";
    timed("png-save", [&] { codec::write_png(png.c_str(), img); });
    Value back;
    timed("png-load", [&] {
        std::vector<uint8_t> data = read_file(png);
        view::decode_image(&back, data.data(), data.size());
    });
    return back.type == runtime::Type::Image ? 0 : 1;
}
