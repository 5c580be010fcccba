// The rasteriser against pixel values worked out by hand from its rules:
// coverage of 1/32 per sub-scanline, non-zero winding, overlaps that add
// and clamp, the blend's rounding, dashes carried over vertices, Bresenham
// points, the bitmap font; and shapes far outside the image that must cost
// only what they paint.
#include "view/raster.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/image.h"

using namespace zorva;
using namespace zorva::view;

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

struct Canvas {
    runtime::Value v;
    ImageRecord& img;
    Canvas(int w, int h) : img(*runtime::set_image(&v, w, h)->image) {}
    const uint8_t* at(int x, int y) const { return img.pixels + (y * img.width + x) * 4; }
    int red(int x, int y) const { return at(x, y)[0]; }
    // the rows of the red channel, one string of digits per row: 0 for 0,
    // 9 for 255, '+' for anything between
    std::vector<std::string> picture() const {
        std::vector<std::string> rows;
        for (int y = 0; y < img.height; y++) {
            std::string row;
            for (int x = 0; x < img.width; x++) {
                int r = red(x, y);
                row += r == 0 ? '0' : r == 255 ? '9' : '+';
            }
            rows.push_back(row);
        }
        return rows;
    }
};

TEST(Raster, FillCoversWithPartialEdgesAndSubScanlines) {
    struct Case {
        std::vector<PointD> poly;
        int x, y, red;
    };
    const Case cases[] = {
        // columns: [1.25, 2) is 3/4 covered, [3, 3.5) half
        {{{1.25, 1}, {3.5, 1}, {3.5, 2}, {1.25, 2}}, 1, 1, 191},
        {{{1.25, 1}, {3.5, 1}, {3.5, 2}, {1.25, 2}}, 2, 1, 255},
        {{{1.25, 1}, {3.5, 1}, {3.5, 2}, {1.25, 2}}, 3, 1, 128},
        {{{1.25, 1}, {3.5, 1}, {3.5, 2}, {1.25, 2}}, 2, 0, 0},
        {{{1.25, 1}, {3.5, 1}, {3.5, 2}, {1.25, 2}}, 2, 2, 0},
        // rows: 16 of the 32 sub-scanlines of row 1 lie below y = 1.5
        {{{0, 1}, {2, 1}, {2, 1.5}, {0, 1.5}}, 1, 1, 128},
        // 8 sub-scanlines (1/4), both ends inside one pixel: 1/4 of 1/2
        {{{0.5, 1}, {1, 1}, {1, 1.25}, {0.5, 1.25}}, 0, 1, 32},
        // a square between pixel centres: a quarter of each corner pixel
        {{{1.5, 1.5}, {3.5, 1.5}, {3.5, 3.5}, {1.5, 3.5}}, 1, 1, 64},
        {{{1.5, 1.5}, {3.5, 1.5}, {3.5, 3.5}, {1.5, 3.5}}, 2, 1, 128},
    };
    for (const Case& c : cases) {
        Canvas cv(6, 4);
        fill_polygon(cv.img, RasterState{}, c.poly.data(), c.poly.size(), kWhite);
        EXPECT_EQ(cv.red(c.x, c.y), c.red) << "pixel " << c.x << "," << c.y;
        EXPECT_EQ(cv.at(c.x, c.y)[3], 0);  // was opaque, stays opaque
    }
}

TEST(Raster, SpansCutAtTheBufferLeaveNothingForLaterShapes) {
    // ends beyond both sides, shallow edges crossing the right side, in
    // buffers of several widths; a later shape must see clean cells
    for (int w : {3, 4, 5}) {
        Canvas cv(w, 3);
        PointD wide[] = {{-5, 0.3}, {100, 0.2}, {90, 2.7}, {-7, 2.9}};
        fill_polygon(cv.img, RasterState{}, wide, 4, kWhite);
        PointD slant[] = {{1.5, 0}, {400, 0.5}, {1.5, 3}};
        fill_polygon(cv.img, RasterState{}, slant, 3, kWhite);
    }
    Canvas after(7, 2);
    PointD box[] = {{2, 0}, {5, 0}, {5, 2}, {2, 2}};
    fill_polygon(after.img, RasterState{}, box, 4, kWhite);
    EXPECT_EQ(after.picture(), (std::vector<std::string>{"0099900", "0099900"}));
}

TEST(Raster, ComposeBlendsColourAndAlphaWithHalvesUp) {
    Canvas cv(2, 2);
    for (int i = 0; i < 4; i++) {
        uint8_t* p = cv.img.pixels + i * 4;
        p[0] = p[1] = p[2] = 100;
        p[3] = 255;
    }
    PointD half[] = {{0, 0}, {2, 0}, {2, 0.5}, {0, 0.5}};
    fill_polygon(cv.img, RasterState{}, half, 4, Rgb{200, 0, 50});
    const uint8_t* p = cv.at(0, 0);
    EXPECT_EQ(p[0], 150);  // round(0.5 * 100 + 0.5 * 200)
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[2], 75);
    EXPECT_EQ(p[3], 128);  // round(0.5 * 255): more opaque
    EXPECT_EQ(cv.at(0, 1)[3], 255);
}

TEST(Raster, NonZeroWindingKeepsDoubleWindingsAndOpensHoles) {
    Canvas twice(6, 6);
    PointD loop2[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 4}};
    fill_polygon(twice.img, RasterState{}, loop2, 8, kWhite);
    EXPECT_EQ(twice.red(2, 2), 255);  // winding 2 counts once (even-odd would leave a hole)
    EXPECT_EQ(twice.red(4, 2), 0);

    Canvas holed(6, 6);
    PointD ring[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0},
                     {2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}};
    fill_polygon(holed.img, RasterState{}, ring, 10, kWhite);
    EXPECT_EQ(holed.picture(), (std::vector<std::string>{"999999", "999999", "990099", "990099",
                                                         "999999", "999999"}));
}

TEST(Raster, ClipRectangleIsInclusive) {
    Canvas cv(10, 3);
    RasterState st;
    st.clipping = true;
    st.clip_x0 = st.clip_x1 = 5;
    st.clip_y0 = 0;
    st.clip_y1 = 9;
    PointD all[] = {{-5, -5}, {20, -5}, {20, 20}, {-5, 20}};
    fill_polygon(cv.img, st, all, 4, kWhite);
    thick_line(cv.img, st, {0, 1}, {9, 1}, kWhite, 1);
    EXPECT_EQ(cv.picture(), (std::vector<std::string>{"0000090000", "0000090000", "0000090000"}));
}

TEST(Raster, ThinStrokesAndDots) {
    Canvas thin(10, 10);
    PointD seg[] = {{1, 5}, {9, 5}};
    stroke_polyline(thin.img, RasterState{}, seg, 2, 0.005, kWhite, false, true);
    for (const std::string& row : thin.picture()) EXPECT_EQ(row, "0000000000");

    Canvas dot(10, 10);
    RasterState st;
    st.cap = LineCap::Round;
    PointD centre[] = {{5.5, 5.5}};
    stroke_polyline(dot.img, st, centre, 1, 4, kWhite, false, true);
    double area = 0;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) area += dot.red(x, y) / 255.0;
    EXPECT_NEAR(area, 12.53, 0.1);  // the 48-gon of radius 2
    EXPECT_EQ(dot.red(5, 5), 255);
    EXPECT_EQ(dot.red(2, 5), 0);
    EXPECT_EQ(dot.red(8, 5), 0);
    EXPECT_EQ(dot.red(3, 5), dot.red(7, 5));

    Canvas square(10, 10);
    stroke_polyline(square.img, RasterState{}, centre, 1, 4, kWhite, false, true);
    // a square of side 4 from 3.5 to 7.5 both ways
    EXPECT_EQ(square.picture()[2], "0000000000");
    EXPECT_EQ(square.picture()[3], "000+++++00");
    EXPECT_EQ(square.picture()[5], "000+999+00");
    EXPECT_EQ(square.picture()[7], "000+++++00");
}

TEST(Raster, OverlappingQuadsAddAndClamp) {
    // there and back along y = 5.25, width 1: row 4 holds 8 sub-scanlines of
    // each quad (1/4 + 1/4), row 5 holds 24 of each (3/4 + 3/4, clamped)
    Canvas cv(10, 8);
    PointD path[] = {{1, 5.25}, {9, 5.25}, {1, 5.25}};
    stroke_polyline(cv.img, RasterState{}, path, 3, 1, kWhite, false, true);
    for (int x = 1; x < 9; x++) {
        EXPECT_EQ(cv.red(x, 4), 128) << x;
        EXPECT_EQ(cv.red(x, 5), 255) << x;
        EXPECT_EQ(cv.red(x, 6), 0) << x;
    }
}

TEST(Raster, DashesCarryAcrossVertices) {
    Canvas cv(14, 2);
    RasterState st;
    st.pattern_count = 2;
    st.pattern[0] = 4;
    st.pattern[1] = 2;
    st.has_second = true;
    st.second = kBlue;
    PointD path[] = {{0, 0.5}, {3, 0.5}, {12, 0.5}};
    stroke_polyline(cv.img, st, path, 3, 1, kRed, false, true);
    std::string row;
    for (int x = 0; x < 14; x++)
        row += cv.at(x, 0)[0] == 255 ? 'r' : cv.at(x, 0)[2] == 255 ? 'b' : '.';
    EXPECT_EQ(row, "rrrrbbrrrrbb..");

    // without a second colour the pattern is not used; the pen off leaves
    // only the second colour's dashes
    Canvas solid(14, 2);
    st.has_second = false;
    stroke_polyline(solid.img, st, path, 3, 1, kRed, false, true);
    EXPECT_EQ(solid.red(5, 0), 255);
    Canvas off(14, 2);
    st.has_second = true;
    st.pen_on = false;
    stroke_polyline(off.img, st, path, 3, 1, kRed, false, true);
    EXPECT_EQ(off.at(4, 0)[2], 255);
    EXPECT_EQ(off.at(0, 0)[0], 0);
}

TEST(Raster, PatternsThatCannotAdvanceDrawSolid) {
    for (double len : {0.0, 1e-5}) {
        Canvas cv(10, 3);
        RasterState st;
        st.pattern_count = 2;
        st.pattern[0] = st.pattern[1] = len;
        st.has_second = true;
        st.second = kBlue;
        PointD path[] = {{0, 1.5}, {1e12, 1.5}};
        stroke_polyline(cv.img, st, path, 2, 1, kRed, false, true);
        EXPECT_EQ(cv.picture()[1], "9999999999");
        EXPECT_EQ(cv.at(3, 1)[2], 0);
    }
}

TEST(Raster, BresenhamPointsAndSquares) {
    Canvas thin(8, 4);
    thick_line(thin.img, RasterState{}, {0, 0}, {5, 2}, kWhite, 1);
    EXPECT_EQ(thin.picture(),
              (std::vector<std::string>{"99000000", "00990000", "00009900", "00000000"}));
    Canvas thick(8, 5);
    thick_line(thick.img, RasterState{}, {0, 0}, {5, 2}, kWhite, 3);
    EXPECT_EQ(thick.picture(), (std::vector<std::string>{"99999000", "99999990", "09999990",
                                                         "00099990", "00000000"}));
    Canvas steep(4, 6);
    thick_line(steep.img, RasterState{}, {2, 5}, {0, 0}, kWhite, 0);
    EXPECT_EQ(steep.picture(),
              (std::vector<std::string>{"9000", "9000", "0900", "0900", "0090", "0090"}));
}

TEST(Raster, ScanlineFillOfAQuadrilateral) {
    Canvas cv(6, 6);
    PointD box[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
    scanline_fill(cv.img, RasterState{}, box, 4, kWhite);
    // rows 1 to 3 (each side's rows exclude its lower end), both ends included
    EXPECT_EQ(cv.picture(), (std::vector<std::string>{"000000", "099990", "099990", "099990",
                                                      "000000", "000000"}));
}

TEST(Raster, BitmapTextGlyphsLinesAndAdvance) {
    Canvas cv(16, 20);
    const uint8_t text[] = {'A', '\n', 200, 'A'};
    plot_text(cv.img, RasterState{}, 1, 1, text, 4, 1, kWhite);
    // A's top row is 0x30: columns 2 and 3 of the cell
    EXPECT_EQ(cv.picture()[1], "0009900000000000");
    // after the line feed: 9 rows lower, back at x; code 200 only advances
    EXPECT_EQ(cv.picture()[10], "0000000009900000");

    Canvas big(16, 16);
    const uint8_t a[] = {'A'};
    plot_text(big.img, RasterState{}, 0, 0, a, 1, 2, kWhite);
    EXPECT_EQ(big.picture()[0], "0000999900000000");
    EXPECT_EQ(big.picture()[1], "0000999900000000");
    EXPECT_EQ(big.picture()[2], "0099999900000000");  // row 1 is 0x70
}

TEST(Raster, FarShapesCostWhatTheyPaint) {
    Canvas cv(20, 20);
    thick_line(cv.img, RasterState{}, {-1e12, 5}, {1e12, 5}, kWhite, 3);
    EXPECT_EQ(cv.picture()[3], std::string(20, '0'));
    for (int y = 4; y <= 6; y++) EXPECT_EQ(cv.picture()[y], std::string(20, '9'));

    Canvas diag(20, 20);
    thick_line(diag.img, RasterState{}, {-4e30, -4e30}, {4e30, 4e30}, kWhite, 1);
    EXPECT_EQ(diag.red(10, 10), 255);
    EXPECT_EQ(diag.red(11, 10), 0);

    Canvas wide(20, 20);
    thick_line(wide.img, RasterState{}, {0, 0}, {1e15, 1}, kWhite, 2000000000);
    for (const std::string& row : wide.picture()) EXPECT_EQ(row, std::string(20, '9'));

    Canvas dashed(20, 4);
    RasterState st;
    st.pattern_count = 2;
    st.pattern[0] = st.pattern[1] = 2;
    st.has_second = true;
    st.second = kBlue;
    PointD far[] = {{-1e15, 1.5}, {1e15, 1.5}};
    stroke_polyline(dashed.img, st, far, 2, 1, kRed, false, true);
    int reds = 0, blues = 0;
    for (int x = 0; x < 20; x++) {
        reds += dashed.at(x, 1)[0] > 128;
        blues += dashed.at(x, 1)[2] > 128;
    }
    EXPECT_GE(reds, 8);  // dashes of 2 in turn (their phase far from the start is not exact)
    EXPECT_GE(blues, 8);

    Canvas huge(20, 20);
    PointD poly[] = {{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}};
    fill_polygon(huge.img, RasterState{}, poly, 4, kWhite);
    stroke_polyline(huge.img, RasterState{}, poly, 4, 1e300, kRed, true, true);
    EXPECT_EQ(huge.red(7, 7), 255);
}

}  // namespace
