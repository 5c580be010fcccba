// copy and reverse: a fresh series (or object) from a value, and in-place
// reversal of a series' run from its position.
#include <algorithm>

#include "natives/args.h"
#include "natives/modify.h"
#include "natives/port_hooks.h"
#include "natives/topics.h"
#include "runtime/context.h"

namespace zorva::natives {

namespace {

// A new value holding the elements from v's position (at most `limit` of
// them when limit >= 0); with `deep` each element of a block is itself
// copied once, so series nested further down stay shared.
void copy_value(Value* out, const Value& v, int64_t limit, bool deep) {
    bool bytes = is_any_string(v.type) || v.type == Type::Binary;
    if (bytes || is_any_block(v.type)) {
        uint64_t n = remaining(v);
        if (limit >= 0 && uint64_t(limit) < n) n = uint64_t(limit);
        Series* c = series_copy(v.series, v.index, uint32_t(n));
        if (deep && c->is_cells()) {
            for (uint32_t i = 0; i < c->length; i++) {
                Value element = c->cells[i];
                copy_value(&c->cells[i], element, -1, false);
                c->cells[i].flags = element.flags;
            }
        }
        set_series(out, v.type, c);
    } else if (v.type == Type::Object && v.object) {
        const Context* p = v.object;
        Context* c = context_new(p->parent, std::max<uint32_t>(p->count, 16));
        for (uint32_t k = 0; k < p->count; k++) append_slot(c, p->names[k], p->values[k]);
        set_object(out, c);
    } else {
        *out = v;
    }
}

void n_copy(Value* out, Value* args, int count) {
    static const Sym part_sym = sym("part"), deep_sym = sym("deep");
    Value v = arg(args, count, 0);
    if (v.type == Type::Object && g_port_hooks.copy &&
        g_port_hooks.copy(out, v,
                          has_refinement(args, count, part_sym)
                              ? refinement_arg(args, count, part_sym)
                              : nullptr))
        return;
    int64_t limit = -1;
    bool series = is_any_string(v.type) || v.type == Type::Binary || is_any_block(v.type);
    if (series && has_refinement(args, count, part_sym)) {
        const Value* range = refinement_arg(args, count, part_sym);
        if (range) limit = part_count(v, *range);
    }
    copy_value(out, v, limit, has_refinement(args, count, deep_sym));
}

// Reverses the elements from the position to the tail, or to the /part end.
void n_reverse(Value* out, Value* args, int count) {
    static const Sym part_sym = sym("part");
    Value v = arg(args, count, 0);
    *out = v;
    if (v.type == Type::Pair) {
        set_pair(out, v.pair.y, v.pair.x);
        return;
    }
    if (!is_any_string(v.type) && v.type != Type::Binary && v.type != Type::Block) return;
    Series* s = v.series;
    uint64_t end = s->length;
    if (has_refinement(args, count, part_sym)) {
        const Value* range = refinement_arg(args, count, part_sym);
        if (range) end = std::min<uint64_t>(end, uint64_t(v.index) + part_count(v, *range));
    }
    if (v.index >= end) return;
    if (s->is_cells()) {
        std::reverse(s->cells + v.index, s->cells + end);
        series_changed(s);
    } else {
        std::reverse(s->bytes + v.index, s->bytes + end);
    }
}

}  // namespace

constexpr NativeRow kCopyRows[] = {
    {"copy", n_copy},
    {"reverse", n_reverse},
};

const NativeTable kCopyNatives{"copy", kCopyRows};

}  // namespace zorva::natives
