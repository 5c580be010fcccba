// Objects: make object!, make with a prototype, construct and with.
//
// A prototype's slots are copied into the new object: its strings,
// binaries, blocks and parens deeply (shared and cyclic storage stays
// shared and cyclic in the copy), its functions rebuilt around the new
// object so that they see the copy's fields, not the prototype's.
#include <unordered_map>

#include "eval/eval.h"
#include "eval/function.h"
#include "natives/args.h"
#include "natives/convert.h"
#include "natives/topics.h"
#include "runtime/context.h"
#include "runtime/memory.h"
#include "runtime/series.h"

namespace zorva::natives {

namespace {

bool is_copied_series(Type t) {
    return t == Type::String || t == Type::Binary || t == Type::Block || t == Type::Paren;
}

class PrototypeCopier {
public:
    PrototypeCopier(Context* from, Context* to) : from_(from), to_(to) {}

    // A slot value as the new object holds it.
    Value copy_slot(const Value& v) {
        if (is_copied_series(v.type)) {
            Value c = v;
            c.series = copy_data(v.series);
            return c;
        }
        if (v.type == Type::Function) return copy_function(v);
        return v;
    }

private:
    // The whole storage of a series (positions are kept by the values),
    // with nested strings, binaries, blocks and parens copied too.
    Series* copy_data(Series* s) {
        auto found = data_copies_.find(s);
        if (found != data_copies_.end()) return found->second;
        check_stack();
        Series* c = series_copy(s, 0, s->length);
        data_copies_[s] = c;
        if (c->is_cells())
            for (uint32_t k = 0; k < c->length; k++)
                if (is_copied_series(c->cells[k].type))
                    c->cells[k].series = copy_data(c->cells[k].series);
        return c;
    }

    // A new function over a copy of the body whose parent is the new object,
    // with a frame of its own laid out like the old one.
    Value copy_function(const Value& v) {
        FunctionRecord* old = v.func;
        auto* f = make_record<FunctionRecord>();
        *f = *old;
        f->parent = to_;
        Context* frame = nullptr;
        if (old->frame) {
            frame = context_new(to_, old->frame->capacity);
            Value none{};
            for (uint32_t k = 0; k < old->frame->count; k++)
                append_slot(frame, old->frame->names[k], none);
            frame->helper_frame = old->frame->helper_frame;
        }
        f->frame = frame;
        if (is_block_like(old->body.type)) {
            body_copies_.clear();
            f->body.series = copy_body(old->body.series, old->frame, frame);
        }
        Value out;
        clear(&out);
        out.type = Type::Function;
        out.func = f;
        return out;
    }

    // A body copied at every level of block, paren, path and text, with
    // words of the prototype moved to the new object and words of the old
    // frame moved to the new frame.
    Series* copy_body(Series* s, Context* old_frame, Context* new_frame) {
        auto found = body_copies_.find(s);
        if (found != body_copies_.end()) return found->second;
        check_stack();
        Series* c = series_copy(s, 0, s->length);
        body_copies_[s] = c;
        if (!c->is_cells()) return c;
        for (uint32_t k = 0; k < c->length; k++) {
            Value& e = c->cells[k];
            // A new binding starts lookups elsewhere, so old lookup caches never match.
            if (is_any_word(e.type) && e.word.binding) {
                if (e.word.binding == from_)
                    e.word.binding = to_;
                else if (old_frame && e.word.binding == old_frame)
                    e.word.binding = new_frame;
            } else if (is_block_like(e.type) || is_any_string(e.type) || e.type == Type::Binary) {
                e.series = copy_body(e.series, old_frame, new_frame);
            }
        }
        return c;
    }

    Context* from_;
    Context* to_;
    std::unordered_map<Series*, Series*> data_copies_;
    std::unordered_map<Series*, Series*> body_copies_;
};

// A new object: parent the creation context, the prototype's slots copied,
// and `self`.
Context* new_object(const Value* proto) {
    Context* ctx = context_new(eval::creation_context());
    if (proto) {
        Context* p = proto->object;
        PrototypeCopier copier(p, ctx);
        for (uint32_t k = 0; k < p->count; k++)
            append_slot(ctx, p->names[k], copier.copy_slot(p->values[k]));
    }
    Value self;
    set_object(&self, ctx);
    set_slot(ctx, intern("self"), self);
    return ctx;
}

// The words of `with`'s spec: a set-word evaluates the expression after it,
// a word takes the next element as it is (a paren evaluated).
void walk_with_spec(Context* ctx, Series* s) {
    Context* saved = g.current;
    g.current = ctx;
    uint32_t i = 0;
    Value value;
    while (i < s->length && g.status == kRunning) {
        const Value& e = s->cells[i];
        if (e.type == Type::SetWord) {
            i = eval::eval_infix(&value, s, i);
        } else if (e.type == Type::Word) {
            Sym name = word_sym(e);
            i++;
            set_none(&value);
            if (i < s->length) {
                value = s->cells[i++];
                if (value.type == Type::Paren) {
                    Value paren = value;
                    eval::eval_block(&value, paren.series, paren.index, ctx);
                }
            }
            set_slot(ctx, name, value);
        } else {
            i++;
        }
    }
    g.current = saved;
}

void n_construct(Value* out, Value* args, int) {
    make_object(out, nullptr, args[0]);
}

void n_with(Value* out, Value* args, int) {
    const Value& proto = args[0];
    const Value& spec = args[1];
    if (proto.type != Type::Object || spec.type != Type::Block) {
        *out = proto;
        return;
    }
    Value body = spec;
    Context* ctx = new_object(&proto);
    bind_object_body(body.series, 0, ctx);
    walk_with_spec(ctx, body.series);
    set_object(out, ctx);
}

}  // namespace

// The spec block is bound and evaluated from its head, set-words storing
// into the new object.
void make_object(Value* out, const Value* proto, const Value& spec) {
    Value body = spec;
    Context* ctx = new_object(proto);
    if (body.type == Type::Block) {
        bind_object_body(body.series, 0, ctx);
        Value result;
        eval::eval_block(&result, body.series, 0, ctx);
    }
    set_object(out, ctx);
}

constexpr NativeRow kMakeObjectRows[] = {
    {"construct", n_construct},
    {"with", n_with},
};

const NativeTable kMakeObjectNatives{"object construction", kMakeObjectRows};

}  // namespace zorva::natives
