// Series: the growable storage behind blocks, strings, binaries, paths and bitsets.
//
// Values hold a pointer to a Series and a position, so several values can
// look at the same storage; a change made through one is seen by all.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/value.h"

namespace zorva::eval {
struct Code;  // a block's compiled form: made and read by the evaluator alone
}  // namespace zorva::eval

namespace zorva::runtime {

/// Element kinds: Value cells, NUL-terminated text bytes, raw bytes.
enum class SeriesKind : uint8_t { Bytes = 3, Text = 5, Cells = 10 };

struct Series {
    SeriesKind kind;
    bool closing_newline;  // mold writes a line break before the closing bracket
    uint8_t runs;          // blocks: evaluations while no compiled form is held
    uint8_t drops;         // blocks: compiled forms dropped (missing too often, or changed)
    uint32_t length;       // elements in use
    uint32_t capacity;     // elements the data area holds (never below 1)
    union {
        Value* cells;
        uint8_t* bytes;
    };
    eval::Code* code;  // blocks: compiled form of the block's expressions, or null

    bool is_cells() const { return kind == SeriesKind::Cells; }
    /// Text of a byte series from a position (not NUL-terminated for raw bytes).
    std::string_view view(uint32_t from = 0) const {
        return from >= length
                   ? std::string_view()
                   : std::string_view(reinterpret_cast<const char*>(bytes) + from, length - from);
    }
};

/// Forgets a block's compiled form: called by everything that changes its
/// cells. A block changed again and again between its runs (one bound
/// afresh for every object made from it, say) is left to the walker after
/// a few such drops, instead of being compiled for every run.
inline void series_changed(Series* s) {
    if (s->code) [[unlikely]] {
        s->code = nullptr;
        if (s->drops < UINT8_MAX) s->drops++;
    }
}

/// A new empty series; capacity below 1 becomes 1.
Series* series_new(SeriesKind kind, int64_t capacity);
/// Grows the data area by doubling until it holds `needed` elements.
void series_ensure(Series* s, uint64_t needed);
void series_append_cell(Series* s, const Value& v);
void series_append_byte(Series* s, uint8_t b);
void series_append_bytes(Series* s, const void* data, size_t n);
inline void series_append_text(Series* s, std::string_view t) {
    series_append_bytes(s, t.data(), t.size());
}
/// Inserts one cell (or the low byte of a character/integer for byte kinds); position is clamped.
void series_insert(Series* s, int64_t pos, const Value& v);
/// Opens a gap of n elements at pos (clamped), moving the tail once; the gap is left uninitialised.
uint32_t series_open_gap(Series* s, int64_t pos, uint32_t n);
/// Removes up to count elements from start; returns the new length (or start when nothing moved).
int64_t series_remove(Series* s, int64_t start, int64_t count);
/// Truncates to a length (no-op when already shorter).
void series_truncate(Series* s, uint32_t length);
/// A copy of elements [from, from+count) into a new series of the same kind.
Series* series_copy(const Series* s, uint32_t from, uint32_t count);

/// The series a walk has entered, for walks that must enter each block once
/// (blocks may contain themselves or share inner blocks): searched in place
/// while small (no allocation: making functions binds many small bodies),
/// hashed once large, so that a walk stays linear however many blocks it
/// meets.
class SeriesSet {
public:
    /// Adds s; false when it is in the set already.
    bool insert(Series* s);

private:
    static constexpr size_t kSmall = 32;
    void grow();
    Series* small_[kSmall];
    size_t count_ = 0;
    std::vector<Series*> table_;  // past kSmall members: open addressing, null for empty
};

// ---------------------------------------------------------------- value helpers

/// A new string-like value (string!, file!, url!...) holding the text.
Value* set_text(Value* v, Type t, std::string_view text);
inline Value* set_string(Value* v, std::string_view text) {
    return set_text(v, Type::String, text);
}
/// A new binary! holding the bytes.
Value* set_binary(Value* v, const void* data, size_t n);
/// A new empty block! (or paren!, path...) with the given capacity.
Value* set_block(Value* v, int64_t capacity = 8, Type t = Type::Block);

/// Number of elements from the value's position to the tail (0 when past it).
inline uint32_t remaining(const Value& v) {
    return v.index < v.series->length ? v.series->length - v.index : 0;
}
/// The cell at the value's position plus offset.
inline Value* cell_at(const Value& v, uint32_t offset = 0) {
    return v.series->cells + v.index + offset;
}

}  // namespace zorva::runtime
