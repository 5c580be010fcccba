// Conditionals: if, either, unless, any, all, case, switch and else.
#include <strings.h>

#include <string_view>

#include "natives/compare.h"
#include "natives/flow.h"
#include "natives/topics.h"

namespace zorva::natives {

void simple_eval(Value* out, const Value& v) {
    switch (v.type) {
        case Type::Word:
        case Type::GetWord: {
            Value w = v;
            Value* slot = lookup(w, lookup_start(w));
            if (!slot) raise(ErrorId::NotDefined, spelling(w.index));
            *out = *slot;
            return;
        }
        case Type::LitWord:
            *out = v;
            out->type = Type::Word;
            return;
        case Type::Paren: {
            Value paren = v;
            eval::eval_block(out, paren.series, paren.index, g.current);
            return;
        }
        default: *out = v; return;
    }
}

namespace {

void n_if(Value* out, Value* args, int) {
    if (!is_true(args[0])) {
        set_none(out);
        return;
    }
    do_block_arg(out, args[1], "then-block");
}

void n_either(Value* out, Value* args, int) {
    if (is_true(args[0]))
        do_block_arg(out, args[1], "true-block");
    else
        do_block_arg(out, args[2], "false-block");
}

void n_unless(Value* out, Value* args, int) {
    if (is_true(args[0])) {
        set_none(out);
        return;
    }
    do_block_arg(out, args[1], "block");
}

// any and all stop early when break, return or exit was met, so that no
// later expression runs (a function call there would consume the status).
void n_any(Value* out, Value* args, int) {
    const Value& block = args[0];
    if (!is_any_block(block.type)) {
        *out = block;
        return;
    }
    Series* s = block.series;
    for (uint32_t i = block.index; i < s->length;) {
        i = eval::eval_infix(out, s, i);
        if (is_true(*out) || g.status != kRunning) return;
    }
    set_none(out);
}

void n_all(Value* out, Value* args, int) {
    const Value& block = args[0];
    if (!is_any_block(block.type)) {
        *out = block;
        return;
    }
    set_none(out);
    Series* s = block.series;
    for (uint32_t i = block.index; i < s->length;) {
        i = eval::eval_infix(out, s, i);
        if (g.status != kRunning) return;
        if (!is_true(*out)) {
            set_none(out);
            return;
        }
    }
}

// Pairs of condition and action: the first true condition's action is the
// result; with /all every true one runs and the last decides.
void n_case(Value* out, Value* args, int count) {
    set_none(out);
    const Value& block = args[0];
    if (block.type != Type::Block) return;
    bool all = count > 1 && is_true(args[1]);
    Series* s = block.series;
    Value result;
    set_none(&result);
    for (uint32_t i = block.index; i < s->length;) {
        i = eval::eval_infix(out, s, i);
        if (g.status != kRunning) return;
        if (i < s->length) {
            Value action = s->cells[i++];
            if (!is_true(*out)) continue;
            if (is_any_block(action.type))
                eval::eval_block(out, action.series, action.index, g.current);
            else
                simple_eval(out, action);
            if (g.status != kRunning) return;
        } else if (!is_true(*out)) {
            break;
        }
        if (!all) return;
        result = *out;
    }
    *out = result;
}

bool is_plain_word(Type t) {
    return t >= Type::Word && t <= Type::LitWord;
}

// A datatype matches a word spelled as its name, with or without the final "!".
bool datatype_names_word(const Value& dt, const Value& word) {
    if (dt.type != Type::Datatype || !is_plain_word(word.type)) return false;
    std::string_view name = type_name(dt.datatype);
    std::string_view text = spelling_view(word_sym(word));
    auto same = [&](std::string_view a) {
        return a.size() == text.size() && strncasecmp(a.data(), text.data(), a.size()) == 0;
    };
    return same(name) ||
           (!name.empty() && name.back() == '!' && same(name.substr(0, name.size() - 1)));
}

// Scans the whole cases block from its head: values that match set a flag
// that the next block consumes; several values may share one block.
void n_switch(Value* out, Value* args, int count) {
    const Value& value = args[0];
    const Value& cases = args[1];
    set_none(out);
    if (cases.type != Type::Block) return;
    Series* s = cases.series;
    bool matched = false;
    for (uint32_t i = 0; i < s->length; i++) {
        const Value& e = s->cells[i];
        if (is_any_block(e.type)) {
            if (!matched) continue;
            Value action = e;
            eval::eval_block(out, action.series, action.index, g.current);
            return;
        }
        if (!matched)
            matched = equal_values(e, value) || datatype_names_word(e, value) ||
                      datatype_names_word(value, e);
    }
    if (count > 3 && is_true(args[2])) {
        Value fallback = args[3];
        if (is_any_block(fallback.type))
            eval::eval_block(out, fallback.series, fallback.index, g.current);
        else
            simple_eval(out, fallback);
    }
}

void n_else(Value* out, Value* args, int count) {
    *out = arg(args, count, 0);
}

}  // namespace

constexpr NativeRow kControlRows[] = {
    {"if", n_if},   {"either", n_either}, {"unless", n_unless}, {"any", n_any},
    {"all", n_all}, {"case", n_case},     {"switch", n_switch}, {"else", n_else},
};

const NativeTable kControlNatives{"control", kControlRows};

}  // namespace zorva::natives
