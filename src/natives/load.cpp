// The load native: text, files and binaries to values.
#include <string>

#include "natives/args.h"
#include "natives/paths.h"
#include "natives/topics.h"
#include "runtime/context.h"
#include "runtime/series.h"
#include "text/scanner.h"

namespace zorva::natives {

namespace {

// The text of a string-like value from its position.
std::string text_of(const Value& v) {
    if (!v.series) return std::string();
    return std::string(v.series->view(v.index));
}

// A loaded block with exactly one value yields that value.
void one_value(Value* out, const Value& block) {
    if (block.series->length == 1) {
        *out = block.series->cells[0];
        out->flags = 0;
    } else {
        *out = block;
    }
}

void load_string(Value* out, const std::string& text) {
    Value block;
    text::load_text(&block, text.c_str());
    one_value(out, block);
}

void load_path(Value* out, const Value& file) {
    Value block;
    load_named_file(&block, file);
    one_value(out, block);
}

// load value /header /all /type kind /trap /library
void n_load(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    static const Sym library = sym("library");
    bool textual = v.type == Type::String || v.type == Type::File;
    if (textual && has_refinement(args, count, library)) {
        // the library interface, above this layer, opens libraries
        NativeFn open = native_registry().hook("load/library");
        if (!open) raise(ErrorId::NativeNotImplemented, "load/library");
        Value name = v;
        open(out, &name, 1);
        return;
    }
    switch (v.type) {
        case Type::String: return load_string(out, text_of(v));
        case Type::Binary: return load_string(out, text_of(v));
        case Type::File: return load_path(out, v);
        case Type::Url: raise(ErrorId::NativeNotImplemented, "load", "url!");
        default: *out = v;
    }
}

}  // namespace

constexpr NativeRow kLoadRows[] = {
    {"load", n_load},
};

const NativeTable kLoadNatives{"load", kLoadRows};

}  // namespace zorva::natives
