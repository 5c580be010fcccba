// String natives: trim and ASCII case conversion. Each works on a copy of
// the text from the argument's position; the argument itself never changes.
#include <array>
#include <string>
#include <string_view>

#include "natives/args.h"
#include "natives/arith.h"
#include "natives/topics.h"
#include "runtime/ascii.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::natives {

namespace {

using ByteSet = std::array<bool, 256>;

bool is_blank(uint8_t c) {
    return c == ' ' || c == '\t';
}
bool is_space(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// ---------------------------------------------------------------- trim modes

std::string remove_set(std::string_view text, const ByteSet& set) {
    std::string out;
    for (uint8_t c : text)
        if (!set[c]) out += char(c);
    return out;
}

std::string trim_ends(std::string_view text, bool head, bool tail) {
    size_t from = 0, to = text.size();
    if (head)
        while (from < to && is_space(text[from])) from++;
    if (tail)
        while (to > from && is_space(text[to - 1])) to--;
    return std::string(text.substr(from, to - from));
}

// Runs of set bytes become one space between the other bytes; none is left
// at either end.
std::string join_lines(std::string_view text, const ByteSet& set) {
    std::string out;
    bool pending = false;
    for (uint8_t c : text) {
        if (set[c]) {
            pending = true;
            continue;
        }
        if (pending && !out.empty()) out += ' ';
        pending = false;
        out += char(c);
    }
    return out;
}

// Drops leading blank lines, then removes from every line the indent of the
// first line left (spaces and tabs), keeping deeper indents relative to it.
std::string auto_indent(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t k = pos;
        while (k < text.size() && (is_blank(text[k]) || text[k] == '\r')) k++;
        if (k == text.size()) return "";
        if (text[k] != '\n') break;
        pos = k + 1;
    }
    size_t indent = 0;
    while (pos + indent < text.size() && is_blank(text[pos + indent])) indent++;
    std::string out;
    while (pos < text.size()) {
        for (size_t dropped = 0; dropped < indent && pos < text.size() && is_blank(text[pos]);
             dropped++)
            pos++;
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            out += text.substr(pos);
            break;
        }
        out += text.substr(pos, end + 1 - pos);
        pos = end + 1;
    }
    return out;
}

void n_trim(Value* out, Value* args, int count) {
    static const Sym head = sym("head"), tail = sym("tail"), autos = sym("auto"),
                     lines = sym("lines"), all = sym("all"), with = sym("with");
    Value v = arg(args, count, 0);
    if (v.type != Type::String) {
        *out = v;
        return;
    }
    std::string_view text = v.series->view(v.index);
    bool has_head = has_refinement(args, count, head), has_tail = has_refinement(args, count, tail);
    bool has_with = has_refinement(args, count, with), has_all = has_refinement(args, count, all);
    bool has_lines = has_refinement(args, count, lines);

    ByteSet set{};
    for (uint8_t c : {' ', '\t', '\r', '\n'}) set[c] = true;
    if (const Value* extra = has_with ? refinement_arg(args, count, with) : nullptr) {
        if (extra->type == Type::String)
            for (uint8_t c : extra->series->view(extra->index)) set[c] = true;
        else if (extra->type == Type::Char)
            set[extra->character] = true;
    }

    std::string result;
    if (has_all || has_with)
        result = remove_set(text, set);
    else if (has_refinement(args, count, autos))
        result = auto_indent(text);
    else if (!has_lines)
        result = has_head || has_tail ? trim_ends(text, has_head, has_tail)
                                      : trim_ends(text, true, true);
    else
        result = join_lines(text, set);
    set_string(out, result);
}

// ---------------------------------------------------------------- case

// A string! gives a new string of the text from its position, of which the
// first /part bytes (all of them without /part) are converted; a char! gives
// the converted char; anything else comes back unchanged.
template <uint8_t (*Fold)(uint8_t)>
void n_case(Value* out, Value* args, int count) {
    static const Sym part = sym("part");
    Value v = arg(args, count, 0);
    if (v.type == Type::Char) {
        set_char(out, Fold(v.character));
        return;
    }
    if (v.type != Type::String) {
        *out = v;
        return;
    }
    std::string text(v.series->view(v.index));
    int64_t n = int64_t(text.size());
    if (has_refinement(args, count, part)) {
        const Value* range = refinement_arg(args, count, part);
        int64_t limit = range ? text_part_count(*range) : n;
        n = limit < 0 ? 0 : limit < n ? limit : n;
    }
    for (int64_t i = 0; i < n; i++) text[i] = char(Fold(uint8_t(text[i])));
    set_string(out, text);
}

}  // namespace

constexpr NativeRow kStringRows[] = {
    {"trim", n_trim},
    {"uppercase", n_case<ascii_upper>},
    {"lowercase", n_case<ascii_lower>},
};

const NativeTable kStringNatives{"strings", kStringRows};

}  // namespace zorva::natives
