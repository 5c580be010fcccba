// The face-to-image renderer behind `to image!` of a face. Every step
// paints over the previous one: colour, image (through its effects), draw
// commands, edge, text in the bitmap font, then the faces of the pane.
#include "view/face_image.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/context.h"
#include "runtime/globals.h"
#include "runtime/memory.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "view/draw.h"
#include "view/effects.h"
#include "view/raster.h"
#include "view/text_metrics_face.h"

namespace zorva::view {

using namespace runtime;

namespace {

// The faces and pane blocks being painted, from the outermost down: a face
// met again in a pane below itself is skipped, and so is a pane block met
// again below itself (every face in it was painted, or is being painted,
// further up), so that cycles cost one level.
struct Painting {
    std::vector<const void*> stack;
    int64_t work = 0;  // pixels made so far in this call, plus a share a face
};
Painting& painting() {
    static Painting p;
    return p;
}

class InProgress {
public:
    explicit InProgress(const void* item) { painting().stack.push_back(item); }
    ~InProgress() { painting().stack.pop_back(); }
    InProgress(const InProgress&) = delete;
    InProgress& operator=(const InProgress&) = delete;
};

bool in_progress(const void* item) {
    for (const void* c : painting().stack)
        if (c == item) return true;
    return false;
}

// The work one `to image!` may do: as many pixels as the largest image, a
// face counting 256 pixels besides its own. A face tree past it (a pane
// shared along many paths paints its faces once per path) raises no-memory
// rather than running for hours.
constexpr int64_t kFaceCost = 256;

void charge(int64_t pixels) {
    Painting& p = painting();
    p.work += pixels + kFaceCost;
    if (p.work > kMaxDecodedPixels) out_of_memory();
}

// Starts the work count afresh at the outermost face and puts it back after.
class WorkScope {
public:
    explicit WorkScope(int depth) : outermost_(depth == 0), saved_(painting().work) {
        if (outermost_) painting().work = 0;
    }
    ~WorkScope() {
        if (outermost_) painting().work = saved_;
    }
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

private:
    bool outermost_;
    int64_t saved_;
};

const Value* field_of_type(const Value& object, const char* name, Type type) {
    const Value* v = face_field(object, name);
    return v && v->type == type ? v : nullptr;
}

bool colour_of(const Value* v, Rgb* out) {
    if (!v || v->type != Type::Tuple || v->aux < 3) return false;
    *out = Rgb{v->tuple[0], v->tuple[1], v->tuple[2]};
    return true;
}

// The cells of a block from its position.
const Value* block_cells(const Value& block, uint32_t* n) {
    Series* s = block.series;
    *n = s && block.index < s->length ? s->length - block.index : 0;
    return *n ? s->cells + block.index : nullptr;
}

// A word's block: from the context it is bound to outward, then from the
// current context outward, then the root.
const Value* word_block(const Value& word) {
    Sym sym = word_sym(word);
    const Value* v = word.word.binding ? chain_lookup(word.word.binding, sym) : nullptr;
    if (!v && g.current) v = chain_lookup(g.current, sym);
    if (!v && g.root) v = find_slot(g.root, sym);
    return v && v->type == Type::Block ? v : nullptr;
}

// The draw commands of a face's effect: the value after the first word
// `draw` that is a block or names one; an effect object's `draw` block.
const Value* draw_commands(const Value& effect) {
    if (effect.type == Type::Object) return field_of_type(effect, "draw", Type::Block);
    if (effect.type != Type::Block) return nullptr;
    static const Sym draw = canon(intern("draw"));
    uint32_t n = 0;
    const Value* cells = block_cells(effect, &n);
    for (uint32_t i = 0; i + 1 < n; i++) {
        if (cells[i].type != Type::Word || canon(word_sym(cells[i])) != draw) continue;
        const Value& next = cells[i + 1];
        if (next.type == Type::Block) return &next;
        if (next.type == Type::Word || next.type == Type::GetWord || next.type == Type::LitWord)
            if (const Value* found = word_block(next)) return found;
    }
    return nullptr;
}

// The face's size: its pair (an image's size stands in for a side below 1),
// else 1x1; each side at least 1.
void face_size(const Value& face, int64_t* w, int64_t* h) {
    *w = *h = 1;
    const Value* size = field_of_type(face, "size", Type::Pair);
    if (!size) return;
    *w = size->pair.x;
    *h = size->pair.y;
    const Value* image = field_of_type(face, "image", Type::Image);
    if (image && image->image && (*w < 1 || *h < 1)) {
        *w = image->image->width;
        *h = image->image->height;
    }
    if (*w < 1) *w = 1;
    if (*h < 1) *h = 1;
}

void fill_pixels(ImageRecord& img, Rgb c, uint8_t alpha) {
    uint8_t* p = img.pixels;
    for (int64_t k = image_pixel_count(&img); k > 0; k--, p += 4) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = alpha;
    }
}

void set_opaque(ImageRecord& img, int64_t x, int64_t y, Rgb c) {
    uint8_t* p = img.pixels + (y * img.width + x) * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 0;
}

int64_t negate_saturated(int64_t v) {
    return v == INT64_MIN ? INT64_MAX : -v;
}

// The face's image through its effects, into a transparent buffer of the
// face's size (at the crop offset at its own size, else stretched over the
// buffer), then onto the result.
void paint_image(ImageRecord& out, const Value& face) {
    const Value* image = field_of_type(face, "image", Type::Image);
    if (!image || !image->image || !image->image->pixels) return;
    const Value* effect = face_field(face, "effect");
    Value none;
    set_none(&none);
    const Value& fx = effect ? *effect : none;
    const ImageRecord* shown = apply_effects(*image, fx);
    if (!shown) shown = image->image;
    ImageRecord* buffer = image_try_new(out.width, out.height);
    if (!buffer) return;
    fill_pixels(*buffer, Rgb{0, 0, 0}, 255);
    int64_t cx = 0, cy = 0;
    if (find_crop(fx, &cx, &cy))
        compose_image(*buffer, *shown, negate_saturated(cx), negate_saturated(cy), shown->width,
                      shown->height);
    else
        compose_image(*buffer, *shown, 0, 0, buffer->width, buffer->height);
    compose_image(out, *buffer, 0, 0, out.width, out.height);
}

void paint_draw(ImageRecord& out, const Value& face) {
    const Value* effect = face_field(face, "effect");
    const Value* commands = effect ? draw_commands(*effect) : nullptr;
    if (!commands) return;
    Value block = *commands;  // the field may change while the commands run
    reset_draw_state();
    run_draw(out, block);
    reset_draw_state();
}

void paint_edge(ImageRecord& out, const Value& face) {
    const Value* edge = field_of_type(face, "edge", Type::Object);
    if (!edge) return;
    Rgb c;
    const Value* size = field_of_type(*edge, "size", Type::Pair);
    if (!colour_of(face_field(*edge, "color"), &c) || !size ||
        (size->pair.x <= 0 && size->pair.y <= 0))
        return;
    for (int64_t x = 0; x < out.width; x++) {
        set_opaque(out, x, 0, c);
        set_opaque(out, x, out.height - 1, c);
    }
    for (int64_t y = 0; y < out.height; y++) {
        set_opaque(out, 0, y, c);
        set_opaque(out, out.width - 1, y, c);
    }
}

// The bitmap font's scale for a face: from font/size (5 and above) as
// (size + 4) / 9, at most 8; else 1.
int64_t text_scale(const Value* font) {
    const Value* size = font ? face_field(*font, "size") : nullptr;
    double s = 0;
    if (size && size->type == Type::Integer)
        s = double(size->integer);
    else if (size && size->type == Type::Decimal)
        s = std::trunc(size->decimal);
    else
        return 1;
    if (!(s >= 5)) return 1;
    if (s >= 72) return 8;
    return std::min<int64_t>(8, (int64_t(s) + 4) / 9);
}

void plot_line(ImageRecord& out, const Value& text, int64_t y, int64_t scale, Rgb c) {
    std::string_view bytes = text.series ? text.series->view(text.index) : std::string_view();
    int64_t len = int64_t(bytes.size());
    int64_t width = 6 * scale * len;
    int64_t x = std::max<int64_t>(0, (out.width - width) / 2);
    RasterState st;
    plot_text(out, st, x, y, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), scale,
              c);
}

void paint_text(ImageRecord& out, const Value& face) {
    const Value* text = face_field(face, "text");
    if (!text || (text->type != Type::String && text->type != Type::Block)) return;
    const Value* font = field_of_type(face, "font", Type::Object);
    int64_t scale = text_scale(font);
    Rgb c{0, 0, 0};
    if (font) colour_of(face_field(*font, "color"), &c);
    int64_t top = std::max<int64_t>(0, (out.height - 8 * scale) / 2);
    if (text->type == Type::String) {
        plot_line(out, *text, top, scale, c);
        return;
    }
    Value block = *text;
    uint32_t n = 0;
    const Value* cells = block_cells(block, &n);
    for (uint32_t k = 0; k < n; k++) {
        int64_t y = top + int64_t(k) * 9 * scale;
        if (y >= out.height) break;
        if (cells[k].type == Type::String) plot_line(out, cells[k], y, scale, c);
    }
}

void paint_child(ImageRecord& out, const Value& child, int depth) {
    if (child.type != Type::Object || !child.object || in_progress(child.object)) return;
    Value img;
    face_to_image(&img, child, depth + 1);
    if (img.type != Type::Image || !img.image || !img.image->pixels) return;
    const Value* offset = field_of_type(child, "offset", Type::Pair);
    int64_t x = offset ? offset->pair.x : 0;
    int64_t y = offset ? offset->pair.y : 0;
    compose_image(out, *img.image, x, y, img.image->width, img.image->height);
}

void paint_pane(ImageRecord& out, const Value& face, int depth) {
    const Value* pane = face_field(face, "pane");
    if (!pane) return;
    if (pane->type == Type::Object) {
        Value child = *pane;
        paint_child(out, child, depth);
        return;
    }
    if (pane->type != Type::Block || !pane->series || in_progress(pane->series)) return;
    // hold the series and read its length afresh for every element
    Value block = *pane;
    InProgress guard(block.series);
    for (uint32_t k = 0;; k++) {
        uint32_t n = 0;
        const Value* cells = block_cells(block, &n);
        if (k >= n) break;
        Value child = cells[k];
        paint_child(out, child, depth);
    }
}

}  // namespace

void compose_image(ImageRecord& dst, const ImageRecord& src, int64_t x0, int64_t y0, int64_t tw,
                   int64_t th) {
    if (!dst.pixels || !src.pixels || tw < 1 || th < 1 || src.width < 1 || src.height < 1) return;
    // the destination rows and columns the target covers, in 128 bits so
    // that no offset overflows
    using Wide = __int128;
    Wide j0 = std::max<Wide>(0, -Wide(x0)), j1 = std::min<Wide>(tw, Wide(dst.width) - x0);
    Wide i0 = std::max<Wide>(0, -Wide(y0)), i1 = std::min<Wide>(th, Wide(dst.height) - y0);
    for (Wide i = i0; i < i1; i++) {
        int64_t sy = int64_t(i * src.height / th);
        uint8_t* drow = dst.pixels + int64_t((Wide(y0) + i) * dst.width) * 4;
        const uint8_t* srow = src.pixels + sy * src.width * 4;
        for (Wide j = j0; j < j1; j++) {
            const uint8_t* s = srow + int64_t(j * src.width / tw) * 4;
            double l = 1.0 - s[3] / 255.0;
            if (l <= 0) continue;
            uint8_t* d = drow + int64_t(Wide(x0) + j) * 4;
            for (int b = 0; b < 4; b++) d[b] = uint8_t(std::lround(l * s[b] + (1.0 - l) * d[b]));
        }
    }
}

void face_to_image(Value* out, const Value& face, int depth) {
    set_none(out);
    if (face.type != Type::Object || !face.object || depth >= 9) return;
    int64_t w, h;
    face_size(face, &w, &h);
    // an image larger than any decoded one is refused before it is touched
    if (w > kMaxDecodedPixels / h) out_of_memory();
    WorkScope scope(depth);
    charge(w * h);
    ImageRecord* img = image_new(w, h);
    Value result;
    set_image_record(&result, img);
    fill_pixels(*img, Rgb{0, 0, 0}, 255);
    Rgb c;
    if (colour_of(face_field(face, "color"), &c)) fill_pixels(*img, c, 0);
    InProgress guard(face.object);
    paint_image(*img, face);
    paint_draw(*img, face);
    paint_edge(*img, face);
    paint_text(*img, face);
    paint_pane(*img, face, depth);
    *out = result;
}

}  // namespace zorva::view
