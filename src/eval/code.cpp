#include "eval/code.h"

#include <alloca.h>

#include "eval/eval.h"
#include "eval/function.h"
#include "eval/native_hooks.h"
#include "eval/path.h"
#include "runtime/context.h"
#include "runtime/globals.h"
#include "runtime/memory.h"

namespace zorva::runtime {

enum class NodeKind : uint8_t {
    Literal,   // a value that evaluates to itself
    Variable,  // a word that held no function
    SetWord,   // a set-word and its value expression (kids[0])
    SetPath,   // a set-path and its value expression (kids[0])
    Paren,     // a paren, done in the current context
    Call,      // a word that named a function, then its arguments
    Method,    // an object/field path that named a function, then its arguments
    Field,     // an object/field path that named no function
    GetWord,   // a get-word: the value of its word, never called
    Chain,     // an operand (kids[0]), then operators (kids[1..])
    Operator,  // an operator word and its right operand (kids[0])
    Step,      // anything else: one walker step from src
};

struct Node;

/// The compiled form of a block that is one expression long, and that
/// expression (kept beside it, to be at hand while the form is checked).
struct KnownBlock {
    Code* code;
    Node* expr;
};

/// Runs a node met at index i of block s; returns the index after what it took.
using Runner = uint32_t (*)(Node* n, Value* out, Series* s, uint32_t i);

struct Node {
    Runner exec;
    NodeKind kind;
    uint16_t count;      // Call, Method: compiled arguments; Chain: operand and operators
    uint32_t src;        // index of the node's first cell
    uint32_t end;        // index after it as compiled (kOpen: unknown)
    Value cell;          // the cell compiled from; words keep their own lookup cache here
    FunctionRecord* fn;  // Call, Method, Operator: the function the word named
    Type fn_type;
    bool direct;  // Call, Method: every argument compiled, no refinement follows
    Node* after;  // Chain: the word after it, checked for becoming an operator
    // Paren, literal block, call of a user function: its block (the body)
    // as last run, when that was one expression long (run_known_block)
    KnownBlock inner;
    // Call, Method run by run_frame_call: the function's frame and body
    // (both fixed for a function), at hand without going through fn
    Context* frame;
    Series* body;
    uint32_t body_from;
    // Call, Method: one per argument (null: taken as written); Chain: the
    // operand, then the operators; Operator: its right operand; SetWord,
    // SetPath: the value. Kept in the node itself, one load away.
    Node* kids[];
};

}  // namespace zorva::runtime

namespace zorva::eval {

using namespace runtime;

namespace {

constexpr uint32_t kOpen = UINT32_MAX;
constexpr int kMaxDepth = 64;             // deeper nesting is left to the walker
constexpr uint32_t kMaxCompiled = 20000;  // longer blocks are walked
constexpr uint8_t kRunsBeforeCompile = 2;
constexpr uint32_t kMissesBeforeDrop = 256;
constexpr uint8_t kMaxDrops = 3;

// ---------------------------------------------------------------- compiling

// Works out the expressions of a block as the walker would see them now.
// It looks words up but evaluates nothing.
class Compiler {
public:
    explicit Compiler(Series* s) : s_(s) {}

    // An argument: one step and the operators after it (eval_infix).
    Node* argument(uint32_t i, int depth) {
        Node* first = step(i, depth);
        uint32_t j = first->end;
        Node* ops[64];
        int n = 0;
        while (j != kOpen && j < s_->length && n < 64) {
            Value& w = s_->cells[j];
            if (w.type != Type::Word) break;
            Value* slot = lookup(w, g.current);
            if (!slot || !is_operator(*slot)) break;
            Node* op = node(NodeKind::Operator, j, kOpen, 1);
            op->cell = w;
            op->fn = slot->func;
            op->count = 1;
            op->kids[0] = step(j + 1, depth + 1);
            op->end = op->kids[0]->end;
            ops[n++] = op;
            j = op->end;
        }
        if (n == 64) j = kOpen;
        bool word_after = j != kOpen && j < s_->length && s_->cells[j].type == Type::Word;
        if (n == 0 && j != kOpen && (!word_after || checks_word_after(first, j))) return first;
        Node* chain = node(NodeKind::Chain, i, j, uint32_t(n + 1));
        chain->count = uint16_t(n + 1);
        chain->kids[0] = first;
        for (int k = 0; k < n; k++) chain->kids[k + 1] = ops[k];
        if (word_after) {
            chain->after = node(NodeKind::Variable, j, j + 1);
            chain->after->cell = s_->cells[j];
        }
        return chain;
    }

private:
    // A set-word whose value is a chain that checks the word at j: between
    // that check and the end of the set-word only the store happens, which
    // changes what the word means only when it is the word stored to.
    bool checks_word_after(const Node* n, uint32_t j) {
        if (n->kind != NodeKind::SetWord) return false;
        const Node* value = n->kids[0];
        return value->kind == NodeKind::Chain && value->after && value->after->src == j &&
               !same_name(n->cell.index, s_->cells[j].index);
    }

    // A node with room for `kids` kids after it.
    Node* node(NodeKind kind, uint32_t src, uint32_t end, uint32_t kids = 0) {
        auto* n = static_cast<Node*>(alloc_scanned(sizeof(Node) + kids * sizeof(Node*)));
        n->kind = kind;
        n->src = src;
        n->end = end;
        if (src < s_->length) n->cell = s_->cells[src];
        return n;
    }

    // One step without the operators after it (eval_step).
    Node* step(uint32_t i, int depth) {
        if (i >= s_->length) return node(NodeKind::Step, i, i);
        if (depth > kMaxDepth) return node(NodeKind::Step, i, kOpen);
        Value& c = s_->cells[i];
        switch (c.type) {
            case Type::Word: {
                Value* slot = lookup(c, lookup_start(c));
                if (!slot) return node(NodeKind::Step, i, kOpen);
                if (!is_any_function(slot->type)) return node(NodeKind::Variable, i, i + 1);
                return call(NodeKind::Call, i, *slot, depth);
            }
            case Type::SetWord:
            case Type::SetPath: {
                Node* n = node(c.type == Type::SetWord ? NodeKind::SetWord : NodeKind::SetPath, i,
                               kOpen, 1);
                n->count = 1;
                n->kids[0] = argument(i + 1, depth + 1);
                n->end = n->kids[0]->end;
                return n;
            }
            case Type::Paren: return node(NodeKind::Paren, i, i + 1);
            case Type::GetWord: return node(NodeKind::GetWord, i, i + 1);
            case Type::LitWord:
            case Type::GetPath: return node(NodeKind::Step, i, i + 1);
            case Type::Path: return path(i, depth);
            default: return node(NodeKind::Literal, i, i + 1);
        }
    }

    // A path: a method call when it names an object's function, else one
    // step expected to take no arguments (it may call something, in which
    // case the walker goes on from where it stopped).
    Node* path(uint32_t i, int depth) {
        Series* segs = s_->cells[i].series;
        Value* slot = object_field(segs);
        if (slot && is_any_function(slot->type))
            return call(NodeKind::Method, i, *slot, depth);
        if (slot) return node(NodeKind::Field, i, i + 1);
        if (segs->length > 0 && segs->cells[0].type == Type::Word) {
            Value* head = lookup(segs->cells[0], lookup_start(segs->cells[0]));
            if (!head || is_any_function(head->type)) return node(NodeKind::Step, i, kOpen);
        }
        return node(NodeKind::Step, i, i + 1);
    }

    // The arguments of a call, compiled while their ends are known.
    Node* call(NodeKind kind, uint32_t i, const Value& fn, int depth) {
        FunctionRecord* f = fn.func;
        if (f->is_routine || gathers_specially(f)) return node(NodeKind::Step, i, kOpen);
        int nargs = std::min<int>(f->arg_count, f->cell_count);
        Node* n = node(kind, i, kOpen, uint32_t(nargs));
        n->fn = f;
        n->fn_type = fn.type;
        uint32_t j = n->src + 1;
        for (int a = 0; a < nargs; a++) {
            if (f->args[a].kind != ParamKind::Eval) {
                if (j < s_->length) j++;
            } else {
                Node* arg = argument(j, depth + 1);
                n->kids[a] = arg;
                j = arg->end;
            }
            n->count = uint16_t(a + 1);
            if (j == kOpen) return n;
        }
        // refinements written after the arguments: the call takes them as it runs
        if (f->ref_count && j < s_->length && s_->cells[j].type == Type::Refinement) return n;
        n->end = j;
        n->direct = n->count == nargs && nargs == f->arg_count;
        return n;
    }

    Series* s_;
};

void assign_runners(Node* n);

Code* compile(Series* s, uint32_t from) {
    s->runs = 0;
    Compiler compiler(s);
    Node* exprs[1024];
    uint32_t count = 0;
    uint32_t i = from;
    while (i < s->length && count < 1024) {
        Node* e = compiler.argument(i, 0);
        exprs[count++] = e;
        i = e->end;
        if (i == kOpen) break;
    }
    auto* code = static_cast<Code*>(alloc_scanned(sizeof(Code) + count * sizeof(Node*)));
    code->from = from;
    code->count = count;
    for (uint32_t k = 0; k < count; k++) {
        assign_runners(exprs[k]);
        code->exprs[k] = exprs[k];
    }
    s->code = code;
    return code;
}

// ---------------------------------------------------------------- running

inline uint32_t run(Node* n, Value* out, Series* s, uint32_t i) {
    return n->exec(n, out, s, i);
}

// What the walker does after a step that ended at i: the operators there.
inline uint32_t walk_operators(Value* out, Series* s, uint32_t i) {
    return may_be_operator(s, i) ? apply_infix(out, s, i) : i;
}

// One walker step: for the rarer kinds, and where a node finds the block or
// its words no longer as compiled.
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

// After an expression that ended elsewhere than compiled: the walker goes
// on from there, as in run_block_here.
[[gnu::noinline]] void walk_rest(Code* code, Value* out, Series* s, uint32_t i) {
    note_miss(code, s);
    while (i < s->length && g.status == kRunning) i = eval_argument(out, s, i);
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

// A block or paren node done in the current context, in the caller's frame.
[[gnu::always_inline]] inline void known_block_here(Node* n, Value* out) {
    check_stack();
    run_known_block(out, n->cell.series, n->cell.index, &n->inner);
}

[[gnu::always_inline]] inline uint32_t paren_here(Node* n, Value* out, uint32_t i) {
    known_block_here(n, out);
    return i + 1;
}

uint32_t run_paren(Node* n, Value* out, Series*, uint32_t i) {
    return paren_here(n, out, i);
}

// An operand of a chain: a paren is done in the chain's own native frame.
[[gnu::always_inline]] inline uint32_t run_operand(Node* n, Value* out, Series* s, uint32_t i) {
    return n->kind == NodeKind::Paren ? paren_here(n, out, i) : run(n, out, s, i);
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

// The end of a chain: the word after it may have become an operator since
// compiling; then the walker applies it.
[[gnu::noinline]] uint32_t check_after_slow(Node* after, Value* out, Series* s, uint32_t i) {
    Value* slot = lookup_slow(after->cell, g.current);
    if (slot && is_operator(*slot)) return apply_infix(out, s, i);
    return i;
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

// An operand and its operators.
[[gnu::noinline]] uint32_t run_chain(Node* n, Value* out, Series* s, uint32_t i) {
    Node* first = n->kids[0];
    i = run_operand(first, out, s, i);
    return operators_from(n, out, s, i, 1, first->end);
}

[[gnu::noinline]] uint32_t run_operators(Node* n, Value* out, Series* s, uint32_t i) {
    return operators_from(n, out, s, i, 1, n->kids[0]->end);
}

// What the right operand of a chain of one operator is, as far as reading
// it in place goes (value_in_place).
enum class RightOperand : uint8_t { Any, Literal, InPlace };

// A chain of one operator with an inline integer case (kOp): run_chain
// without the loop, the operator known. A right operand that is a literal,
// a variable or a field is read in place when it is an integer.
template <FastOp kOp, RightOperand kRight>
uint32_t run_binary(Node* n, Value* out, Series* s, uint32_t i) {
    Node* first = n->kids[0];
    i = run_operand(first, out, s, i);
    Node* op = n->kids[1];
    if (i != first->end || !operator_holds(op)) [[unlikely]]
        return run_operators(n, out, s, i);
    Node* right = op->kids[0];
    if constexpr (kRight != RightOperand::Any) {
        const Value* b = kRight == RightOperand::Literal ? &right->cell : value_in_place(right);
        if (b && out->type == Type::Integer && b->type == Type::Integer &&
            integer_op(out, kOp, out->integer, b->integer)) [[likely]]
            return check_after(n, out, s, n->end);
    }
    Value cells[2];
    i = run_operand(right, &cells[1], s, i + 1);
    if (out->type != Type::Integer || cells[1].type != Type::Integer ||
        !integer_op(out, kOp, out->integer, cells[1].integer)) {
        cells[0] = *out;
        call_native(out, op->fn, cells, 2);
    }
    if (i != n->end) [[unlikely]]
        return walk_operators(out, s, i);
    return check_after(n, out, s, i);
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

// An integer operand read in place: an integer literal, or a variable whose
// word is cached and holds an integer. False sends the chain the long way.
[[gnu::always_inline]] inline bool integer_operand(Node* n, bool literal, int64_t* v) {
    const Value& c = n->cell;
    if (literal) {
        *v = c.integer;
        return true;
    }
    const Value* slot = cached_slot(c, lookup_start(c));
    if (!slot || slot->type != Type::Integer) return false;
    *v = slot->integer;
    return true;
}

constexpr uint8_t kLeftLiteral = 1, kRightLiteral = 2;

// The operands of a simple integer chain read where they stand, when both
// are integers now and its operator word still names its native; false
// sends the chain the long way.
[[gnu::always_inline]] inline bool integer_operands(Node* n, uint8_t literals, int64_t& a,
                                                    int64_t& b) {
    Node* op_node = n->kids[1];
    return integer_operand(n->kids[0], literals & kLeftLiteral, &a) &&
           integer_operand(op_node->kids[0], literals & kRightLiteral, &b) &&
           operator_holds(op_node);
}

// A simple integer chain computed from its operands where they stand.
[[gnu::always_inline]] inline bool integer_chain_value(Node* n, Value* out, FastOp op,
                                                       uint8_t literals) {
    int64_t a, b;
    if (!integer_operands(n, literals, a, b)) return false;
    return integer_op(out, op, a, b);
}

// run_chain_simple for one inline operator and integer literal or variable
// operands, each combination its own runner.
template <FastOp kOp, uint8_t kLiterals>
uint32_t run_integer_chain(Node* n, Value* out, Series* s, uint32_t i) {
    if (integer_chain_value(n, out, kOp, kLiterals)) [[likely]]
        return check_after(n, out, s, n->end);
    return run_chain(n, out, s, i);
}

// A set-word whose value is such a chain, the chain computed in the
// set-word's own runner (run_set_word).
template <FastOp kOp, uint8_t kLiterals>
uint32_t run_set_integer_chain(Node* n, Value* out, Series* s, uint32_t i) {
    Node* chain = n->kids[0];
    if (integer_chain_value(chain, out, kOp, kLiterals)) [[likely]]
        i = check_after(chain, out, s, chain->end);
    else
        i = run_chain(chain, out, s, i + 1);
    name_function_value(*out, n->cell.index);
    store_set_word(n->cell, *out);
    return i;
}

// The runners of an integer chain and of a set-word of one (this last for
// the arithmetic operators only).
struct IntegerRunners {
    Runner chain, set_word;
};

template <FastOp kOp, uint8_t kLiterals>
constexpr IntegerRunners kIntegerRunners = {
    run_integer_chain<kOp, kLiterals>,
    kOp <= FastOp::Remainder ? run_set_integer_chain<kOp, kLiterals> : nullptr};

template <FastOp kOp>
const IntegerRunners* integer_runners(uint8_t literals) {
    switch (literals) {
        case 0: return &kIntegerRunners<kOp, 0>;
        case kLeftLiteral: return &kIntegerRunners<kOp, kLeftLiteral>;
        case kRightLiteral: return &kIntegerRunners<kOp, kRightLiteral>;
        default: return &kIntegerRunners<kOp, kLeftLiteral | kRightLiteral>;
    }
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

// The block a compiled if, either or unless chose by its condition, done
// here as the native would do it (no native handler runs here: the running
// native stays as it is).
template <int kBlocks, bool kWhenTrue>
[[gnu::always_inline]] inline uint32_t take_branch(Node* n, Value* out, bool yes) {
    Node* block;
    if (kBlocks == 2)
        block = yes ? n->kids[1] : n->kids[2];
    else if (yes == kWhenTrue)
        block = n->kids[1];
    else {
        set_none(out);
        return n->end;
    }
    known_block_here(block, out);
    return n->end;
}

// if, either and unless written with literal blocks: the condition is
// compiled, the chosen block done here.
template <int kBlocks, bool kWhenTrue>
uint32_t run_branch(Node* n, Value* out, Series* s, uint32_t i) {
    if (!names_compiled_function(n)) [[unlikely]]
        return run_step(n, out, s, i);
    g.near = {s, i};
    Node* cond = n->kids[0];
    Value test;
    i = run(cond, &test, s, i + 1);
    if (i != cond->end) [[unlikely]] {
        auto* cells = static_cast<Value*>(alloca(n->fn->cell_count * sizeof(Value)));
        cells[0] = test;
        return finish_call(out, n->fn, cells, 1, nullptr, 0, s, i);
    }
    return take_branch<kBlocks, kWhenTrue>(n, out, is_true(test));
}

// run_branch whose condition compares two integer literals or variables
// (kOp, kLiterals as for run_integer_chain) with no word after it: when
// both are integers and the operator word still names its native, the
// comparison chooses the block directly.
template <int kBlocks, bool kWhenTrue, FastOp kOp, uint8_t kLiterals>
uint32_t run_compare_branch(Node* n, Value* out, Series* s, uint32_t i) {
    if (!names_compiled_function(n)) [[unlikely]]
        return run_step(n, out, s, i);
    int64_t a, b;
    if (!integer_operands(n->kids[0], kLiterals, a, b)) [[unlikely]]
        return run_branch<kBlocks, kWhenTrue>(n, out, s, i);
    g.near = {s, i};
    return take_branch<kBlocks, kWhenTrue>(n, out, integer_compare(kOp, a, b));
}

// The call of a user function whose frame is its kArgs argument cells and
// then its locals, kSlots slots in all, with no refinements, every argument
// evaluated and no start-up helper's caller to keep (see frame_call_runner):
// invoke_function with what that shape lets it skip. The cells are written
// before they are read (arguments by gathering, locals from the frame), so
// they need no zeroing.
template <uint32_t kSlots, uint32_t kArgs, bool kMethod>
uint32_t run_frame_call(Node* n, Value* out, Series* s, uint32_t i) {
    if (!(kMethod ? names_compiled_method(n) : names_compiled_function(n))) [[unlikely]]
        return run_step(n, out, s, i);
    g.near = {s, i};
    FunctionRecord* f = n->fn;
    [[gnu::uninitialized]] Value cells[kSlots];
    i++;
    // take_compiled_arguments for a count known here and every argument
    // evaluated (no argument taken as written to test for)
    for (uint32_t a = 0; a < kArgs; a++) {
        Node* arg = n->kids[a];
        if (i != arg->src) [[unlikely]]
            return finish_call(out, f, cells, int(a), nullptr, 0, s, i);
        i = run_operand(arg, &cells[a], s, i);
    }
    if (i != n->end) [[unlikely]]
        return finish_call(out, f, cells, int(kArgs), nullptr, 0, s, i);
    Context* frame = n->frame;
    if (frame->count != kSlots || g.status != kRunning) [[unlikely]] {
        invoke_function<true>(out, f, cells, f->cell_count);
        return i;
    }
    check_stack();
    trade_cells_with_frame<kSlots>(cells, frame->values, kArgs, kSlots);
    Context* caller_context = g.current;
    g.current = frame;
    run_known_block<true>(out, n->body, n->body_from, &n->inner);
    g.current = caller_context;
    end_call<kSlots>(out, frame, cells, kSlots);
    return i;
}

// The runner of run_frame_call for a frame of kSlots slots, kArgs of them
// arguments (up to kSlots).
template <uint32_t kSlots, uint32_t kArgs = 0>
Runner frame_call_of(uint32_t args, bool method) {
    if constexpr (kArgs < kSlots) {
        if (args != kArgs) return frame_call_of<kSlots, kArgs + 1>(args, method);
    }
    return method ? run_frame_call<kSlots, kArgs, true> : run_frame_call<kSlots, kArgs, false>;
}


// ---------------------------------------------------------------- runners

bool is_literal_block(const Node* n) {
    return n && n->kind == NodeKind::Literal && n->cell.type == Type::Block;
}

// pick.operator()<kOp>() for the operator `op` known only when compiling
// (each runner template is picked by its operator); `none` for FastOp::None.
template <typename R, typename Pick>
R with_fast_op(FastOp op, R none, const Pick& pick) {
    switch (op) {
        case FastOp::Add: return pick.template operator()<FastOp::Add>();
        case FastOp::Subtract: return pick.template operator()<FastOp::Subtract>();
        case FastOp::Multiply: return pick.template operator()<FastOp::Multiply>();
        case FastOp::Remainder: return pick.template operator()<FastOp::Remainder>();
        case FastOp::Lesser: return pick.template operator()<FastOp::Lesser>();
        case FastOp::Greater: return pick.template operator()<FastOp::Greater>();
        case FastOp::LesserOrEqual: return pick.template operator()<FastOp::LesserOrEqual>();
        case FastOp::GreaterOrEqual: return pick.template operator()<FastOp::GreaterOrEqual>();
        case FastOp::Equal: return pick.template operator()<FastOp::Equal>();
        case FastOp::NotEqual: return pick.template operator()<FastOp::NotEqual>();
        case FastOp::None: break;
    }
    return none;
}

const IntegerRunners* integer_runners(const Node* n);

template <int kBlocks, bool kWhenTrue, FastOp kOp>
Runner compare_branch_of(bool right_literal) {
    return right_literal ? run_compare_branch<kBlocks, kWhenTrue, kOp, kRightLiteral>
                         : run_compare_branch<kBlocks, kWhenTrue, kOp, 0>;
}

// run_compare_branch for a condition that compares a variable with an
// integer literal or another variable; run_branch for other conditions.
template <int kBlocks, bool kWhenTrue>
Runner branch_of(const Node* cond) {
    Runner general = run_branch<kBlocks, kWhenTrue>;
    const IntegerRunners* integer = cond->after ? nullptr : integer_runners(cond);
    if (!integer || cond->kids[0]->kind != NodeKind::Variable) return general;
    bool literal = cond->kids[1]->kids[0]->kind == NodeKind::Literal;
    return with_fast_op(cond->kids[1]->fn->fast_op, general, [&]<FastOp kOp>() {
        if constexpr (kOp >= FastOp::Lesser)
            return compare_branch_of<kBlocks, kWhenTrue, kOp>(literal);
        else
            return general;  // not a comparison
    });
}

Runner branch_runner(const Node* n) {
    static const int if_row = g_native_hooks.find_row("if");
    static const int either_row = g_native_hooks.find_row("either");
    static const int unless_row = g_native_hooks.find_row("unless");
    const FunctionRecord* f = n->fn;
    if (!f->is_native || f->is_routine || !f->handler || f->native_index < 0 || n->end == kOpen ||
        !n->kids[0])
        return nullptr;
    if (f->native_index == either_row && n->count == 3 && is_literal_block(n->kids[1]) &&
        is_literal_block(n->kids[2]))
        return branch_of<2, true>(n->kids[0]);
    if (n->count == 2 && is_literal_block(n->kids[1])) {
        if (f->native_index == if_row) return branch_of<1, true>(n->kids[0]);
        if (f->native_index == unless_row) return branch_of<1, false>(n->kids[0]);
    }
    return nullptr;
}

// run_frame_call for a call of a user function of the shape it takes,
// with every argument compiled (its frame and body noted in the node);
// null for other calls.
Runner frame_call_runner(Node* n) {
    const FunctionRecord* f = n->fn;
    if (f->is_native || f->is_routine || !n->direct || f->ref_count || !f->cells_in_order ||
        !f->frame || f->frame->helper_frame || f->frame->count != f->frame_slots ||
        !is_block_like(f->body.type))
        return nullptr;
    for (int a = 0; a < n->count; a++)
        if (!n->kids[a]) return nullptr;  // an argument taken as written
    n->frame = f->frame;
    n->body = f->body.series;
    n->body_from = f->body.index;
    bool method = n->kind == NodeKind::Method;
    uint32_t args = f->cell_count;
    switch (f->frame_slots) {
        case 1: return frame_call_of<1>(args, method);
        case 2: return frame_call_of<2>(args, method);
        case 3: return frame_call_of<3>(args, method);
        case 4: return frame_call_of<4>(args, method);
        default: return nullptr;
    }
}

bool is_simple_operand(const Node* n) {
    return n->kind == NodeKind::Literal || n->kind == NodeKind::Variable ||
           n->kind == NodeKind::Field;
}

bool is_integer_literal(const Node* n) {
    return n->kind == NodeKind::Literal && n->cell.type == Type::Integer;
}

bool is_simple_chain(const Node* n) {
    return n->count == 2 && n->end != kOpen && is_simple_operand(n->kids[0]) &&
           is_simple_operand(n->kids[1]->kids[0]) && n->kids[1]->fn->fast_op != FastOp::None;
}

// The runners of a simple chain whose operands are integer literals or
// variables: one per operator and operand kinds. Null for other nodes.
const IntegerRunners* integer_runners(const Node* n) {
    if (n->kind != NodeKind::Chain || !is_simple_chain(n)) return nullptr;
    const Node* left = n->kids[0];
    const Node* right = n->kids[1]->kids[0];
    bool l = is_integer_literal(left), r = is_integer_literal(right);
    if ((!l && left->kind != NodeKind::Variable) || (!r && right->kind != NodeKind::Variable))
        return nullptr;
    FastOp op = n->kids[1]->fn->fast_op;
    uint8_t literals = uint8_t((l ? kLeftLiteral : 0) | (r ? kRightLiteral : 0));
    return with_fast_op(op, static_cast<const IntegerRunners*>(nullptr),
                        [&]<FastOp kOp>() { return integer_runners<kOp>(literals); });
}

template <FastOp kOp>
Runner binary_of(RightOperand right) {
    switch (right) {
        case RightOperand::Literal: return run_binary<kOp, RightOperand::Literal>;
        case RightOperand::InPlace: return run_binary<kOp, RightOperand::InPlace>;
        default: return run_binary<kOp, RightOperand::Any>;
    }
}

// run_binary for a chain of one operator with an inline integer case,
// run_chain for other chains.
Runner binary_runner(const Node* n) {
    if (n->count != 2 || n->end == kOpen) return run_chain;
    const Node* right = n->kids[1]->kids[0];
    RightOperand simple = right->kind == NodeKind::Literal ? RightOperand::Literal
                          : is_simple_operand(right)        ? RightOperand::InPlace
                                                            : RightOperand::Any;
    Runner general = run_chain;
    return with_fast_op(n->kids[1]->fn->fast_op, general,
                        [&]<FastOp kOp>() { return binary_of<kOp>(simple); });
}

// Gives each node of a tree the runner for its kind.
void assign_runners(Node* n) {
    if (!n) return;
    switch (n->kind) {
        case NodeKind::Literal: n->exec = run_literal; break;
        case NodeKind::Variable: n->exec = run_variable; break;
        case NodeKind::SetWord: {
            const IntegerRunners* integer = integer_runners(n->kids[0]);
            n->exec = integer && integer->set_word ? integer->set_word : run_set_word;
            break;
        }
        case NodeKind::SetPath: n->exec = run_set_path; break;
        case NodeKind::Paren: n->exec = run_paren; break;
        case NodeKind::Chain:
            if (n->count == 1)
                n->exec = run_checked_step;
            else if (!is_simple_chain(n))
                n->exec = binary_runner(n);
            else if (const IntegerRunners* integer = integer_runners(n))
                n->exec = integer->chain;
            else
                n->exec = run_chain_simple;
            break;
        case NodeKind::Method: {
            Runner frame_call = frame_call_runner(n);
            n->exec = frame_call ? frame_call : run_method;
            break;
        }
        case NodeKind::Field: n->exec = run_field; break;
        case NodeKind::GetWord: n->exec = run_get_word; break;
        case NodeKind::Call: {
            Runner special = branch_runner(n);
            if (!special) special = frame_call_runner(n);
            n->exec = special ? special : run_call;
            break;
        }
        case NodeKind::Operator:
        case NodeKind::Step: n->exec = run_step; break;
    }
    for (int k = 0; k < n->count; k++) assign_runners(n->kids[k]);
    assign_runners(n->after);
}

}  // namespace

void run_block(Value* out, Series* s, uint32_t from) {
    run_block_here(out, s, from);
}

void call_user_function(Value* out, FunctionRecord* f, Value* cells, int count) {
    invoke_function<false>(out, f, cells, count);
}

}  // namespace zorva::eval
