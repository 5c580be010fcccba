/*
 * Builds image! values from a spec: make_image dispatches on the spec's type, and a block spec
 * goes through make_from_block, which sizes the image with set_image and then fills every pixel
 * with one four-byte colour.
 */
#include "view/image_make.h"

#include <cstring>

#include "runtime/image.h"
#include "runtime/series.h"

namespace zorva::view {

using namespace runtime;

namespace {

// Every pixel of the image set to the same four bytes.
void fill(ImageRecord* rec, const uint8_t px[4]) {
    uint32_t word;
    // Packing the four bytes into one word lets each pixel be set with a single store while
    // keeping px's byte order in memory.
    std::memcpy(&word, px, 4);
    auto* p = reinterpret_cast<uint32_t*>(rec->pixels);
    int64_t n = image_pixel_count(rec);
    for (int64_t k = 0; k < n; k++) p[k] = word;
}

void make_from_block(Value* out, const Value& spec) {
    uint32_t n = remaining(spec);
    const Value* items = n ? cell_at(spec) : nullptr;
    int64_t w = 1, h = 1;
    // A pair gives width and height and an integer gives both sides, so [10x20 ...] gives 10 by
    // 20; any other first value keeps 1x1.
    if (n >= 1 && items[0].type == Type::Pair) {
        w = items[0].pair.x;
        h = items[0].pair.y;
    } else if (n >= 1 && items[0].type == Type::Integer) {
        w = h = items[0].integer;
    }
    set_image(out, w, h);
    // A block holding only a size skips the fill.
    if (n < 2) return;
    uint8_t px[4] = {0, 0, 0, 0};
    if (items[1].type == Type::Tuple) {
        std::memcpy(px, items[1].tuple, 3);
        // A three-byte tuple gives alpha 0; the fourth byte counts only when aux is at least 4.
        px[3] = items[1].aux >= 4 ? items[1].tuple[3] : 0;
    }
    // A third integer overrides the tuple's alpha, keeping only its low byte: 300 gives 44.
    if (n >= 3 && items[2].type == Type::Integer) px[3] = uint8_t(items[2].integer);
    fill(out->image, px);
}

}  // namespace

void make_image(Value* out, const Value& spec) {
    switch (spec.type) {
        case Type::Image: *out = spec; return;
        case Type::Pair: set_image(out, spec.pair.x, spec.pair.y); return;
        case Type::Integer: set_image(out, spec.integer, spec.integer); return;
        case Type::Block: make_from_block(out, spec); return;
        default: set_image(out, 1, 1); return;
    }
}

}  // namespace zorva::view
