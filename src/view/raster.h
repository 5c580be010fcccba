// The software rasteriser: everything the draw dialect and the face
// renderers paint into image! pixels goes through these primitives.
//
// Two qualities. The anti-aliased one accumulates coverage in a buffer of
// float cells over the shape's bounding box (32 sub-scanlines per pixel
// row, non-zero winding) and composes it onto the pixels; the aliased one
// plots whole pixels (thick Bresenham lines, an integer scanline fill).
// All coordinates are device coordinates (pixels of the target image);
// pixel (m, n) covers the square [m, m+1) x [n, n+1). Every loop is cut to
// the image and the clip rectangle before it runs, so a shape costs what it
// paints whatever its coordinates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/image.h"

namespace zorva::view {

using runtime::ImageRecord;

/// An opaque colour.
struct Rgb {
    uint8_t r, g, b;
};

/// A point in device space.
struct PointD {
    double x, y;
};

enum class LineCap : uint8_t { Butt, Square, Round };

/// The state the primitives read, owned and set by the draw dialect.
struct RasterState {
    bool pen_on = true;
    LineCap cap = LineCap::Butt;
    int pattern_count = 0;  // dash lengths in use (at most 8), each >= 0
    double pattern[8] = {};
    bool has_second = false;  // a second pen colour is set (it turns dashes on)
    Rgb second{0, 0, 0};
    bool clipping = false;
    int64_t clip_x0 = 0, clip_y0 = 0, clip_x1 = 0, clip_y1 = 0;  // inclusive
};

/// The pixels the primitives may set: the image, cut to the inclusive clip
/// rectangle when clipping is on. Empty when x0 > x1 or y0 > y1.
struct Region {
    int64_t x0, y0, x1, y1;  // inclusive
    bool empty() const { return x0 > x1 || y0 > y1; }
};
Region paint_region(const ImageRecord& img, const RasterState& st);

// ---------------------------------------------------------------- anti-aliased

/// A coverage buffer being built: the polygons of one shape, added up cell
/// by cell when the shape is composed (overlaps add, clamped at full).
class Coverage {
public:
    /// A buffer over the bounding box of the points widened by `margin`,
    /// cut to the paint region.
    Coverage(const ImageRecord& img, const RasterState& st, const PointD* pts, size_t n,
             double margin);
    Coverage(const Coverage&) = delete;
    Coverage& operator=(const Coverage&) = delete;
    ~Coverage();

    /// Adds a polygon (fewer than three points add nothing).
    void add_polygon(const PointD* pts, size_t n);
    /// Adds a segment quad from p to q of width w with the given cap.
    void add_segment(PointD p, PointD q, double w, LineCap cap);
    /// Adds a dot of width w: a disc for round caps, else a square.
    void add_dot(PointD p, double w, LineCap cap);
    /// Adds the coverage onto the image in the colour (see raster_coverage.cpp).
    void compose(ImageRecord& img, Rgb colour);

    bool empty() const { return x1_ <= x0_ || y1_ <= y0_; }
    double left() const { return double(x0_); }
    double top() const { return double(y0_); }
    double right() const { return double(x1_); }
    double bottom() const { return double(y1_); }

    struct Store;  // the polygons added (kept for reuse by later shapes)

private:
    int64_t x0_, y0_, x1_, y1_;  // buffer cells [x0, x1) x [y0, y1)
    Store* store_;
};

/// Fills a polygon in the colour (non-zero winding).
void fill_polygon(ImageRecord& img, const RasterState& st, const PointD* pts, size_t n, Rgb colour);

/// Strokes a polyline of width w: dashed when `patterned` and the state
/// holds a line pattern and a second pen colour, else solid in the pen
/// colour `colour` when the pen is on.
void stroke_polyline(ImageRecord& img, const RasterState& st, const PointD* pts, size_t n, double w,
                     Rgb colour, bool closed, bool patterned);

// ---------------------------------------------------------------- aliased

/// Sets one pixel opaque, unless it lies outside the paint region.
void set_pixel(ImageRecord& img, const RasterState& st, int64_t x, int64_t y, Rgb colour);

/// Sets the pixels xa..xb (inclusive, either order) of row y, cut to the region.
void fill_span(ImageRecord& img, const Region& r, int64_t y, int64_t xa, int64_t xb, Rgb colour);

/// Sets every pixel of the region.
void fill_region(ImageRecord& img, const Region& r, Rgb colour);

/// A thick aliased line: the square of pixels (x-h, y-h)..(x+h, y+h),
/// h = max(width, 1) / 2, at every point of the Bresenham line from a to b.
/// The points are rounded device coordinates (whole numbers, any size).
void thick_line(ImageRecord& img, const RasterState& st, PointD a, PointD b, Rgb colour,
                int64_t width);

/// The integer scanline fill of a polygon of rounded corners (the box fill).
void scanline_fill(ImageRecord& img, const RasterState& st, const PointD* corners, size_t n,
                   Rgb colour);

// ---------------------------------------------------------------- bitmap text

/// The 8 rows of the glyph of a character (32..126), top row first, most
/// significant bit leftmost; null for other codes.
const uint8_t* glyph_rows(uint8_t c);

/// Plots text with the 8x8 bitmap font at scale s from (x, y): a line feed
/// moves down 9 s rows and back to x, every other character advances 6 s
/// columns, characters 32..126 are drawn.
void plot_text(ImageRecord& img, const RasterState& st, int64_t x, int64_t y, const uint8_t* text,
               size_t len, int64_t scale, Rgb colour);

}  // namespace zorva::view
