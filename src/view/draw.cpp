// The draw dialect's command loop, its state commands and its straight-edged
// shapes, and the `draw` native.
#include "view/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "natives/args.h"
#include "runtime/context.h"
#include "runtime/globals.h"
#include "runtime/memory.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "view/draw_state.h"
#include "view/draw_topics.h"
#include "view/effects.h"

namespace zorva::view {

using namespace runtime;

namespace draw {

// One draw state for the process, made on first use and kept between runs. `run_draw` fully resets
// it before each run, and the shape commands reach it through this same call.
DrawState& state() {
    static DrawState s;
    return s;
}

// An integer keeps only its low 32 bits, read as signed: 2^32 + 5 gives 5 and 0xFFFFFFFF gives -1.
// A decimal is truncated toward zero and clamped to the 32-bit range, and NaN gives 0. Null and
// every other type give `fallback`.
int64_t int_of(const Value* v, int64_t fallback) {
    if (!v) return fallback;
    if (v->type == Type::Integer) return int32_t(uint32_t(uint64_t(v->integer)));
    if (v->type == Type::Decimal) {
        double d = std::trunc(v->decimal);
        // Only NaN compares unequal to itself.
        if (!(d == d)) return 0;
        return int64_t(std::clamp(d, double(INT32_MIN), double(INT32_MAX)));
    }
    return fallback;
}

bool is_word(const Value* v, const char* name) {
    return v && v->type == Type::Word && same_name(v->index, intern(name));
}

// Maps a user point to device space: scale by sx and sy, rotate by `rotation` degrees, then
// translate. With rotation 90, scale 1 and tx 10, the point (1, 0) gives about (10, 1). Scaling
// comes before rotation, and translation comes last.
PointD device(double x, double y) {
    const DrawState& s = state();
    double a = double(s.rotation) * 3.14159265358979323846 / 180.0;
    double c = std::cos(a), n = std::sin(a);
    double sx = double(s.sx), sy = double(s.sy);
    return PointD{c * sx * x - n * sy * y + double(s.tx), n * sx * x + c * sy * y + double(s.ty)};
}

// NaN gives 0. Other values are clamped to ±4e18, well inside int64's ±9.2e18, so the conversion
// stays defined. Fractions are truncated toward zero.
int64_t clamp_whole(double v) {
    constexpr double kReach = 4.0e18;
    if (!(v == v)) return 0;
    return int64_t(std::clamp(v, -kReach, kReach));
}

namespace {

// What the command loop dispatches on. `None` stands for any value that names no command, and the
// loop skips it.
enum class Cmd {
    Pen,
    FillPen,
    LineWidth,
    Color,
    Flood,
    Emboss,
    Line,
    Box,
    Polygon,
    Triangle,
    Circle,
    Ellipse,
    Arc,
    Curve,
    Spline,
    Image,
    Gradient,
    Text,
    Font,
    Translate,
    Scale,
    Rotate,
    Skew,
    Clip,
    Push,
    Pop,
    Reset,
    AntiAlias,
    LineCap,
    LineJoin,
    LinePattern,
    None
};

struct CmdName {
    const char* name;
    Cmd cmd;
};

// Spelling-to-command table, searched linearly by `command_of`. Each spelling is distinct, so the
// order of entries does not change a lookup.
constexpr CmdName kCommands[] = {
    {"pen", Cmd::Pen},
    {"fill-pen", Cmd::FillPen},
    {"line-width", Cmd::LineWidth},
    {"color", Cmd::Color},
    {"flood", Cmd::Flood},
    {"emboss", Cmd::Emboss},
    {"line", Cmd::Line},
    {"box", Cmd::Box},
    {"polygon", Cmd::Polygon},
    {"triangle", Cmd::Triangle},
    {"circle", Cmd::Circle},
    {"ellipse", Cmd::Ellipse},
    {"arc", Cmd::Arc},
    {"curve", Cmd::Curve},
    {"spline", Cmd::Spline},
    {"image", Cmd::Image},
    {"gradient", Cmd::Gradient},
    {"text", Cmd::Text},
    {"font", Cmd::Font},
    {"translate", Cmd::Translate},
    {"scale", Cmd::Scale},
    {"rotate", Cmd::Rotate},
    {"skew", Cmd::Skew},
    {"clip", Cmd::Clip},
    {"push", Cmd::Push},
    {"pop", Cmd::Pop},
    {"reset", Cmd::Reset},
    {"anti-alias", Cmd::AntiAlias},
    {"line-cap", Cmd::LineCap},
    {"line-join", Cmd::LineJoin},
    {"line-pattern", Cmd::LinePattern},
};
constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

// The command a word names, by its case-folded spelling.
Cmd command_of(const Value& v) {
    // The folded names are filled on the first call and reused afterwards. Comparing canon symbols
    // on both sides lets a word in any case match its command.
    static Sym folded[kCommandCount];
    static bool ready = false;
    if (!ready) {
        for (size_t i = 0; i < kCommandCount; i++) folded[i] = canon(intern(kCommands[i].name));
        ready = true;
    }
    // Non-words, such as leftover arguments a handler did not consume, give `None` and are skipped
    // by the loop.
    if (v.type != Type::Word) return Cmd::None;
    Sym s = canon(v.index);
    for (size_t i = 0; i < kCommandCount; i++)
        if (folded[i] == s) return kCommands[i].cmd;
    return Cmd::None;
}

// On overflow, the result saturates toward b's sign. Overflow needs a and b to share a sign, so
// that sign picks the bound: INT64_MAX - 1 plus 5 gives INT64_MAX.
int64_t add_saturated(int64_t a, int64_t b) {
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

// The points of the pairs that follow, consumed, in device space
// (anti-aliased or rounded); `limit` caps how many are read.
runtime::untraced_vector<PointD>& read_points(Reader& r, bool rounded, size_t limit = SIZE_MAX) {
    // A static buffer, cleared on each call. The returned reference stays valid only until the
    // next `read_points` call, so callers use the points before reading again.
    static runtime::untraced_vector<PointD> pts;
    pts.clear();
    // Stops at the first non-pair or at `limit`, leaving that value unread for the command loop.
    while (pts.size() < limit && r.next_is(Type::Pair)) {
        const Value* p = r.take();
        double x = double(p->pair.x), y = double(p->pair.y);
        // Rounded device points feed the aliased drawing; `device_aa` points feed anti-aliased
        // strokes and fills.
        pts.push_back(rounded ? device_round(x, y) : device_aa(x, y));
    }
    return pts;
}

// Resets only the state that outlives a run: transform, clipping, anti-aliasing, line cap and push
// depth. Colours, width, font and dash pattern are kept. The `reset` command and
// `reset_draw_state` both use this.
void process_reset(DrawState& s) {
    s.tx = s.ty = 0;
    s.sx = s.sy = 1;
    s.rotation = 0;
    s.raster.clipping = false;
    s.raster.clip_x0 = s.raster.clip_y0 = s.raster.clip_x1 = s.raster.clip_y1 = 0;
    s.anti_alias = true;
    s.raster.cap = LineCap::Butt;
    // A depth of zero discards everything pushed.
    s.depth = 0;
}

// The full reset done at the start of every run. Besides the persistent state, it sets a white pen
// and fill with filling off, width 1, font size 12, the pen on, no second colour and no dash
// pattern.
void run_reset(DrawState& s) {
    process_reset(s);
    s.pen = Rgb{255, 255, 255};
    s.fill = Rgb{255, 255, 255};
    s.filling = false;
    s.line_width = 1;
    s.font_size = 12;
    s.raster.pen_on = true;
    s.raster.has_second = false;
    s.raster.pattern_count = 0;
}

// A tuple sets the pen colour and turns the pen on. `none` turns the pen off (colour white). Any
// other value gives a black pen. At the end of the block nothing changes, including the second
// colour.
void cmd_pen(DrawState& s, Reader& r) {
    const Value* v = r.take();
    if (!v) return;
    if (v->type == Type::Tuple) {
        s.pen = colour_of(*v);
        s.raster.pen_on = true;
    } else if (v->type == Type::None) {
        s.pen = Rgb{255, 255, 255};
        s.raster.pen_on = false;
    } else {
        s.pen = Rgb{0, 0, 0};
        s.raster.pen_on = true;
    }
    s.raster.has_second = false;
    // An optional second colour follows. A following `none` is consumed and leaves no second
    // colour.
    if (r.next_is(Type::Tuple)) {
        s.raster.second = colour_of(*r.take());
        s.raster.has_second = true;
    } else if (r.next_is(Type::None)) {
        r.take();
    }
}

// Paints the whole paint region in one colour, opaque.
void cover_all(ImageRecord& img, const DrawState& s, Rgb colour) {
    // Ignores whether the pen is on, and covers whatever `paint_region` allows for the current
    // clip.
    Region reg = paint_region(img, s.raster);
    if (!reg.empty()) fill_region(img, reg, colour);
}

// With anti-aliasing on, all points are stroked as one open polyline. Otherwise each pair of
// neighbouring rounded points is joined by its own `thick_line` segment, so a single point draws
// no segment.
void cmd_line(ImageRecord& img, DrawState& s, Reader& r) {
    runtime::untraced_vector<PointD>& pts = read_points(r, !s.anti_alias);
    if (pts.empty()) return;
    if (s.anti_alias) {
        stroke_polyline(img, s.raster, pts.data(), pts.size(), double(s.line_width), s.pen, false,
                        true);
    } else {
        // `i + 1 < size` keeps the bound from underflowing when only one point was read.
        for (size_t i = 0; i + 1 < pts.size(); i++)
            thick_line(img, s.raster, pts[i], pts[i + 1], s.pen, s.line_width);
    }
}

// The first pair is one corner. The second pair is the opposite corner and defaults to 0x0 when
// absent. Each corner is mapped on its own, so a rotation gives a turned quadrilateral.
void cmd_box(ImageRecord& img, DrawState& s, Reader& r) {
    if (!r.next_is(Type::Pair)) return;
    const Value* a = r.take();
    int64_t x2 = 0, y2 = 0;
    if (r.next_is(Type::Pair)) {
        const Value* b = r.take();
        x2 = b->pair.x;
        y2 = b->pair.y;
    }
    double x1 = double(a->pair.x), y1 = double(a->pair.y);
    PointD c[4] = {device_round(x1, y1), device_round(double(x2), y1),
                   device_round(double(x2), double(y2)), device_round(x1, double(y2))};
    // The fill comes first so the outline stays on top. The outline uses `thick_line` whatever the
    // anti-alias setting.
    if (s.filling) scanline_fill(img, s.raster, c, 4, s.fill);
    for (int k = 0; k < 4; k++)
        thick_line(img, s.raster, c[k], c[(k + 1) % 4], s.pen, s.line_width);
}

// Fills (when filling is on) and strokes a closed polygon.
void paint_closed(ImageRecord& img, DrawState& s, const runtime::untraced_vector<PointD>& pts) {
    if (s.filling) fill_polygon(img, s.raster, pts.data(), pts.size(), s.fill);
    stroke_polyline(img, s.raster, pts.data(), pts.size(), double(s.line_width), s.pen, true, true);
}

void cmd_polygon(ImageRecord& img, DrawState& s, Reader& r) {
    runtime::untraced_vector<PointD>& pts = read_points(r, false);
    // Fewer than three points are still consumed, but nothing is drawn.
    if (pts.size() >= 3) paint_closed(img, s, pts);
}

void cmd_triangle(ImageRecord& img, DrawState& s, Reader& r) {
    // fewer than three pairs are dropped; reading goes on at the stray value
    runtime::untraced_vector<PointD>& pts = read_points(r, false, 3);
    // The limit of 3 leaves any fourth pair as the next value, which the loop skips as naming no
    // command.
    if (pts.size() == 3) paint_closed(img, s, pts);
}

// A font size from an integer, a block holding `size:` and an integer, or a
// word whose value is an object with an integer `size`.
void cmd_font(DrawState& s, Reader& r) {
    // A value of any other type is consumed without changing the size.
    const Value* v = r.take();
    if (!v) return;
    static const Sym size = intern("size");
    if (v->type == Type::Integer) {
        s.font_size = int_of(v, s.font_size);
    } else if (v->type == Type::Block) {
        // The block is read from its current index. `cell_at` is reached only when cells remain,
        // and the first `size:` directly followed by an integer wins.
        uint32_t n = remaining(*v);
        const Value* cells = n ? cell_at(*v) : nullptr;
        // `i + 1 < n` guarantees the integer after the set-word exists.
        for (uint32_t i = 0; i + 1 < n; i++)
            if (cells[i].type == Type::SetWord && same_name(cells[i].index, size) &&
                cells[i + 1].type == Type::Integer) {
                s.font_size = int_of(&cells[i + 1], s.font_size);
                break;
            }
    } else if (v->type == Type::Word) {
        // The word is looked up in the current context chain first, then in the root context. Only
        // an object value is used.
        const Value* obj = chain_lookup(g.current, v->index);
        if (!obj) obj = find_slot(g.root, v->index);
        if (obj && obj->type == Type::Object) {
            const Value* f = find_slot(obj->object, size);
            if (f && f->type == Type::Integer) s.font_size = int_of(f, s.font_size);
        }
    }
}

// The first pair sets the top-left corner; the second is a size added to it with saturation. `clip
// 10x10 20x5` clips to 10,10 through 30,15. Without a second pair the old far corner stays.
// Clipping is turned on even when no pair follows.
void cmd_clip(DrawState& s, Reader& r) {
    RasterState& rs = s.raster;
    if (r.next_is(Type::Pair)) {
        const Value* a = r.take();
        rs.clip_x0 = a->pair.x;
        rs.clip_y0 = a->pair.y;
        if (r.next_is(Type::Pair)) {
            const Value* b = r.take();
            rs.clip_x1 = add_saturated(rs.clip_x0, b->pair.x);
            rs.clip_y1 = add_saturated(rs.clip_y0, b->pair.y);
        }
    }
    rs.clipping = true;
}

// At most 32 entries. Further pushes are ignored. Only transform and clip are saved, not colours
// or widths.
void cmd_push(DrawState& s) {
    if (s.depth >= 32) return;
    const RasterState& rs = s.raster;
    s.stack[s.depth++] = Saved{s.tx,
                               s.ty,
                               s.sx,
                               s.sy,
                               s.rotation,
                               rs.clipping,
                               {rs.clip_x0, rs.clip_y0, rs.clip_x1, rs.clip_y1}};
}

// Pop on an empty stack does nothing. Otherwise it restores exactly what `cmd_push` saved.
void cmd_pop(DrawState& s) {
    if (s.depth == 0) return;
    const Saved& v = s.stack[--s.depth];
    s.tx = v.tx;
    s.ty = v.ty;
    s.sx = v.sx;
    s.sy = v.sy;
    s.rotation = v.rotation;
    s.raster.clipping = v.clipping;
    s.raster.clip_x0 = v.clip[0];
    s.raster.clip_y0 = v.clip[1];
    s.raster.clip_x1 = v.clip[2];
    s.raster.clip_y1 = v.clip[3];
}

// The value is only peeked, so a value of another type is left for the loop. The words off, false
// and none turn anti-aliasing off; any other word, such as `on`, turns it on.
void cmd_anti_alias(DrawState& s, Reader& r) {
    const Value* v = r.peek();
    if (!v) return;
    if (v->type == Type::Word) {
        s.anti_alias = !(is_word(v, "off") || is_word(v, "false") || is_word(v, "none"));
    } else if (v->type == Type::Logic) {
        s.anti_alias = v->logic;
    } else {
        return;
    }
    r.take();
}

// A non-word is left unread. Any word other than round, square or projecting gives butt caps.
void cmd_line_cap(DrawState& s, Reader& r) {
    const Value* v = r.peek();
    if (!v || v->type != Type::Word) return;
    r.take();
    if (is_word(v, "round"))
        s.raster.cap = LineCap::Round;
    else if (is_word(v, "square") || is_word(v, "projecting"))
        s.raster.cap = LineCap::Square;
    else
        s.raster.cap = LineCap::Butt;
}

// The count is cleared first, so `line-pattern` with `none` or with no numbers turns dashes off.
// Up to 8 numbers are read, and a ninth is left for the loop. Zero, negatives and NaN are stored
// as 0.
void cmd_line_pattern(DrawState& s, Reader& r) {
    RasterState& rs = s.raster;
    rs.pattern_count = 0;
    const Value* v = r.peek();
    if (!v) return;
    if (v->type == Type::None || is_word(v, "none")) {
        r.take();
        return;
    }
    while (rs.pattern_count < 8 && (r.next_is(Type::Integer) || r.next_is(Type::Decimal))) {
        const Value* n = r.take();
        double d = n->type == Type::Integer ? double(n->integer) : n->decimal;
        rs.pattern[rs.pattern_count++] = d > 0 ? d : 0;
    }
}

// Takes one value at a time. A word naming a command hands the same reader to that command's
// handler, which consumes its own arguments. Anything else is skipped.
void run_commands(ImageRecord& img, Reader r) {
    DrawState& s = state();
    while (r.more()) {
        const Value& v = *r.take();
        switch (command_of(v)) {
            case Cmd::Pen: cmd_pen(s, r); break;
            // Any value turns filling on. A non-tuple value gives a black fill.
            case Cmd::FillPen: {
                const Value* c = r.take();
                if (!c) break;
                s.fill = c->type == Type::Tuple ? colour_of(*c) : Rgb{0, 0, 0};
                s.filling = true;
                break;
            }
            case Cmd::LineWidth:
                // A non-number is consumed and sets the width to 1.
                if (const Value* w = r.take()) s.line_width = int_of(w, 1);
                break;
            case Cmd::Color: {
                const Value* c = r.take();
                // Covers the paint region opaque in that colour; a non-tuple value gives black.
                if (c) cover_all(img, s, c->type == Type::Tuple ? colour_of(*c) : Rgb{0, 0, 0});
                break;
            }
            // Uses the fill colour while filling is on, otherwise the pen colour.
            case Cmd::Flood: cover_all(img, s, s.filling ? s.fill : s.pen); break;
            case Cmd::Emboss: emboss(&img); break;
            case Cmd::Line: cmd_line(img, s, r); break;
            case Cmd::Box: cmd_box(img, s, r); break;
            case Cmd::Polygon: cmd_polygon(img, s, r); break;
            case Cmd::Triangle: cmd_triangle(img, s, r); break;
            case Cmd::Circle:
            // Circle and ellipse share one handler; whether the radius is a pair decides the
            // shape.
            case Cmd::Ellipse: cmd_circle(img, r); break;
            case Cmd::Arc: cmd_arc(img, r); break;
            case Cmd::Curve: cmd_curve(img, r, false); break;
            case Cmd::Spline: cmd_curve(img, r, true); break;
            case Cmd::Image: cmd_image(img, r); break;
            case Cmd::Gradient: cmd_gradient(img, r); break;
            case Cmd::Text: cmd_text(img, r); break;
            case Cmd::Font: cmd_font(s, r); break;
            // Replaces the offset rather than adding to it.
            case Cmd::Translate:
                if (r.next_is(Type::Pair)) {
                    const Value* p = r.take();
                    s.tx = p->pair.x;
                    s.ty = p->pair.y;
                }
                break;
            // Factors are whole numbers. A pair sets each axis; any other value goes through
            // `int_of` for both, so `scale 2.7` gives 2 and a non-number gives 1.
            case Cmd::Scale: {
                const Value* p = r.take();
                if (!p) break;
                if (p->type == Type::Pair) {
                    s.sx = p->pair.x;
                    s.sy = p->pair.y;
                } else {
                    s.sx = s.sy = int_of(p, 1);
                }
                break;
            }
            // Whole degrees, replacing the previous angle. `device` converts it to radians.
            case Cmd::Rotate:
                if (const Value* a = r.take()) s.rotation = int_of(a, 0);
                break;
            // Consumes one value and changes nothing.
            case Cmd::Skew: r.take(); break;
            case Cmd::Clip: cmd_clip(s, r); break;
            case Cmd::Push: cmd_push(s); break;
            case Cmd::Pop: cmd_pop(s); break;
            // The `reset` command keeps colours, widths and font; only `run_draw` resets those.
            case Cmd::Reset: process_reset(s); break;
            case Cmd::AntiAlias: cmd_anti_alias(s, r); break;
            case Cmd::LineCap: cmd_line_cap(s, r); break;
            // Consumes a following word and changes nothing.
            case Cmd::LineJoin:
                if (r.next_is(Type::Word)) r.take();
                break;
            case Cmd::LinePattern: cmd_line_pattern(s, r); break;
            case Cmd::None: break;
        }
    }
}

}  // namespace
}  // namespace draw

void reset_draw_state() {
    draw::process_reset(draw::state());
}

// The full reset happens before the checks, so a non-block or a pixel-less image still leaves the
// state reset. The reader spans the block from its current index to its end.
void run_draw(ImageRecord& img, const Value& commands) {
    draw::run_reset(draw::state());
    if (commands.type != Type::Block || !img.pixels) return;
    uint32_t n = remaining(commands);
    if (n == 0) return;
    const Value* cells = cell_at(commands);
    draw::run_commands(img, draw::Reader{cells, cells + n});
}

// ---------------------------------------------------------------- native

namespace {

// A pair target makes a new image of that size in `out` and draws into it. Any other target is
// returned as it is. An image target is drawn into in place, so `out` refers to the same image
// record.
void n_draw(Value* out, Value* args, int count) {
    const Value& target = natives::arg(args, count, 0);
    const Value& commands = natives::arg(args, count, 1);
    if (target.type == Type::Pair) {
        set_image(out, target.pair.x, target.pair.y);
        run_draw(*out->image, commands);
        return;
    }
    *out = target;
    if (target.type == Type::Image && target.image) run_draw(*target.image, commands);
}

constexpr natives::NativeRow kDrawRows[] = {
    {"draw", n_draw},
};

}  // namespace

const natives::NativeTable kDrawNatives{"drawing", kDrawRows};

}  // namespace zorva::view
