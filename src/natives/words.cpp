// Word natives: value?, get, set, unset, in, bind and the binding stubs,
// and the reflectors words-of, values-of, body-of and spec-of.
#include <vector>

#include "natives/args.h"
#include "natives/topics.h"
#include "runtime/context.h"
#include "runtime/series.h"

namespace zorva::natives {

namespace {

// The slot a word reads: in its own context alone when bound, otherwise up
// the chain from the current context. Null for non-words and missing slots.
Value* word_slot(const Value& w) {
    if (!is_any_word(w.type)) return nullptr;
    if (w.word.binding) return find_slot(w.word.binding, word_sym(w));
    return chain_lookup(g.current, word_sym(w));
}

// Stores v where a word writes: its own context when bound (a slot is
// appended when absent), else the first slot up the chain from the current
// context, else a new slot in the root context.
void assign(const Value& w, const Value& v) {
    Sym s = word_sym(w);
    if (w.word.binding) {
        set_slot(w.word.binding, s, v);
    } else if (Value* slot = chain_lookup(g.current, s)) {
        *slot = v;
    } else {
        append_slot(g.root, s, v);
    }
}

void n_value_q(Value* out, Value* args, int count) {
    Value* slot = word_slot(arg(args, count, 0));
    set_logic(out, slot && slot->type != Type::Unset);
}

void n_get(Value* out, Value* args, int count) {
    Value* slot = word_slot(arg(args, count, 0));
    if (slot)
        *out = *slot;
    else
        set_none(out);
}

// A word takes the value; a block of words takes a block of values pairwise
// (as many pairs as the shorter side holds); anything else changes nothing.
void n_set(Value* out, Value* args, int count) {
    Value target = arg(args, count, 0);
    Value v = arg(args, count, 1);
    if (is_any_word(target.type)) {
        assign(target, v);
    } else if (target.type == Type::Block && v.type == Type::Block) {
        uint32_t n = remaining(target) < remaining(v) ? remaining(target) : remaining(v);
        for (uint32_t k = 0; k < n; k++) {
            Value w = *cell_at(target, k);
            if (is_any_word(w.type)) assign(w, *cell_at(v, k));
        }
    }
    *out = v;
}

void n_unset(Value* out, Value* args, int count) {
    if (Value* slot = word_slot(arg(args, count, 0))) set_unset(slot);
    set_unset(out);
}

// A word! of the same spelling bound to the object, whether or not the
// object has such a field.
void n_in(Value* out, Value* args, int count) {
    const Value& obj = arg(args, count, 0);
    const Value& w = arg(args, count, 1);
    if (obj.type == Type::Object && w.type == Type::Word)
        set_word(out, Type::Word, word_sym(w), obj.object);
    else
        set_none(out);
}

// Binds every block, paren and function body held by an object's fields to
// ctx, visiting nested objects too; `seen` keeps self-references finite.
void bind_fields(Context* obj, Context* ctx, std::vector<Context*>& seen) {
    check_stack();
    for (Context* c : seen)
        if (c == obj) return;
    seen.push_back(obj);
    for (uint32_t i = 0; i < obj->count; i++) {
        const Value& v = obj->values[i];
        if (is_any_block(v.type)) {
            bind_block(v.series, ctx, true);
        } else if (v.type == Type::Function && v.func->body.type == Type::Block) {
            bind_block(v.func->body.series, ctx, true);
        } else if (v.type == Type::Object) {
            bind_fields(v.object, ctx, seen);
        }
    }
}

// The target is the binding of a word! or the context of an object!; the
// words are bound to it in place, whether or not it holds their spellings.
void n_bind(Value* out, Value* args, int count) {
    const Value& words = arg(args, count, 0);
    const Value& known = arg(args, count, 1);
    Context* ctx = known.type == Type::Word     ? known.word.binding
                   : known.type == Type::Object ? known.object
                                                : nullptr;
    if (ctx) {
        if (is_any_block(words.type)) {
            bind_block(words.series, ctx, true);
        } else if (words.type == Type::Object) {
            std::vector<Context*> seen;
            bind_fields(words.object, ctx, seen);
        }
    }
    *out = words;
}

// unbind and alias leave their argument as it is; bound? always answers true.
void n_first_arg(Value* out, Value* args, int count) {
    *out = arg(args, count, 0);
}
void n_bound_q(Value* out, Value*, int) {
    set_logic(out, true);
}

// ---------------------------------------------------------------- reflectors

enum class Reflect { Words, Values, Body, Spec };

bool is_self(Sym s) {
    static const Sym self = sym("self");
    return same_name(s, self);
}

// A new block describing an object's fields (self left out) or a function's
// spec or body (the function's own block); empty for everything else.
template <Reflect What>
void n_reflect(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    if (v.type == Type::Function && What != Reflect::Values) {
        const Value& own = What == Reflect::Body ? v.func->body : v.func->spec;
        if (own.type == Type::Block) {
            *out = own;
            return;
        }
    }
    if (v.type != Type::Object || What == Reflect::Spec) {
        set_block(out, 1);
        return;
    }
    Context* ctx = v.object;
    set_block(out, ctx->count * (What == Reflect::Body ? 2 : 1));
    for (uint32_t i = 0; i < ctx->count; i++) {
        Sym name = ctx->names[i];
        if (is_self(name)) continue;
        Value w;
        if (What == Reflect::Words) {
            series_append_cell(out->series, *set_word(&w, Type::Word, name));
        } else if (What == Reflect::Values) {
            series_append_cell(out->series, ctx->values[i]);
        } else {
            series_append_cell(out->series, *set_word(&w, Type::SetWord, name));
            series_append_cell(out->series, ctx->values[i]);
        }
    }
}

}  // namespace

constexpr NativeRow kWordRows[] = {
    {"value?", n_value_q},
    {"get", n_get},
    {"set", n_set},
    {"unset", n_unset},
    {"in", n_in},
    {"bind", n_bind},
    {"unbind", n_first_arg},
    {"alias", n_first_arg},
    {"bound?", n_bound_q},
    {"words-of", n_reflect<Reflect::Words>},
    {"values-of", n_reflect<Reflect::Values>},
    {"body-of", n_reflect<Reflect::Body>},
    {"spec-of", n_reflect<Reflect::Spec>},
};

const NativeTable kWordNatives{"words", kWordRows};

}  // namespace zorva::natives
