/*
 * Turns the name a file! or string! holds into a system path, taking relative names against the
 * directory stored in system/script/path. The functions build on one another in order:
 * base_directory finds that directory, local_path joins a name to it, named_file_path rejects
 * names no file can have and directories, and load_named_file reads the result.
 */
#include "natives/paths.h"

#include <sys/stat.h>

#include "runtime/context.h"
#include "runtime/error.h"
#include "runtime/globals.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "text/scanner.h"

namespace zorva::natives {

using namespace runtime;

std::string base_directory() {
    // Each level is checked for presence and type, so a missing system, script or path, or one of
    // the wrong type, falls through to "./".
    const Value* sys = find_slot(g.root, intern("system"));
    if (sys && sys->type == Type::Object) {
        const Value* script = find_slot(sys->object, intern("script"));
        if (script && script->type == Type::Object) {
            const Value* path = find_slot(script->object, intern("path"));
            if (path && path->type == Type::File)
                return std::string(path->series->view(path->index));
        }
    }
    return "./";
}

std::optional<std::string> local_path(const Value& v) {
    std::string base = base_directory();
    if (v.type != Type::File && v.type != Type::String) return base;
    std::string name(v.series->view(v.index));
    if (name.find('\0') != std::string::npos || base.find('\0') != std::string::npos)
        return std::nullopt;
    if (name.empty() || name == "." || name == "./") return base;
    if (name[0] == '/') return name;
    // No separator is inserted: base "./" and name "data.txt" give "./data.txt".
    return base + name;
}

std::string named_file_path(const Value& file) {
    std::optional<std::string> path = local_path(file);
    // The raw name is taken only for the error message, since a name holding NUL has no path to
    // report.
    std::string name = file.type == Type::File || file.type == Type::String
                           ? std::string(file.series->view(file.index))
                           : std::string();
    if (!path) raise(ErrorId::CannotOpen, name);
    struct stat st;
    // A failed stat (for example a missing file) raises nothing here; only an existing directory
    // does, and other failures are left to the loader.
    if (stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) raise(ErrorId::CannotOpen, *path);
    return *path;
}

void load_named_file(Value* out, const Value& file) {
    text::load_file(out, named_file_path(file).c_str());
}

}  // namespace zorva::natives
