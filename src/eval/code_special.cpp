// The specialised runners of compiled blocks: chains of one operator with
// an inline integer case, if, either and unless with literal blocks, and
// calls of user functions of a known frame shape, each picked for a node
// by its shape when compiling.
#include "eval/code_run.h"
#include "eval/native_hooks.h"

namespace zorva::eval {

using namespace runtime;

namespace {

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

// ---------------------------------------------------------------- picking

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

bool is_simple_operand(const Node* n) {
    return n->kind == NodeKind::Literal || n->kind == NodeKind::Variable ||
           n->kind == NodeKind::Field;
}

bool is_integer_literal(const Node* n) {
    return n->kind == NodeKind::Literal && n->cell.type == Type::Integer;
}

template <FastOp kOp>
Runner binary_of(RightOperand right) {
    switch (right) {
        case RightOperand::Literal: return run_binary<kOp, RightOperand::Literal>;
        case RightOperand::InPlace: return run_binary<kOp, RightOperand::InPlace>;
        default: return run_binary<kOp, RightOperand::Any>;
    }
}

}  // namespace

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

// run_binary for a chain of one operator with an inline integer case,
// run_chain for other chains.
Runner binary_runner(const Node* n) {
    if (n->count != 2 || n->end == kOpen) return run_chain;
    const Node* right = n->kids[1]->kids[0];
    RightOperand simple = right->kind == NodeKind::Literal ? RightOperand::Literal
                          : is_simple_operand(right)       ? RightOperand::InPlace
                                                           : RightOperand::Any;
    Runner general = run_chain;
    return with_fast_op(n->kids[1]->fn->fast_op, general,
                        [&]<FastOp kOp>() { return binary_of<kOp>(simple); });
}

}  // namespace zorva::eval
