// Making and calling functions: func, does, native, action, op, routine,
// apply, infix, and the evaluator's own natives do, comment, trace, quit, halt.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "eval/function.h"
#include "natives/args.h"
#include "natives/paths.h"
#include "natives/topics.h"
#include "runtime/memory.h"
#include "runtime/series.h"

namespace zorva::natives {

namespace {

Value* set_function(Value* out, FunctionRecord* f) {
    clear(out);
    out->type = f->is_native ? Type::Native : Type::Function;
    out->func = f;
    return out;
}

void n_func(Value* out, Value* args, int) {
    set_function(out, eval::make_function(args[0], args[1]));
}

void n_does(Value* out, Value* args, int) {
    Value spec;
    set_block(&spec, 1);
    set_function(out, eval::make_function(spec, args[0]));
}

// native, action, op and routine share one handler: a declared native
// joined to its table row when a set-word stores it.
void n_native(Value* out, Value* args, int) {
    set_function(out, eval::make_declared_native(args[0]));
}

void n_apply(Value* out, Value* args, int) {
    const Value& fn = args[0];
    const Value& block = args[1];
    if (!(fn.type == Type::Function || fn.type == Type::Native) || block.type != Type::Block) {
        set_none(out);
        return;
    }
    uint32_t n = remaining(block);
    if (n > 64) n = 64;
    int cells_needed = fn.func->cell_count > int(n) ? fn.func->cell_count : int(n);
    Value cells[kMaxCells];
    std::memset(static_cast<void*>(cells), 0, sizeof(Value) * (cells_needed ? cells_needed : 1));
    for (uint32_t k = 0; k < n; k++) cells[k] = block.series->cells[block.index + k];
    eval::call_function(out, fn.func, cells, int(n));
}

void n_infix(Value* out, Value* args, int) {
    Value fn = args[1];
    if (fn.type == Type::Word) {
        Value* slot = chain_lookup(g.current, fn.index);
        if (slot)
            fn = *slot;
        else
            set_none(&fn);
    }
    set_none(out);
    if (args[0].type != Type::String) return;
    Sym name = intern(args[0].series->view(args[0].index));
    if (fn.type == Type::Native) {
        auto* copy = make_record<FunctionRecord>();
        *copy = *fn.func;
        copy->infix = true;
        copy->name = name;
        Value v;
        set_function(&v, copy);
        set_slot(g.current, name, v);
    } else if (fn.type == Type::Function) {
        set_slot(g.current, name, fn);
    }
}

// do of a file! loads the file named as load does (resolved against the
// script's directory); anything else is done by the evaluator.
void n_do(Value* out, Value* args, int) {
    if (args[0].type == Type::File) {
        Value code;
        load_named_file(&code, args[0]);
        eval::eval_block(out, code.series, code.index, g.current);
        return;
    }
    eval::do_value(out, args[0]);
}

void n_none_result(Value* out, Value*, int) {
    set_none(out);
}

// quit and halt end the program through its entry, which closes what is
// open and flushes the output on the way out; quit/return gives the exit
// status (halt has no refinement).
void n_quit(Value*, Value* args, int count) {
    static const Sym ret = sym("return");
    int status = 0;
    if (has_refinement(args, count, ret)) {
        const Value* v = refinement_arg(args, count, ret);
        Value missing;
        set_none(&missing);
        status = static_cast<int>(count_arg(v ? *v : missing, "value") & 0xFF);
    }
    throw QuitSignal{status};
}

}  // namespace

constexpr NativeRow kFunctionRows[] = {
    {"func", n_func},
    {"does", n_does},
    {"native", n_native},
    {"action", n_native},
    {"op", n_native},
    {"routine", n_native},
    {"apply", n_apply},
    {"infix", n_infix},
    {"do", n_do},
    {"comment", n_none_result},
    {"trace", n_none_result, kWholeProcess},
    {"quit", n_quit, kEndsProcess},
    {"halt", n_quit, kEndsProcess},
};

const NativeTable kFunctionNatives{"functions", kFunctionRows};

}  // namespace zorva::natives
