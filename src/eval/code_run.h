// What the runners of compiled blocks share: the steps inlined into them
// (running a block, calling a user function, reading operands in place)
// and the runners and pickers the compiler gives the nodes. Internal to
// the code_*.cpp files.
#pragma once

#include <alloca.h>

#include "eval/code_node.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "eval/path.h"
#include "runtime/context.h"
#include "runtime/globals.h"

namespace zorva::eval {

// The runners' bodies name the runtime's values, contexts and globals
// unqualified, as in the files that include this header.
using namespace runtime;

// ---------------------------------------------------------------- compiling

/// Compiles the block from `from` and keeps the form in s->code.
Code* compile(Series* s, uint32_t from);

// ---------------------------------------------------------------- runners

// generic runners (code_run.cpp)
uint32_t run_literal(Node* n, Value* out, Series* s, uint32_t i);
uint32_t run_variable(Node* n, Value* out, Series* s, uint32_t i);
uint32_t run_field(Node* n, Value* out, Series* s, uint32_t i);
uint32_t run_get_word(Node* n, Value* out, Series* s, uint32_t i);
uint32_t run_paren(Node* n, Value* out, Series* s, uint32_t i);
uint32_t run_set_word(Node* n, Value* out, Series* s, uint32_t i);
uint32_t run_set_path(Node* n, Value* out, Series* s, uint32_t i);
uint32_t run_checked_step(Node* n, Value* out, Series* s, uint32_t i);
uint32_t run_chain_simple(Node* n, Value* out, Series* s, uint32_t i);
uint32_t run_call(Node* n, Value* out, Series* s, uint32_t i);
uint32_t run_method(Node* n, Value* out, Series* s, uint32_t i);
/// One walker step: for the rarer kinds, and where a node finds the block
/// or its words no longer as compiled.
[[gnu::noinline]] uint32_t run_step(Node* n, Value* out, Series* s, uint32_t i);
/// An operand and its operators.
[[gnu::noinline]] uint32_t run_chain(Node* n, Value* out, Series* s, uint32_t i);
/// The operators of a chain, the operand before them already in out.
[[gnu::noinline]] uint32_t run_operators(Node* n, Value* out, Series* s, uint32_t i);

// the slow ends of the inline steps below (code_run.cpp)
[[gnu::noinline]] void note_miss(Code* code, Series* s);
[[gnu::noinline]] Code* code_when_due(Series* s, uint32_t from);
[[gnu::noinline]] void walk_rest(Code* code, Value* out, Series* s, uint32_t i);
[[gnu::noinline]] uint32_t check_after_slow(Node* after, Value* out, Series* s, uint32_t i);

// specialised runners, picked for a node by its shape (code_special.cpp)

/// The runners of an integer chain and of a set-word of one (this last for
/// the arithmetic operators only).
struct IntegerRunners {
    Runner chain, set_word;
};

/// A chain of one operator with an inline integer case whose operands are
/// literals, variables or fields.
bool is_simple_chain(const Node* n);
/// The runners of a simple chain whose operands are integer literals or
/// variables: one per operator and operand kinds. Null for other nodes.
const IntegerRunners* integer_runners(const Node* n);
/// run_binary for a chain of one operator with an inline integer case,
/// run_chain for other chains.
Runner binary_runner(const Node* n);
/// The branch runner of a compiled if, either or unless; null for other calls.
Runner branch_runner(const Node* n);
/// run_frame_call for a call of a user function of the shape it takes,
/// with every argument compiled (its frame and body noted in the node);
/// null for other calls.
Runner frame_call_runner(Node* n);

// ---------------------------------------------------------------- inline steps

inline uint32_t run(Node* n, Value* out, Series* s, uint32_t i) {
    return n->exec(n, out, s, i);
}

// What the walker does after a step that ended at i: the operators there.
inline uint32_t walk_operators(Value* out, Series* s, uint32_t i) {
    return may_be_operator(s, i) ? apply_infix(out, s, i) : i;
}

// run_block, inline in the runners that do blocks (fewer native frames per
// nested block).
[[gnu::always_inline]] inline void run_block_here(Value* out, Series* s, uint32_t from) {
    Code* code = s->code;
    if (!code) [[unlikely]]
        code = code_when_due(s, from);
    uint32_t i = from;
    if (code && code->from == from) {
        if (code->count == 1 && g.status == kRunning) {
            Node* e = code->exprs[0];  // one expression: run without the loop
            i = e->exec(e, out, s, from);
            if (i != e->end) [[unlikely]]
                note_miss(code, s);
        } else {
            // each expression starts where the one before it ended as
            // compiled; one that ends elsewhere leaves the rest to the walker
            uint32_t k = 0;
            for (; k < code->count; k++) {
                Node* e = code->exprs[k];
                if (g.status != kRunning || s->code != code) break;
                i = e->exec(e, out, s, i);
                if (i != e->end) [[unlikely]] {
                    note_miss(code, s);
                    k++;
                    break;
                }
            }
            if (k == 0) set_unset(out);  // nothing run (yet): the value of an empty block
        }
    } else {
        set_unset(out);
    }
    while (i < s->length && g.status == kRunning) i = eval_argument(out, s, i);
}

// The compiled form of a block run from `from` when it is one expression
// that takes the whole block; nulls otherwise.
inline KnownBlock single_expression(Series* s, uint32_t from) {
    Code* code = s->code;
    if (code && code->from == from && code->count == 1 && code->exprs[0]->end == s->length)
        return {code, code->exprs[0]};
    return {nullptr, nullptr};
}

// run_block_here for a block that a node runs each time: `*known` keeps the
// block's compiled form when it is one expression (single_expression), and
// while the block keeps that form the expression is run straight away.
// kNothingPending: the caller knows that no break or return is pending.
template <bool kNothingPending = false>
[[gnu::always_inline]] inline void run_known_block(Value* out, Series* s, uint32_t from,
                                                   KnownBlock* known) {
    Code* code = known->code;
    if (code && s->code == code && (kNothingPending || g.status == kRunning)) [[likely]] {
        Node* e = known->expr;
        uint32_t end = e->exec(e, out, s, from);
        if (end != e->end) [[unlikely]]
            walk_rest(code, out, s, end);
        return;
    }
    run_block_here(out, s, from);
    *known = single_expression(s, from);
}

// Copies a frame's few cells in a loop (a call of memcpy costs more).
[[gnu::always_inline]] inline void copy_cells(Value* to, const Value* from, uint32_t n) {
    for (uint32_t k = 0; k < n; k++) {
        to[k] = from[k];
        asm("" : "+r"(k));  // keeps the loop from becoming a memcpy call
    }
}

// Before a call whose frame is laid out as its argument cells and then its
// locals (`slots` in all; kSlots when known when compiling, which lets the
// loop unroll): the argument cells trade places with the frame's first
// values and the locals are copied after them, so that the cells hold the
// frame as it was (for end_call), without a second copy of it.
template <uint32_t kSlots = 0>
[[gnu::always_inline]] inline void trade_cells_with_frame(Value* cells, Value* values,
                                                          uint32_t args, uint32_t slots) {
    if constexpr (kSlots != 0) slots = kSlots;
    for (uint32_t k = 0; k < slots; k++) {
        Value v = values[k];
        if (k < args) values[k] = cells[k];
        cells[k] = v;
    }
}

// After a call: the frame's values put back from `saved` (count of them,
// or kSlots when known when compiling; slots appended since are dropped),
// and the returned value taken when a return ended the call.
template <uint32_t kSlots = 0>
[[gnu::always_inline]] inline void end_call(Value* out, Context* frame, const Value* saved,
                                            uint32_t count) {
    if constexpr (kSlots != 0) {
        count = kSlots;
        for (uint32_t k = 0; k < kSlots; k++) frame->values[k] = saved[k];
    } else {
        copy_cells(frame->values, saved, count);
    }
    if (frame->count != count) context_restore_count(frame, count);
    if (g.status == kReturn) {
        g.status = kRunning;
        *out = g.return_cell;
    }
}

// The call of a user function (call_user_function), inline where compiled
// calls make it. With kCellsHoldFrame the caller's cells have room for every
// slot of the frame: when the frame is laid out as the cells, they trade
// places with its values (no second copy of the frame is made).
template <bool kCellsHoldFrame>
[[gnu::always_inline]] inline void invoke_function(Value* out, FunctionRecord* f, Value* cells,
                                                   int count) {
    check_stack();
    if (g.status != kRunning) {
        // a break, return or exit already pending (set while the arguments
        // were gathered) belongs to the caller: this call must not take it
        set_none(out);
        return;
    }
    Context* frame = f->frame;
    if (!frame) frame = context_new(g.current);
    uint32_t saved_count = frame->count;
    Value* saved;
    if (kCellsHoldFrame && f->cells_in_order && saved_count == f->frame_slots) {
        saved = cells;
        trade_cells_with_frame(cells, frame->values, f->cell_count, saved_count);
    } else {
        // exactly sized, so that no stale cells of earlier calls lie in this
        // frame for the collector to keep alive
        saved = static_cast<Value*>(alloca((saved_count ? saved_count : 1) * sizeof(Value)));
        copy_cells(saved, frame->values, saved_count);
        fill_frame(f, frame, cells, count);
    }
    Context* saved_caller = frame->caller;
    if (frame->helper_frame) frame->caller = creation_context();
    if (is_block_like(f->body.type)) {
        Context* caller_context = g.current;
        g.current = frame;
        run_block_here(out, f->body.series, f->body.index);
        g.current = caller_context;
    } else {
        set_none(out);
    }
    frame->caller = saved_caller;
    end_call(out, frame, saved, saved_count);
}

// A block or paren node done in the current context, in the caller's frame.
[[gnu::always_inline]] inline void known_block_here(Node* n, Value* out) {
    check_stack();
    run_known_block(out, n->cell.series, n->cell.index, &n->inner);
}

[[gnu::always_inline]] inline uint32_t paren_here(Node* n, Value* out, uint32_t i) {
    known_block_here(n, out);
    return i + 1;
}

// An operand of a chain: a paren is done in the chain's own native frame.
[[gnu::always_inline]] inline uint32_t run_operand(Node* n, Value* out, Series* s, uint32_t i) {
    return n->kind == NodeKind::Paren ? paren_here(n, out, i) : run(n, out, s, i);
}

// The value a literal or a variable node stands for, read in place (no
// copy); null for other nodes and for a variable whose word is not cached
// or now holds a function.
inline const Value* value_in_place(Node* n) {
    if (n->kind == NodeKind::Literal) return &n->cell;
    if (n->kind == NodeKind::Field) {
        const Value* slot = object_field(n->cell.series);
        return slot && !is_any_function(slot->type) ? slot : nullptr;
    }
    if (n->kind != NodeKind::Variable) return nullptr;
    const Value* slot = cached_slot(n->cell, lookup_start(n->cell));
    return slot && !is_any_function(slot->type) ? slot : nullptr;
}

// The operator word of an operator node, when it still names the native it
// was compiled for.
inline bool operator_holds(Node* op) {
    const Value* slot = cached_slot(op->cell, g.current);
    return slot && slot->type == Type::Native && slot->func == op->fn;
}

[[gnu::always_inline]] inline uint32_t check_after(Node* n, Value* out, Series* s, uint32_t i) {
    Node* after = n->after;
    if (!after) return i;
    const Value* slot = cached_slot(after->cell, g.current);
    if (!slot) [[unlikely]]
        return check_after_slow(after, out, s, i);
    if (is_operator(*slot)) return apply_infix(out, s, i);
    return i;
}

// The word of a call step still names the function it was compiled for
// (and no path has left refinements for the next call).
inline bool names_compiled_function(Node* n) {
    const Value* slot = lookup(n->cell, lookup_start(n->cell));
    return slot && slot->type == n->fn_type && slot->func == n->fn && !g.path_ref_count;
}

// The path of a method step still names the function it was compiled for;
// a method takes no refinements from its path.
inline bool names_compiled_method(Node* n) {
    Value* slot = object_field(n->cell.series);
    if (!slot || slot->type != n->fn_type || slot->func != n->fn) return false;
    g.path_ref_count = 0;
    return true;
}

}  // namespace zorva::eval
