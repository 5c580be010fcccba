/*
 * Prints the molded values around a block index for the trace line of an error.
 */
#include "eval/near.h"

#include <string>

#include "text/molder.h"

namespace zorva::eval {

void print_near(FILE* out, runtime::Series* s, uint32_t index) {
    // Index 3 starts at 0, and index 10 prints 4 through 15, both cut at the block's end.
    uint32_t from = index >= 6 ? index - 6 : 0;
    for (uint32_t i = from; i < s->length && i <= index + 5; i++) {
        std::string text = text::mold_text(s->cells[i]);
        std::fprintf(out, " %s", text.empty() ? "?" : text.c_str());
    }
    std::fputc('\n', out);
}

}  // namespace zorva::eval
