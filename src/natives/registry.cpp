#include "natives/registry.h"

#include <string>
#include <unordered_map>

namespace zorva::natives {

namespace {

std::unordered_map<std::string, runtime::NativeFn>& handlers() {
    static auto* map = new std::unordered_map<std::string, runtime::NativeFn>();
    return *map;
}

}  // namespace

bool register_natives(std::initializer_list<NativeBinding> bindings) {
    for (const auto& b : bindings) handlers()[b.name] = b.handler;
    return true;
}

runtime::NativeFn registered_handler(std::string_view name) {
    auto it = handlers().find(std::string(name));
    return it == handlers().end() ? nullptr : it->second;
}

}  // namespace zorva::natives
