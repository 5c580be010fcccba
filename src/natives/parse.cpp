// The parse native: pattern matching of strings, binaries and blocks against
// a block of rules, and the split mode of /all with a delimiter.
#include "natives/parse.h"

#include <cstring>
#include <vector>

#include "eval/eval.h"
#include "natives/args.h"
#include "natives/flow.h"
#include "natives/topics.h"
#include "runtime/context.h"
#include "runtime/memory.h"

namespace zorva::natives {

namespace {

// ---------------------------------------------------------------- keywords

enum class Keyword : uint8_t {
    None,
    End,
    NoneWord,
    Skip,
    Some,
    Any,
    Opt,
    To,
    Thru,
    Copy,
    Set,
    Not,
    And,
    Into,
    Bar
};

// Keywords by symbol; spellings are exact, so `End` is an ordinary word.
// Filled on the first parse call (symbols are interned by then).
std::vector<Keyword> keyword_table;

void init_keywords() {
    static const char* const kNames[] = {"end",  "none", "skip", "some", "any", "opt",  "to",
                                         "thru", "copy", "set",  "not",  "and", "into", "|"};
    for (int k = 0; k < int(sizeof(kNames) / sizeof(kNames[0])); k++) {
        Sym s = intern(kNames[k]);
        if (s >= keyword_table.size()) keyword_table.resize(s + 1, Keyword::None);
        keyword_table[s] = Keyword(k + 1);
    }
}

inline Keyword keyword_of(const Value& v) {
    return v.type == Type::Word && v.index < keyword_table.size() ? keyword_table[v.index]
                                                                  : Keyword::None;
}

// ---------------------------------------------------------------- words

// Stores a value through a rule word: the first context up the chain from the
// word's binding (or from the current context) that has the name gets it;
// otherwise the binding context, or the root for an unbound word, gains a slot.
void store_word(Value& word, const Value& v) {
    Context* ctx = word.word.binding;
    if (Value* slot = lookup(word, ctx ? ctx : g.current)) {
        *slot = v;
    } else if (ctx) {
        set_slot(ctx, word_sym(word), v);
    } else {
        append_slot(g.root, word_sym(word), v);
    }
}

// The value a rule word names, or null when it has none.
const Value* word_value(Value& word) {
    Context* ctx = word.word.binding;
    const Value* slot = lookup(word, ctx ? ctx : g.current);
    return slot && slot->type != Type::Unset ? slot : nullptr;
}

bool is_store_word(Type t) {
    return t >= Type::Word && t <= Type::LitWord;
}

// The part of the input between two positions as a new value: none when
// nothing was consumed, else a string!, binary! or block! of the elements.
void copy_part(Value* out, const ParseInput& in, uint32_t from, uint32_t to) {
    if (to <= from) {
        set_none(out);
        return;
    }
    uint32_t len = in.s->length;
    if (from > len) from = len;
    if (to > len) to = len;
    uint32_t n = to - from;
    if (!in.text) {
        set_series(out, Type::Block, series_copy(in.s, from, n));
        return;
    }
    bool is_string = in.value.type == Type::String;
    Series* c = series_new(is_string ? SeriesKind::Text : SeriesKind::Bytes, n);
    series_append_bytes(c, in.s->bytes + from, n);
    set_series(out, in.value.type, c);
}

// ---------------------------------------------------------------- elements

bool match_element(ParseInput& in, Series* rules, uint32_t& ri, uint32_t& pos);

// The index just after the operand that starts at ri, worked out from the
// rules alone: counts and prefix keywords are followed by their operand.
uint32_t operand_end(Series* rules, uint32_t ri) {
    while (ri < rules->length) {
        const Value& v = rules->cells[ri];
        if (v.type == Type::Integer) {
            ri++;
            continue;
        }
        switch (keyword_of(v)) {
            case Keyword::Copy:
            case Keyword::Set: ri += 2; continue;
            case Keyword::To:
            case Keyword::Thru:
            case Keyword::Into:
            case Keyword::Some:
            case Keyword::Any:
            case Keyword::Opt:
            case Keyword::Not:
            case Keyword::And: ri++; continue;
            default: return ri + 1;
        }
    }
    return rules->length;
}

// `some`, `any` and `opt` with the operand at ri. The loop stops when the
// operand fails or succeeds without moving the position.
bool match_repeat(ParseInput& in, Series* rules, uint32_t& ri, uint32_t& pos, Keyword kind) {
    uint32_t op = ri, after = ri, last = pos;
    int64_t count = 0;
    for (;;) {
        uint32_t r = op;
        skip_space(in, pos);
        if (!match_element(in, rules, r, pos)) {
            pos = last;
            break;
        }
        count++;
        after = r;
        if (kind == Keyword::Opt || pos == last) break;
        last = pos;
    }
    ri = count ? after : operand_end(rules, op);
    return kind != Keyword::Some || count > 0;
}

// N times the operand at ri. An attempt that consumed nothing and ran no paren
// would repeat identically (storing the same marks), so the remaining
// attempts are taken as done; Z2_LOOP_LIMIT caps the rounds like a loop's.
bool match_count(ParseInput& in, Series* rules, uint32_t& ri, uint32_t& pos, int64_t n) {
    if (n <= 0) {
        ri = operand_end(rules, ri);
        return true;
    }
    uint32_t op = ri, after = ri;
    for (int64_t k = 0; k < n && !loop_limit_reached(k); k++) {
        skip_space(in, pos);
        uint32_t r = op, before = pos;
        uint64_t effects = in.run->effects;
        if (!match_element(in, rules, r, pos)) return false;
        after = r;
        if (pos == before && effects == in.run->effects) break;
    }
    ri = after;
    return true;
}

// `to` and `thru`: the first position from here to the end (inclusive) where
// the operand matches. Literal text needles scan forward in one pass.
bool match_to(ParseInput& in, Series* rules, uint32_t& ri, uint32_t& pos, bool thru) {
    uint32_t op = ri;
    if (op >= rules->length) return false;
    const Value* needle = &rules->cells[op];
    Keyword k = keyword_of(*needle);
    if (k == Keyword::End) {
        if (pos < in.s->length) pos = in.s->length;
        ri = op + 1;
        return true;
    }
    if (in.text) {
        if (needle->type == Type::Word && k == Keyword::None) {
            const Value* v = word_value(rules->cells[op]);
            if (v && (v->type == Type::Char || v->type == Type::String || v->type == Type::Bitset))
                needle = v;
        }
        if (needle->type == Type::Char || needle->type == Type::String ||
            needle->type == Type::Bitset) {
            Value lit = *needle;
            if (!scan_text(in, lit, thru, pos)) return false;
            ri = op + 1;
            return true;
        }
    }
    for (uint32_t p = pos;; p++) {
        uint32_t r = op, q = p;
        if (match_element(in, rules, r, q)) {
            pos = thru ? q : p;
            ri = r;
            return true;
        }
        if (p >= in.s->length) return false;
    }
}

// `copy W X` and `set W X`: X matched, then W given the part it matched or
// the element where it began.
bool match_store(ParseInput& in, Series* rules, uint32_t& ri, uint32_t& pos, bool is_copy) {
    if (!is_copy && in.text) raise(ErrorId::InvalidArg, "set");
    uint32_t wi = ri;
    if (wi >= rules->length || !is_store_word(rules->cells[wi].type)) return false;
    uint32_t start = pos, r = wi + 1;
    if (!match_element(in, rules, r, pos)) return false;
    Value v;
    if (is_copy)
        copy_part(&v, in, start, pos);
    else if (in.at_end(start))
        set_none(&v);
    else
        v = in.s->cells[start];
    if (wi < rules->length && is_store_word(rules->cells[wi].type))  // a paren may edit rules
        store_word(rules->cells[wi], v);
    ri = r;
    return true;
}

// `into X`: the element here is a series matched whole by the block X.
bool match_into(ParseInput& in, Series* rules, uint32_t& ri, uint32_t& pos) {
    uint32_t op = ri;
    if (op >= rules->length || rules->cells[op].type != Type::Block) return false;
    if (in.text || in.at_end(pos)) return false;
    const Value& el = in.s->cells[pos];
    if (el.type != Type::String && el.type != Type::Binary && !is_any_block(el.type)) return false;
    Value sub = rules->cells[op];
    ParseInput inner(el, in.run);
    uint32_t p = el.index;
    if (!match_rules(inner, sub.series, p) || !inner.at_end(p)) return false;
    pos++;
    ri = op + 1;
    return true;
}

// `not X` and `and X`: X tried without consuming; the rule goes on after X.
bool match_look(ParseInput& in, Series* rules, uint32_t& ri, uint32_t& pos, bool negate) {
    uint32_t r = ri, p = pos;
    bool matched = match_element(in, rules, r, p);
    ri = matched ? r : operand_end(rules, ri);
    return matched != negate;
}

bool match_keyword(ParseInput& in, Series* rules, uint32_t& ri, uint32_t& pos, Keyword k) {
    switch (k) {
        case Keyword::End: return in.at_end(pos);
        case Keyword::NoneWord: return true;
        case Keyword::Skip:
            if (in.at_end(pos)) return false;
            pos++;
            return true;
        case Keyword::Some:
        case Keyword::Any:
        case Keyword::Opt: return match_repeat(in, rules, ri, pos, k);
        case Keyword::To: return match_to(in, rules, ri, pos, false);
        case Keyword::Thru: return match_to(in, rules, ri, pos, true);
        case Keyword::Copy: return match_store(in, rules, ri, pos, true);
        case Keyword::Set: return match_store(in, rules, ri, pos, false);
        case Keyword::Not: return match_look(in, rules, ri, pos, true);
        case Keyword::And: return match_look(in, rules, ri, pos, false);
        case Keyword::Into: return match_into(in, rules, ri, pos);
        default: return false;
    }
}

// A paren in the rules: evaluated, its value dropped.
void run_paren(ParseInput& in, const Value& code) {
    Value result;
    eval::eval_block(&result, code.series, code.index, g.current);
    in.run->effects++;
    if (g.status != kRunning) throw ParseHalt{};
}

bool match_element_here(ParseInput& in, Series* rules, uint32_t& ri, uint32_t& pos) {
    Value& rule = rules->cells[ri++];
    switch (rule.type) {
        case Type::Integer: return match_count(in, rules, ri, pos, rule.integer);
        case Type::SetWord: {
            Value mark;
            set_series(&mark, in.value.type, in.s, pos);
            store_word(rule, mark);
            return true;
        }
        case Type::Datatype: return match_datatype(in, rule.datatype, pos);
        case Type::Block: {
            Value sub = rule;
            return match_rules(in, sub.series, pos);
        }
        case Type::Paren: {
            Value code = rule;
            run_paren(in, code);
            return true;
        }
        case Type::Word: {
            if (Keyword k = keyword_of(rule); k != Keyword::None)
                return match_keyword(in, rules, ri, pos, k);
            const Value* v = word_value(rule);
            if (!v) return match_literal(in, rule, pos);
            switch (v->type) {
                case Type::Block: {
                    Value sub = *v;
                    return match_rules(in, sub.series, pos);
                }
                case Type::Char:
                case Type::String:
                case Type::Bitset:
                case Type::Word:
                case Type::LitWord:
                case Type::Datatype: {
                    Value lit = *v;
                    return match_literal(in, lit, pos);
                }
                default: return match_literal(in, rule, pos);
            }
        }
        default: {
            Value lit = rule;
            return match_literal(in, lit, pos);
        }
    }
}

// The element matcher: one rule element (with its operands) at ri. On failure
// the rule index and the position are put back.
bool match_element(ParseInput& in, Series* rules, uint32_t& ri, uint32_t& pos) {
    if (ri >= rules->length) return false;  // a keyword or count without its operand
    check_stack();
    uint32_t start_ri = ri, start_pos = pos;
    if (match_element_here(in, rules, ri, pos)) return true;
    ri = start_ri;
    pos = start_pos;
    return false;
}

bool is_bar(const Value& v) {
    return keyword_of(v) == Keyword::Bar;
}

}  // namespace

bool match_rules(ParseInput& in, Series* rules, uint32_t& pos) {
    check_stack();
    uint32_t alt = 0, alt_pos = pos;
    for (;;) {
        uint32_t ri = alt;
        for (;;) {
            if (ri >= rules->length || is_bar(rules->cells[ri])) return true;
            skip_space(in, pos);
            if (!match_element(in, rules, ri, pos)) break;
        }
        pos = alt_pos;
        uint32_t next = alt;
        while (next < rules->length && !is_bar(rules->cells[next])) next++;
        if (next >= rules->length) return false;
        alt = next + 1;
    }
}

namespace {

// ---------------------------------------------------------------- split mode

// The input cut at every occurrence of the delimiter, the pieces as new strings.
void split_text(Value* out, const Value& input, const Value& delim) {
    uint8_t c = delim.type == Type::Char ? delim.character : 0;
    std::string_view d = delim.type == Type::Char
                             ? std::string_view(reinterpret_cast<const char*>(&c), 1)
                             : delim.series->view(delim.index);
    if (d.empty()) {
        set_block(out, 1);
        series_append_cell(out->series, input);
        return;
    }
    std::string_view text = input.series->view(input.index);
    Value result, piece;
    set_block(&result, 8);
    size_t cut = 0;
    for (;;) {
        const void* hit = cut + d.size() <= text.size()
                              ? memmem(text.data() + cut, text.size() - cut, d.data(), d.size())
                              : nullptr;
        if (!hit) break;
        size_t at = static_cast<const char*>(hit) - text.data();
        series_append_cell(result.series, *set_string(&piece, text.substr(cut, at - cut)));
        cut = at + d.size();
    }
    series_append_cell(result.series, *set_string(&piece, text.substr(cut)));
    *out = result;
}

// ---------------------------------------------------------------- native

void n_parse(Value* out, Value* args, int count) {
    const Value& input = arg(args, count, 0);
    const Value& rules = arg(args, count, 1);
    bool all = count >= 3 && is_true(args[2]);
    bool exact = count >= 4 && is_true(args[3]);
    bool text = input.type == Type::String || input.type == Type::Binary;
    if (!text && input.type != Type::Block) {
        set_logic(out, false);
        return;
    }
    if (all && text &&
        (rules.type == Type::Char || rules.type == Type::String || rules.type == Type::Binary)) {
        split_text(out, input, rules);
        return;
    }
    if (rules.type != Type::Block) {
        set_logic(out, false);
        return;
    }
    if (keyword_table.empty()) init_keywords();
    ParseRun run;
    run.flags = uint8_t((all ? kParseAll : 0) | (exact ? kParseCase : 0));
    ParseInput in(input, &run);
    Value rule_block = rules;
    uint32_t pos = input.index;
    try {
        bool ok = match_rules(in, rule_block.series, pos) && in.at_end(pos);
        set_logic(out, ok);
    } catch (const ParseHalt&) {
        set_none(out);
    }
}

}  // namespace

constexpr NativeRow kParseRows[] = {
    {"parse", n_parse},
};

const NativeTable kParseNatives{"parse", kParseRows};

}  // namespace zorva::natives
