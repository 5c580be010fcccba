// Text from blocks and blocks from text: split, join, rejoin, reform; and
// new-line / new-line?, which leave line-break markers alone.
#include "natives/args.h"
#include "natives/topics.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::natives {

namespace {

// Cuts a string at each delimiter byte into a block of new strings; the
// text after the last delimiter (maybe empty) is the last entry.
void n_split(Value* out, Value* args, int count) {
    Value s = arg(args, count, 0);
    const Value& delim = arg(args, count, 1);
    uint8_t d = ' ';
    if (delim.type == Type::Char)
        d = delim.character;
    else if (delim.type == Type::String && delim.index < delim.series->length)
        d = delim.series->bytes[delim.index];
    Value result;
    set_block(&result);
    if (s.type == Type::String && !s.series->is_cells()) {
        std::string_view text = s.series->view(s.index);
        size_t from = 0;
        for (size_t i = 0; i <= text.size(); i++) {
            if (i < text.size() && uint8_t(text[i]) != d) continue;
            Value piece;
            set_string(&piece, text.substr(from, i - from));
            series_append_cell(result.series, piece);
            from = i + 1;
        }
    }
    *out = result;
}

// A new string of the formed texts of every element of the block's whole
// series (from its head), unevaluated; `spaced` puts one space between them.
void join_texts(Value* out, const Value& b, bool spaced) {
    Series* s = series_new(SeriesKind::Text, 32);
    if (b.type == Type::Block) {
        text::start_top_level();
        for (uint32_t i = 0; i < b.series->length; i++) {
            if (spaced && i > 0) series_append_byte(s, ' ');
            text::emit(s, b.series->cells[i], text::Mode::Form);
        }
    }
    set_series(out, Type::String, s);
}

void n_join(Value* out, Value* args, int count) {
    join_texts(out, arg(args, count, 0), false);
}
void n_rejoin(Value* out, Value* args, int count) {
    join_texts(out, arg(args, count, 0), false);
}
void n_reform(Value* out, Value* args, int count) {
    join_texts(out, arg(args, count, 0), true);
}

void n_new_line(Value* out, Value* args, int count) {
    *out = arg(args, count, 0);
}
void n_new_line_q(Value* out, Value*, int) {
    set_logic(out, false);
}

}  // namespace

constexpr NativeRow kJoinRows[] = {
    {"split", n_split},   {"join", n_join},         {"rejoin", n_rejoin},
    {"reform", n_reform}, {"new-line", n_new_line}, {"new-line?", n_new_line_q},
};

const NativeTable kJoinNatives{"joining", kJoinRows};

}  // namespace zorva::natives
