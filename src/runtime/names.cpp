#include "runtime/names.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/ascii.h"

namespace zorva::runtime {

namespace {

struct Entry {
    std::string text;
    Sym folded;
};

struct NameTable {
    std::deque<Entry> entries;  // stable addresses: views into texts stay valid
    std::vector<Sym> folded;    // folded[s] == entries[s].folded, for fast lookup
    std::unordered_map<std::string_view, Sym> by_text;
    NameTable() {  // symbol 0: no name
        entries.push_back(Entry{std::string(), kNoSym});
        folded.push_back(kNoSym);
    }
};

NameTable& table() {
    static NameTable* t = new NameTable();
    return *t;
}

bool has_upper(std::string_view s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

Sym add(std::string_view text) {
    NameTable& t = table();
    Sym id = static_cast<Sym>(t.entries.size());
    t.entries.push_back(Entry{std::string(text), id});
    t.folded.push_back(id);
    t.by_text.emplace(std::string_view(t.entries.back().text), id);
    return id;
}

}  // namespace

Sym intern(std::string_view text) {
    NameTable& t = table();
    auto it = t.by_text.find(text);
    if (it != t.by_text.end()) return it->second;
    if (!has_upper(text)) return add(text);
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(ascii_lower(static_cast<uint8_t>(c)));
    Sym folded = intern(lower);
    Sym id = add(text);
    t.entries[id].folded = folded;
    t.folded[id] = folded;
    return id;
}

const char* spelling(Sym s) { return table().entries[s].text.c_str(); }

std::string_view spelling_view(Sym s) { return table().entries[s].text; }

Sym canon(Sym s) { return table().folded[s]; }

}  // namespace zorva::runtime
