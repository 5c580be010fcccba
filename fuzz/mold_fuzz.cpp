// Fuzzes the molder against the scanner: for each value loaded from random
// text whose mold is loadable, loading the mold gives a value that molds
// to the same text.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_common.h"
#include "text/molder.h"

using namespace zorva;
using namespace zorva::runtime;

namespace {

// Whether the value molds to loadable text: no objects, functions, errors,
// ports or other values whose mold is a construction or a description.
bool loadable(const Value& v, int depth) {
    if (depth > 64) return false;
    switch (v.type) {
        case Type::None:
        case Type::Unset:
        case Type::Logic:
        case Type::Object:
        case Type::Function:
        case Type::Native:
        case Type::Op:
        case Type::Datatype:
        case Type::Error:
        case Type::Image:
        case Type::Vector:
        case Type::Bitset:
        case Type::Library:
        case Type::Routine:
        case Type::Struct:
        case Type::Port: return false;
        case Type::Path:
        case Type::SetPath:
        case Type::GetPath:
        case Type::LitPath:
            // a path that odd text left starting with a number molds to text
            // that loads as a number or a time
            if (v.index >= v.series->length || !is_any_word(v.series->cells[v.index].type))
                return false;
            [[fallthrough]];
        case Type::Block:
        case Type::Paren: {
            Series* s = v.series;
            for (uint32_t i = v.index; i < s->length; i++)
                if (!loadable(s->cells[i], depth + 1)) return false;
            return true;
        }
        case Type::Word:
        case Type::SetWord:
        case Type::GetWord:
        case Type::LitWord:
        case Type::Refinement: {
            // Odd text the scanner keeps as a word (a spelling starting with a
            // digit, or a sign or dot and a digit, or holding `:` or `'`) molds
            // to a number, a time or another kind of word.
            // So does one starting with a byte that opens another datatype, or
            // holding a control byte or an `@` (it loads as an email).
            std::string_view w = spelling_view(v.index);
            size_t i = (w.size() > 1 && (w[0] == '+' || w[0] == '-' || w[0] == '.')) ? 1 : 0;
            for (char c : w)
                if (static_cast<unsigned char>(c) < 33 || c == 127) return false;
            return !w.empty() && !(w[i] >= '0' && w[i] <= '9') &&
                   !std::strchr("#$%<\"{[(;@/", w[0]) &&
                   w.find_first_of(":'@") == std::string_view::npos;
        }
        case Type::File:
        case Type::Url:
        case Type::Email:
        case Type::Issue:
        case Type::Tag: {
            // These molds escape control bytes and `^` with `^`, which loading
            // does not decode: only texts free of them come back the same.
            Series* s = v.series;
            for (uint32_t i = v.index; i < s->length; i++)
                if (s->bytes[i] < 32 || s->bytes[i] == 127 || s->bytes[i] == '^') return false;
            // An issue of six hex digits molds to text that loads as a colour tuple.
            if (v.type == Type::Issue && remaining(v) == 6 &&
                std::all_of(s->bytes + v.index, s->bytes + v.index + 6,
                            [](uint8_t c) { return std::isxdigit(c) != 0; }))
                return false;
            // An issue holding a delimiter or a space (left there by odd text like
            // `#[1{`) molds to text that loads as more than one value.
            if (v.type == Type::Issue)
                for (uint32_t i = v.index; i < s->length; i++)
                    if (std::strchr("[](){}\"; ", s->bytes[i])) return false;
            return true;
        }
        case Type::Money:
            // loading reads money through a double: beyond 2^53 units not every
            // amount the molder writes comes back to the same units
            return v.money > -(int64_t(1) << 53) && v.money < (int64_t(1) << 53);
        case Type::Date:
            // a time of day below zero (from negative minutes or seconds) molds
            // with its signs, which loading reads as a zone
            return !v.aux || (v.date.seconds >= 0 && v.date.nanos >= 0);
        default: return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input();
    Value block;
    if (!fuzz::load_caught(&block, data, size)) return 0;
    Series* s = block.series;
    for (uint32_t i = 0; i < s->length; i++) {
        const Value& v = s->cells[i];
        if (!loadable(v, 0)) continue;
        std::string first = text::mold_text(v);
        Value again;
        if (!fuzz::load_caught(&again, reinterpret_cast<const uint8_t*>(first.data()),
                               first.size()))
            continue;
        if (again.series->length != 1) {
            std::fprintf(stderr, "mold gave %u values: %s\n", again.series->length, first.c_str());
            std::abort();
        }
        std::string second = text::mold_text(again.series->cells[0]);
        if (second != first) {
            std::fprintf(stderr, "round trip differs:\n  %s\n  %s\n", first.c_str(),
                         second.c_str());
            std::abort();
        }
    }
    return 0;
}
