// Catchers and non-local exits: try, attempt, catch, throw, disarm,
// error, break, return, exit.
#include "eval/eval.h"
#include "natives/args.h"
#include "natives/topics.h"
#include "runtime/catcher.h"
#include "text/molder.h"

namespace zorva::natives {

namespace {

// Evaluates a block argument (or returns any other value as it is).
void run_argument(Value* out, const Value& v) {
    if (is_any_block(v.type))
        eval::eval_block(out, v.series, v.index, g.current);
    else
        *out = v;
}

void n_try(Value* out, Value* args, int) {
    Catcher catcher(Catches::Errors);
    try {
        run_argument(out, args[0]);
    } catch (ScriptError&) {
        make_error_value(out, is_any_block(args[0].type) ? args[0].series : nullptr);
    }
}

void n_attempt(Value* out, Value* args, int) {
    Catcher catcher(Catches::Errors);
    try {
        run_argument(out, args[0]);
    } catch (ScriptError&) {
        g.error.expected.clear();
        set_none(out);
    }
}

void n_catch(Value* out, Value* args, int) {
    Catcher catcher(Catches::Throws);
    set_none(&g.thrown);
    try {
        run_argument(out, args[0]);
    } catch (ThrowSignal&) {
        *out = g.thrown;
    }
}

void n_throw(Value*, Value* args, int) {
    if (g.throw_catchers <= 0) raise(ErrorId::NoCatch);
    g.thrown = args[0];
    throw ThrowSignal{};
}

void n_disarm(Value* out, Value* args, int) {
    if (args[0].type == Type::Error)
        disarm_error(out, args[0]);
    else
        *out = args[0];
}

void n_error(Value* out, Value*, int) {
    clear(out);
    out->type = Type::Error;
    out->error = nullptr;
}

void n_break(Value* out, Value*, int) {
    g.status = kBreak;
    set_none(out);
}

void n_return(Value* out, Value* args, int count) {
    g.status = kReturn;
    g.return_cell = arg(args, count, 0);
    set_none(out);
}

void n_exit(Value* out, Value*, int) {
    g.status = kReturn;
    set_none(&g.return_cell);
    set_none(out);
}

// The spelling of a word, else the formed value: the type and id of a made error.
std::string error_name(const Value& v) {
    return is_any_word(v.type) ? std::string(spelling_view(word_sym(v))) : text::form_text(v);
}

// raise-error type id args: raises an error a script made, with its type
// word, its id and up to three arguments (a block, or one value). The
// script error line prints the first two arguments molded.
void n_raise_error(Value*, Value* args, int count) {
    std::string type = error_name(arg(args, count, 0));
    std::string id = error_name(arg(args, count, 1));
    MadeError* made = make_made_error(type.c_str(), id.c_str());
    const Value& given = arg(args, count, 2);
    if (is_any_block(given.type)) {
        for (uint32_t i = 0; i < 3 && given.index + i < given.series->length; i++)
            made->args[i] = given.series->cells[given.index + i];
    } else {
        made->args[0] = given;
    }
    std::string texts[2];
    for (int i = 0; i < 2; i++)
        if (made->args[i].type != Type::None) texts[i] = text::mold_text(made->args[i]);
    raise_made(made, id.c_str(), made->args[0].type != Type::None ? texts[0].c_str() : nullptr,
               made->args[1].type != Type::None ? texts[1].c_str() : nullptr);
}

}  // namespace

constexpr NativeRow kErrorRows[] = {
    {"try", n_try},       {"attempt", n_attempt},
    {"catch", n_catch},   {"throw", n_throw},
    {"disarm", n_disarm}, {"error", n_error},
    {"break", n_break},   {"return", n_return},
    {"exit", n_exit},     {"raise-error", n_raise_error},
};

const NativeTable kErrorNatives{"errors and exits", kErrorRows};

}  // namespace zorva::natives
