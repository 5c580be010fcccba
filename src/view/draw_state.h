// What the draw dialect's commands share: the drawing state, the reader
// over the command block and the point transform.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/value.h"
#include "view/raster.h"

namespace zorva::view::draw {

using runtime::Type;
using runtime::Value;

/// A saved transform and clip (push and pop).
struct Saved {
    int64_t tx, ty, sx, sy, rotation;
    bool clipping;
    int64_t clip[4];
};

/// The drawing state. The pen, fill, line width and font size start afresh
/// with every run; the transform, clipping, anti-aliasing, line cap and the
/// stack outlive a run until the next one or a reset.
struct DrawState {
    RasterState raster;  // pen flag, cap, pattern, second colour, clip
    Rgb pen{255, 255, 255};
    Rgb fill{255, 255, 255};
    bool filling = false;
    int64_t line_width = 1;
    int64_t font_size = 12;
    int64_t tx = 0, ty = 0, sx = 1, sy = 1, rotation = 0;
    bool anti_alias = true;
    Saved stack[32];
    int depth = 0;
};

DrawState& state();

/// The commands' view of the block: the values from a position on.
struct Reader {
    const Value* at;
    const Value* end;

    bool more() const { return at < end; }
    /// The next value, or null at the end (not consumed).
    const Value* peek() const { return at < end ? at : nullptr; }
    bool next_is(Type t) const { return at < end && at->type == t; }
    /// The next value, consumed; null at the end.
    const Value* take() { return at < end ? at++ : nullptr; }
};

/// A number as an integer: an integer!'s low 32 bits, a decimal! truncated
/// toward zero (saturated to 32 bits); `fallback` for anything else.
int64_t int_of(const Value* v, int64_t fallback);

/// True when the value is a word spelt `name` in any letter case.
bool is_word(const Value* v, const char* name);

/// The colour of a tuple's first three bytes.
inline Rgb colour_of(const Value& v) {
    return Rgb{v.tuple[0], v.tuple[1], v.tuple[2]};
}

/// A user point in device space, unrounded.
PointD device(double x, double y);
/// A user point in device space for the anti-aliased path (pixel centres).
inline PointD device_aa(double x, double y) {
    PointD p = device(x, y);
    return PointD{p.x + 0.5, p.y + 0.5};
}
/// A user point in device space rounded to whole pixels (halves away from zero).
inline PointD device_round(double x, double y) {
    PointD p = device(x, y);
    return PointD{std::round(p.x), std::round(p.y)};
}
/// A whole device coordinate as an integer, held within reach of the image.
int64_t clamp_whole(double v);

// The shape commands (draw_shapes.cpp); each reads its arguments.
void cmd_circle(runtime::ImageRecord& img, Reader& r);
void cmd_arc(runtime::ImageRecord& img, Reader& r);
void cmd_curve(runtime::ImageRecord& img, Reader& r, bool spline);
void cmd_image(runtime::ImageRecord& img, Reader& r);
void cmd_gradient(runtime::ImageRecord& img, Reader& r);
void cmd_text(runtime::ImageRecord& img, Reader& r);

}  // namespace zorva::view::draw
