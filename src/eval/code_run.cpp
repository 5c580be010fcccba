// The generic runners of compiled blocks: one per node kind, each doing
// what the walker would do and handing its step to the walker when the
// block or its words are no longer as compiled.
#include "eval/code_run.h"

namespace zorva::eval {

using namespace runtime;

namespace {

constexpr uint32_t kMaxCompiled = 20000;  // longer blocks are walked
constexpr uint8_t kRunsBeforeCompile = 2;
constexpr uint32_t kMissesBeforeDrop = 256;
constexpr uint8_t kMaxDrops = 3;

// The operators of a chain from the k-th on, the value before them in out,
// as the walker's operator step does them; i is where the operand before
// them ended (compiled to end at `expected`).
[[gnu::always_inline]] inline uint32_t operators_from(Node* n, Value* out, Series* s, uint32_t i,
                                                      int k, uint32_t expected) {
    for (; k < n->count; k++) {
        Node* op = n->kids[k];
        if (i != expected) return walk_operators(out, s, i);
        if (!operator_holds(op)) {
            Value* slot = lookup(op->cell, g.current);
            if (!slot || slot->type != Type::Native || slot->func != op->fn)
                return apply_infix(out, s, i);
        }
        expected = op->end;
        FunctionRecord* f = op->fn;
        Node* right = op->kids[0];
        // an integer operand in place needs no copy
        const Value* b = value_in_place(right);
        if (b && out->type == Type::Integer && b->type == Type::Integer &&
            integer_op(out, f->fast_op, out->integer, b->integer)) {
            i = right->end;
            continue;
        }
        Value cells[2];
        i = run_operand(right, &cells[1], s, i + 1);
        if (f->fast_op == FastOp::None || out->type != Type::Integer ||
            cells[1].type != Type::Integer ||
            !integer_op(out, f->fast_op, out->integer, cells[1].integer)) {
            cells[0] = *out;
            call_native(out, f, cells, 2);
        }
    }
    if (i != n->end) return walk_operators(out, s, i);
    return check_after(n, out, s, i);
}

// Takes the compiled arguments of a call from i into cells. Returns the
// number of cells taken: fewer than the node's count when the block is no
// longer as compiled (the walker takes the rest from i).
[[gnu::always_inline]] inline int take_compiled_arguments(Node* n, Value* cells, Series* s,
                                                          uint32_t& i) {
    for (int a = 0; a < n->count; a++) {
        Node* arg = n->kids[a];
        if (!arg) {
            i = take_argument(&cells[a], n->fn->args[a].kind, s, i);
        } else {
            if (i != arg->src) return a;
            i = run_operand(arg, &cells[a], s, i);
        }
    }
    return n->count;
}

// Takes the compiled arguments of a call into cells, then calls.
[[gnu::always_inline]] inline uint32_t gather_into(Node* n, Value* cells, Value* out, Series* s,
                                                   uint32_t i) {
    FunctionRecord* f = n->fn;
    int taken = take_compiled_arguments(n, cells, s, i);
    if (!n->direct || taken != n->count || i != n->end)
        return finish_call(out, f, cells, taken, nullptr, 0, s, i);
    int ncells = f->cell_count;
    for (int c = n->count; c < ncells; c++) set_none(&cells[c]);
    if (f->is_native | f->is_routine)
        call_native(out, f, cells, ncells);
    else
        invoke_function<true>(out, f, cells, ncells);
    return i;
}

// The argument cells, with room for a user function's frame (see
// invoke_function); exactly sized, so that no stale cells lie in them.
[[gnu::always_inline]] inline uint32_t gather(Node* n, Value* out, Series* s, uint32_t i) {
    FunctionRecord* f = n->fn;
    uint32_t ncells = f->cell_count;
    if (f->cells_in_order && f->frame_slots > ncells) ncells = f->frame_slots;
    auto* cells = static_cast<Value*>(alloca((ncells ? ncells : 1) * sizeof(Value)));
    return gather_into(n, cells, out, s, i);
}

}  // namespace

[[gnu::noinline]] uint32_t run_step(Node*, Value* out, Series* s, uint32_t i) {
    return eval_one(out, s, i);
}

uint32_t run_literal(Node* n, Value* out, Series*, uint32_t i) {
    *out = n->cell;
    return i + 1;
}

uint32_t run_variable(Node* n, Value* out, Series* s, uint32_t i) {
    Value* slot = lookup(n->cell, lookup_start(n->cell));
    if (slot && !is_any_function(slot->type)) [[likely]] {
        *out = *slot;
        return i + 1;
    }
    return run_step(n, out, s, i);
}

// An expression that ended elsewhere than compiled: after enough of them
// the block is compiled again from the words' new values.
[[gnu::noinline]] void note_miss(Code* code, Series* s) {
    if (++code->misses > kMissesBeforeDrop && s->code == code) {
        s->code = nullptr;
        s->runs = 0;
        s->drops++;
    }
}

// A block without a compiled form: compiled on its second run (unless too
// long or dropped too often); null while the walker runs it. When errors
// are traced the walker runs everything: it notes where each expression
// starts, which the trace prints around the error.
[[gnu::noinline]] Code* code_when_due(Series* s, uint32_t from) {
    if (s->drops >= kMaxDrops || s->length > kMaxCompiled || ++s->runs < kRunsBeforeCompile ||
        g.trace_errors)
        return nullptr;
    return compile(s, from);
}

// After an expression that ended elsewhere than compiled: the walker goes
// on from there, as in run_block_here.
[[gnu::noinline]] void walk_rest(Code* code, Value* out, Series* s, uint32_t i) {
    note_miss(code, s);
    while (i < s->length && g.status == kRunning) i = eval_argument(out, s, i);
}

uint32_t run_field(Node* n, Value* out, Series* s, uint32_t i) {
    const Value* slot = object_field(n->cell.series);
    if (slot && !is_any_function(slot->type)) [[likely]] {
        *out = *slot;
        return i + 1;
    }
    return run_step(n, out, s, i);
}

uint32_t run_get_word(Node* n, Value* out, Series* s, uint32_t i) {
    const Value* slot = lookup(n->cell, lookup_start(n->cell));
    if (!slot) return run_step(n, out, s, i);  // not defined: the walker raises
    *out = *slot;
    return i + 1;
}

uint32_t run_paren(Node* n, Value* out, Series*, uint32_t i) {
    return paren_here(n, out, i);
}

uint32_t run_set_word(Node* n, Value* out, Series* s, uint32_t i) {
    i = run(n->kids[0], out, s, i + 1);
    name_function_value(*out, n->cell.index);
    store_set_word(n->cell, *out);
    return i;
}

uint32_t run_set_path(Node* n, Value* out, Series* s, uint32_t i) {
    i = run(n->kids[0], out, s, i + 1);
    set_path(n->cell, *out);
    return i;
}

// The end of a chain: the word after it may have become an operator since
// compiling; then the walker applies it.
[[gnu::noinline]] uint32_t check_after_slow(Node* after, Value* out, Series* s, uint32_t i) {
    Value* slot = lookup_slow(after->cell, g.current);
    if (slot && is_operator(*slot)) return apply_infix(out, s, i);
    return i;
}

// An operand and its operators.
[[gnu::noinline]] uint32_t run_chain(Node* n, Value* out, Series* s, uint32_t i) {
    Node* first = n->kids[0];
    i = run_operand(first, out, s, i);
    return operators_from(n, out, s, i, 1, first->end);
}

[[gnu::noinline]] uint32_t run_operators(Node* n, Value* out, Series* s, uint32_t i) {
    return operators_from(n, out, s, i, 1, n->kids[0]->end);
}

// A step compiled with no operator after it but a word: that word may have
// become an operator since (run_chain without operators).
uint32_t run_checked_step(Node* n, Value* out, Series* s, uint32_t i) {
    i = run_operand(n->kids[0], out, s, i);
    if (i != n->end) [[unlikely]]
        return walk_operators(out, s, i);
    return check_after(n, out, s, i);
}

// A chain of one operator whose operands are literals or variables: when
// both are integers and the operator has an inline integer case, the
// result is computed from the operands where they stand. Reading them has
// no effect, so reading both before checking the operator changes nothing.
uint32_t run_chain_simple(Node* n, Value* out, Series* s, uint32_t i) {
    Node* op = n->kids[1];
    const Value* a = value_in_place(n->kids[0]);
    const Value* b = value_in_place(op->kids[0]);
    if (a && b && a->type == Type::Integer && b->type == Type::Integer && operator_holds(op) &&
        integer_op(out, op->fn->fast_op, a->integer, b->integer)) [[likely]]
        return check_after(n, out, s, n->end);
    return run_chain(n, out, s, i);
}

uint32_t run_call(Node* n, Value* out, Series* s, uint32_t i) {
    if (!names_compiled_function(n)) [[unlikely]]
        return run_step(n, out, s, i);
    g.near = {s, i};
    return gather(n, out, s, i + 1);
}

uint32_t run_method(Node* n, Value* out, Series* s, uint32_t i) {
    if (!names_compiled_method(n)) [[unlikely]]
        return run_step(n, out, s, i);
    g.near = {s, i};
    return gather(n, out, s, i + 1);
}

void run_block(Value* out, Series* s, uint32_t from) {
    run_block_here(out, s, from);
}

void call_user_function(Value* out, FunctionRecord* f, Value* cells, int count) {
    invoke_function<false>(out, f, cells, count);
}

}  // namespace zorva::eval
