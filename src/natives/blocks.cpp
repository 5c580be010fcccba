// Block builders: reduce, compose, use, collect and keep.
#include "natives/flow.h"
#include "natives/topics.h"
#include "runtime/context.h"
#include "runtime/series.h"

namespace zorva::natives {

namespace {

void n_reduce(Value* out, Value* args, int) {
    const Value& value = args[0];
    if (is_any_block(value.type))
        eval::reduce_block(out, value.series, value.index);
    else
        *out = value;
}

// Every element of the argument's series, from its head, is copied; each
// paren is replaced by its value (the one value of a one-element block).
void n_compose(Value* out, Value* args, int) {
    const Value& value = args[0];
    if (!is_any_block(value.type)) {
        *out = value;
        return;
    }
    Series* s = value.series;
    Value result, v;
    set_block(&result, s->length);
    for (uint32_t i = 0; i < s->length; i++) {
        if (s->cells[i].type != Type::Paren) {
            series_append_cell(result.series, s->cells[i]);
            continue;
        }
        Value paren = s->cells[i];
        eval::eval_block(&v, paren.series, paren.index, g.current);
        if (v.type == Type::Block && v.series->length == 1)
            series_append_cell(result.series, v.series->cells[0]);
        else
            series_append_cell(result.series, v);
    }
    *out = result;
}

// A new context below the current one holds the words (unset); the body runs
// with it current, so words looked up dynamically find them first.
void n_use(Value* out, Value* args, int) {
    const Value& words = args[0];
    Context* ctx = context_new(g.current);
    Value unset;
    set_unset(&unset);
    if (words.type == Type::Word) {
        append_slot(ctx, word_sym(words), unset);
    } else if (words.type == Type::Block) {
        Series* s = words.series;
        for (uint32_t i = 0; i < s->length; i++)
            if (s->cells[i].type == Type::Word) append_slot(ctx, word_sym(s->cells[i]), unset);
    } else {
        raise_bad_arg("words", "block! word!");
    }
    const Value& body = block_arg(args[1], "body");
    eval::eval_block(out, body.series, body.index, ctx);
}

void n_collect(Value* out, Value* args, int) {
    const Value& body = block_arg(args[0], "body");
    // an error leaving the body is put right by the catcher it reaches
    CollectState saved = g.collect;
    Value result, v;
    set_block(&result);
    g.collect = CollectState{result.series, true};
    eval::eval_block(&v, body.series, body.index, g.current);
    g.collect = saved;
    *out = result;
}

void n_keep(Value* out, Value* args, int) {
    if (g.collect.active) series_append_cell(g.collect.target, args[0]);
    *out = args[0];
}

}  // namespace

constexpr NativeRow kBlockRows[] = {
    {"reduce", n_reduce},   {"compose", n_compose}, {"use", n_use},
    {"collect", n_collect}, {"keep", n_keep},
};

const NativeTable kBlockNatives{"blocks", kBlockRows};

}  // namespace zorva::natives
