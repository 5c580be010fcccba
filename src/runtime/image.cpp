#include "runtime/image.h"

#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"

namespace zorva::runtime {

Value* set_image(Value* v, int64_t width, int64_t height) {
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (width > 65535 || height > 65535 || width * height > (int64_t(1) << 28))
        raise(ErrorId::OutOfMemory);
    auto* rec = make_record<ImageRecord>();
    rec->width = width;
    rec->height = height;
    size_t n = static_cast<size_t>(width * height * 4);
    rec->pixels = static_cast<uint8_t*>(alloc_bytes(n));
    std::memset(rec->pixels, 0, n);
    clear(v);
    v->type = Type::Image;
    v->image = rec;
    return v;
}

}  // namespace zorva::runtime
