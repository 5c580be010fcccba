// The scanner's word rule: words, set-, get- and lit-words, refinements
// and paths, plus urls and emails (tokens that start with a letter).
#include <algorithm>

#include "runtime/names.h"
#include "runtime/series.h"
#include "text/scan_internal.h"

namespace zorva::text::scan {

using namespace runtime;

namespace {

constexpr size_t kUrlLimit = 500;

bool is_integer_text(std::string_view t) {
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    return !t.empty() && std::all_of(t.begin(), t.end(),
                                     [](char c) { return is_digit(static_cast<uint8_t>(c)); });
}

// One path segment: get-word, lit-word, integer or word.
void make_segment(Value* out, std::string_view seg) {
    if (seg.size() > 1 && seg[0] == ':') {
        set_word(out, Type::GetWord, intern(seg.substr(1)));
    } else if (seg.size() > 1 && seg[0] == '\'') {
        set_word(out, Type::LitWord, intern(seg.substr(1)));
    } else if (is_integer_text(seg)) {
        set_integer(out, parse_integer(seg));
    } else {
        set_word(out, Type::Word, intern(seg));
    }
}

// A path of the given type from text cut at each `/`; empty segments after
// the first are dropped.
void make_path(Value* out, Type type, std::string_view text) {
    Series* cells = series_new(SeriesKind::Cells, 4);
    bool first = true;
    while (true) {
        size_t slash = text.find('/');
        std::string_view seg = text.substr(0, slash);
        if (first || !seg.empty()) {
            Value v;
            make_segment(&v, seg);
            series_append_cell(cells, v);
        }
        first = false;
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
    set_series(out, type, cells);
}

enum class Prefix { None, Lit, Get };

// Turns a token (already cut at the word limit) into a word-like value.
void make_word(Value* out, std::string_view tok) {
    if (tok == "'" || tok == ":") {
        set_word(out, Type::Word, intern(tok));
        return;
    }
    Prefix prefix = Prefix::None;
    std::string_view kept = tok;
    if (tok[0] == '\'') {
        prefix = Prefix::Lit;
        kept.remove_prefix(1);
    } else if (tok[0] == ':' && tok[1] != ':') {
        prefix = Prefix::Get;
        kept.remove_prefix(1);
    }
    // A trailing colon sets, unless it is all that is left of the token.
    bool set = kept.size() > 1 && kept.back() == ':';
    if (set) kept.remove_suffix(1);
    if (kept[0] != '/' && kept.find('/') != std::string_view::npos) {
        Type type = set                     ? Type::SetPath
                    : prefix == Prefix::Lit ? Type::LitPath
                    : prefix == Prefix::Get ? Type::GetPath
                                            : Type::Path;
        make_path(out, type, kept);
        return;
    }
    Type type = Type::Word;
    if (set) {
        type = Type::SetWord;
    } else if (prefix == Prefix::Lit) {
        type = Type::LitWord;
    } else if (prefix == Prefix::Get) {
        type = Type::GetWord;
    } else if (kept.size() > 1 && kept[0] == '/' &&
               (is_letter(static_cast<uint8_t>(kept[1])) || kept[1] == '_')) {
        type = Type::Refinement;
        kept.remove_prefix(1);
    }
    set_word(out, type, intern(kept));
}

}  // namespace

bool scan_url_or_email(Value* out, Scanner& s) {
    const char* end = token_end(s.p);
    std::string_view tok(s.p, end - s.p);
    if (tok.size() < kUrlLimit && tok.find("://") != std::string_view::npos) {
        set_text(out, Type::Url, tok);
    } else if (tok.find('@') != std::string_view::npos) {
        set_text(out, Type::Email, tok);
    } else {
        return false;
    }
    s.p = end;
    return true;
}

void scan_word(Value* out, Scanner& s) {
    const char* end = token_end(s.p);
    if (end == s.p) {
        // a delimiter no other rule takes, such as a stray `}`
        set_none(out);
        if (*s.p) s.p++;
        return;
    }
    std::string_view tok(s.p, std::min<size_t>(end - s.p, kWordLimit));
    s.p = end;
    make_word(out, tok);
}

}  // namespace zorva::text::scan
