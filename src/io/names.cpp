// File names as text: clean-path, split-path, dirize, suffix?, and the
// conversions to and from the system's notation, which on this system is
// the same text ("/" separators, no drive letters).
#include <unistd.h>

#include <string>
#include <vector>

#include "io/topics.h"
#include "natives/args.h"
#include "runtime/series.h"

namespace zorva::io {

using namespace runtime;
using natives::NativeRow;
using natives::NativeTable;

namespace {

bool is_name_text(Type t) {
    return t == Type::File || t == Type::String;
}

// clean-path target: "." segments dropped, ".." dropping the segment kept
// before it, empty segments dropped, at most 256 segments of at most 255
// characters; a relative name is first put after the working directory.
void n_clean_path(Value* out, Value* args, int) {
    const Value& v = args[0];
    *out = v;
    if (!is_name_text(v.type)) return;
    std::string name(v.series->view(v.index));
    if (name.empty() || name[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return;
        name = std::string(cwd) + "/" + name;
    }
    std::vector<std::string> kept;
    size_t at = 0;
    while (at <= name.size()) {
        size_t slash = name.find('/', at);
        if (slash == std::string::npos) slash = name.size();
        std::string segment = name.substr(at, slash - at);
        at = slash + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        if (kept.size() < 256) kept.push_back(segment.substr(0, 255));
    }
    std::string clean;
    for (const std::string& segment : kept) clean += "/" + segment;
    set_text(out, Type::File, clean.empty() ? "/" : clean);
}

// split-path target: [directory name], cut after the last "/"; a name
// without "/" (or empty) is [%./ name]; other values an empty block.
void n_split_path(Value* out, Value* args, int) {
    const Value& v = args[0];
    set_block(out);
    if (!is_name_text(v.type)) return;
    std::string_view name = v.series->view(v.index);
    size_t cut = name.rfind('/');
    Value dir, file;
    if (cut == std::string_view::npos || name.empty()) {
        set_text(&dir, Type::File, "./");
        set_text(&file, Type::File, name);
    } else {
        set_text(&dir, Type::File, name.substr(0, std::min<size_t>(cut + 1, 4095)));
        set_text(&file, Type::File, name.substr(cut + 1));
    }
    series_append_cell(out->series, dir);
    series_append_cell(out->series, file);
}

// dirize path: a copy ending with "/" (an empty name gives "/"); url! and
// string! keep their datatype, anything else named becomes a file!.
void n_dirize(Value* out, Value* args, int) {
    const Value& v = args[0];
    *out = v;
    if (!is_name_text(v.type) && v.type != Type::Url) return;
    std::string name(v.series->view(v.index).substr(0, 4090));
    if (name.empty() || name.back() != '/') name += '/';
    set_text(out, v.type == Type::File ? Type::File : v.type, name);
}

// suffix? path: from the last "." to the end as a file!, or none when a
// "/" comes first (searching back) or there is no ".".
void n_suffix(Value* out, Value* args, int) {
    const Value& v = args[0];
    set_none(out);
    if (!is_name_text(v.type) && v.type != Type::Url) return;
    std::string_view name = v.series->view(v.index);
    size_t at = name.find_last_of("./");
    if (at == std::string_view::npos || name[at] != '.') return;
    set_text(out, Type::File, name.substr(at));
}

// to-local-file path: the same text as a string!.
void n_to_local_file(Value* out, Value* args, int) {
    const Value& v = args[0];
    *out = v;
    if (is_name_text(v.type)) set_string(out, v.series->view(v.index));
}

// to-zorva-file path: the same text as a file!.
void n_to_zorva_file(Value* out, Value* args, int) {
    const Value& v = args[0];
    *out = v;
    if (is_name_text(v.type)) set_text(out, Type::File, v.series->view(v.index));
}

}  // namespace

constexpr NativeRow kNameRows[] = {
    {"clean-path", n_clean_path},
    {"split-path", n_split_path},
    {"dirize", n_dirize},
    {"suffix?", n_suffix},
    {"to-local-file", n_to_local_file},
    {"to-zorva-file", n_to_zorva_file},
};

const NativeTable kNameNatives{"file names", kNameRows};

}  // namespace zorva::io
