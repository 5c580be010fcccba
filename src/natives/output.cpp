// Output natives: mold, form, print, prin, probe and save.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "codec/png.h"
#include "eval/eval.h"
#include "natives/args.h"
#include "natives/topics.h"
#include "runtime/image.h"
#include "runtime/series.h"
#include "runtime/writer.h"
#include "text/molder.h"

namespace zorva::natives {

namespace {

using text::Mode;

// Writes a text series whole (it may hold NUL bytes) and flushes.
void write_text(const Series* s) {
    write_out(reinterpret_cast<const char*>(s->bytes), s->length);
    flush_out();
}

// The form of a value, a block being reduced first; a line feed when asked.
void print_value(const Value& v, bool line_feed) {
    Value text;
    if (v.type == Type::Block) {
        Value reduced;
        eval::reduce_block(&reduced, v.series, v.index);
        text::to_text_value(&text, reduced, Mode::Form);
    } else {
        text::to_text_value(&text, v, Mode::Form);
    }
    if (line_feed) series_append_byte(text.series, '\n');
    write_text(text.series);
}

void n_mold(Value* out, Value* args, int count) {
    static const Sym only = sym("only");
    Value v = arg(args, count, 0);
    text::to_text_value(out, v, Mode::Mold);
    Series* s = out->series;
    if (has_refinement(args, count, only) && is_any_block(v.type) && s->length > 1) {
        series_remove(s, s->length - 1, 1);
        series_remove(s, 0, 1);
    }
}

void n_form(Value* out, Value* args, int count) {
    Value v = arg(args, count, 0);
    text::to_text_value(out, v, Mode::Form);
}

void n_print(Value* out, Value* args, int count) {
    print_value(arg(args, count, 0), true);
    set_none(out);
}

void n_prin(Value* out, Value* args, int count) {
    print_value(arg(args, count, 0), false);
    set_none(out);
}

void n_probe(Value* out, Value* args, int count) {
    Value v = arg(args, count, 0);
    Value text;
    text::to_text_value(&text, v, Mode::Mold);
    series_append_byte(text.series, '\n');
    write_text(text.series);
    *out = v;
}

// The text save writes for a value: strings as they are, block elements
// molded and space-separated without brackets, anything else molded.
void save_text(Series* s, const Value& v) {
    if (v.type == Type::String) {
        series_append_text(s, v.series->view(v.index));
    } else if (v.type == Type::Block) {
        for (uint32_t i = v.index; i < v.series->length; i++) {
            if (i > v.index) series_append_byte(s, ' ');
            text::emit(s, v.series->cells[i], Mode::Mold);
        }
    } else {
        text::emit(s, v, Mode::Mold);
    }
}

// True for a name of at least four characters ending in ".png", any case.
bool png_name(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".png") == 0;
}

// Writes the file named by `where` (its text from the position, unchanged):
// an image as PNG when the name or /png asks for it, else text. A file that
// cannot be opened is silently skipped. The result is `where`.
void n_save(Value* out, Value* args, int count) {
    static const Sym png = sym("png");
    Value where = arg(args, count, 0);
    Value v = arg(args, count, 1);
    std::string name = is_any_string(where.type) || where.type == Type::Binary
                           ? std::string(where.series->view(where.index))
                           : text::form_text(where);
    *out = where;
    // A name holding a NUL byte would open a different file.
    if (name.empty() || name.find('\0') != std::string::npos) return;
    if (v.type == Type::Image && (png_name(name) || has_refinement(args, count, png))) {
        codec::write_png(name.c_str(), v.image);
        return;
    }
    Series* text = series_new(SeriesKind::Text, 32);
    text::start_top_level();
    save_text(text, v);
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        if (text->length) std::fwrite(text->bytes, 1, text->length, f);
        std::fclose(f);
    }
}

}  // namespace

constexpr NativeRow kOutputRows[] = {
    {"mold", n_mold}, {"form", n_form},   {"print", n_print},
    {"prin", n_prin}, {"probe", n_probe}, {"save", n_save, kTouchesFiles},
};

const NativeTable kOutputNatives{"output", kOutputRows};

}  // namespace zorva::natives
