// Fuzzes the draw dialect: the input is loaded as a block of draw commands
// and painted into a new image and into an image of its own. In the block
// the word `img` stands for a small image! (for the image command) and the
// word `_` for none! (pens and patterns), which loaded text cannot write.
#include "fuzz_common.h"
#include "runtime/image.h"
#include "view/draw.h"

using namespace zorva;
using namespace zorva::runtime;

namespace {

// Puts the stand-in values into the block and the blocks inside it.
void stand_ins(Series* block, const Value& image, int depth) {
    if (depth > 8) return;
    static const Sym img = intern("img"), blank = intern("_");
    for (uint32_t i = 0; i < block->length; i++) {
        Value& v = block->cells[i];
        if (v.type == Type::Word && v.index == img)
            v = image;
        else if (v.type == Type::Word && v.index == blank)
            set_none(&v);
        else if (v.type == Type::Block)
            stand_ins(v.series, image, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input();
    if (size > 4096) return 0;
    Value block;
    if (!fuzz::load_caught(&block, data, size)) return 0;
    fuzz::caught([&] {
        Value image, target;
        set_image(&image, 3, 2);
        for (int i = 0; i < 6; i++) image.image->pixels[i * 4 + 3] = uint8_t(i * 50);
        stand_ins(block.series, image, 0);
        set_image(&target, 37, 23);
        view::run_draw(*target.image, block);
        view::run_draw(*image.image, block);  // also into the image it draws
        view::reset_draw_state();
    });
    return 0;
}
