// The colour-space natives, and the image hooks the layers below call:
// `make image!`, `to image!` of a face and the decoder `load` tries first.
#include "natives/args.h"
#include "runtime/series.h"
#include "view/colour.h"
#include "view/decode_image.h"
#include "view/face_image.h"
#include "view/image_make.h"
#include "view/topics.h"

namespace zorva::view {

using namespace runtime;
using natives::arg;

namespace {

// A three-byte tuple.
void set_rgb(Value* out, Rgb c) {
    clear(out);
    out->type = Type::Tuple;
    out->aux = 3;
    out->tuple[0] = c[0];
    out->tuple[1] = c[1];
    out->tuple[2] = c[2];
}

// A tuple converted by `convert`; any other value unchanged.
template <Rgb (*convert)(Rgb)>
void n_colour(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    if (v.type != Type::Tuple) {
        *out = v;
        return;
    }
    set_rgb(out, convert({v.tuple[0], v.tuple[1], v.tuple[2]}));
}

// make image! spec: the spec is the second argument, after the datatype.
void h_make_image(Value* out, Value* args, int count) {
    make_image(out, arg(args, count, 1));
}

// A binary's bytes from its position as an image!, or none!.
void h_decode_image(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    set_none(out);
    if (v.type != Type::Binary && v.type != Type::String) return;
    std::string_view bytes = v.series->view(v.index);
    decode_image(out, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// to image! of a face: the face painted into a new image.
void h_face_to_image(Value* out, Value* args, int count) {
    face_to_image(out, arg(args, count, 0), 0);
}

}  // namespace

void install_image_hooks(natives::NativeRegistry& registry) {
    registry.set_hook("make image!", h_make_image);
    registry.set_hook("decode image", h_decode_image);
    registry.set_hook("to image!", h_face_to_image);
}

constexpr natives::NativeRow kImageRows[] = {
    {"rgb-to-hsv", n_colour<rgb_to_hsv>},
    {"hsv-to-rgb", n_colour<hsv_to_rgb>},
};

const natives::NativeTable kImageNatives{"image", kImageRows};

}  // namespace zorva::view
