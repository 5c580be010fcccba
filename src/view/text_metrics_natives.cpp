// The text metric natives: the size of a face's text, and the way between
// caret positions in its text and pixel offsets, for faces without windows.
#include <algorithm>

#include "natives/args.h"
#include "runtime/context.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "view/draw_topics.h"
#include "view/text_metrics.h"
#include "view/text_metrics_face.h"

namespace zorva::view {

using namespace runtime;

namespace {

// The bytes of a string! value: whole series from its head (`from_head`) or
// from its position.
struct Text {
    const uint8_t* bytes = nullptr;
    int64_t length = 0;
};

Text text_of(const Value& v, bool from_head) {
    Text t;
    if (v.type != Type::String) return t;
    uint32_t start = from_head ? 0 : std::min(v.index, v.series->length);
    t.bytes = v.series->bytes + start;
    t.length = v.series->length - start;
    return t;
}

int64_t mul_saturated(int64_t a, int64_t b) {
    int64_t p;
    if (__builtin_mul_overflow(a, b, &p)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return p;
}

// The position in the text where line `line` (0-based) starts; the start of
// the last line when the text has fewer.
int64_t line_start(const Text& t, int64_t line) {
    int64_t start = 0;
    for (int64_t i = 0; i < t.length && line > 0; i++)
        if (t.bytes[i] == '\n') {
            start = i + 1;
            line--;
        }
    return start;
}

// A pair field of a face's para object, or 0x0.
void para_pair(const Value& face, const char* name, int64_t* x, int64_t* y) {
    *x = *y = 0;
    const Value* para = face_field(face, "para");
    const Value* v = para ? face_field(*para, name) : nullptr;
    if (v && v->type == Type::Pair) {
        *x = v->pair.x;
        *y = v->pair.y;
    }
}

// size-text: the width of the widest line and the height of all lines of a
// face's text, wrapped at the face's width when its para asks for it. A
// break looks back for the nearest space on the same line (never past a
// line feed); the widths since that space are kept as the walk goes, so
// the look-back costs nothing.
void n_size_text(Value* out, Value* args, int count) {
    const Value& face = natives::arg(args, count, 0);
    const FaceFont font = face_font(face);
    const Value* tv = face_field(face, "text");
    const Text text = tv ? text_of(*tv, false) : Text{};
    const int64_t lh = line_height(font.size);

    int64_t tab = 40;
    const Value* para = face_field(face, "para");
    if (const Value* tabs = para ? face_field(*para, "tabs") : nullptr;
        tabs && tabs->type == Type::Integer && tabs->integer > 0)
        tab = tabs->integer;
    int64_t wrap = 0;
    const Value* wrap_q = para ? face_field(*para, "wrap?") : nullptr;
    const Value* size = face_field(face, "size");
    if (wrap_q && wrap_q->type == Type::Logic && wrap_q->logic && size &&
        size->type == Type::Pair && size->pair.x > 8) {
        int64_t ox, oy, mx, my;
        para_pair(face, "origin", &ox, &oy);
        para_pair(face, "margin", &mx, &my);
        wrap = add_saturated(add_saturated(size->pair.x, -ox), -mx);
        if (wrap < 16) wrap = 16;
    }

    int64_t x = 0, lines = 1, widest = 0;
    bool space_seen = false;  // a space stands earlier on this line
    int64_t since_space = 0;  // full widths of the characters after it
    int64_t between = 0;      // how many characters those are
    for (int64_t i = 0; i < text.length; i++) {
        uint8_t c = text.bytes[i];
        if (c == '\n') {
            widest = std::max(widest, x);
            x = 0;
            lines = add_saturated(lines, 1);
            space_seen = false;
            since_space = between = 0;
            continue;
        }
        int64_t k = font.width(c);
        if (c == '\t') {
            __int128 stop = (__int128(x) / tab + 1) * tab;
            x = stop > INT64_MAX ? INT64_MAX : int64_t(stop);
        } else {
            x = add_saturated(x, x <= 0 ? k : std::max<int64_t>(k - 2, 0));
            if (wrap > 0 && x > wrap) {
                int64_t finished = space_seen && between > 0 ? x - since_space : x;
                widest = std::max(widest, finished);
                x = std::max<int64_t>(k - 2, 0);
                lines = add_saturated(lines, 1);
            }
        }
        if (c == ' ') {
            space_seen = true;
            since_space = between = 0;
        } else {
            since_space = add_saturated(since_space, k);
            between++;
        }
    }
    set_pair(out, std::max(widest, x), mul_saturated(lines, lh));
}

// The character count a caret position stands for: a string in the face
// text's series gives its index, an integer i gives i - 1; false for
// anything else.
bool caret_count(const Value& pos, const Value& text, int64_t* c) {
    if (pos.type == Type::String && pos.series == text.series) {
        *c = pos.index;
        return true;
    }
    if (pos.type == Type::Integer) {
        *c = pos.integer == INT64_MIN ? INT64_MIN : pos.integer - 1;
        return true;
    }
    return false;
}

void n_caret_to_offset(Value* out, Value* args, int count) {
    const Value& face = natives::arg(args, count, 0);
    const Value* tv = face_field(face, "text");
    if (!tv || tv->type != Type::String) {
        set_pair(out, 0, 0);
        return;
    }
    const FaceFont font = face_font(face);
    int64_t c;
    if (!caret_count(natives::arg(args, count, 1), *tv, &c)) {
        set_pair(out, font.origin_x, font.origin_y);
        return;
    }
    const Text text = text_of(*tv, true);
    c = std::clamp<int64_t>(c, 0, text.length);
    int64_t lines = 0, width = 0;
    for (int64_t i = 0; i < c; i++) {
        if (text.bytes[i] == '\n') {
            lines++;
            width = 0;
        } else {
            width = add_saturated(width, font.width(text.bytes[i]));
        }
    }
    set_pair(out, add_saturated(width, font.origin_x),
             add_saturated(mul_saturated(lines, line_height(font.size)), font.origin_y));
}

void n_offset_to_caret(Value* out, Value* args, int count) {
    const Value& face = natives::arg(args, count, 0);
    const Value* tv = face_field(face, "text");
    if (!tv || tv->type != Type::String) {
        if (tv)
            *out = *tv;
        else
            set_none(out);
        return;
    }
    const FaceFont font = face_font(face);
    const Value& offset = natives::arg(args, count, 1);
    int64_t x = 0, y = 0;
    if (offset.type == Type::Pair) {
        x = offset.pair.x;
        y = offset.pair.y;
    }
    const Text text = text_of(*tv, true);
    int64_t line = std::max<int64_t>(0, add_saturated(y, -font.origin_y)) / line_height(font.size);
    int64_t p = line_start(text, line);
    // compared doubled, so that half a width is exact
    const __int128 target = __int128(2) * (__int128(x) - font.origin_x);
    __int128 so_far = 0;
    for (; p < text.length && text.bytes[p] != '\n'; p++) {
        int64_t w = font.width(text.bytes[p]);
        if (2 * so_far + w > target) break;
        so_far += w;
    }
    *out = *tv;
    out->index = uint32_t(p);
}

void n_textinfo(Value* out, Value* args, int count) {
    set_none(out);
    const Value& face = natives::arg(args, count, 0);
    const Value& info = natives::arg(args, count, 1);
    const Value& which = natives::arg(args, count, 2);
    const Value* tv = face_field(face, "text");
    if (!tv || tv->type != Type::String || info.type != Type::Object || !info.object) return;
    int64_t line = 0;
    if (which.type == Type::Integer)
        line = which.integer;
    else if (which.type == Type::String && which.series == tv->series)
        line = which.index;
    const FaceFont font = face_font(face);
    const Text text = text_of(*tv, true);
    int64_t start = line_start(text, line), end = start, width = 0;
    for (; end < text.length && text.bytes[end] != '\n'; end++)
        width = add_saturated(width, font.width(text.bytes[end]));
    Value v = *tv;
    v.index = uint32_t(start);
    Context* ctx = info.object;
    set_slot(ctx, intern("start"), v);
    set_integer(&v, end - start);
    set_slot(ctx, intern("num-chars"), v);
    set_pair(&v, font.origin_x, font.origin_y);
    set_slot(ctx, intern("offset"), v);
    set_pair(&v, width, line_height(font.size));
    set_slot(ctx, intern("size"), v);
}

constexpr natives::NativeRow kTextMetricRows[] = {
    {"size-text", n_size_text},
    {"textinfo", n_textinfo},
    {"caret-to-offset", n_caret_to_offset},
    {"offset-to-caret", n_offset_to_caret},
};

}  // namespace

const natives::NativeTable kTextMetricNatives{"text metrics", kTextMetricRows};

}  // namespace zorva::view
