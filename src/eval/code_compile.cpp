// The compiler of blocks: works out the expressions of a block as the
// walker would see them, and gives each node its runner.
#include <algorithm>

#include "eval/code_run.h"
#include "runtime/memory.h"

namespace zorva::eval {

using namespace runtime;

namespace {

constexpr int kMaxDepth = 64;  // deeper nesting is left to the walker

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
        if (slot && is_any_function(slot->type)) return call(NodeKind::Method, i, *slot, depth);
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
        if (gathers_specially(f)) return node(NodeKind::Step, i, kOpen);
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

}  // namespace zorva::eval
