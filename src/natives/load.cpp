// The load native: text, files and binaries to values.
#include <string>

#include "natives/args.h"
#include "natives/paths.h"
#include "natives/registry.h"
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

// Bytes as an image, else as a sound, when the decoders of the higher
// layers (hooks) read them.
bool load_media(Value* out, const std::string& bytes) {
    Value data;
    bool made = false;
    for (const char* key : {"decode image", "decode sound"}) {
        NativeFn decode = native_registry().hook(key);
        if (!decode) continue;
        if (!made) set_binary(&data, bytes.data(), bytes.size());
        made = true;
        decode(out, &data, 1);
        if (out->type != Type::None) return true;
    }
    return false;
}

// A binary: an image or a sound, else text.
void load_binary(Value* out, const Value& v) {
    std::string bytes = text_of(v);
    if (!load_media(out, bytes)) load_string(out, bytes);
}

// A file read whole: an image or a sound, else script text.
void load_path(Value* out, const Value& file) {
    std::string bytes = text::read_file(named_file_path(file).c_str());
    if (load_media(out, bytes)) return;
    Value block;
    text::load_script_text(&block, std::move(bytes));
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
        case Type::Binary: return load_binary(out, v);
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
