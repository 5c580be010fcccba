// Character widths, line heights and the font of a face.
#include "view/text_metrics.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "runtime/context.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "view/text_metrics_face.h"

namespace zorva::view {

using namespace runtime;

namespace {

constexpr uint8_t kLineHeights[41] = {9,  10, 11, 12, 14, 15, 16, 17, 17, 19, 20, 21, 22, 23,
                                      25, 26, 27, 28, 30, 30, 31, 32, 33, 35, 36, 37, 38, 39,
                                      41, 41, 42, 43, 44, 46, 47, 48, 49, 51, 52, 53, 53};

// size * k / d for the large sizes, saturated (a size is any integer!).
int64_t scaled(int64_t size, int64_t k, int64_t d) {
    // The product is formed in 128 bits so that a size near INT64_MAX times a table width cannot
    // overflow before the division; callers pass only sizes of 48 and up, so the result is never
    // negative.
    __int128 v = __int128(size) * k / d;
    return v > INT64_MAX ? INT64_MAX : int64_t(v);
}

// True when the text holds the word in any letter case.
bool holds_folded(std::string_view text, std::string_view word) {
    // Only the text is folded to lower case, so the word must already be lower case for a match.
    if (word.size() > text.size()) return false;
    for (size_t i = 0; i + word.size() <= text.size(); i++) {
        size_t k = 0;
        while (k < word.size() && std::tolower(uint8_t(text[i + k])) == word[k]) k++;
        if (k == word.size()) return true;
    }
    return false;
}

}  // namespace

int64_t char_width(uint8_t c, int64_t size) {
    // The index into a row is c - 32, which is 0..94 after this replacement.
    if (c < 32 || c > 126) c = '?';
    const int idx = c - 32;
    if (size >= 9 && size <= 47) return kCharWidths[size - 8][idx];
    // Sizes 1..8 scale row 0 linearly, e.g. size 4 gives half of row 0's width (integer division);
    // sizes of 0 or below fall through to an eighth of it.
    if (size >= 1 && size <= 8) return size * kCharWidths[0][idx] / 8;
    if (size >= 48) return scaled(size, kCharWidths[40][idx], 48);
    return kCharWidths[0][idx] / 8;
}

int64_t line_height(int64_t size) {
    if (size < 1) return 1;
    // Small sizes scale by 9/8, so size 8 gives 9.
    if (size <= 8) return size * 9 / 8;
    if (size <= 47) return kLineHeights[size - 8];
    return scaled(size, 53, 48);
}

int64_t FaceFont::width(uint8_t c) const {
    if (!mono) return char_width(c, size);
    // A monospaced width is size * 7 / 12 rounded to nearest: size 12 gives (84 + 6) / 12 = 7.
    __int128 v = (__int128(size) * 7 + 6) / 12;
    return v > INT64_MAX ? INT64_MAX : int64_t(v);
}

const Value* face_field(const Value& object, const char* name) {
    if (object.type != Type::Object || !object.object) return nullptr;
    return find_slot(object.object, intern(name));
}

int64_t add_saturated(int64_t a, int64_t b) {
    int64_t sum;
    // Overflow needs a and b of the same sign, so the sign of b picks the bound.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

FaceFont face_font(const Value& face) {
    FaceFont f;
    const Value* font = face_field(face, "font");
    if (font && font->type == Type::Object) {
        const Value* size = face_field(*font, "size");
        // A missing or non-positive size keeps the default of 12.
        if (size && size->type == Type::Integer && size->integer > 0) f.size = size->integer;
        const Value* name = face_field(*font, "name");
        if (name && name->type == Type::String) {
            std::string_view n = name->series->view(name->index);
            f.mono =
                holds_folded(n, "courier") || holds_folded(n, "fixed") || holds_folded(n, "mono");
        }
        const Value* offset = face_field(*font, "offset");
        // The font offset sets the origin first; the para origin below is added on top of it.
        if (offset && offset->type == Type::Pair) {
            f.origin_x = offset->pair.x;
            f.origin_y = offset->pair.y;
        }
    }
    const Value* para = face_field(face, "para");
    const Value* origin =
        para && para->type == Type::Object ? face_field(*para, "origin") : nullptr;
    if (origin && origin->type == Type::Pair) {
        f.origin_x = add_saturated(f.origin_x, origin->pair.x);
        f.origin_y = add_saturated(f.origin_y, origin->pair.y);
    }
    return f;
}

int64_t text_width(const uint8_t* text, size_t n, const FaceFont& font) {
    int64_t total = 0;
    for (size_t i = 0; i < n; i++) {
        int64_t k = font.width(text[i]);
        // Each character after the first overlaps the one before by 2 pixels: widths 7, 7, 7 give
        // 7 + 5 + 5 = 17.
        if (i > 0) k = k > 2 ? k - 2 : 0;
        total = add_saturated(total, k);
    }
    return total;
}

}  // namespace zorva::view
