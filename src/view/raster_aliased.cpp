// Aliased plotting: single pixels, spans, thick Bresenham lines and the
// integer scanline fill. Lines are painted row by row: the points of a
// Bresenham line whose squares reach a row form one run of the line, so a
// row gets one span however thick or long the line is.
#include <algorithm>
#include <cmath>

#include "view/raster.h"

namespace zorva::view {

namespace {

using i128 = __int128;

constexpr double kFar = 4.0e18;  // coordinates beyond this are cut back along the line

inline void put(uint8_t* px, Rgb c) {
    px[0] = c.r;
    px[1] = c.g;
    px[2] = c.b;
    px[3] = 0;
}

// Rounds a whole-number coordinate that fits the exact line arithmetic.
inline int64_t whole(double v) {
    return int64_t(std::llround(v));
}

// A Bresenham line from (x1, y1) to (x2, y2), seen through the index i of
// its points (0 .. n): the major coordinate moves one per point, the minor
// one is the rounding (halves upward) of its exact place.
struct Bresenham {
    int64_t x1, y1, n;
    int64_t ax, ay;  // |dx|, |dy|
    int sx, sy;
    bool x_major;

    Bresenham(int64_t px1, int64_t py1, int64_t px2, int64_t py2) : x1(px1), y1(py1) {
        int64_t dx = px2 - px1, dy = py2 - py1;
        ax = dx < 0 ? -dx : dx;
        ay = dy < 0 ? -dy : dy;
        sx = dx < 0 ? -1 : 1;
        sy = dy < 0 ? -1 : 1;
        x_major = ax >= ay;
        n = x_major ? ax : ay;
    }
    int64_t minor(int64_t i, int64_t extent) const {
        return n == 0 ? 0 : int64_t((i128(2) * i * extent + n) / (i128(2) * n));
    }
    int64_t x(int64_t i) const { return x1 + sx * (x_major ? i : minor(i, ax)); }
    int64_t y(int64_t i) const { return y1 + sy * (x_major ? minor(i, ay) : i); }
};

// The first i in [lo, hi] for which pred holds (pred is monotone: false
// then true), or hi + 1.
template <typename Pred>
int64_t first_true(int64_t lo, int64_t hi, Pred pred) {
    int64_t end = hi + 1;
    while (lo < end) {
        int64_t mid = lo + (end - lo) / 2;
        if (pred(mid))
            end = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

}  // namespace

void set_pixel(ImageRecord& img, const RasterState& st, int64_t x, int64_t y, Rgb colour) {
    Region r = paint_region(img, st);
    if (x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1) return;
    put(img.pixels + (y * img.width + x) * 4, colour);
}

void fill_span(ImageRecord& img, const Region& r, int64_t y, int64_t xa, int64_t xb, Rgb colour) {
    if (xa > xb) std::swap(xa, xb);
    if (y < r.y0 || y > r.y1) return;
    xa = std::max(xa, r.x0);
    xb = std::min(xb, r.x1);
    uint8_t* px = img.pixels + (y * img.width + xa) * 4;
    for (int64_t x = xa; x <= xb; x++, px += 4) put(px, colour);
}

void fill_region(ImageRecord& img, const Region& r, Rgb colour) {
    for (int64_t y = r.y0; y <= r.y1; y++) fill_span(img, r, y, r.x0, r.x1, colour);
}

void thick_line(ImageRecord& img, const RasterState& st, PointD a, PointD b, Rgb colour,
                int64_t width) {
    Region r = paint_region(img, st);
    if (r.empty() || !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
        !std::isfinite(b.y))
        return;
    const int64_t h = std::max<int64_t>(width, 1) / 2;
    // ends too far out for exact arithmetic are brought in along the line
    // (they lie millions of pixel-lengths away, past any square's reach)
    auto far = [](PointD p) { return std::fabs(p.x) > kFar || std::fabs(p.y) > kFar; };
    if (far(a) || far(b)) {
        double dx = b.x - a.x, dy = b.y - a.y, t0 = 0, t1 = 1;
        double lim = kFar / 2;
        for (int k = 0; k < 2; k++) {
            double p = k ? a.y : a.x, d = k ? dy : dx;
            if (d == 0) {
                if (std::fabs(p) > lim) return;
                continue;
            }
            double ta = (-lim - p) / d, tb = (lim - p) / d;
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
        if (t0 > t1) return;
        PointD na{std::round(a.x + dx * t0), std::round(a.y + dy * t0)};
        PointD nb{std::round(a.x + dx * t1), std::round(a.y + dy * t1)};
        a = na;
        b = nb;
    }
    Bresenham line(whole(a.x), whole(a.y), whole(b.x), whole(b.y));
    // rows any square can reach, cut to the region
    int64_t ylo = std::min(line.y1, line.y(line.n)), yhi = std::max(line.y1, line.y(line.n));
    int64_t row0 = std::max(r.y0, ylo - h), row1 = std::min(r.y1, yhi + h);
    // the y of the points, made non-decreasing in i
    auto fy = [&](int64_t i) { return line.sy > 0 ? line.y(i) : -line.y(i); };
    for (int64_t y = row0; y <= row1; y++) {
        int64_t lo = line.sy > 0 ? y - h : -y - h, hi = line.sy > 0 ? y + h : -y + h;
        int64_t ia = first_true(0, line.n, [&](int64_t i) { return fy(i) >= lo; });
        int64_t ib = first_true(ia, line.n, [&](int64_t i) { return fy(i) > hi; }) - 1;
        if (ia > ib) continue;
        int64_t xa = line.x(ia), xb = line.x(ib);
        if (xa > xb) std::swap(xa, xb);
        if (xb + h < r.x0 || xa - h > r.x1) continue;
        fill_span(img, r, y, xa - h, xb + h, colour);
    }
}

void scanline_fill(ImageRecord& img, const RasterState& st, const PointD* corners, size_t n,
                   Rgb colour) {
    Region r = paint_region(img, st);
    if (r.empty() || n < 3) return;
    double ymin = HUGE_VAL, ymax = -HUGE_VAL;
    for (size_t k = 0; k < n; k++) {
        if (!std::isfinite(corners[k].x) || !std::isfinite(corners[k].y)) return;
        ymin = std::min(ymin, corners[k].y);
        ymax = std::max(ymax, corners[k].y);
    }
    double lo = std::max(double(r.y0), std::ceil(ymin)), hi = std::min(double(r.y1), ymax);
    if (lo > hi) return;
    int64_t row0 = int64_t(lo), row1 = int64_t(hi);
    constexpr size_t kMaxCrossings = 64;
    double xs[kMaxCrossings];
    for (int64_t y = row0; y <= row1; y++) {
        size_t count = 0;
        double dy = double(y);
        for (size_t k = 0; k < n && count < kMaxCrossings; k++) {
            const PointD& p = corners[k == 0 ? n - 1 : k - 1];
            const PointD& q = corners[k];
            if (!(std::min(p.y, q.y) <= dy && dy < std::max(p.y, q.y))) continue;
            xs[count++] = std::round(p.x + (dy - p.y) / (q.y - p.y) * (q.x - p.x));
        }
        std::sort(xs, xs + count);
        for (size_t k = 0; k + 1 < count; k += 2) {
            double xa = std::max(xs[k], double(r.x0) - 1),
                   xb = std::min(xs[k + 1], double(r.x1) + 1);
            if (xa > xb) continue;
            fill_span(img, r, y, int64_t(xa), int64_t(xb), colour);
        }
    }
}

}  // namespace zorva::view
