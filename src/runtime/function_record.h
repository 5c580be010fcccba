// The record behind function!, native!, op! and routine! values.
#pragma once

#include <cstdint>

#include "runtime/value.h"

namespace zorva::runtime {

/// How a formal argument is taken from the calling block.
enum class ParamKind : uint8_t {
    Eval = 0,     // evaluated (word)
    Literal = 1,  // taken as written, words turned into word! ('word)
    AsIs = 2,     // taken exactly as written (:word)
};

struct Param {
    Sym sym;
    ParamKind kind;
};

struct Refinement {
    Sym sym;             // name without the slash
    uint16_t first_arg;  // index of its first argument in ref_args
    uint16_t arg_count;
};

/// A native handler: writes its result into `out`; `args` holds the
/// argument cells laid out by the native's spec, `count` of them.
using NativeFn = void (*)(Value* out, Value* args, int count);

constexpr int kMaxArgs = 255;
constexpr int kMaxRefinements = 64;
constexpr int kMaxRefArgs = 256;
constexpr int kMaxLocals = 255;
constexpr int kMaxCells = 500;

/// Natives whose integer-by-integer case the evaluator computes inline.
enum class FastOp : uint8_t {
    None = 0,
    Add,
    Subtract,
    Multiply,
    Remainder,
    Lesser,
    Greater,
    LesserOrEqual,
    GreaterOrEqual,
    Equal,
    NotEqual
};

struct FunctionRecord {
    Sym name;         // set when a set-word first names it
    Context* parent;  // user functions: the frame's parent
    Context* frame;   // user functions: argument, refinement and local slots
    Value spec;       // the spec block
    Value body;       // the body block (user functions)
    bool is_native;
    bool infix;            // operator natives
    int32_t native_index;  // row of the native table, -1 when unassigned
    NativeFn handler;      // the row's handler, cached
    FastOp fast_op;        // inline integer case of this native, if any
    bool is_routine;
    bool helper;             // made by start-up scripts: creation sees through its frame
    void* routine;           // descriptor of an external routine
    uint16_t arg_count;      // formal arguments
    uint16_t ref_count;      // refinements
    uint16_t ref_arg_total;  // arguments of all refinements
    uint16_t local_count;
    Param* args;
    Refinement* refs;
    Param* ref_args;
    Sym* locals;
    uint16_t cell_count;   // argument cells a call passes (capped at kMaxCells)
    uint32_t* cell_slot;   // user functions: frame slot receiving each cell
    uint32_t frame_slots;  // user functions: slots of the frame as built
    bool cells_in_order;   // user functions: cell c goes to slot c, locals after them
};

/// Index of the flag cell of refinement r in the argument cells.
inline int refinement_cell(const FunctionRecord* f, int r) {
    int cell = f->arg_count;
    for (int k = 0; k < r; k++) cell += f->refs[k].arg_count + 1;
    return cell;
}

}  // namespace zorva::runtime
