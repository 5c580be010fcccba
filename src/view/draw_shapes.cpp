// The draw dialect's round and sampled shapes (circles, ellipses, arcs,
// curves, splines) and its image, gradient and text commands.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/memory.h"
#include "runtime/series.h"
#include "view/draw_state.h"

namespace zorva::view::draw {

using runtime::ImageRecord;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSamples = 24;  // samples per curve piece

// A number as a double: integer! or decimal!, else 0.
double number_of(const Value* v) {
    if (!v) return 0;
    if (v->type == Type::Integer) return double(v->integer);
    if (v->type == Type::Decimal) return v->decimal;
    return 0;
}

// A centre pair, or 0x0 when the next value is not a pair (then left unread).
void read_centre(Reader& r, double* x, double* y) {
    *x = *y = 0;
    if (r.next_is(Type::Pair)) {
        const Value* c = r.take();
        *x = double(c->pair.x);
        *y = double(c->pair.y);
    }
}

// An aliased circle or ellipse: rows of the fill, the two outline pixels
// of every row, and the top and bottom rows drawn as wide as the row next
// to them (so a flat top is closed without a bar across the whole width).
void aliased_ellipse(ImageRecord& img, const DrawState& s, double cx, double cy, int64_t rx,
                     int64_t ry) {
    // The centre is rounded to device space. The radii are only scaled by |sx| and |sy| and
    // truncated, so rotation does not turn the axes. A negative vertical radius draws nothing.
    PointD c = device_round(cx, cy);
    const int64_t x = clamp_whole(c.x), y = clamp_whole(c.y);
    const int64_t ex = clamp_whole(std::trunc(double(rx) * std::fabs(double(s.sx))));
    const int64_t ey = clamp_whole(std::trunc(double(ry) * std::fabs(double(s.sy))));
    Region reg = paint_region(img, s.raster);
    if (reg.empty() || ey < 0) return;
    // The half-width of the row m below the centre, from the ellipse equation, truncated. With ex
    // = ey = 5, m = 3 gives 5·sqrt(1 − 9/25) = 4, and m = 5 gives 0.
    auto half = [&](int64_t m) -> int64_t {
        if (ey <= 0) return 0;
        double t = 1.0 - double(m) * double(m) / (double(ey) * double(ey));
        return clamp_whole(std::trunc(double(ex) * std::sqrt(t < 0 ? 0 : t)));
    };
    // Rows outside the paint region are never visited.
    const int64_t row0 = std::max(reg.y0, y - ey), row1 = std::min(reg.y1, y + ey);
    if (s.filling)
        for (int64_t row = row0; row <= row1; row++) {
            int64_t h = half(row - y);
            fill_span(img, reg, row, x - h, x + h, s.fill);
        }
    for (int64_t row = row0; row <= row1; row++) {
        int64_t h = half(row - y);
        set_pixel(img, s.raster, x - h, row, s.pen);
        set_pixel(img, s.raster, x + h, row, s.pen);
    }
    // The cap width is the width of the row just inside the top. With ex = ey = 5, half(4) = 3, so
    // the top row spans x−3..x+3 instead of the single pixel half(5) would give. A zero vertical
    // radius spans the full ex.
    int64_t cap = ey >= 1 ? half(ey - 1) : ex;
    fill_span(img, reg, y - ey, x - cap, x + cap, s.pen);
    fill_span(img, reg, y + ey, x - cap, x + cap, s.pen);
}

PointD mid(PointD a, PointD b) {
    return PointD{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// A quadratic Bézier point: from a at t = 0 to b at t = 1, pulled toward c.
PointD quadratic(PointD a, PointD c, PointD b, double t) {
    double u = 1 - t;
    return PointD{u * u * a.x + 2 * u * t * c.x + t * t * b.x,
                  u * u * a.y + 2 * u * t * c.y + t * t * b.y};
}

PointD cubic(PointD a, PointD c1, PointD c2, PointD b, double t) {
    double u = 1 - t;
    double k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
    return PointD{k0 * a.x + k1 * c1.x + k2 * c2.x + k3 * b.x,
                  k0 * a.y + k1 * c1.y + k2 * c2.y + k3 * b.y};
}

// Uniform Catmull-Rom: p1 at t = 0, p2 at t = 1, with tangents set by p0 and p3.
double catmull(double p0, double p1, double p2, double p3, double t) {
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                  (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
}

// The samples of a spline or curve through the points.
void sample(const runtime::untraced_vector<PointD>& p, bool spline, bool closed,
            runtime::untraced_vector<PointD>& out) {
    // The caller guarantees at least two points. An open curve of 3 or 4 points is one quadratic
    // or cubic Bézier sampled kSamples + 1 times. Every other case, including a closed curve, goes
    // through Catmull-Rom or the spline branch.
    const size_t n = p.size();
    if (!spline && !closed && (n == 3 || n == 4)) {
        for (int k = 0; k <= kSamples; k++) {
            double t = double(k) / kSamples;
            out.push_back(n == 3 ? quadratic(p[0], p[1], p[2], t)
                                 : cubic(p[0], p[1], p[2], p[3], t));
        }
        return;
    }
    if (spline) {
        // Each point is the control of a quadratic running from the midpoint before it to the
        // midpoint after it. Open ends start and stop at the end points themselves.
        for (size_t i = 0; i < n; i++) {
            PointD from, to;
            if (closed) {
                from = mid(p[(i + n - 1) % n], p[i]);
                to = mid(p[i], p[(i + 1) % n]);
            } else {
                from = i == 0 ? p[0] : mid(p[i - 1], p[i]);
                to = i == n - 1 ? p[n - 1] : mid(p[i], p[i + 1]);
            }
            for (int k = 0; k < kSamples; k++)
                out.push_back(quadratic(from, p[i], to, double(k) / kSamples));
        }
    } else {
        size_t pieces = closed ? n : n - 1;
        for (size_t i = 0; i < pieces; i++) {
            PointD p1 = p[i], p2 = p[(i + 1) % n], p0, p3;
            if (closed) {
                p0 = p[(i + n - 1) % n];
                p3 = p[(i + 2) % n];
            } else {
                // Open ends get a mirrored phantom point: p1 = (0,0) and p2 = (10,0) give p0 =
                // (−10,0), which keeps the end tangent along the segment.
                p0 = i > 0 ? p[i - 1] : PointD{2 * p1.x - p2.x, 2 * p1.y - p2.y};
                p3 = i + 2 < n ? p[i + 2] : PointD{2 * p2.x - p1.x, 2 * p2.y - p1.y};
            }
            for (int k = 0; k < kSamples; k++) {
                double t = double(k) / kSamples;
                out.push_back(
                    PointD{catmull(p0.x, p1.x, p2.x, p3.x, t), catmull(p0.y, p1.y, p2.y, p3.y, t)});
            }
        }
    }
    // Each piece stops short of t = 1, so the end is appended here. A closed curve repeats its
    // first sample, which closes the outline even when it is stroked open.
    out.push_back(closed ? out.front() : p[n - 1]);
}

}  // namespace

// The centre is optional. The radius is a number or a pair for an ellipse; whatever value comes
// next is consumed, and a non-number gives 0.
void cmd_circle(ImageRecord& img, Reader& r) {
    DrawState& s = state();
    double cx, cy;
    read_centre(r, &cx, &cy);
    int64_t rx = 0, ry = 0;
    if (const Value* v = r.take()) {
        if (v->type == Type::Pair) {
            rx = v->pair.x;
            ry = v->pair.y;
        } else {
            rx = ry = int_of(v, 0);
        }
    }
    if (!s.anti_alias) {
        aliased_ellipse(img, s, cx, cy, rx, ry);
        return;
    }
    // The anti-aliased outline is a polygon with twice the larger device radius as its vertex
    // count, clamped to 32..720: radius 50 gives 100 vertices and radius 5 gives 32. Offsets are
    // added in device space, so rotation moves only the centre.
    PointD c = device_aa(cx, cy);
    double ex = std::fabs(double(rx) * double(s.sx)), ey = std::fabs(double(ry) * double(s.sy));
    int n = int(std::clamp(std::trunc(2 * std::max(ex, ey)), 32.0, 720.0));
    static runtime::untraced_vector<PointD> pts;
    pts.clear();
    for (int k = 0; k < n; k++) {
        double a = 2 * kPi * k / n;
        pts.push_back(PointD{c.x + ex * std::cos(a), c.y + ey * std::sin(a)});
    }
    // While filling, the outline is also drawn in the fill colour. The stroke is skipped when the
    // pen is off.
    Rgb colour = s.filling ? s.fill : s.pen;
    if (s.filling) fill_polygon(img, s.raster, pts.data(), pts.size(), colour);
    if (s.raster.pen_on)
        stroke_polyline(img, s.raster, pts.data(), pts.size(), double(s.line_width), colour, true,
                        false);
}

// Radii keep fractions here. The start angle and sweep, in degrees, are the next two values
// whatever they are, and non-numbers count as 0.
void cmd_arc(ImageRecord& img, Reader& r) {
    DrawState& s = state();
    double cx, cy;
    read_centre(r, &cx, &cy);
    double rx = 0, ry = 0;
    if (const Value* v = r.take()) {
        if (v->type == Type::Pair) {
            rx = double(v->pair.x);
            ry = double(v->pair.y);
        } else {
            rx = ry = number_of(v);
        }
    }
    double begin = number_of(r.take()), sweep = number_of(r.take());
    bool closed = false;
    if (is_word(r.peek(), "closed")) {
        r.take();
        closed = true;
    }
    // Half a segment per degree of sweep: 90 degrees gives 45 segments. Sweeps under 16 degrees
    // get 8, and the count is capped at 720.
    double steps = std::trunc(std::fabs(sweep) * 0.5);
    int n = steps >= 8 ? int(std::min(steps, 720.0)) : 8;
    static runtime::untraced_vector<PointD> pts;
    pts.clear();
    // Points are made in user space and then mapped, so the whole transform, rotation included,
    // applies. `closed` adds the centre, making a pie shape.
    for (int k = 0; k <= n; k++) {
        double a = (double(k) / n * sweep + begin) * kPi / 180;
        pts.push_back(device_aa(cx + rx * std::cos(a), cy + ry * std::sin(a)));
    }
    if (closed) pts.push_back(device_aa(cx, cy));
    if (s.filling) fill_polygon(img, s.raster, pts.data(), pts.size(), s.fill);
    stroke_polyline(img, s.raster, pts.data(), pts.size(), double(s.line_width), s.pen, closed,
                    true);
}

// An optional `closed`, then an optional integer that is skipped, then the pairs. Fewer than two
// points draw nothing. Only a closed curve is filled.
void cmd_curve(ImageRecord& img, Reader& r, bool spline) {
    DrawState& s = state();
    bool closed = false;
    if (is_word(r.peek(), "closed")) {
        r.take();
        closed = true;
    }
    if (r.next_is(Type::Integer)) r.take();
    static runtime::untraced_vector<PointD> pts, samples;
    pts.clear();
    while (r.next_is(Type::Pair)) {
        const Value* p = r.take();
        pts.push_back(device_aa(double(p->pair.x), double(p->pair.y)));
    }
    if (pts.size() < 2) return;
    samples.clear();
    sample(pts, spline, closed, samples);
    if (closed && s.filling) fill_polygon(img, s.raster, samples.data(), samples.size(), s.fill);
    stroke_polyline(img, s.raster, samples.data(), samples.size(), double(s.line_width), s.pen,
                    false, true);
}

// An image, an optional offset pair and an optional size pair. A size of 0 uses the image's own
// size times |scale|, and a result under 1 falls back to the own size. Rotation is ignored.
void cmd_image(ImageRecord& img, Reader& r) {
    DrawState& s = state();
    if (!r.next_is(Type::Image)) return;
    const ImageRecord* src = r.take()->image;
    double ox = 0, oy = 0;
    int64_t want_w = 0, want_h = 0;
    if (r.next_is(Type::Pair)) {
        const Value* o = r.take();
        ox = double(o->pair.x);
        oy = double(o->pair.y);
        if (r.next_is(Type::Pair)) {
            const Value* z = r.take();
            want_w = z->pair.x;
            want_h = z->pair.y;
        }
    }
    if (!src || !src->pixels) return;
    const int64_t iw = src->width, ih = src->height;
    auto extent = [](int64_t wanted, int64_t own, int64_t scale) {
        int64_t e =
            wanted != 0 ? wanted : clamp_whole(std::trunc(double(own) * std::fabs(double(scale))));
        return e < 1 ? own : e;
    };
    const int64_t w = extent(want_w, iw, s.sx), h = extent(want_h, ih, s.sy);
    PointD at = device_round(ox, oy);
    const int64_t x = clamp_whole(at.x), y = clamp_whole(at.y);
    Region reg = paint_region(img, s.raster);
    if (reg.empty()) return;
    // the visible part of the destination rectangle, before any pixel is read
    const int64_t i0 = std::max<int64_t>(0, reg.x0 - x), i1 = std::min(w - 1, reg.x1 - x);
    const int64_t j0 = std::max<int64_t>(0, reg.y0 - y), j1 = std::min(h - 1, reg.y1 - y);
    if (i0 > i1 || j0 > j1) return;
    // drawing an image into itself reads from a copy
    runtime::untraced_vector<uint8_t> copy;
    const uint8_t* pixels = src->pixels;
    if (pixels == img.pixels) {
        copy.assign(pixels, pixels + iw * ih * 4);
        pixels = copy.data();
    }
    for (int64_t j = j0; j <= j1; j++) {
        // Nearest-neighbour sampling in 128-bit arithmetic to avoid overflow: with ih = 4 and h =
        // 8, row j = 5 reads source row 20/8 = 2.
        const uint8_t* row = pixels + int64_t(__int128(ih) * j / h) * iw * 4;
        uint8_t* out = img.pixels + ((y + j) * img.width + x + i0) * 4;
        for (int64_t i = i0; i <= i1; i++, out += 4) {
            const uint8_t* p = row + int64_t(__int128(iw) * i / w) * 4;
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            // The copy is opaque: the source alpha is dropped.
            out[3] = 0;
        }
    }
}

// A leading pair is consumed and ignored. The two colours default to pen and fill, and a given
// non-tuple value becomes black.
void cmd_gradient(ImageRecord& img, Reader& r) {
    DrawState& s = state();
    if (r.next_is(Type::Pair)) r.take();
    Rgb c1 = s.pen, c2 = s.fill;
    if (const Value* a = r.take()) {
        c1 = a->type == Type::Tuple ? colour_of(*a) : Rgb{0, 0, 0};
        if (const Value* b = r.take()) c2 = b->type == Type::Tuple ? colour_of(*b) : Rgb{0, 0, 0};
    }
    Region reg = paint_region(img, s.raster);
    if (reg.empty()) return;
    for (int64_t y = reg.y0; y <= reg.y1; y++) {
        // The blend follows the whole image height, not the clip. With height 101, row 50 gives u
        // = 127, so a channel blending 0 to 255 gets 127.
        int u = img.height == 1 ? 0 : int(y * 255 / (img.height - 1));
        auto mix = [u](uint8_t a, uint8_t b) { return uint8_t((a * (255 - u) + b * u) / 255); };
        fill_span(img, reg, y, reg.x0, reg.x1,
                  Rgb{mix(c1.r, c2.r), mix(c1.g, c2.g), mix(c1.b, c2.b)});
    }
}

// Any number of alignment words are consumed and ignored. The position is optional and a string is
// required; a following block is skipped.
void cmd_text(ImageRecord& img, Reader& r) {
    DrawState& s = state();
    static const char* const kAlignments[] = {"center", "right", "middle", "top", "bottom", "left"};
    for (bool more = true; more;) {
        more = false;
        for (const char* a : kAlignments)
            if (is_word(r.peek(), a)) {
                r.take();
                more = true;
                break;
            }
    }
    double px = 0, py = 0;
    if (r.next_is(Type::Pair)) {
        const Value* p = r.take();
        px = double(p->pair.x);
        py = double(p->pair.y);
    }
    if (!r.next_is(Type::String)) return;
    const Value* text = r.take();
    if (r.next_is(Type::Block)) r.take();
    PointD at = device_round(px, py);
    // Integer division sets the glyph scale: size 12 gives 16/9 = 1 and size 24 gives 3. It is
    // then multiplied by |sx|, rounded and clamped to 1..8.
    double f = s.font_size <= 4 ? 1 : double((s.font_size + 4) / 9);
    int64_t scale = int64_t(std::clamp(std::round(f * std::fabs(double(s.sx))), 1.0, 8.0));
    uint32_t len = runtime::remaining(*text);
    // The text is read from the string's current index.
    const uint8_t* bytes = text->series->bytes + text->index;
    plot_text(img, s.raster, clamp_whole(at.x), clamp_whole(at.y), bytes, len, scale,
              s.filling ? s.fill : s.pen);
}

}  // namespace zorva::view::draw
