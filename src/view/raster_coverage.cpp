// Coverage accumulation: polygons filled with 32 sub-scanlines per pixel
// row under the non-zero winding rule, added into a buffer of float cells
// and composed onto the image.
//
// The buffer is worked through in bands of rows. A span [a, b) of one
// sub-scanline covers cell m by clamp(b - m, 0, 1) - clamp(a - m, 0, 1),
// times 1/32: each end adds on its own, as a step of 1/32 in a running sum
// that starts at the end's cell (the cells it passes whole) and the part
// of that cell it leaves (a partial cell). A row's coverage is the running
// sum of its steps plus its partial cells, so a span costs its two ends
// whatever its length, and the pixels are visited once per row, between
// the leftmost and rightmost cells any end touched.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "runtime/memory.h"
#include "view/raster.h"

namespace zorva::view {

namespace {

constexpr int kSub = 32;  // sub-scanlines per pixel row
static_assert(kSub == 32, "sub-scanline rows are found by shifting");
constexpr float kStep = 1.0f / kSub;     // coverage of one sub-scanline
constexpr int64_t kBandCells = 1 << 18;  // cells of one band (both arrays alike)

struct Poly {
    uint32_t first, count;
    double ymin, ymax;
};

// A polygon edge as the fill sees it: its points in the polygon's order and
// the sub-scanlines (global indices s, y = (s + 0.5) / 32) it crosses.
struct Edge {
    double x0, y0, dxdy;  // the crossing at y is x0 + (y - y0) * dxdy
    int dir;
    int64_t s_first, s_last;

    double at(double y) const { return x0 + (y - y0) * dxdy; }
};

// An active edge and where it crosses the current sub-scanline.
struct Crossing {
    double x;
    int dir;
    uint32_t edge;
};

// The arrays of one band: partial coverage, whole-pixel steps, and per row
// the first and last cell touched. All cells are zero between uses.
struct Band {
    runtime::untraced_vector<float> cover, steps;
    runtime::untraced_vector<int64_t> lo, hi;
    int64_t width = 0;  // cells per row in use (steps keep one more)
};

// Working storage reused by every shape (drawing runs on one thread).
struct Scratch {
    Band band;
    runtime::untraced_vector<Edge> edges;
    runtime::untraced_vector<Crossing> crossings;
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

// Adds one end of a span of one sub-scanline to row r of the band, at x
// in buffer-local columns (cut to [0, width]): a start with sign -1, an end
// with sign +1.
inline void add_end(Band& b, int64_t r, double x, float sign) {
    const double w = double(b.width);
    x = x < 0 ? 0 : x > w ? w : x;
    const int64_t m = int64_t(x);
    const float part = float(x - double(m));
    b.steps[r * (b.width + 1) + m] -= sign * kStep;
    if (part > 0) b.cover[r * b.width + m] += sign * part * kStep;
    const int64_t cell = m < b.width ? m : b.width - 1;  // a step past the row is cleared with it
    if (cell < b.lo[r]) b.lo[r] = cell;
    if (cell > b.hi[r]) b.hi[r] = cell;
}

inline void add_span(Band& b, int64_t r, double xa, double xb) {
    add_end(b, r, xa, -1.0f);
    add_end(b, r, xb, 1.0f);
}

// Adds the ends an edge gives the sub-scanlines first..last of row r (x0
// and x1 its first and last crossings, buffer-local). When they all fall in
// one cell (or all beyond one side of the buffer) the sum over them is
// taken at once: n steps, and n times the mean part of the cell.
void add_ends(Band& b, int64_t r, int64_t first, int64_t last, const Edge& e, double x0, double x1,
              double dleft, float sign) {
    const double w = double(b.width), lo = std::min(x0, x1), hi = std::max(x0, x1);
    const int64_t n = last - first + 1;
    int64_t m = -1;
    double mean_part = 0;
    if (hi <= 0) {
        m = 0;
    } else if (lo >= w) {
        m = b.width;
    } else if (lo >= 0 && hi < w && int64_t(lo) == int64_t(hi)) {
        m = int64_t(lo);
        mean_part = (x0 + x1) * 0.5 - double(m);
    }
    if (m < 0) {
        // the crossings move across cells: each sample on its own, with the
        // row's arrays and its first and last cell found once
        float* steps = b.steps.data() + r * (b.width + 1);
        float* cover = b.cover.data() + r * b.width;
        const float step = sign * kStep;
        const double base = e.at((double(first) + 0.5) / kSub) - dleft, slope = e.dxdy / kSub;
        int64_t first_cell = b.width, last_cell = 0;
        for (int64_t k = 0; k < n; k++) {
            double x = base + double(k) * slope;
            x = x < 0 ? 0 : x > w ? w : x;
            const int64_t cell = int64_t(x);
            const float part = float(x - double(cell));
            steps[cell] -= step;
            if (part > 0) cover[cell] += step * part;  // never at the closing step past the row
            first_cell = std::min(first_cell, cell);
            last_cell = std::max(last_cell, cell);
        }
        // (a step at the closing cell past the row is cleared with the last cell)
        first_cell = std::min(first_cell, b.width - 1);
        last_cell = std::min(last_cell, b.width - 1);
        if (first_cell < b.lo[r]) b.lo[r] = first_cell;
        if (last_cell > b.hi[r]) b.hi[r] = last_cell;
        return;
    }
    b.steps[r * (b.width + 1) + m] -= sign * float(n) * kStep;
    if (mean_part > 0) b.cover[r * b.width + m] += sign * float(mean_part * double(n)) * kStep;
    const int64_t cell = m < b.width ? m : b.width - 1;
    if (cell < b.lo[r]) b.lo[r] = cell;
    if (cell > b.hi[r]) b.hi[r] = cell;
}

// Adds one polygon's coverage to the band whose rows are [top, bottom)
// in device space, for a buffer whose left column is `left`.
void fill_into_band(Scratch& sc, const PointD* pts, uint32_t n, int64_t left, int64_t top,
                    int64_t bottom) {
    Band& band = sc.band;
    runtime::untraced_vector<Edge>& edges = sc.edges;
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
        double dxdy = (b.x - a.x) / (b.y - a.y);
        Edge edge{a.x, a.y, dxdy, a.y < b.y ? 1 : -1, first, last};
        if (!std::isfinite(dxdy)) edge = Edge{(a.x + b.x) / 2, a.y, 0, edge.dir, first, last};
        edges.push_back(edge);  // (a slope too steep for a double: upright at its middle)
    }
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(),
              [](const Edge& p, const Edge& q) { return p.s_first < q.s_first; });
    int64_t s_end = s_lo;
    for (const Edge& e : edges) s_end = std::max(s_end, e.s_last);

    // the active edges, kept in the order of their crossings from one
    // sub-scanline to the next, so that sorting them again is an insertion
    // pass over a list that is nearly in order
    runtime::untraced_vector<Crossing>& active = sc.crossings;
    active.clear();
    size_t next = 0;
    int64_t next_end = INT64_MAX;  // the last sub-scanline of the first active edge to end
    const double dleft = double(left);
    for (int64_t s = edges[0].s_first; s <= s_end; s++) {
        if (s > next_end) {
            size_t kept = 0;
            next_end = INT64_MAX;
            for (const Crossing& c : active)
                if (edges[c.edge].s_last >= s) {
                    active[kept++] = c;
                    next_end = std::min(next_end, edges[c.edge].s_last);
                }
            active.resize(kept);
        }
        while (next < edges.size() && edges[next].s_first <= s) {
            next_end = std::min(next_end, edges[next].s_last);
            active.push_back(Crossing{0, edges[next].dir, uint32_t(next)});
            next++;
        }
        if (active.empty()) {
            if (next >= edges.size()) break;
            s = edges[next].s_first - 1;  // jump over rows no edge crosses
            continue;
        }
        if (active.size() == 2) {
            // one span between two crossings (a closed polygon's two
            // crossings of a line go opposite ways), for as long as the
            // same two edges are the only ones crossed
            const Edge& e = edges[active[0].edge];
            const Edge& f = edges[active[1].edge];
            int64_t run_end = next < edges.size() ? std::min(next_end, edges[next].s_first - 1)
                                                  : std::min(next_end, s_end);
            while (s <= run_end) {
                const int64_t stop = std::min(run_end, s | 31), row = (s >> 5) - top;
                const double y0 = (double(s) + 0.5) / kSub, y1 = (double(stop) + 0.5) / kSub;
                const double a0 = e.at(y0) - dleft, a1 = e.at(y1) - dleft;
                const double b0 = f.at(y0) - dleft, b1 = f.at(y1) - dleft;
                if ((a0 <= b0) == (a1 <= b1)) {
                    // the same edge is on the left all through the row
                    bool e_left = a0 <= b0;
                    add_ends(band, row, s, stop, e_left ? e : f, e_left ? a0 : b0, e_left ? a1 : b1,
                             dleft, -1.0f);
                    add_ends(band, row, s, stop, e_left ? f : e, e_left ? b0 : a0, e_left ? b1 : a1,
                             dleft, 1.0f);
                } else {
                    for (int64_t k = s; k <= stop; k++) {
                        const double ys = (double(k) + 0.5) / kSub;
                        double xa = e.at(ys) - dleft, xb = f.at(ys) - dleft;
                        if (xa > xb) std::swap(xa, xb);
                        add_span(band, row, xa, xb);
                    }
                }
                s = stop + 1;
            }
            s--;  // the loop steps on to run_end + 1
            continue;
        }
        const double y = (double(s) + 0.5) / kSub;
        const int64_t row = (s >> 5) - top;  // kSub is 32
        for (Crossing& c : active) c.x = edges[c.edge].at(y) - dleft;
        for (size_t i = 1; i < active.size(); i++) {
            if (!(active[i - 1].x > active[i].x)) continue;
            Crossing c = active[i];
            size_t k = i;
            for (; k > 0 && active[k - 1].x > c.x; k--) active[k] = active[k - 1];
            active[k] = c;
        }
        int wind = 0;
        double start = 0;
        for (const Crossing& c : active) {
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
    runtime::untraced_vector<PointD> pts;
    runtime::untraced_vector<Poly> polys;
};

namespace {

// The stores of the coverage buffers alive at once (a dashed stroke holds
// two), kept for the shapes that follow. Buffers live on the stack, so
// they end in the reverse order of their making.
constexpr int kStores = 4;
Coverage::Store* store_slot(int i) {
    static Coverage::Store stores[kStores];
    return &stores[i];
}
int live_stores = 0;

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
    if (live_stores == kStores) {  // never met: no shape holds more
        x1_ = x0_;
        return;
    }
    store_ = store_slot(live_stores++);
    store_->pts.clear();
    store_->polys.clear();
}

Coverage::~Coverage() {
    if (store_) live_stores--;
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
