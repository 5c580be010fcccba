// The load native: text, files and binaries to values.
#include <sys/stat.h>

#include <string>

#include "natives/args.h"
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

// The file! or string! held in system/script/path, or null.
const Value* script_dir() {
    static const Sym system = sym("system"), script = sym("script"), path = sym("path");
    Value* sys = find_slot(g.root, system);
    if (!sys || sys->type != Type::Object) return nullptr;
    Value* scr = find_slot(sys->object, script);
    if (!scr || scr->type != Type::Object) return nullptr;
    Value* dir = find_slot(scr->object, path);
    return dir && dir->type == Type::File ? dir : nullptr;
}

// A file name resolved against the script's directory: absolute names and
// names with no directory to resolve against stay as they are.
std::string local_path(const std::string& name) {
    const Value* dir = script_dir();
    if (!dir) return name.empty() ? std::string("./") : name;
    std::string base = text_of(*dir);
    if (name.empty() || name == "." || name == "./") return base;
    if (name[0] == '/') return name;
    return base + name;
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
    std::string path = local_path(text_of(file));
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) raise(ErrorId::CannotOpen, path);
    Value block;
    text::load_file(&block, path.c_str());
    one_value(out, block);
}

// load value /header /all /type kind /trap /library
void n_load(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    static const Sym library = sym("library");
    bool textual = v.type == Type::String || v.type == Type::File;
    if (textual && has_refinement(args, count, library)) {
        raise(ErrorId::NativeNotImplemented, "load/library");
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
