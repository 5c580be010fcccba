#include "io/paths.h"

#include "runtime/context.h"
#include "runtime/globals.h"
#include "runtime/names.h"
#include "runtime/series.h"

namespace zorva::io {

using namespace runtime;

std::string base_directory() {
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
    return base + name;
}

}  // namespace zorva::io
