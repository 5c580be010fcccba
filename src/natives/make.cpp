// make: new values from a datatype, a prototype object or an example value.
#include <cstring>

#include "eval/eval.h"
#include "eval/function.h"
#include "natives/args.h"
#include "natives/registry.h"
#include "runtime/context.h"
#include "runtime/image.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::natives {

namespace {

// Evaluates an object body with the object current: set-words store the
// value of the expression after them, other expressions are dropped.
void run_object_body(Context* ctx, const Value& body) {
    bind_object_body(body.series, body.index, ctx);
    Value result;
    eval::eval_block(&result, body.series, body.index, ctx);
}

void make_object(Value* out, const Value* proto, const Value& spec) {
    Context* ctx = context_new(eval::creation_context());
    if (proto) {
        const Context* p = proto->object;
        for (uint32_t k = 0; k < p->count; k++) append_slot(ctx, p->names[k], p->values[k]);
    }
    Value self;
    set_object(&self, ctx);
    set_slot(ctx, intern("self"), self);
    if (spec.type == Type::Block) run_object_body(ctx, spec);
    *out = self;
}

// An image from a size (pair or integer), an image, or a block of size,
// colour and alpha.
void make_image(Value* out, const Value& spec) {
    if (spec.type == Type::Image) {
        *out = spec;
    } else if (spec.type == Type::Pair) {
        set_image(out, spec.pair.x, spec.pair.y);
    } else if (spec.type == Type::Integer) {
        set_image(out, spec.integer, spec.integer);
    } else if (spec.type == Type::Block) {
        uint32_t n = remaining(spec);
        const Value* items = n ? cell_at(spec) : nullptr;
        int64_t w = 1, h = 1;
        if (n >= 1 && items[0].type == Type::Pair) {
            w = items[0].pair.x;
            h = items[0].pair.y;
        } else if (n >= 1 && items[0].type == Type::Integer) {
            w = h = items[0].integer;
        }
        set_image(out, w, h);
        if (n >= 2 && items[1].type == Type::Tuple) {
            uint8_t px[4] = {items[1].tuple[0], items[1].tuple[1], items[1].tuple[2],
                             uint8_t(items[1].aux >= 4 ? items[1].tuple[3] : 0)};
            if (n >= 3 && items[2].type == Type::Integer) px[3] = uint8_t(items[2].integer);
            ImageRecord* rec = out->image;
            for (int64_t k = 0; k < rec->width * rec->height; k++)
                std::memcpy(rec->pixels + k * 4, px, 4);
        }
    } else {
        set_image(out, 1, 1);
    }
}

// An empty bitset; a string spec sets the bit of every byte below 128.
void make_bitset(Value* out, const Value& spec) {
    Series* s = series_new(SeriesKind::Bytes, 32);
    std::memset(s->bytes, 0, 32);
    s->length = 32;
    if (spec.type == Type::String)
        for (uint8_t c : spec.series->view(spec.index))
            if (c < 128) s->bytes[c >> 3] |= uint8_t(1u << (c & 7));
    set_series(out, Type::Bitset, s);
}

void make_from_datatype(Value* out, Type t, Value* args, int count) {
    const Value& spec = args[1];
    switch (t) {
        case Type::Integer:
            if (spec.type == Type::Integer) *out = spec; else set_integer(out, 0);
            return;
        case Type::Decimal:
            if (spec.type == Type::Decimal) *out = spec; else set_decimal(out, 0.0);
            return;
        case Type::String:
            if (spec.type == Type::Integer)
                set_string(out, "");
            else
                set_string(out, text::form_text(spec));
            return;
        case Type::Block:
            if (spec.type == Type::Integer)
                set_block(out, spec.integer);
            else if (spec.type == Type::Block)
                *out = spec;
            else {
                set_block(out, 1);
                series_append_cell(out->series, spec);
            }
            return;
        case Type::Object: make_object(out, nullptr, spec); return;
        case Type::Image: make_image(out, spec); return;
        case Type::Bitset: make_bitset(out, spec); return;
        case Type::Function: {
            clear(out);
            out->type = Type::Function;
            out->func = eval::make_function(spec, arg(args, count, 2));
            return;
        }
        default:
            set_datatype(out, t);
            return;
    }
}

void n_make(Value* out, Value* args, int count) {
    const Value& type = args[0];
    if (type.type == Type::Datatype) {
        make_from_datatype(out, type.datatype, args, count);
    } else if (type.type == Type::Object) {
        make_object(out, &type, args[1]);
    } else if (is_any_string(type.type) || type.type == Type::Binary) {
        Value v;
        if (type.type == Type::Binary)
            set_binary(&v, "", 0);
        else
            set_text(&v, type.type, "");
        *out = v;
    } else if (is_any_block(type.type)) {
        int64_t cap = args[1].type == Type::Integer && args[1].integer >= 1 ? args[1].integer : 8;
        set_block(out, cap, type.type);
    } else {
        *out = type;
    }
}

}  // namespace

ZORVA_NATIVES({"make", n_make});

}  // namespace zorva::natives
