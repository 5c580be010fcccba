/*
 * Makes and fills the pixel records behind image! values. image_try_new raises each side to at
 * least 1, bounds the byte count and allocates. image_new raises out-of-memory when that fails.
 * set_image zeroes the pixels and wraps the record in a value. image_poke writes one pixel.
 */
#include "runtime/image.h"

#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"

namespace zorva::runtime {

ImageRecord* image_try_new(int64_t width, int64_t height) {
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    // four bytes a pixel, counted without overflow: a size the address
    // space cannot hold cannot be allocated either
    constexpr uint64_t kMaxBytes = uint64_t(1) << 46;
    // With height 2^20 the width may be at most 2^46/4/2^20 = 2^24, so width*height*4 stays within
    // 2^46 and cannot overflow size_t.
    if (uint64_t(width) > kMaxBytes / 4 / uint64_t(height)) return nullptr;
    size_t n = size_t(width) * size_t(height) * 4;
    make_room_for_large_area(n);
    // Atomic: pixel bytes hold no pointers, so the collector never scans them.
    auto* pixels = static_cast<uint8_t*>(GC_MALLOC_ATOMIC(n));
    if (!pixels) return nullptr;
    auto* rec = static_cast<ImageRecord*>(GC_MALLOC(sizeof(ImageRecord)));
    if (!rec) return nullptr;
    rec->width = width;
    rec->height = height;
    rec->pixels = pixels;
    return rec;
}

ImageRecord* image_new(int64_t width, int64_t height) {
    ImageRecord* rec = image_try_new(width, height);
    if (!rec) out_of_memory();
    return rec;
}

Value* set_image(Value* v, int64_t width, int64_t height) {
    ImageRecord* rec = image_new(width, height);
    // Uses the record's sides, not the arguments: a requested width of 0 is 1 here.
    std::memset(rec->pixels, 0, size_t(rec->width) * size_t(rec->height) * 4);
    return set_image_record(v, rec);
}

Value* set_image_record(Value* v, ImageRecord* rec) {
    clear(v);
    v->type = Type::Image;
    v->image = rec;
    return v;
}

bool image_poke(ImageRecord* rec, int64_t n, const Value& data) {
    if (!rec || !rec->pixels || n < 1 || n > image_pixel_count(rec)) return false;
    // Pixel 1 starts at byte 0 and pixel 3 at byte 8.
    uint8_t* px = rec->pixels + (n - 1) * 4;
    if (data.type == Type::Tuple) {
        px[0] = data.tuple[0];
        px[1] = data.tuple[1];
        px[2] = data.tuple[2];
        // A tuple whose aux is below 4 gets alpha 0, which is opaque.
        px[3] = data.aux >= 4 ? data.tuple[3] : 0;
    } else if (data.type == Type::Integer) {
        px[0] = px[1] = px[2] = uint8_t(data.integer);
        px[3] = 0;
    } else {
        return false;
    }
    return true;
}

}  // namespace zorva::runtime
