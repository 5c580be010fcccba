// The evaluator: blocks are walked one expression at a time, words are
// looked up when evaluated, functions are called with gathered arguments.
#pragma once

#include <cstdint>

#include "runtime/context.h"
#include "runtime/function_record.h"
#include "runtime/globals.h"
#include "runtime/series.h"
#include "runtime/value.h"

namespace zorva::eval {

using runtime::Context;
using runtime::FunctionRecord;
using runtime::Series;
using runtime::Type;
using runtime::Value;

/// The comparison operators' answer for two integers (false for the others).
[[gnu::always_inline]] constexpr bool integer_compare(runtime::FastOp op, int64_t a, int64_t b) {
    using runtime::FastOp;
    switch (op) {
        case FastOp::Lesser: return a < b;
        case FastOp::Greater: return a > b;
        case FastOp::LesserOrEqual: return a <= b;
        case FastOp::GreaterOrEqual: return a >= b;
        case FastOp::Equal: return a == b;
        case FastOp::NotEqual: return a != b;
        default: return false;
    }
}

/// Integer-by-integer arithmetic and comparison done inline; integer
/// arithmetic wraps, as the arithmetic natives do. Returns false for the
/// cases left to the native (a remainder by zero or a negative divisor).
[[gnu::always_inline]] inline bool integer_op(Value* out, runtime::FastOp op, int64_t a,
                                              int64_t b) {
    using runtime::FastOp;
    auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    switch (op) {
        case FastOp::Add: runtime::set_integer(out, static_cast<int64_t>(ua + ub)); return true;
        case FastOp::Subtract:
            runtime::set_integer(out, static_cast<int64_t>(ua - ub));
            return true;
        case FastOp::Multiply:
            runtime::set_integer(out, static_cast<int64_t>(ua * ub));
            return true;
        case FastOp::Remainder:
            if (b <= 0) return false;
            runtime::set_integer(out, a % b);
            return true;
        case FastOp::Lesser:
        case FastOp::Greater:
        case FastOp::LesserOrEqual:
        case FastOp::GreaterOrEqual:
        case FastOp::Equal:
        case FastOp::NotEqual: runtime::set_logic(out, integer_compare(op, a, b)); return true;
        case FastOp::None: return false;
    }
    return false;
}

/// Evaluates one expression of a block from index i; returns the index after it.
uint32_t eval_one(Value* out, Series* block, uint32_t i);
/// As eval_one, then applies any infix operators that follow, left to right.
uint32_t eval_infix(Value* out, Series* block, uint32_t i);
/// Applies the infix operators that follow a value already in `out`.
uint32_t apply_infix(Value* out, Series* block, uint32_t i);
/// True for a value that works as an infix operator where a word holds it.
inline bool is_operator(const Value& v) {
    return v.type == Type::Native && v.func->infix;
}
/// False when the value at i is certainly no infix operator (the end of the
/// block, not a word, or a word whose cached value is not an operator).
inline bool may_be_operator(Series* block, uint32_t i) {
    if (i >= block->length) return false;
    const Value& w = block->cells[i];
    if (w.type != Type::Word) return false;
    const Value* slot = runtime::cached_slot(w, runtime::g.current);
    return !slot || is_operator(*slot);  // not cached: the caller looks it up
}

/// eval_infix with its commonest case inline: a literal or a plain word
/// not followed by a word (so no operator can follow).
inline uint32_t eval_argument(Value* out, Series* block, uint32_t i) {
    if (i < block->length) {
        Value* v = &block->cells[i];
        if (v->type < Type::Word) {
            runtime::g.near = {block, i};
            *out = *v;
            i++;
            return may_be_operator(block, i) ? apply_infix(out, block, i) : i;
        }
    }
    return eval_infix(out, block, i);
}
/// Evaluates a block from a position in the current context (through its
/// compiled form when it has one); unset! for an empty block.
void run_block(Value* out, Series* block, uint32_t from);
/// Evaluates a block from a position with ctx current; unset! for an empty block.
inline void eval_block(Value* out, Series* block, uint32_t from, Context* ctx) {
    runtime::check_stack();
    Context* saved = runtime::g.current;
    runtime::g.current = ctx;
    run_block(out, block, from);
    runtime::g.current = saved;
}
/// Evaluates a block value in the current context.
inline void eval_block_value(Value* out, const Value& block) {
    eval_block(out, block.series, block.index, runtime::g.current);
}
/// The do native's work: strings are loaded and run, blocks run, functions
/// called with no arguments, other values returned (the native itself loads
/// files, which it resolves against the script's directory).
void do_value(Value* out, const Value& v);
/// Calls a function record with prepared argument cells.
void call_function(Value* out, FunctionRecord* f, Value* cells, int count);
/// Gathers the arguments of fn from the block at i and calls it; returns
/// the index after the arguments.
uint32_t gather_and_call(Value* out, const Value& fn, Series* block, uint32_t i);
/// store_set_word when the word's cache does not already name the slot.
void store_set_word_by_lookup(Value& word, const Value& v);
/// Stores a set-word's value: a bound set-word writes to its context only;
/// an unbound one overwrites the first slot up the chain, else appends to root.
inline void store_set_word(Value& word, const Value& v) {
    // a bound word whose cache names a slot of its own context (unless
    // assignments are being traced)
    Context* ctx = word.word.binding;
    if (ctx && !runtime::g.trace_sets) {
        Value* slot = runtime::cached_slot(word, ctx);
        if (slot && slot >= ctx->values && slot < ctx->values + ctx->count) {
            *slot = v;
            return;
        }
    }
    store_set_word_by_lookup(word, v);
}
/// Reduces a block: each expression evaluated into a new block.
void reduce_block(Value* out, Series* block, uint32_t from);

}  // namespace zorva::eval
