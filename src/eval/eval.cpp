/*
 * Evaluates a block one expression at a time. eval_one and eval_infix go through eval_step, which
 * handles literal values and words with a cached lookup inline. Other cases fall to eval_one_slow
 * and then eval_one_other: uncached words, set-words, get-words, lit-words, parens and paths. A
 * word that names a function hands the same block and index to gather_and_call, so arguments are
 * consumed from the block being walked. apply_infix then folds any operators that follow, strictly
 * left to right. Lookups start from g.current, errors are located through g.near, and reduce_block
 * stops once g.status leaves kRunning.
 */
#include "eval/eval.h"

#include <algorithm>
#include <cstdio>

#include "eval/function.h"
#include "eval/near.h"
#include "eval/path.h"
#include "runtime/globals.h"
#include "runtime/writer.h"
#include "text/molder.h"
#include "text/scanner.h"

namespace zorva::eval {

using namespace runtime;

namespace {

// Prints the diagnostic line for an undefined word, then raises not-defined.
[[noreturn]] void not_defined(Series* s, uint32_t after, Sym sym) {
    // Pending output is flushed first so the diagnostic appears after it and not interleaved with
    // it.
    flush_out();
    // idx is the index just past the undefined word, and root? reports whether the root context
    // holds the symbol at all.
    std::fprintf(stderr, "** not-defined '%s' idx=%u len=%u root?=%d near:", spelling(sym), after,
                 s->length, find_slot(g.root, sym) ? 1 : 0);
    print_near(stderr, s, after);
    std::fflush(stderr);
    raise(ErrorId::NotDefined, spelling(sym));
}

bool is_traced_set(Sym sym) {
    // The three symbols are interned once, on the first call.
    static const Sym kFacet = intern("facet-words"), kVid = intern("vid-words"),
                     kTrack = intern("track");
    return sym == kFacet || sym == kVid || sym == kTrack;
}

}  // namespace

// Three cases: a bound word writes only to its own context, adding a slot there if the symbol is
// absent. An unbound word overwrites the first slot found from g.current. Failing both, a new slot
// is appended to g.root.
void store_set_word_by_lookup(Value& word, const Value& v) {
    Sym sym = word.index;
    if (Context* ctx = word.word.binding) {
        if (Value* slot = find_field(word, ctx))  // its own context only
            *slot = v;
        else
            append_slot(ctx, sym, v);
    } else if (Value* slot = lookup(word, g.current)) {
        *slot = v;
    } else {
        append_slot(g.root, sym, v);
    }
    // Only assignments to the three traced symbols are reported, and only while g.trace_sets is
    // on.
    if (g.trace_sets && is_traced_set(sym)) {
        flush_out();
        std::fprintf(stderr, "SET %s wc=%p Current=%p Root=%p\n", spelling(sym),
                     static_cast<void*>(word.word.binding), static_cast<void*>(g.current),
                     static_cast<void*>(g.root));
    }
}

namespace {

// i is already past the set-word, so the set-word sits at i - 1. For [x: 1 + 2] with i = 1,
// eval_infix yields 3 and returns 4, and 3 is stored in x.
uint32_t eval_set_word(Value* out, Series* s, uint32_t i) {
    uint32_t at = i - 1;
    i = eval_infix(out, s, i);
    Sym sym = s->cells[at].index;
    // The value is named after the set-word before it is stored.
    name_function_value(*out, sym);
    store_set_word(s->cells[at], *out);
    return i;
}

// The less common expression kinds, kept out of eval_one so its fast
// paths stay small.
[[gnu::noinline]] uint32_t eval_one_other(Value* out, Series* s, uint32_t i) {
    // v is the cell already consumed, and each case returns the index after the whole expression.
    Value* v = &s->cells[i - 1];
    switch (v->type) {
        case Type::SetWord: return eval_set_word(out, s, i);
        case Type::GetWord: {
            // A get-word yields the slot's value without calling it, even when it holds a
            // function.
            Value* slot = lookup(*v, lookup_start(*v));
            if (!slot) raise(ErrorId::NotDefined, spelling(v->index));
            *out = *slot;
            return i;
        }
        case Type::LitWord:
            *out = *v;
            // A lit-word evaluates to the plain word.
            out->type = Type::Word;
            return i;
        case Type::Paren: {
            Value paren = *v;
            // The paren runs as a block in the current context and takes up only its own cell.
            eval_block(out, paren.series, paren.index, g.current);
            return i;
        }
        case Type::Path: {
            Value path = *v;
            return eval_path(out, path, s, i);
        }
        case Type::SetPath: {
            Value path = *v;
            // The right-hand side is evaluated, with infix operators, before set_path stores it.
            i = eval_infix(out, s, i);
            set_path(path, *out);
            return i;
        }
        case Type::GetPath: {
            Value path = *v;
            get_path(out, path);
            return i;
        }
        // Any remaining type evaluates to itself.
        default: *out = *v; return i;
    }
}

[[gnu::noinline]] uint32_t eval_word_call(Value* out, Series* s, uint32_t i, const Value* slot) {
    // fn is a copy of the slot's value, so writes to that slot during argument gathering do not
    // change which function is called.
    Value fn = *slot;
    return gather_and_call(out, fn, s, i);
}

}  // namespace

namespace {

// eval_one after its fast paths: words whose lookup is not cached yet,
// set-words and the rarer kinds.
[[gnu::noinline]] uint32_t eval_one_slow(Value* out, Series* s, uint32_t i) {
    // i moves past the word here, so the helpers below receive the index after it.
    Value* v = &s->cells[i++];
    if (v->type == Type::Word) {
        Value* slot = lookup(*v, lookup_start(*v));
        if (!slot) not_defined(s, i, v->index);
        if (is_any_function(slot->type)) return eval_word_call(out, s, i, slot);
        *out = *slot;
        return i;
    }
    // Set-words are tested here before eval_one_other, which would also reach them through its
    // switch.
    if (v->type == Type::SetWord) return eval_set_word(out, s, i);
    return eval_one_other(out, s, i);
}

// One expression at i (which must be inside the block), with the common
// cases inline: a literal value, a word whose lookup is cached, and the
// call of a function such a word names.
inline uint32_t eval_step(Value* out, Series* s, uint32_t i) {
    // The position is recorded before evaluating, so errors raised inside report this expression.
    g.near = {s, i};
    Value* v = &s->cells[i];
    // Types ordered before Word evaluate to themselves.
    if (v->type < Type::Word) {  // none! to block!: the value itself
        *out = *v;
        return i + 1;
    }
    if (v->type == Type::Word) {
        // A null from cached_slot means the lookup is not cached yet; eval_one_slow then does a
        // full lookup.
        if (Value* slot = cached_slot(*v, lookup_start(*v))) {
            if (!is_any_function(slot->type)) {
                *out = *slot;
                return i + 1;
            }
            return gather_and_call(out, *slot, s, i + 1);
        }
    }
    return eval_one_slow(out, s, i);
}

}  // namespace

// Past the end of the block the result is unset! and i is returned unchanged.
uint32_t eval_one(Value* out, Series* s, uint32_t i) {
    if (i >= s->length) {
        set_unset(out);
        return i;
    }
    return eval_step(out, s, i);
}

// Each operator's right operand is a single eval_step, with no precedence: [1 + 2 * 3] gives 3,
// then 9. Operators are looked up from g.current.
uint32_t apply_infix(Value* out, Series* s, uint32_t i) {
    while (i < s->length) {
        Value& w = s->cells[i];
        if (w.type != Type::Word) break;
        Value* slot = lookup(w, g.current);
        // The loop stops at the first word that is undefined or not an infix native.
        if (!slot || !is_operator(*slot)) break;
        FunctionRecord* op = slot->func;
        Value cells[2];
        i++;
        // An operator at the end of the block gets an unset! right operand.
        if (i >= s->length)
            set_unset(&cells[1]);
        else
            i = eval_step(&cells[1], s, i);
        // Two integers with a fast op are computed inline. integer_op refuses a remainder by zero
        // or a negative divisor, so [7 remainder 0] goes to the native.
        if (op->fast_op == FastOp::None || out->type != Type::Integer ||
            cells[1].type != Type::Integer ||
            !integer_op(out, op->fast_op, out->integer, cells[1].integer)) {
            // The left operand moves into the first argument cell, since out receives the result.
            cells[0] = *out;
            call_native(out, op, cells, 2);
        }
    }
    return i;
}

uint32_t eval_infix(Value* out, Series* s, uint32_t i) {
    if (i >= s->length) {
        set_unset(out);
        return i;
    }
    i = eval_step(out, s, i);
    // may_be_operator lets the common case skip the operator loop entirely.
    return may_be_operator(s, i) ? apply_infix(out, s, i) : i;
}

// Every expression is evaluated with its operators and appended, so [1 + 2 3] reduces to [3 3].
// Capacity is the remaining cell count, at least 1.
void reduce_block(Value* out, Series* s, uint32_t from) {
    Value result;
    set_block(&result, s->length > from ? s->length - from : 1);
    uint32_t i = from;
    Value v;
    while (i < s->length && g.status == kRunning) {
        i = eval_infix(&v, s, i);
        series_append_cell(result.series, v);
    }
    *out = result;
}

void do_value(Value* out, const Value& v) {
    switch (v.type) {
        case Type::String: {
            // text series keep a NUL after their last byte
            const char* text = reinterpret_cast<const char*>(v.series->bytes) +
                               std::min(v.index, v.series->length);
            Value code;
            // The text is loaded into a block and then run in the current context.
            text::load_text(&code, text);
            eval_block(out, code.series, code.index, g.current);
            return;
        }
        case Type::Block:
        case Type::Paren: eval_block(out, v.series, v.index, g.current); return;
        case Type::Function:
        case Type::Native:
        // Functions, natives and routines are called with every argument cell zeroed.
        case Type::Routine: call_with_no_arguments(out, v.func); return;
        default: *out = v; return;
    }
}

}  // namespace zorva::eval
