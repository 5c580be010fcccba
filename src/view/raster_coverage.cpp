// Coverage accumulation: polygons filled with 32 sub-scanlines per pixel
// row under the non-zero winding rule, added into a buffer of float cells
// and composed onto the image.
//
// The buffer is worked through in bands of rows. Within a band each cell
// keeps the partial coverage of the spans' end pixels, and a second array
// keeps the steps of 1/32 at which whole-pixel runs start and stop; a row's
// coverage is the running sum of the steps plus the partial cells. A span
// thus costs its two ends whatever its length, and the pixels are visited
// once per row, between the leftmost and rightmost cells any span touched.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "view/raster.h"

namespace zorva::view {

namespace {

constexpr int kSub = 32;                 // sub-scanlines per pixel row
constexpr float kStep = 1.0f / kSub;     // coverage of one sub-scanline
constexpr int64_t kBandCells = 1 << 18;  // cells of one band (both arrays alike)

struct Poly {
    uint32_t first, count;
    double ymin, ymax;
};

// A polygon edge as the fill sees it: its points in the polygon's order and
// the sub-scanlines (global indices s, y = (s + 0.5) / 32) it crosses.
struct Edge {
    double x0, y0, x1, y1;
    int dir;
    int64_t s_first, s_last;
};

struct Crossing {
    double x;
    int dir;
};

// The arrays of one band: partial coverage, whole-pixel steps, and per row
// the first and last cell touched. All cells are zero between uses.
struct Band {
    std::vector<float> cover, steps;
    std::vector<int64_t> lo, hi;
    int64_t width = 0;  // cells per row in use (steps keep one more)
};

// Working storage reused by every shape (drawing runs on one thread).
struct Scratch {
    Band band;
    std::vector<Edge> edges;
    std::vector<uint32_t> active;
    std::vector<Crossing> crossings;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// The sub-scanline index of the first y = (s + 0.5) / 32 at or above `y`
// (inclusive) or, with strict, above it; y is a finite value inside the
// band, so the products stay small.
int64_t first_sub_at(double y, bool strict) {
    int64_t s = int64_t(std::ceil(y * kSub - 0.5));
    auto ok = [&](int64_t k) {
        double v = (double(k) + 0.5) / kSub;
        return strict ? v > y : v >= y;
    };
    while (!ok(s)) s++;
    while (ok(s - 1)) s--;
    return s;
}

// Adds the span [xa, xb) of one sub-scanline to row r of the band; the
// span is in buffer-local columns and is cut to [0, width).
void add_span(Band& b, int64_t r, double xa, double xb) {
    if (xa < 0) xa = 0;
    double w = double(b.width);
    if (xb > w) xb = w;
    if (!(xb > xa)) return;
    int64_t ma = int64_t(xa), mb = int64_t(xb);
    float* cover = b.cover.data() + r * b.width;
    float* steps = b.steps.data() + r * (b.width + 1);
    if (ma == mb) {
        cover[ma] += float(xb - xa) * kStep;
    } else {
        cover[ma] += float(double(ma + 1) - xa) * kStep;
        if (ma + 1 < mb) {
            steps[ma + 1] += kStep;
            steps[mb] -= kStep;
        }
        if (mb < b.width && xb > double(mb)) cover[mb] += float(xb - double(mb)) * kStep;
    }
    if (ma < b.lo[r]) b.lo[r] = ma;
    int64_t last = mb < b.width ? mb : b.width - 1;
    if (last > b.hi[r]) b.hi[r] = last;
}

// Adds one polygon's coverage to the band whose rows are [top, bottom)
// in device space, for a buffer whose left column is `left`.
void fill_into_band(Scratch& sc, const PointD* pts, uint32_t n, int64_t left, int64_t top,
                    int64_t bottom) {
    Band& band = sc.band;
    std::vector<Edge>& edges = sc.edges;
    edges.clear();
    const int64_t s_lo = top * kSub, s_hi = bottom * kSub - 1;
    const double dtop = double(top), dbottom = double(bottom);
    for (uint32_t j = 0; j < n; j++) {
        const PointD& a = pts[j == 0 ? n - 1 : j - 1];
        const PointD& b = pts[j];
        if (a.y == b.y) continue;
        double ylo = std::min(a.y, b.y), yhi = std::max(a.y, b.y);
        if (ylo >= dbottom || yhi <= dtop) continue;
        int64_t first = ylo < dtop ? s_lo : first_sub_at(ylo, false);
        int64_t last = yhi > dbottom ? s_hi : first_sub_at(yhi, false) - 1;
        if (first < s_lo) first = s_lo;
        if (last > s_hi) last = s_hi;
        if (first > last) continue;
        edges.push_back(Edge{a.x, a.y, b.x, b.y, a.y < b.y ? 1 : -1, first, last});
    }
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(),
              [](const Edge& p, const Edge& q) { return p.s_first < q.s_first; });
    int64_t s_end = s_lo;
    for (const Edge& e : edges) s_end = std::max(s_end, e.s_last);

    std::vector<uint32_t>& active = sc.active;
    std::vector<Crossing>& cross = sc.crossings;
    active.clear();
    size_t next = 0;
    const double dleft = double(left);
    for (int64_t s = edges[0].s_first; s <= s_end; s++) {
        while (next < edges.size() && edges[next].s_first <= s) active.push_back(uint32_t(next++));
        size_t kept = 0;
        for (uint32_t idx : active)
            if (edges[idx].s_last >= s) active[kept++] = idx;
        active.resize(kept);
        if (active.empty()) {
            if (next >= edges.size()) break;
            s = edges[next].s_first - 1;  // jump over rows no edge crosses
            continue;
        }
        const double y = (double(s) + 0.5) / kSub;
        cross.clear();
        for (uint32_t idx : active) {
            const Edge& e = edges[idx];
            double x = e.x0 + (y - e.y0) / (e.y1 - e.y0) * (e.x1 - e.x0);
            cross.push_back(Crossing{x - dleft, e.dir});
        }
        if (cross.size() > 24) {
            std::sort(cross.begin(), cross.end(),
                      [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
        } else {
            for (size_t i = 1; i < cross.size(); i++) {
                Crossing c = cross[i];
                size_t k = i;
                for (; k > 0 && cross[k - 1].x > c.x; k--) cross[k] = cross[k - 1];
                cross[k] = c;
            }
        }
        const int64_t row = s / kSub - top;
        int wind = 0;
        double start = 0;
        for (const Crossing& c : cross) {
            int before = wind;
            wind += c.dir;
            if (before == 0 && wind != 0)
                start = c.x;
            else if (before != 0 && wind == 0)
                add_span(band, row, start, c.x);
        }
    }
}

// Rounds a blend that is never negative: halves go up (away from zero).
inline uint8_t round_byte(double v) {
    return uint8_t(v + 0.5);
}

// Composes row r of the band onto image row y, from buffer column `left`,
// and clears what it read.
void compose_row(Band& b, int64_t r, ImageRecord& img, int64_t left, int64_t y, Rgb colour) {
    int64_t lo = b.lo[r], hi = b.hi[r];
    if (lo > hi) return;
    float* cover = b.cover.data() + r * b.width;
    float* steps = b.steps.data() + r * (b.width + 1);
    uint8_t* px = img.pixels + (y * img.width + left + lo) * 4;
    float run = 0;
    for (int64_t m = lo; m <= hi; m++, px += 4) {
        run += steps[m];
        float g = cover[m] + run;
        cover[m] = 0;
        steps[m] = 0;
        if (!(g > 0)) continue;
        if (g >= 1) {
            px[0] = colour.r;
            px[1] = colour.g;
            px[2] = colour.b;
            px[3] = 0;
            continue;
        }
        double k = g, keep = 1.0 - k;
        px[0] = round_byte(keep * px[0] + k * colour.r);
        px[1] = round_byte(keep * px[1] + k * colour.g);
        px[2] = round_byte(keep * px[2] + k * colour.b);
        px[3] = round_byte(keep * px[3]);
    }
    steps[hi + 1] = 0;  // the closing step of a run that ends at the last cell
    b.lo[r] = std::numeric_limits<int64_t>::max();
    b.hi[r] = -1;
}

void prepare_band(Band& b, int64_t width, int64_t rows) {
    b.width = width;
    size_t cells = size_t(width * rows), step_cells = size_t((width + 1) * rows);
    if (b.cover.size() < cells) b.cover.resize(cells, 0.0f);
    if (b.steps.size() < step_cells) b.steps.resize(step_cells, 0.0f);
    if (b.lo.size() < size_t(rows)) {
        b.lo.resize(size_t(rows), std::numeric_limits<int64_t>::max());
        b.hi.resize(size_t(rows), -1);
    }
}

}  // namespace

// ---------------------------------------------------------------- regions

Region paint_region(const ImageRecord& img, const RasterState& st) {
    Region r{0, 0, img.width - 1, img.height - 1};
    if (!img.pixels) return Region{0, 0, -1, -1};
    if (st.clipping) {
        r.x0 = std::max(r.x0, st.clip_x0);
        r.y0 = std::max(r.y0, st.clip_y0);
        r.x1 = std::min(r.x1, st.clip_x1);
        r.y1 = std::min(r.y1, st.clip_y1);
    }
    return r;
}

// ---------------------------------------------------------------- coverage buffer

struct Coverage::Store {
    std::vector<PointD> pts;
    std::vector<Poly> polys;
};

namespace {

// Stores of finished shapes, kept for the next ones (a dashed stroke holds two).
std::vector<Coverage::Store*>& free_stores() {
    static std::vector<Coverage::Store*> stores;
    return stores;
}

}  // namespace

Coverage::Coverage(const ImageRecord& img, const RasterState& st, const PointD* pts, size_t n,
                   double margin)
    : x0_(0), y0_(0), x1_(0), y1_(0), store_(nullptr) {
    double minx = HUGE_VAL, miny = HUGE_VAL, maxx = -HUGE_VAL, maxy = -HUGE_VAL;
    for (size_t i = 0; i < n; i++) {
        if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y)) continue;
        minx = std::min(minx, pts[i].x);
        maxx = std::max(maxx, pts[i].x);
        miny = std::min(miny, pts[i].y);
        maxy = std::max(maxy, pts[i].y);
    }
    Region r = paint_region(img, st);
    if (minx > maxx || r.empty() || !std::isfinite(margin)) return;
    // the box in doubles, cut to the region before anything becomes an integer
    double bx0 = std::max(std::floor(minx - margin), double(r.x0));
    double by0 = std::max(std::floor(miny - margin), double(r.y0));
    double bx1 = std::min(std::ceil(maxx + margin), double(r.x1 + 1));
    double by1 = std::min(std::ceil(maxy + margin), double(r.y1 + 1));
    if (!(bx1 > bx0) || !(by1 > by0)) return;
    x0_ = int64_t(bx0);
    y0_ = int64_t(by0);
    x1_ = int64_t(bx1);
    y1_ = int64_t(by1);
    auto& stores = free_stores();
    if (stores.empty()) {
        store_ = new Store;
    } else {
        store_ = stores.back();
        stores.pop_back();
    }
    store_->pts.clear();
    store_->polys.clear();
}

Coverage::~Coverage() {
    if (store_) free_stores().push_back(store_);
}

void Coverage::add_polygon(const PointD* pts, size_t n) {
    if (empty() || n < 3) return;
    double ymin = HUGE_VAL, ymax = -HUGE_VAL;
    for (size_t i = 0; i < n; i++) {
        if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y)) return;
        ymin = std::min(ymin, pts[i].y);
        ymax = std::max(ymax, pts[i].y);
    }
    if (ymax <= double(y0_) || ymin >= double(y1_)) return;
    Poly p{uint32_t(store_->pts.size()), uint32_t(n), ymin, ymax};
    store_->pts.insert(store_->pts.end(), pts, pts + n);
    store_->polys.push_back(p);
}

void Coverage::compose(ImageRecord& img, Rgb colour) {
    if (empty() || store_->polys.empty()) return;
    Scratch& sc = scratch();
    const int64_t width = x1_ - x0_;
    const int64_t band_rows = std::max<int64_t>(1, std::min(kBandCells / (width + 1), y1_ - y0_));
    prepare_band(sc.band, width, band_rows);
    for (int64_t top = y0_; top < y1_; top += band_rows) {
        int64_t bottom = std::min(y1_, top + band_rows);
        for (const Poly& p : store_->polys) {
            if (p.ymax <= double(top) || p.ymin >= double(bottom)) continue;
            fill_into_band(sc, store_->pts.data() + p.first, p.count, x0_, top, bottom);
        }
        for (int64_t y = top; y < bottom; y++) compose_row(sc.band, y - top, img, x0_, y, colour);
    }
}

void fill_polygon(ImageRecord& img, const RasterState& st, const PointD* pts, size_t n,
                  Rgb colour) {
    if (n < 3) return;
    Coverage c(img, st, pts, n, 0);
    c.add_polygon(pts, n);
    c.compose(img, colour);
}

}  // namespace zorva::view
