/*
 * Allocates and reshapes series storage. series_new builds a header and a data area, and small
 * byte series keep their bytes right after the header. series_ensure grows capacity by doubling
 * into a fresh area. The append, gap, insert, remove and truncate helpers all go through it and
 * rewrite the text NUL after every change. Those that change cells call series_changed so a
 * block's compiled form is dropped. SeriesSet answers membership from a small array, then from an
 * open-addressed table.
 */
#include "runtime/series.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/error.h"
#include "runtime/memory.h"

namespace zorva::runtime {

namespace {

// Cells take one Value each; both byte kinds take one byte per element.
size_t element_size(SeriesKind k) {
    return k == SeriesKind::Cells ? sizeof(Value) : 1;
}

// Bytes of data area for a capacity; text keeps one extra byte for the NUL.
size_t area_bytes(SeriesKind k, uint64_t capacity) {
    return k == SeriesKind::Text ? capacity + 1 : capacity * element_size(k);
}

void* alloc_area(SeriesKind k, uint64_t capacity) {
    size_t n = area_bytes(k, capacity);
    // Cell areas, which hold Values, come from alloc_scanned; byte areas come from alloc_bytes.
    if (k == SeriesKind::Cells) return alloc_scanned(n);
    return alloc_bytes(n);
}

void terminate_text(Series* s) {
    // Writes the NUL at bytes[length], into the extra byte area_bytes reserves past capacity; raw
    // byte series get no terminator.
    if (s->kind == SeriesKind::Text) s->bytes[s->length] = 0;
}

// Upper bound on capacity, checked before any allocation; it fits the 32-bit length and capacity
// fields.
constexpr uint64_t kMaxElements = 0xFFFFFFF0u;

// Byte series up to this capacity are made in one allocation, their bytes
// following the header; growing one later moves the bytes to an area of
// their own, as for any series.
constexpr int64_t kInlineBytes = 64;

}  // namespace

Series* series_new(SeriesKind kind, int64_t capacity) {
    // Zero or negative capacity becomes 1, so capacity is never below 1.
    if (capacity < 1) capacity = 1;
    if (static_cast<uint64_t>(capacity) > kMaxElements) raise(ErrorId::OutOfMemory);
    // Only byte kinds go inline: text of capacity 64 takes one allocation of sizeof(Series) + 65
    // bytes, while capacity 65 takes two.
    bool inline_bytes = kind != SeriesKind::Cells && capacity <= kInlineBytes;
    size_t header = inline_bytes ? sizeof(Series) + area_bytes(kind, capacity) : sizeof(Series);
    auto* s = static_cast<Series*>(alloc_scanned(header));
    s->kind = kind;
    s->length = 0;
    s->capacity = static_cast<uint32_t>(capacity);
    s->closing_newline = false;
    s->runs = 0;
    s->drops = 0;
    s->code = nullptr;
    if (!inline_bytes) make_room_for_large_area(area_bytes(kind, s->capacity));
    // s + 1 is the first byte past the header, where the inline bytes were allocated.
    void* area = inline_bytes ? static_cast<void*>(s + 1) : alloc_area(kind, s->capacity);
    if (kind == SeriesKind::Cells)
        s->cells = static_cast<Value*>(area);
    else
        s->bytes = static_cast<uint8_t*>(area);
    // Terminated at once so a new text series already reads as an empty C string.
    terminate_text(s);
    return s;
}

void series_ensure(Series* s, uint64_t needed) {
    // Never shrinks; a request within capacity returns without touching the area.
    if (s->capacity >= needed) return;
    if (needed > kMaxElements) raise(ErrorId::OutOfMemory);
    // Doubles from the current capacity: capacity 8 with needed 20 gives 16, then 32.
    uint64_t cap = s->capacity ? s->capacity : 1;
    while (cap < needed) cap *= 2;
    // Doubling can pass the limit even when needed does not; the capacity is cut back to
    // kMaxElements, which is still at least needed.
    if (cap > kMaxElements) cap = kMaxElements;
    // For text this covers capacity + 1 bytes, so the copy carries the NUL along.
    size_t old_bytes = area_bytes(s->kind, s->capacity);
    make_room_for_large_area(area_bytes(s->kind, cap));
    void* area = alloc_area(s->kind, cap);
    // new cells past the old area read as none! (cell areas come zero-filled)
    std::memcpy(area, s->bytes, old_bytes);
    // Writing through bytes also moves cells, as the two share the union.
    s->bytes = static_cast<uint8_t*>(area);
    s->capacity = static_cast<uint32_t>(cap);
}

void series_append_cell(Series* s, const Value& v) {
    // Length + 1 is computed in 64 bits, so a full 32-bit length cannot wrap before the limit
    // check.
    series_ensure(s, uint64_t(s->length) + 1);
    if (s->kind == SeriesKind::Cells) {
        s->cells[s->length] = v;
        series_changed(s);
    }
    s->length++;
    terminate_text(s);
}

void series_append_byte(Series* s, uint8_t b) {
    series_ensure(s, uint64_t(s->length) + 1);
    s->bytes[s->length++] = b;
    terminate_text(s);
}

void series_append_bytes(Series* s, const void* data, size_t n) {
    if (!n) return;
    series_ensure(s, uint64_t(s->length) + n);
    std::memmove(s->bytes + s->length, data, n);
    s->length += static_cast<uint32_t>(n);
    terminate_text(s);
}

uint32_t series_open_gap(Series* s, int64_t pos, uint32_t n) {
    if (pos < 0) pos = 0;
    if (pos > s->length) pos = s->length;
    series_ensure(s, uint64_t(s->length) + n);
    // Called before the tail moves, so a compiled form never outlives a shift of its cells.
    series_changed(s);
    size_t es = element_size(s->kind);
    // The tail moves up n elements: for cells with length 5, pos 2 and n 3, elements 2..4 go to
    // 5..7.
    std::memmove(s->bytes + (pos + n) * es, s->bytes + pos * es, (s->length - pos) * es);
    s->length += n;
    terminate_text(s);
    return static_cast<uint32_t>(pos);
}

// Byte kinds store a char's byte or an integer's low byte: 300 stores 44.
void series_insert(Series* s, int64_t pos, const Value& v) {
    uint32_t at = series_open_gap(s, pos, 1);
    if (s->kind == SeriesKind::Cells)
        s->cells[at] = v;
    else
        s->bytes[at] = static_cast<uint8_t>(v.type == Type::Char ? v.character : v.integer);
}

// start past length returns start unchanged, and count is capped to what remains: length 6, start
// 4, count 10 removes 2 and returns 4.
int64_t series_remove(Series* s, int64_t start, int64_t count) {
    if (start < 0) start = 0;
    if (start > s->length) return start;
    if (count > s->length - start) count = s->length - start;
    // A zero or negative count returns start without calling series_changed.
    if (count <= 0) return start;
    series_changed(s);
    size_t es = element_size(s->kind);
    std::memmove(s->bytes + start * es, s->bytes + (start + count) * es,
                 (s->length - start - count) * es);
    s->length -= static_cast<uint32_t>(count);
    // Vacated cells are zeroed so they read as none! (Type::None is 0) and no old pointers stay in
    // the area.
    if (s->kind == SeriesKind::Cells)
        std::memset(static_cast<void*>(s->cells + s->length), 0, count * sizeof(Value));
    terminate_text(s);
    return s->length;
}

void series_truncate(Series* s, uint32_t length) {
    // A length equal to or above the current one does nothing.
    if (length >= s->length) return;
    series_changed(s);
    if (s->kind == SeriesKind::Cells)
        std::memset(static_cast<void*>(s->cells + length), 0, (s->length - length) * sizeof(Value));
    s->length = length;
    terminate_text(s);
}

// from and count are clamped: from 3 and count 10 on length 5 copy 2 elements; an empty range
// still gets a series of capacity 1.
Series* series_copy(const Series* s, uint32_t from, uint32_t count) {
    if (from > s->length) from = s->length;
    if (count > s->length - from) count = s->length - from;
    Series* c = series_new(s->kind, count);
    // The cell and byte pointers alias in the union, so one memcpy serves every kind.
    std::memcpy(c->bytes, s->bytes + from * element_size(s->kind), count * element_size(s->kind));
    c->length = count;
    terminate_text(c);
    return c;
}

namespace {

// Where a series is first looked for in a table of mask + 1 slots.
size_t home_slot(const Series* s, size_t mask) {
    // Table sizes are powers of two (128, 256...), so mask is size - 1 and the bits kept above the
    // low 32 are masked into range.
    return size_t(reinterpret_cast<uintptr_t>(s) * 0x9E3779B97F4A7C15ull >> 32) & mask;
}

}  // namespace

// While table_ is empty, members sit in small_ and are checked linearly; past kSmall members every
// insert hashes.
bool SeriesSet::insert(Series* s) {
    if (table_.empty()) {
        for (size_t k = 0; k < count_; k++)
            if (small_[k] == s) return false;
        if (count_ < kSmall) {
            small_[count_++] = s;
            return true;
        }
    }
    // Keeps the table at most half full so probing always meets an empty slot: the 33rd member
    // grows an empty table to 128 slots.
    if ((count_ + 1) * 2 > table_.size()) grow();
    size_t mask = table_.size() - 1;
    size_t at = home_slot(s, mask);
    // Linear probing; meeting s itself reports a duplicate.
    for (; table_[at]; at = (at + 1) & mask)
        if (table_[at] == s) return false;
    table_[at] = s;
    count_++;
    return true;
}

// A table twice as large (at least four times kSmall), every member placed
// again: the small array's when the table starts.
void SeriesSet::grow() {
    // Members are gathered first because table_ is reassigned below; small_ is ignored once table_
    // is non-empty.
    std::vector<Series*> members;
    if (table_.empty())
        members.assign(small_, small_ + count_);
    else
        for (Series* m : table_)
            if (m) members.push_back(m);
    table_.assign(std::max(table_.size() * 2, kSmall * 4), nullptr);
    size_t mask = table_.size() - 1;
    for (Series* m : members) {
        size_t at = home_slot(m, mask);
        while (table_[at]) at = (at + 1) & mask;
        table_[at] = m;
    }
}

Value* set_text(Value* v, Type t, std::string_view text) {
    // Capacity is the text size plus one: "hello" gives 6, so the append needs no growth.
    Series* s = series_new(SeriesKind::Text, int64_t(text.size()) + 1);
    series_append_text(s, text);
    return set_series(v, t, s);
}

Value* set_binary(Value* v, const void* data, size_t n) {
    // n of 0 gives capacity 1 through series_new and an empty binary.
    Series* s = series_new(SeriesKind::Bytes, int64_t(n));
    series_append_bytes(s, data, n);
    return set_series(v, Type::Binary, s);
}

Value* set_block(Value* v, int64_t capacity, Type t) {
    return set_series(v, t, series_new(SeriesKind::Cells, capacity));
}

}  // namespace zorva::runtime
