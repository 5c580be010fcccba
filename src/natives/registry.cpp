#include "natives/registry.h"

#include <string_view>
#include <unordered_map>

namespace zorva::natives {

namespace {

// Names are the string literals of the registering files, so the map can
// keep views of them.
std::unordered_map<std::string_view, runtime::NativeFn>& handlers() {
    static auto* map = [] {
        auto* m = new std::unordered_map<std::string_view, runtime::NativeFn>();
        m->reserve(512);  // every handler, without growing on the way
        return m;
    }();
    return *map;
}

}  // namespace

bool register_natives(std::initializer_list<NativeBinding> bindings) {
    for (const auto& b : bindings) handlers()[b.name] = b.handler;
    return true;
}

runtime::NativeFn registered_handler(std::string_view name) {
    auto it = handlers().find(name);
    return it == handlers().end() ? nullptr : it->second;
}

}  // namespace zorva::natives
