// Series modification in place: insert, append, change, remove, clear.
// Every value sharing the changed Series sees the change; each splice
// moves the series' tail once however many elements go in.
#include "natives/modify.h"

#include <cstring>
#include <string>
#include <vector>

#include "natives/args.h"
#include "natives/arith.h"
#include "natives/port_hooks.h"
#include "natives/topics.h"
#include "text/molder.h"

namespace zorva::natives {

namespace {

constexpr uint64_t kMaxElements = 0xFFFFFFF0u;

// n elements repeated dup times; a total the series could never hold raises out-of-memory.
uint64_t total_of(uint64_t n, int64_t dup) {
    if (dup <= 0 || n == 0) return 0;
    if (uint64_t(dup) > kMaxElements / n) raise(ErrorId::OutOfMemory);
    return n * uint64_t(dup);
}

// Turns `cut` elements at pos into a gap of `total` (contents left as they were).
void resize_run(Series* s, uint32_t pos, uint64_t cut, uint64_t total) {
    if (total > cut)
        series_open_gap(s, int64_t(pos) + int64_t(cut), uint32_t(total - cut));
    else if (total < cut)
        series_remove(s, int64_t(pos) + int64_t(total), int64_t(cut - total));
}

// True when p points into the data area of s (reading it across a resize is unsafe).
bool inside(const Series* s, const void* p, size_t element) {
    auto a = reinterpret_cast<uintptr_t>(p), lo = reinterpret_cast<uintptr_t>(s->bytes);
    return a >= lo && a <= lo + (uint64_t(s->capacity) + 1) * element;
}

// The cells a block-like target takes from v: a block!'s elements from its
// position (unless `only`), or v itself.
const Value* elements_of(const Value& v, bool only, uint32_t* n) {
    if (v.type == Type::Block && !only) {
        *n = remaining(v);
        return *n ? cell_at(v) : nullptr;
    }
    *n = 1;
    return &v;
}

bool is_cell_target(const Value& t) {
    return is_any_block(t.type) && t.series->is_cells();
}
bool is_text_target(const Value& t) {
    return is_any_string(t.type) && !t.series->is_cells();
}
bool is_binary_target(const Value& t) {
    return t.type == Type::Binary && !t.series->is_cells();
}

// Targets remove and clear work on: strings, binaries and blocks (not parens).
bool is_cuttable(const Value& t) {
    return (is_any_string(t.type) || t.type == Type::Binary || t.type == Type::Block) &&
           has_series(t.type);
}

// The /dup count, 1 when the refinement is absent.
int64_t dup_count(Value* args, int count) {
    static const Sym dup_sym = sym("dup");
    if (!has_refinement(args, count, dup_sym)) return 1;
    const Value* n = refinement_arg(args, count, dup_sym);
    return n ? count_value(*n) : 1;
}

// ---------------------------------------------------------------- natives

// Inserts at the position; blocks and strings yield the position after the
// inserted run, binaries their starting position.
void n_insert(Value* out, Value* args, int count) {
    static const Sym only_sym = sym("only");
    Value target = arg(args, count, 0);
    Value v = arg(args, count, 1);
    if (target.type == Type::Object && g_port_hooks.insert && g_port_hooks.insert(out, target, v))
        return;
    int64_t dup = dup_count(args, count);
    *out = target;
    if (dup <= 0) return;
    if (is_cell_target(target)) {
        uint32_t n;
        const Value* src = elements_of(v, has_refinement(args, count, only_sym), &n);
        out->index = splice_cells(target.series, target.index, 0, src, n, dup);
    } else if (is_text_target(target)) {
        Series* text = series_new(SeriesKind::Text, 32);
        emit_joined_form(text, v);
        out->index = splice_bytes(target.series, target.index, 0, text->view(), dup);
    } else if (is_binary_target(target)) {
        Series* scratch = series_new(SeriesKind::Text, 32);
        splice_bytes(target.series, target.index, 0, binary_bytes_of(scratch, v), dup);
    }
}

// Adds at the tail; the result is the target at its starting position.
void n_append(Value* out, Value* args, int count) {
    Value target = arg(args, count, 0);
    Value v = arg(args, count, 1);
    *out = target;
    if (target.type == Type::Block && target.series->is_cells()) {
        uint32_t n;
        const Value* src = elements_of(v, false, &n);
        splice_cells(target.series, target.series->length, 0, src, n, 1);
    } else if (is_text_target(target)) {
        Series* text = series_new(SeriesKind::Text, 32);
        text::start_top_level();
        text::emit(text, v, text::Mode::Form);
        series_append_text(target.series, text->view());
    } else if (is_binary_target(target)) {
        Series* scratch = series_new(SeriesKind::Text, 32);
        splice_bytes(target.series, target.series->length, 0, binary_bytes_of(scratch, v), 1);
    }
}

// Overwrites one element, or the /part count, with the new text or elements;
// the result is positioned after what was put in.
void n_change(Value* out, Value* args, int count) {
    static const Sym part_sym = sym("part"), only_sym = sym("only");
    Value target = arg(args, count, 0);
    Value v = arg(args, count, 1);
    *out = target;
    bool text = is_text_target(target), cells = is_cell_target(target);
    if (!text && !cells) return;
    uint64_t cut = 1;
    if (has_refinement(args, count, part_sym)) {
        const Value* range = refinement_arg(args, count, part_sym);
        if (range) cut = uint64_t(part_count(target, *range));
    }
    if (text) {
        Series* fresh = series_new(SeriesKind::Text, 32);
        emit_joined_form(fresh, v);
        out->index = splice_bytes(target.series, target.index, cut, fresh->view(), 1);
        return;
    }
    int64_t dup = dup_count(args, count);
    if (dup <= 0) return;
    // dup rounds each replacing `cut` elements from where the last one ended
    // remove dup * cut elements in all, so one splice does them together.
    cut = cut && uint64_t(dup) > UINT64_MAX / cut ? UINT64_MAX : cut * uint64_t(dup);
    uint32_t n;
    const Value* src = elements_of(v, has_refinement(args, count, only_sym), &n);
    out->index = splice_cells(target.series, target.index, cut, src, n, dup);
}

// Removes one element, or the /part count, at the position.
void n_remove(Value* out, Value* args, int count) {
    static const Sym part_sym = sym("part");
    Value target = arg(args, count, 0);
    *out = target;
    if (!is_cuttable(target)) return;
    int64_t n = 1;
    if (has_refinement(args, count, part_sym)) {
        const Value* range = refinement_arg(args, count, part_sym);
        if (range) n = part_count(target, *range);
    }
    if (n >= 1) series_remove(target.series, target.index, n);
}

// Truncates the series at the value's position.
void n_clear(Value* out, Value* args, int count) {
    Value target = arg(args, count, 0);
    *out = target;
    if (is_cuttable(target)) series_truncate(target.series, target.index);
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

void emit_joined_form(Series* out, const Value& v) {
    text::start_top_level();
    if (v.type != Type::Block) return text::emit(out, v, text::Mode::Form);
    for (uint32_t i = v.index; i < v.series->length; i++)
        text::emit(out, v.series->cells[i], text::Mode::Form);
}

std::string_view binary_bytes_of(Series* scratch, const Value& v) {
    switch (v.type) {
        case Type::Binary:
        case Type::String:
        case Type::File:
        case Type::Url:
        case Type::Email:
        case Type::Tag: return v.series->view(v.index);
        case Type::Char: series_append_byte(scratch, v.character); return scratch->view();
        default:
            text::start_top_level();
            text::emit(scratch, v, text::Mode::Form);
            return scratch->view();
    }
}

uint32_t splice_bytes(Series* s, uint32_t pos, uint64_t cut, std::string_view data, int64_t dup) {
    if (pos > s->length) pos = s->length;
    if (cut > s->length - pos) cut = s->length - pos;
    uint64_t total = total_of(data.size(), dup);
    std::string keep;
    if (total && inside(s, data.data(), 1)) {
        keep.assign(data);
        data = keep;
    }
    resize_run(s, pos, cut, total);
    if (data.size() == 1)
        std::memset(s->bytes + pos, data[0], total);
    else
        for (uint64_t at = pos; at < pos + total; at += data.size())
            std::memcpy(s->bytes + at, data.data(), data.size());
    return uint32_t(pos + total);
}

uint32_t splice_cells(Series* s, uint32_t pos, uint64_t cut, const Value* src, uint32_t n,
                      int64_t dup) {
    if (pos > s->length) pos = s->length;
    if (cut > s->length - pos) cut = s->length - pos;
    uint64_t total = total_of(n, dup);
    std::vector<Value> keep;
    if (total && inside(s, src, sizeof(Value))) {
        keep.assign(src, src + n);
        src = keep.data();
    }
    resize_run(s, pos, cut, total);
    series_changed(s);
    for (uint64_t at = pos; at < pos + total; at += n)
        std::memcpy(static_cast<void*>(s->cells + at), src, n * sizeof(Value));
    return uint32_t(pos + total);
}

constexpr NativeRow kModifyRows[] = {
    {"insert", n_insert}, {"append", n_append}, {"change", n_change},
    {"remove", n_remove}, {"clear", n_clear},
};

const NativeTable kModifyNatives{"series modification", kModifyRows};

}  // namespace zorva::natives
