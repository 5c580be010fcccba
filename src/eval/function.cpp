/*
 * Builds function and native records from spec blocks and runs their calls. walk_spec counts a
 * spec once and then fills the arrays that parse_spec allocated to those counts. build_frame lays
 * out the frame and maps each argument cell to a frame slot, and make_function binds the body to
 * that frame. Argument cells are ordered as the formals, then each refinement's flag followed by
 * its own arguments. gather_and_call takes pending path refinements from the globals and sends do
 * and make to their own gatherers. Every other call goes through finish_call and, when refinements
 * may be present, gather_refinements before call_function dispatches.
 */
#include "eval/function.h"

#include <alloca.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "eval/eval.h"
#include "eval/native_hooks.h"
#include "runtime/context.h"
#include "runtime/error.h"
#include "runtime/foreign_hooks.h"
#include "runtime/globals.h"
#include "runtime/memory.h"
#include "runtime/names.h"
#include "text/scanner.h"

namespace zorva::eval {

using namespace runtime;

namespace {

// ---------------------------------------------------------------- specs

template <typename T>
T* gc_array(size_t n) {
    // Callers pass at least 1, so an empty spec still yields a valid array.
    return static_cast<T*>(alloc_scanned(n * sizeof(T)));
}

// A lit-word parameter is taken literally, a get-word as is, and anything else is evaluated.
ParamKind kind_of(Type t) {
    return t == Type::LitWord   ? ParamKind::Literal
           : t == Type::GetWord ? ParamKind::AsIs
                                : ParamKind::Eval;
}

// The binding of the first bound word met depth first in a block, or null.
// A block met again is not searched again: it held no bound word the first
// time (blocks may contain themselves or share inner blocks).
Context* first_binding(Series* s, SeriesSet& seen) {
    // insert fails for a block already visited, which also stops cycles.
    if (!seen.insert(s)) return nullptr;
    // The stack check guards the recursion on deeply nested blocks.
    check_stack();
    for (uint32_t i = 0; i < s->length; i++) {
        const Value& v = s->cells[i];
        if ((v.type == Type::Word || v.type == Type::SetWord || v.type == Type::GetWord) &&
            v.word.binding)
            return v.word.binding;
        if (is_block_like(v.type))
            if (Context* c = first_binding(v.series, seen)) return c;
    }
    return nullptr;
}

// Frame slots: formals, then each refinement and its arguments, then locals.
// Records for each argument cell the (newest) slot that receives it.
void build_frame(FunctionRecord* f, Context* parent) {
    // For the spec [a b /only c /local t] this is 2 + 1 + 1 + 1 = 5 slots.
    uint32_t slots = f->arg_count + f->ref_count + f->ref_arg_total + f->local_count;
    f->frame_slots = slots;
    Context* frame = context_new(parent, slots);
    Value none{};
    // Slots are appended in layout order, each holding a default-constructed value.
    for (int a = 0; a < f->arg_count; a++) append_slot(frame, f->args[a].sym, none);
    for (int r = 0; r < f->ref_count; r++) {
        append_slot(frame, f->refs[r].sym, none);
        for (int k = 0; k < f->refs[r].arg_count; k++)
            append_slot(frame, f->ref_args[f->refs[r].first_arg + k].sym, none);
    }
    for (int l = 0; l < f->local_count; l++) append_slot(frame, f->locals[l], none);
    f->frame = frame;
    // cell_slot maps each argument cell to the frame slot that receives it, and has at least one
    // element.
    f->cell_slot = gc_array<uint32_t>(f->cell_count ? f->cell_count : 1);
    int cell = 0;
    for (int a = 0; a < f->arg_count && cell < f->cell_count; a++)
        f->cell_slot[cell++] = uint32_t(find_slot_index(frame, f->args[a].sym));
    for (int r = 0; r < f->ref_count; r++) {
        if (cell < f->cell_count)
            f->cell_slot[cell++] = uint32_t(find_slot_index(frame, f->refs[r].sym));
        for (int k = 0; k < f->refs[r].arg_count && cell < f->cell_count; k++)
            f->cell_slot[cell++] =
                uint32_t(find_slot_index(frame, f->ref_args[f->refs[r].first_arg + k].sym));
    }
    // The frame inherits the function's helper flag, which creation_context uses to skip helper
    // frames.
    frame->helper_frame = f->helper;
    // cells_in_order holds only when cell c lands in slot c and every other slot is a local. The
    // spec above maps its cells to slots 0 to 3, with 4 + 1 = 5 slots, so it qualifies.
    f->cells_in_order = cell == f->cell_count && f->cell_count + f->local_count == slots;
    for (int c = 0; c < cell && f->cells_in_order; c++)
        f->cells_in_order = f->cell_slot[c] == uint32_t(c);
}

}  // namespace

void fill_frame_by_name(FunctionRecord* f, Context* frame, const Value* cells, int count) {
    static const Value kNone{};
    // Indexed stores are used only when the frame still has the layout build_frame made; otherwise
    // slots are found by symbol, and names missing from the frame are skipped.
    bool direct = frame->count == f->frame_slots && f->cell_slot;
    int cell = 0;
    auto put = [&](Sym sym, const Value& v) {
        if (direct) {
            frame->values[f->cell_slot[cell]] = v;
        } else if (Value* slot = find_slot(frame, sym)) {
            *slot = v;
        }
    };
    // Formal cells beyond count are left untouched.
    for (; cell < f->arg_count && cell < f->cell_count; cell++)
        if (cell < count) put(f->args[cell].sym, cells[cell]);
    for (int r = 0; r < f->ref_count && cell < f->cell_count; r++) {
        // Refinement flags and their arguments beyond count are filled with kNone instead.
        put(f->refs[r].sym, cell < count ? cells[cell] : kNone);
        cell++;
        for (int k = 0; k < f->refs[r].arg_count && cell < f->cell_count; k++, cell++)
            put(f->ref_args[f->refs[r].first_arg + k].sym, cell < count ? cells[cell] : kNone);
    }
}

namespace {

// A linear search that returns -1 when the function has no such refinement.
int find_refinement(const FunctionRecord* f, Sym sym) {
    for (int r = 0; r < f->ref_count; r++)
        if (f->refs[r].sym == sym) return r;
    return -1;
}

}  // namespace

// An evaluated argument goes through eval_argument, operators included. Otherwise the next cell is
// taken unevaluated, and an unset! is produced past the end. Literal parameters turn word-like
// cells into words and replace a get-word by its value, or by unset! when undefined.
uint32_t take_argument(Value* cell, ParamKind kind, Series* s, uint32_t i) {
    if (kind == ParamKind::Eval) return eval_argument(cell, s, i);
    if (i >= s->length) {
        set_unset(cell);
        return i;
    }
    const Value& v = s->cells[i];
    *cell = v;
    if (kind == ParamKind::Literal) {
        if (v.type == Type::Word || v.type == Type::SetWord || v.type == Type::LitWord) {
            cell->type = Type::Word;
        } else if (v.type == Type::GetWord) {
            Value w = v;
            Value* slot = lookup(w, lookup_start(w));
            if (slot)
                *cell = *slot;
            else
                set_unset(cell);
        }
    }
    return i + 1;
}

namespace {

// When do's argument evaluates to a function or native, that function is called with arguments
// gathered from the rest of the block. Any other value is passed to do as its single cell.
uint32_t gather_do(Value* out, FunctionRecord* f, Series* s, uint32_t i) {
    Value v;
    i = eval_infix(&v, s, i);
    if (v.type == Type::Function || v.type == Type::Native) return gather_and_call(out, v, s, i);
    Value cells[1] = {v};
    call_function(out, f, cells, 1);
    return i;
}

uint32_t gather_make(Value* out, FunctionRecord* f, Series* s, uint32_t i) {
    Value cells[4];
    // Cells that are not filled stay zeroed.
    std::memset(static_cast<void*>(cells), 0, sizeof(cells));
    i = eval_infix(&cells[0], s, i);
    int n = 2;
    Type t = cells[0].type == Type::Datatype ? cells[0].datatype : Type::None;
    bool is_datatype = cells[0].type == Type::Datatype;
    // The argument count depends on the datatype. function! takes two more, plus a fourth when a
    // paren or the word make follows. routine! takes three more, and struct! takes one and another
    // if the block has not ended. Anything else takes one.
    if (is_datatype && t == Type::Function) {
        i = eval_infix(&cells[1], s, i);
        i = eval_infix(&cells[2], s, i);
        n = 3;
        static const Sym kMake = intern("make");
        if (i < s->length &&
            (s->cells[i].type == Type::Paren ||
             (s->cells[i].type == Type::Word && canon(s->cells[i].index) == canon(kMake)))) {
            i = eval_infix(&cells[3], s, i);
            n = 4;
        }
    } else if (is_datatype && t == Type::Routine) {
        for (int k = 1; k <= 3; k++) i = eval_infix(&cells[k], s, i);
        n = 4;
    } else if (is_datatype && t == Type::Struct) {
        i = eval_infix(&cells[1], s, i);
        if (i < s->length) i = eval_infix(&cells[2], s, i);
        n = 3;
    } else {
        i = eval_infix(&cells[1], s, i);
    }
    call_function(out, f, cells, n);
    return i;
}

}  // namespace

// ---------------------------------------------------------------- records

namespace {

// Walks a spec block: formal arguments, refinements with their arguments,
// and locals after /local, within the limits. With `f` null it only counts.
struct SpecCounts {
    int args = 0, refs = 0, ref_args = 0, locals = 0;
};

// Two passes share this walk: counting, then filling. /local switches to locals, and any other
// refinement opens a group for the words after it. Words over a limit are dropped, as are a
// refinement beyond kMaxRefinements and its words. Values that are not words or refinements are
// ignored.
SpecCounts walk_spec(const Value& spec, FunctionRecord* f) {
    SpecCounts n;
    if (!is_block_like(spec.type)) return n;
    enum { kFormal, kRefinement, kLocals } mode = kFormal;
    int current_ref = -1;
    static const Sym kLocal = intern("local");
    Series* s = spec.series;
    for (uint32_t i = 0; i < s->length; i++) {
        const Value& v = s->cells[i];
        if (v.type == Type::Refinement) {
            if (canon(v.index) == canon(kLocal)) {
                mode = kLocals;
                continue;
            }
            mode = kRefinement;
            current_ref = n.refs < kMaxRefinements ? n.refs : -1;
            if (current_ref < 0) continue;
            // A refinement records where its arguments begin in ref_args, with a count that grows
            // as they are met.
            if (f) f->refs[current_ref] = Refinement{v.index, uint16_t(n.ref_args), 0};
            n.refs++;
        } else if (v.type == Type::Word || v.type == Type::LitWord || v.type == Type::GetWord) {
            if (mode == kLocals) {
                if (n.locals >= kMaxLocals) continue;
                if (f) f->locals[n.locals] = v.index;
                n.locals++;
            } else if (mode == kFormal) {
                if (n.args >= kMaxArgs) continue;
                if (f) f->args[n.args] = Param{v.index, kind_of(v.type)};
                n.args++;
            } else if (current_ref >= 0 && n.ref_args < kMaxRefArgs) {
                if (f) {
                    f->ref_args[n.ref_args] = Param{v.index, kind_of(v.type)};
                    f->refs[current_ref].arg_count++;
                }
                n.ref_args++;
            }
        }
    }
    return n;
}

}  // namespace

// For [a 'b /only c /local t] the walk counts 2 args, 1 refinement, 1 refinement arg and 1 local.
// cell_count is then 2 + (1 + 1) = 4, clamped to kMaxCells.
void parse_spec(FunctionRecord* f, const Value& spec) {
    SpecCounts n = walk_spec(spec, nullptr);
    f->args = gc_array<Param>(n.args ? n.args : 1);
    f->refs = gc_array<Refinement>(n.refs ? n.refs : 1);
    f->ref_args = gc_array<Param>(n.ref_args ? n.ref_args : 1);
    f->locals = gc_array<Sym>(n.locals ? n.locals : 1);
    walk_spec(spec, f);
    f->arg_count = uint16_t(n.args);
    f->ref_count = uint16_t(n.refs);
    f->ref_arg_total = uint16_t(n.ref_args);
    f->local_count = uint16_t(n.locals);
    int cells = f->arg_count;
    for (int r = 0; r < f->ref_count; r++) cells += f->refs[r].arg_count + 1;
    f->cell_count = uint16_t(cells > kMaxCells ? kMaxCells : cells);
}

// Walks up the caller chain past helper frames, stopping at a frame without a caller.
Context* creation_context() {
    Context* c = g.current;
    while (c && c->helper_frame && c->caller) c = c->caller;
    return c;
}

void set_making_helpers(bool on) {
    g.call.making_helpers = on;
}

// The parent context is the binding of the first bound word in the body, else in the spec, else
// creation_context. Sharing one seen set means a block met in both is searched once. The body is
// bound to the frame only after the frame is built.
FunctionRecord* make_function(const Value& spec, const Value& body) {
    auto* f = make_record<FunctionRecord>();
    f->native_index = -1;
    f->spec = spec;
    f->body = body;
    f->helper = g.call.making_helpers;
    Context* parent = nullptr;
    SeriesSet seen;
    if (is_block_like(body.type)) parent = first_binding(body.series, seen);
    if (!parent && is_block_like(spec.type)) parent = first_binding(spec.series, seen);
    if (!parent) parent = creation_context();
    f->parent = parent;
    parse_spec(f, spec);
    build_frame(f, parent);
    if (is_block_like(body.type)) bind_block(body.series, f->frame, false);
    return f;
}

namespace {

// The operations apply_infix can compute inline on two integers; every other native gets None.
FastOp fast_op_of(std::string_view row_name) {
    static const std::pair<const char*, FastOp> kFastOps[] = {
        {"add", FastOp::Add},
        {"subtract", FastOp::Subtract},
        {"multiply", FastOp::Multiply},
        {"remainder", FastOp::Remainder},
        {"lesser?", FastOp::Lesser},
        {"greater?", FastOp::Greater},
        {"lesser-or-equal?", FastOp::LesserOrEqual},
        {"greater-or-equal?", FastOp::GreaterOrEqual},
        {"equal?", FastOp::Equal},
        {"not-equal?", FastOp::NotEqual}};
    for (const auto& [name, op] : kFastOps)
        if (row_name == name) return op;
    return FastOp::None;
}

}  // namespace

// Internal natives are found by name only while the start-up scripts run.
void assign_native_row(FunctionRecord* f, Sym name) {
    // Public rows are tried first, and internal rows only while making_helpers is set. Rows that
    // are not found get no fast op.
    int row = g_native_hooks.find_row(spelling_view(name));
    if (row < 0 && g.call.making_helpers)
        row = g_native_hooks.find_internal_row(spelling_view(name));
    f->native_index = row;
    f->handler = g_native_hooks.row_handler(row);
    f->fast_op = row >= 0 ? fast_op_of(g_native_hooks.row_name(row)) : FastOp::None;
    f->name = name;
}

FunctionRecord* make_native_record(const char* name, const char* spec_text) {
    auto* f = make_record<FunctionRecord>();
    f->is_native = true;
    Value spec;
    text::load_text(&spec, spec_text);
    f->spec = spec;
    parse_spec(f, spec);
    assign_native_row(f, intern(name));
    return f;
}

// native_index stays -1 here, so name_function_record can assign a row by name when the native is
// first stored under a word.
FunctionRecord* make_declared_native(const Value& spec) {
    auto* f = make_record<FunctionRecord>();
    f->is_native = true;
    f->native_index = -1;
    if (is_block_like(spec.type)) {
        Value copy;
        set_series(&copy, Type::Block, series_copy(spec.series, 0, spec.series->length));
        f->spec = copy;
    } else {
        f->spec = spec;
    }
    parse_spec(f, f->spec);
    return f;
}

// Unassigned natives take the row matching their name, and functions keep their first name.
void name_function_record(const Value& v, Sym name) {
    if (v.type == Type::Native && v.func->native_index < 0 && !v.func->handler &&
        !v.func->is_routine) {
        assign_native_row(v.func, name);
    } else if (v.type == Type::Function && v.func->name == kNoSym) {
        v.func->name = name;
    }
}

void init_special_rows() {
    // The rows are cached so gathers_specially compares indices instead of names.
    g.call.do_row = g_native_hooks.find_row("do");
    g.call.make_row = g_native_hooks.find_row("make");
}

// ---------------------------------------------------------------- calls

namespace {

// Gathers and calls a function that has refinements: given on the path
// (`refs`) or written after the arguments.
[[gnu::noinline]] uint32_t gather_refinements(Value* out, FunctionRecord* f, Value* cells,
                                              int ncells, const Sym* refs, int path_refs, Series* s,
                                              uint32_t i) {
    // given stops a refinement from being gathered twice. Refinements on the path take their
    // arguments evaluated whatever their declared kind, while ones written in the block use the
    // declared kind. Arguments past the clamped cell count are still consumed, into scratch, and
    // discarded.
    bool given[kMaxRefinements] = {};
    auto fill_refinement = [&](int r, bool by_kind) {
        given[r] = true;
        int cell = refinement_cell(f, r);
        for (int k = 0; k < f->refs[r].arg_count; k++) {
            int c = cell + 1 + k;
            Value scratch;
            Value* dest = c < ncells ? &cells[c] : &scratch;
            ParamKind kind = by_kind ? f->ref_args[f->refs[r].first_arg + k].kind : ParamKind::Eval;
            i = take_argument(dest, kind, s, i);
        }
    };
    for (int p = 0; p < path_refs; p++) {
        int r = find_refinement(f, refs[p]);
        if (r >= 0) fill_refinement(r, false);
    }
    while (i < s->length && s->cells[i].type == Type::Refinement) {
        int r = find_refinement(f, s->cells[i].index);
        // An unknown or repeated refinement ends gathering and is left in the block.
        if (r < 0 || given[r]) break;
        i++;
        fill_refinement(r, true);
    }
    // Every flag cell within the cell count becomes true when given and none! otherwise.
    for (int r = 0; r < f->ref_count; r++) {
        int cell = refinement_cell(f, r);
        if (cell >= ncells) break;
        if (given[r])
            set_logic(&cells[cell], true);
        else
            set_none(&cells[cell]);
    }
    call_function(out, f, cells, ncells);
    return i;
}

}  // namespace

bool gathers_specially(const FunctionRecord* f) {
    return f->is_native && f->native_index >= 0 &&
           (f->native_index == g.call.do_row || f->native_index == g.call.make_row);
}

uint32_t gather_and_call(Value* out, const Value& fn, Series* s, uint32_t i) {
    FunctionRecord* f = fn.func;
    int path_refs = g.path_ref_count;
    Sym refs[32];
    if (path_refs) {
        // The path refinements are copied and the count reset before any argument is evaluated,
        // since a path inside an argument could set them again.
        std::memcpy(refs, g.path_refs, sizeof(Sym) * path_refs);
        g.path_ref_count = 0;
    }
    if (gathers_specially(f))
        return f->native_index == g.call.do_row ? gather_do(out, f, s, i)
                                                : gather_make(out, f, s, i);
    int ncells = f->cell_count;
    // The cells live in this call's stack frame, at least one Value, for the duration of the call.
    auto* cells = static_cast<Value*>(alloca((ncells ? ncells : 1) * sizeof(Value)));
    return finish_call(out, f, cells, 0, refs, path_refs, s, i);
}

// taken lets a caller supply leading argument cells already filled. Remaining formals are gathered
// by kind, and all later cells start as none!.
uint32_t finish_call(Value* out, FunctionRecord* f, Value* cells, int taken, const Sym* refs,
                     int path_refs, Series* s, uint32_t i) {
    int ncells = f->cell_count;
    int a = taken;
    for (; a < f->arg_count && a < ncells; a++) i = take_argument(&cells[a], f->args[a].kind, s, i);
    for (int c = a; c < ncells; c++) set_none(&cells[c]);
    // no refinement given (on the path or after the arguments): the flag
    // cells stay none!
    if (f->ref_count == 0 ||
        (path_refs == 0 && (i >= s->length || s->cells[i].type != Type::Refinement))) {
        if (f->is_native)
            call_native(out, f, cells, ncells);
        else
            call_function(out, f, cells, ncells);
        return i;
    }
    return gather_refinements(out, f, cells, ncells, refs, path_refs, s, i);
}

namespace {

// A native or routine record: its handler (a routine goes out through the
// library interface), or the error when it has none.
[[gnu::noinline]] void call_native_record(Value* out, FunctionRecord* f, Value* cells, int count) {
    if (f->is_routine) {
        // A routine goes through the foreign hook and raises native-not-implemented when no hook
        // is installed.
        if (!g_foreign_hooks.call_routine) raise(ErrorId::NativeNotImplemented, "routine");
        g_foreign_hooks.call_routine(out, f, cells, count);
        return;
    }
    if (!f->handler) raise(ErrorId::NativeNotImplemented, f->name ? spelling(f->name) : "?");
    call_native(out, f, cells, count);
}

}  // namespace

void call_function(Value* out, FunctionRecord* f, Value* cells, int count) {
    if (f->is_native | f->is_routine) {
        call_native_record(out, f, cells, count);
        return;
    }
    call_user_function(out, f, cells, count);
}

void call_with_no_arguments(Value* out, FunctionRecord* f) {
    // At least one zeroed cell is allocated, but the count passed is cell_count, which may be 0.
    int n = f->cell_count ? f->cell_count : 1;
    auto* cells = static_cast<Value*>(alloca(n * sizeof(Value)));
    std::memset(static_cast<void*>(cells), 0, n * sizeof(Value));
    call_function(out, f, cells, f->cell_count);
}

}  // namespace zorva::eval
