// Text metrics from built-in tables of character widths and line heights,
// the same everywhere, without asking a window system: what the layout
// code and the text-editing feel measure faces with, and what the face
// renderer wraps and aligns text by.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/value.h"

namespace zorva::view {

/// Widths of the characters 32..126 for the font sizes 8..48.
extern const uint8_t kCharWidths[41][95];

/// The width in pixels of a character at a font size (characters outside
/// 32..126 measure as `?`; sizes outside 9..47 scale rows 8 or 48).
int64_t char_width(uint8_t c, int64_t size);

/// The height in pixels of a line at a font size.
int64_t line_height(int64_t size);

/// How a face's text is measured: its font size, whether the font is
/// monospaced, and where its text starts.
struct FaceFont {
    int64_t size = 12;
    bool mono = false;
    int64_t origin_x = 0, origin_y = 0;

    /// The full width of one character in this font.
    int64_t width(uint8_t c) const;
};

/// The font of a face (an object!; anything else gives the defaults).
FaceFont face_font(const runtime::Value& face);

/// The width of a run of characters as the renderer measures it: the
/// first character's full width, then each further one's width less 2
/// (never less than 0).
int64_t text_width(const uint8_t* text, size_t n, const FaceFont& font);

}  // namespace zorva::view
