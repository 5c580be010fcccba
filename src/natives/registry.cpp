/*
 * Fills a table of handler slots, one per native row, from topic tables; lookups by row are
 * range-checked and give null or 0 outside it. Tables must be opened before handlers are looked
 * up, and the first table to claim a row keeps it. Hooks are a separate list searched by key.
 */
#include "natives/registry.h"

#include "natives/table.h"

namespace zorva::natives {

void NativeRegistry::open(const NativeTable& table) {
    // Tables are told apart by address, not by topic name.
    for (const NativeTable* t : opened_)
        if (t == &table) return;
    opened_.push_back(&table);
    if (slots_.empty()) slots_.resize(static_cast<size_t>(native_row_count()));
    for (const NativeRow& r : table.rows) {
        int row = find_native_row(r.name);
        if (row < 0) row = find_internal_row(r.name);
        if (row < 0) {
            problems_.push_back(std::string(table.topic) + ": " + r.name + " is no native row");
            continue;
        }
        Slot& slot = slots_[static_cast<size_t>(row)];
        // A row with a null handler still records its table, so an unbuilt row also blocks a
        // second table.
        if (slot.table) {
            problems_.push_back(std::string(r.name) + ": given by " + slot.table->topic +
                                " and by " + table.topic);
            continue;
        }
        slot = Slot{r.handler, r.flags, &table};
    }
}

runtime::NativeFn NativeRegistry::handler(int row) const {
    // Accepts -1, the result of find_native_row for an unknown name, and answers null.
    return row >= 0 && static_cast<size_t>(row) < slots_.size() ? slots_[row].handler : nullptr;
}

uint32_t NativeRegistry::flags(int row) const {
    return row >= 0 && static_cast<size_t>(row) < slots_.size() ? slots_[row].flags : 0;
}

const NativeTable* NativeRegistry::table_of(int row) const {
    return row >= 0 && static_cast<size_t>(row) < slots_.size() ? slots_[row].table : nullptr;
}

std::vector<const char*> NativeRegistry::names_with_flags(uint32_t mask) const {
    std::vector<const char*> names;
    int count = 0;
    const NativeEntry* rows = native_table(&count);
    for (int i = 0; i < count; i++)
        if (find_native_row(rows[i].name) == i && (flags(i) & mask)) names.push_back(rows[i].name);
    return names;
}

void NativeRegistry::set_hook(const char* key, runtime::NativeFn handler) {
    // An existing key gets its handler replaced rather than a second entry.
    for (auto& [k, fn] : hooks_)
        if (k == key) {
            fn = handler;
            return;
        }
    hooks_.emplace_back(key, handler);
}

runtime::NativeFn NativeRegistry::hook(std::string_view key) const {
    for (const auto& [k, fn] : hooks_)
        if (k == key) return fn;
    return nullptr;
}

NativeRegistry& native_registry() {
    // Never deleted, so the registry stays usable while static objects are destroyed at exit.
    static auto* registry = new NativeRegistry();
    return *registry;
}

runtime::NativeFn registered_handler(std::string_view name) {
    return native_registry().handler(find_native_row(name));
}

}  // namespace zorva::natives
