// The tree a block is compiled to (see eval/code.h): a node per
// expression and sub-expression the walker would find, each with the
// runner that does it. Shared by the compiler and the runners.
#pragma once

#include <cstdint>

#include "eval/code.h"
#include "eval/eval.h"

namespace zorva::eval {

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

constexpr uint32_t kOpen = UINT32_MAX;  // Node::end of a node whose end is not known

}  // namespace zorva::eval
