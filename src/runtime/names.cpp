#include "runtime/names.h"

#include <deque>
#include <string>
#include <vector>

#include "runtime/ascii.h"
#include "runtime/globals.h"

namespace zorva::runtime {

namespace {

// The index from spelling to symbol: open addressing over symbol ids,
// probing linearly from the spelling's hash.
class SpellingIndex {
public:
    SpellingIndex() { grow(); }

    static uint32_t hash(std::string_view s) {
        uint32_t h = 2166136261u;  // FNV-1a
        for (char c : s) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
        return h;
    }

    // The symbol spelled `text` (with its hash), or kNoSym.
    template <typename SpellingOf>
    Sym find(std::string_view text, uint32_t h, SpellingOf spelling_of) const {
        for (uint32_t i = h & mask_;; i = (i + 1) & mask_) {
            Sym s = slots_[i];
            if (s == kNoSym) return kNoSym;
            if (hashes_[s] == h && spelling_of(s) == text) return s;
        }
    }

    void add(Sym s, uint32_t h) {
        if (hashes_.size() <= s) hashes_.resize(s + 1);
        hashes_[s] = h;
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(s);
        count_++;
    }

private:
    void place(Sym s) {
        uint32_t i = hashes_[s] & mask_;
        while (slots_[i] != kNoSym) i = (i + 1) & mask_;
        slots_[i] = s;
    }
    void grow() {
        std::vector<Sym> old = std::move(slots_);
        slots_.assign(old.empty() ? 4096 : old.size() * 2, kNoSym);
        mask_ = uint32_t(slots_.size() - 1);
        for (Sym s : old)
            if (s != kNoSym) place(s);
    }

    std::vector<Sym> slots_;
    std::vector<uint32_t> hashes_;  // by symbol
    uint32_t mask_ = 0;
    size_t count_ = 0;
};

}  // namespace

// Every spelling interned so far (held by g.names).
struct NameTable {
    std::deque<std::string> texts;  // by symbol; stable addresses: views stay valid
    std::vector<Sym> folded;        // by symbol: the symbol of its lower-case spelling
    SpellingIndex by_text;
    NameTable() {  // symbol 0: no name
        texts.emplace_back();
        folded.push_back(kNoSym);
    }
};

namespace {

// The table in the globals, made on first use.
NameTable& table() {
    if (!g.names) [[unlikely]]
        g.names = new NameTable();
    return *g.names;
}

bool has_upper(std::string_view s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

Sym add(std::string_view text, uint32_t h) {
    NameTable& t = table();
    Sym id = static_cast<Sym>(t.texts.size());
    t.texts.emplace_back(text);
    t.folded.push_back(id);
    t.by_text.add(id, h);
    return id;
}

}  // namespace

Sym intern(std::string_view text) {
    NameTable& t = table();
    uint32_t h = SpellingIndex::hash(text);
    Sym found = t.by_text.find(text, h, [&t](Sym s) { return std::string_view(t.texts[s]); });
    if (found != kNoSym) return found;
    if (!has_upper(text)) return add(text, h);
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(ascii_lower(static_cast<uint8_t>(c)));
    Sym folded = intern(lower);
    Sym id = add(text, h);
    t.folded[id] = folded;
    return id;
}

const char* spelling(Sym s) {
    return table().texts[s].c_str();
}

std::string_view spelling_view(Sym s) {
    return table().texts[s];
}

Sym canon(Sym s) {
    return table().folded[s];
}

}  // namespace zorva::runtime
