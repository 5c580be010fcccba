// Stroking: polylines turned into segment quads, caps and dots in a
// coverage buffer, solid in the pen colour or dashed between the pen colour
// and the second pen colour.
#include <algorithm>
#include <cmath>

#include "view/raster.h"

namespace zorva::view {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTiny = 1e-9;          // shorter segments and dash rests count as none
constexpr double kEmptyDash = 1e-6;     // a dash length of 0 or less walks this far
constexpr double kLeastPattern = 1e-3;  // a pattern shorter in all cannot advance a walk

// The part [t0, t1] of the segment a + t (b - a), 0 <= t <= 1, that lies in
// the box [x0, x1] x [y0, y1]; false when none does.
bool clip_segment(PointD a, PointD b, double x0, double y0, double x1, double y1, double* t0,
                  double* t1) {
    long double lo = 0, hi = 1;
    long double d[2] = {(long double)b.x - a.x, (long double)b.y - a.y};
    long double p[2] = {a.x, a.y};
    double mins[2] = {x0, y0}, maxs[2] = {x1, y1};
    for (int k = 0; k < 2; k++) {
        if (d[k] == 0) {
            if (p[k] < mins[k] || p[k] > maxs[k]) return false;
            continue;
        }
        long double ta = (mins[k] - p[k]) / d[k], tb = (maxs[k] - p[k]) / d[k];
        if (ta > tb) std::swap(ta, tb);
        lo = std::max(lo, ta);
        hi = std::min(hi, tb);
        if (lo > hi) return false;
    }
    *t0 = double(lo);
    *t1 = double(hi);
    return true;
}

PointD along(PointD a, PointD b, double t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    return PointD{double(a.x + ((long double)b.x - a.x) * t),
                  double(a.y + ((long double)b.y - a.y) * t)};
}

// The walk through a line pattern: the entry in use, what is left of it,
// and whether it paints with the pen ("on") or the second colour.
struct DashWalk {
    const double* lengths;
    int count;
    int index = 0;
    double rest = 0;
    bool on = true;

    double length(int i) const { return lengths[i] <= 0 ? kEmptyDash : lengths[i]; }
    void next() {
        index = (index + 1) % count;
        rest = length(index);
        on = !on;
    }
    // Moves the walk `distance` further without painting: over whole turns
    // of the pattern (two turns bring back the same entry and state) at once.
    void skip(double distance) {
        if (distance <= 0) return;
        if (distance < rest) {
            rest -= distance;
            return;
        }
        distance -= rest;
        next();
        double turn = 0;
        for (int i = 0; i < count; i++) turn += length(i);
        distance = std::fmod(distance, 2 * turn);
        while (distance >= rest) {
            distance -= rest;
            next();
        }
        rest -= distance;
    }
};

double pattern_total(const RasterState& st) {
    double sum = 0;
    for (int i = 0; i < st.pattern_count; i++)
        sum += st.pattern[i] <= 0 ? kEmptyDash : st.pattern[i];
    return sum;
}

// The part of segment a-b whose quads of width w can reach the buffer c:
// inside the buffer widened by w / 2 and a pixel, and, along the segment,
// between the projections of the buffer's corners (a quad with butt ends
// covers only what projects onto its own length).
bool reach(const Coverage& c, PointD a, PointD b, double len, double w, double* t0, double* t1) {
    double m = w / 2 + 1;
    if (!clip_segment(a, b, c.left() - m, c.top() - m, c.right() + m, c.bottom() + m, t0, t1))
        return false;
    double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (double cx : {c.left() - 1, c.right() + 1})
        for (double cy : {c.top() - 1, c.bottom() + 1}) {
            double s = ((long double)cx - a.x) * ux + ((long double)cy - a.y) * uy;
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
    *t0 = std::max(*t0, lo / len);
    *t1 = std::min(*t1, hi / len);
    return *t0 <= *t1;
}

// Walks the dashes along the polyline, adding the "on" pieces to `on` and
// the "off" pieces to `off`. The parts of segments that cannot reach the
// buffers are skipped in one step each.
void walk_dashes(Coverage& on, Coverage& off, const RasterState& st, const PointD* pts, size_t n,
                 double w, bool closed) {
    DashWalk walk{st.pattern, st.pattern_count};
    walk.rest = walk.length(0);
    size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; i++) {
        PointD a = pts[i], b = pts[(i + 1) % n];
        double len = std::hypot(b.x - a.x, b.y - a.y);
        if (!(len >= kTiny) || !std::isfinite(len)) continue;
        double t0, t1;
        if (on.empty() || !reach(on, a, b, len, w, &t0, &t1)) {
            walk.skip(len);
            continue;
        }
        walk.skip(t0 * len);
        PointD p = along(a, b, t0), q = along(a, b, t1);
        double seg = std::hypot(q.x - p.x, q.y - p.y);
        double ux = (q.x - p.x) / seg, uy = (q.y - p.y) / seg;
        double done = 0, left = seg;
        while (left > 0 && seg >= kTiny) {
            double piece = std::min(walk.rest, left);
            PointD from{p.x + ux * done, p.y + uy * done};
            done += piece;
            PointD to = piece == left ? q : PointD{p.x + ux * done, p.y + uy * done};
            if (piece >= kTiny) (walk.on ? on : off).add_segment(from, to, w, LineCap::Butt);
            left -= piece;
            walk.rest -= piece;
            if (walk.rest <= kTiny) walk.next();
        }
        walk.skip((1 - t1) * len);
    }
}

}  // namespace

void Coverage::add_dot(PointD p, double w, LineCap cap) {
    if (empty() || !(w >= 0.01)) return;  // as thin as a segment that adds nothing
    double r = w / 2;
    if (cap == LineCap::Round) {
        PointD disc[48];
        for (int k = 0; k < 48; k++) {
            double a = 2 * kPi * k / 48;
            disc[k] = PointD{p.x + r * std::cos(a), p.y + r * std::sin(a)};
        }
        add_polygon(disc, 48);
    } else {
        PointD sq[4] = {
            {p.x - r, p.y - r}, {p.x + r, p.y - r}, {p.x + r, p.y + r}, {p.x - r, p.y + r}};
        add_polygon(sq, 4);
    }
}

void Coverage::add_segment(PointD p, PointD q, double w, LineCap cap) {
    if (empty() || !(w >= 0.01)) return;
    double dx = q.x - p.x, dy = q.y - p.y;
    double len = std::hypot(dx, dy);
    if (!std::isfinite(len)) return;
    if (len < kTiny) {
        add_dot(p, w, cap);
        return;
    }
    double ux = dx / len, uy = dy / len;
    double nx = -uy * w / 2, ny = ux * w / 2;
    if (cap == LineCap::Square) {
        p = PointD{p.x - ux * w / 2, p.y - uy * w / 2};
        q = PointD{q.x + ux * w / 2, q.y + uy * w / 2};
    }
    // far ends cut off (they cannot reach the buffer) keep the arithmetic
    // near the buffer precise
    double m = w / 2 + 2, t0, t1;
    PointD a = p, b = q;
    if (clip_segment(p, q, left() - m, top() - m, right() + m, bottom() + m, &t0, &t1)) {
        a = along(p, q, t0);
        b = along(p, q, t1);
        PointD quad[4] = {
            {a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
        add_polygon(quad, 4);
    }
    if (cap == LineCap::Round) {
        add_dot(p, w, cap);
        add_dot(q, w, cap);
    }
}

void stroke_polyline(ImageRecord& img, const RasterState& st, const PointD* pts, size_t n, double w,
                     Rgb colour, bool closed, bool patterned) {
    if (n == 0) return;
    double margin = 0.75 * w + 1;
    bool dashed = patterned && st.pattern_count > 0 && st.has_second;
    // a pattern too short to move the walk along draws as a solid line
    if (dashed && pattern_total(st) < kLeastPattern) dashed = false;
    if (!dashed) {
        if (!st.pen_on) return;
        Coverage c(img, st, pts, n, margin);
        if (n == 1) {
            c.add_dot(pts[0], w, st.cap);
        } else {
            for (size_t i = 0; i + 1 < n; i++) c.add_segment(pts[i], pts[i + 1], w, st.cap);
            if (closed) c.add_segment(pts[n - 1], pts[0], w, st.cap);
        }
        c.compose(img, colour);
        return;
    }
    if (n == 1 || !(w >= 0.01)) return;
    Coverage on(img, st, pts, n, margin), off(img, st, pts, n, margin);
    walk_dashes(on, off, st, pts, n, w, closed);
    off.compose(img, st.second);
    if (st.pen_on) on.compose(img, colour);
}

}  // namespace zorva::view
