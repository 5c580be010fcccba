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

// Bytes as an image when the image decoder (a higher layer's hook) reads
// them.
bool load_image(Value* out, const std::string& bytes) {
    NativeFn decode = native_registry().hook("decode image");
    if (!decode) return false;
    Value data;
    set_binary(&data, bytes.data(), bytes.size());
    decode(out, &data, 1);
    return out->type == Type::Image;
}

// A binary: an image, else text.
void load_binary(Value* out, const Value& v) {
    std::string bytes = text_of(v);
    if (!load_image(out, bytes)) load_string(out, bytes);
}

// A file read whole: an image, else script text.
void load_path(Value* out, const Value& file) {
    std::string bytes = text::read_file(named_file_path(file).c_str());
    if (load_image(out, bytes)) return;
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
