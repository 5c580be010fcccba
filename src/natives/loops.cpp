// Loops: while, until, loop, repeat, forever, for, foreach, forall, forskip
// and remove-each. Loop words are not made local: they are assigned in place.
#include <vector>

#include "natives/arith.h"
#include "natives/compare.h"
#include "natives/flow.h"
#include "natives/topics.h"
#include "runtime/context.h"
#include "runtime/series.h"

namespace zorva::natives {

namespace {

// A loop word and the slot it assigns. A bound word writes to its context
// (a slot is added there when the name is missing); an unbound one writes to
// the first context up the chain from the current context that holds the
// name, else to a new slot of the current context. The slot is found once
// and re-checked each round in a few compares, since a body may add slots.
class LoopWord {
public:
    LoopWord() = default;
    explicit LoopWord(const Value& word) : word_(word) {}

    // The slot to assign; with add false, null when no context holds the name.
    Value* slot(bool add = true) {
        Context* ctx = word_.word.binding;
        if (!ctx) {
            if (Value* v = lookup(word_, g.current)) return v;
            if (!add) return nullptr;
            append_slot(g.current, word_sym(word_), Value{});
            return lookup(word_, g.current);
        }
        if (index_ < ctx->count && ctx->count == count_ && ctx->folded[index_] == folded_)
            return ctx->values + index_;
        int64_t i = find_slot_index(ctx, word_sym(word_));
        if (i < 0) {
            if (!add) return nullptr;
            i = append_slot(ctx, word_sym(word_), Value{});
        }
        index_ = uint32_t(i);
        count_ = ctx->count;
        folded_ = ctx->folded[index_];
        return ctx->values + index_;
    }

private:
    Value word_{};                 // the word, with its own lookup cache
    uint32_t index_ = UINT32_MAX;  // slot of a bound word in its context
    uint32_t count_ = 0;           // slot count of that context when the slot was found
    Sym folded_ = kNoSym;          // folded name of that slot
};

bool is_loop_word(Type t) {
    return t >= Type::Word && t <= Type::LitWord;
}

// The loop words named by a word or by a block of words (from its position).
// Up to four live in the struct; more are kept in `more`.
struct LoopWords {
    static constexpr int kInline = 4;
    LoopWord first[kInline];
    std::vector<LoopWord> more;
    int count = 0;

    explicit LoopWords(const Value& spec) {
        if (is_loop_word(spec.type)) {
            add(spec);
        } else if (spec.type == Type::Block) {
            for (uint32_t i = spec.index; i < spec.series->length; i++) {
                const Value& w = spec.series->cells[i];
                if (!is_loop_word(w.type)) raise_bad_arg("word", "word! block!");
                add(w);
            }
        } else {
            raise_bad_arg("word", "word! block!");
        }
    }
    void add(const Value& w) {
        if (count < kInline)
            first[count] = LoopWord(w);
        else
            more.emplace_back(w);
        count++;
    }
    LoopWord& operator[](int i) { return i < kInline ? first[i] : more[i - kInline]; }
};

// ---------------------------------------------------------------- simple loops

void n_forever(Value* out, Value* args, int) {
    const Value& body = block_arg(args[0], "body");
    set_none(out);
    for (int64_t n = 0; !loop_limit_reached(n); n++) {
        eval::eval_block(out, body.series, body.index, g.current);
        if (body_ends_loop()) return;
    }
}

void n_until(Value* out, Value* args, int) {
    const Value& body = block_arg(args[0], "body");
    set_none(out);
    for (int64_t n = 0; !loop_limit_reached(n); n++) {
        eval::eval_block(out, body.series, body.index, g.current);
        if (body_ends_loop() || is_true(*out)) return;
    }
}

// The condition's exit status is not looked at: a break there ends no loop
// here, it only makes the condition false.
void n_while(Value* out, Value* args, int) {
    const Value& cond = args[0];
    const Value& body = block_arg(args[1], "body");
    block_arg(cond, "cond-block");
    set_none(out);
    Value test;
    for (int64_t n = 0;; n++) {
        eval::eval_block(&test, cond.series, cond.index, g.current);
        if (!is_true(test) || loop_limit_reached(n)) return;
        eval::eval_block(out, body.series, body.index, g.current);
        if (body_ends_loop()) return;
    }
}

void n_loop(Value* out, Value* args, int) {
    int64_t times = count_arg(args[0], "count");
    const Value& body = block_arg(args[1], "body");
    set_none(out);
    for (int64_t n = 0; n < times && !loop_limit_reached(n); n++) {
        eval::eval_block(out, body.series, body.index, g.current);
        if (body_ends_loop()) return;
    }
}

// ---------------------------------------------------------------- counted loops

// repeat over a series: the word takes each element from the position on
// (a char! for text, an integer! for bytes).
void repeat_series(Value* out, LoopWord& word, const Value& data, const Value& body) {
    Series* s = data.series;
    for (uint32_t pos = data.index; pos < s->length && !loop_limit_reached(pos - data.index);
         pos++) {
        Value* slot = word.slot();
        if (s->is_cells())
            *slot = s->cells[pos];
        else if (data.type == Type::Binary)
            set_integer(slot, s->bytes[pos]);
        else
            set_char(slot, s->bytes[pos]);
        eval::eval_block(out, body.series, body.index, g.current);
        if (body_ends_loop()) return;
    }
}

void n_repeat(Value* out, Value* args, int) {
    word_arg(args[0], "word");
    const Value& body = block_arg(args[2], "body");
    LoopWord word(args[0]);
    set_none(out);
    const Value& value = args[1];
    if (is_any_string(value.type) || value.type == Type::Binary || is_any_block(value.type)) {
        repeat_series(out, word, value, body);
        return;
    }
    int64_t times = count_arg(value, "count");
    for (int64_t n = 1; n <= times && !loop_limit_reached(n - 1); n++) {
        set_integer(word.slot(), n);
        eval::eval_block(out, body.series, body.index, g.current);
        if (body_ends_loop() || n == times) return;
    }
}

// The word runs from start towards end by bump (zero bump counts as 1),
// with at most a million rounds unless a loop limit is set.
void n_for(Value* out, Value* args, int) {
    word_arg(args[0], "word");
    const Value& end = args[2];
    const Value& body = block_arg(args[4], "body");
    LoopWord word(args[0]);
    Value current = args[1], bump = args[3], next, zero;
    set_decimal(&zero, 0.0);
    int direction = compare_values(bump, zero, true);
    if (direction == 0) {
        set_integer(&bump, 1);
        direction = 1;
    }
    int64_t cap = g.loop_limit != 0 ? g.loop_limit : 1000000;
    set_none(out);
    for (int64_t n = 0; n < cap; n++) {
        int order = compare_values(current, end, true);
        if (direction > 0 ? order > 0 : order < 0) return;
        *word.slot() = current;
        eval::eval_block(out, body.series, body.index, g.current);
        if (body_ends_loop()) return;
        arithmetic(&next, current, bump, ArithOp::Add);
        current = next;
    }
}

// ---------------------------------------------------------------- series loops

// Each round gives the words the next elements (none! past the tail) of a
// block or paren, or the first word the next character of a string.
void n_foreach(Value* out, Value* args, int) {
    LoopWords words(args[0]);
    const Value& data = args[1];
    const Value& body = block_arg(args[2], "body");
    set_none(out);
    int n_words = words.count;
    if (n_words == 0) return;
    if (is_any_block(data.type)) {
        Series* s = data.series;
        for (uint32_t pos = data.index, n = 0; pos < s->length && !loop_limit_reached(n);
             pos += n_words, n++) {
            for (int k = 0; k < n_words; k++) {
                Value* slot = words[k].slot();
                if (pos + k < s->length)
                    *slot = s->cells[pos + k];
                else
                    set_none(slot);
            }
            eval::eval_block(out, body.series, body.index, g.current);
            if (body_ends_loop()) return;
        }
    } else if (data.type == Type::String) {
        Series* s = data.series;
        for (uint32_t pos = data.index; pos < s->length && !loop_limit_reached(pos - data.index);
             pos++) {
            set_char(words[0].slot(), s->bytes[pos]);
            eval::eval_block(out, body.series, body.index, g.current);
            if (body_ends_loop()) return;
        }
    }
}

bool is_forall_series(Type t) {
    return t == Type::String || t == Type::Binary || t == Type::Block;
}

// forall and forskip: the word's own series moves on by step each round and
// is put back at its starting position when the loop ends.
void forall_loop(Value* out, const Value& word_value, int64_t step, const Value& body) {
    word_arg(word_value, "word");
    block_arg(body, "body");
    set_none(out);
    LoopWord word(word_value);
    Value* slot = word.slot(false);
    if (!slot) return;
    Value saved = *slot;
    for (int64_t n = 0; !loop_limit_reached(n); n++) {
        slot = word.slot(false);
        if (!slot || !is_forall_series(slot->type) || slot->index >= slot->series->length) break;
        eval::eval_block(out, body.series, body.index, g.current);
        if (body_ends_loop()) break;
        slot = word.slot(false);
        if (!slot || !is_forall_series(slot->type)) break;
        int64_t pos = int64_t(slot->index) + step;
        slot->index = uint32_t(pos < slot->series->length ? pos : slot->series->length);
    }
    if ((slot = word.slot(false))) *slot = saved;
}

void n_forall(Value* out, Value* args, int) {
    forall_loop(out, args[0], 1, args[1]);
}

void n_forskip(Value* out, Value* args, int) {
    int64_t step = args[1].type == Type::Integer && args[1].integer > 0 ? args[1].integer : 1;
    forall_loop(out, args[0], step, args[2]);
}

// Removes, in place, the elements for which the body is true. Neither the
// loop limit nor the exit status is looked at: after a break the body yields
// unset! at once, so nothing more is removed, and the status goes outward.
void n_remove_each(Value* out, Value* args, int) {
    LoopWords words(args[0]);
    const Value& data = args[1];
    const Value& body = block_arg(args[2], "body");
    *out = data;
    int n_words = words.count;
    if (data.type != Type::Block || n_words == 0) return;
    Series* s = data.series;
    Value test;
    for (uint32_t pos = data.index; pos < s->length;) {
        for (int k = 0; k < n_words; k++) {
            Value* slot = words[k].slot();
            if (pos + k < s->length)
                *slot = s->cells[pos + k];
            else
                set_none(slot);
        }
        eval::eval_block(&test, body.series, body.index, g.current);
        if (is_true(test))
            series_remove(s, pos, n_words);
        else
            pos += n_words;
    }
}

}  // namespace

constexpr NativeRow kLoopRows[] = {
    {"forever", n_forever}, {"until", n_until},
    {"while", n_while},     {"loop", n_loop},
    {"repeat", n_repeat},   {"for", n_for},
    {"foreach", n_foreach}, {"forall", n_forall},
    {"forskip", n_forskip}, {"remove-each", n_remove_each},
};

const NativeTable kLoopNatives{"loops", kLoopRows};

}  // namespace zorva::natives
