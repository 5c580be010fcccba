// Fuzzes parse: the input is split at the first NUL into rule text (loaded
// as a block) and the subject, parsed both as a string and as a block.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "fuzz_common.h"

using namespace zorva;
using namespace zorva::runtime;

namespace {

Value* parse_code() {
    static Value code;
    static bool loaded = false;
    if (!loaded) {
        text::load_text(&code, "parse fuzz-input fuzz-rules parse fuzz-block fuzz-rules");
        loaded = true;
    }
    return &code;
}

// Whether repeat counts, multiplied along their nesting, pass 100 000:
// counts run their rule that many times even when it consumes nothing (a
// paren or a mark), and nested counts multiply (`2 411 [411 [...]]`);
// such inputs only time out.
bool big_count(Series* rules, int depth, double outer = 1) {
    if (depth > 32) return true;
    double pending = outer;
    for (uint32_t i = 0; i < rules->length; i++) {
        const Value& v = rules->cells[i];
        if (v.type == Type::Integer) {
            pending *= double(std::max<int64_t>(v.integer, 1));
            if (pending > 100000) return true;
            continue;
        }
        if ((v.type == Type::Block || v.type == Type::Paren) &&
            big_count(v.series, depth + 1, pending))
            return true;
        pending = outer;
    }
    return false;
}

// How deeply scanning and repeating rules (to, thru, any, some, while)
// nest, counting keywords written one after another (`thru thru [...]`)
// and keywords around blocks: each level may try its rule at every
// position the level above reaches, so the work grows as the subject
// length to that power (legitimately, but past what a run allows).
int scan_nesting(Series* rules, int depth) {
    if (depth > 32) return depth;
    int deepest = 0, pending = 0;
    for (uint32_t i = 0; i < rules->length; i++) {
        const Value& v = rules->cells[i];
        if (v.type == Type::Word) {
            std::string_view w = spelling_view(canon(v.index));
            if (w == "to" || w == "thru" || w == "any" || w == "some" || w == "while") {
                deepest = std::max(deepest, ++pending);
                continue;
            }
        } else if (v.type == Type::Block || v.type == Type::Paren) {
            deepest = std::max(deepest, pending + scan_nesting(v.series, depth + 1));
        }
        pending = 0;
    }
    return deepest;
}

// Subjects stay short for the same reason.
constexpr size_t kMaxSubject = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input();
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    size_t rules_size = split ? size_t(split - data) : size;
    const uint8_t* subject = split ? split + 1 : data + size;
    size_t subject_size = size - rules_size - (split ? 1 : 0);
    Value rules, input, block, result;
    if (!fuzz::load_caught(&rules, data, rules_size) || big_count(rules.series, 0) ||
        scan_nesting(rules.series, 0) > 2 || subject_size > kMaxSubject)
        return 0;
    if (!fuzz::load_caught(&block, subject, subject_size)) return 0;
    set_string(&input, std::string_view(reinterpret_cast<const char*>(subject), subject_size));
    fuzz::set_root("fuzz-rules", rules);
    fuzz::set_root("fuzz-input", input);
    fuzz::set_root("fuzz-block", block);
    Value* code = parse_code();
    fuzz::run_caught(&result, code->series);
    return 0;
}
