#include "natives/args.h"

namespace zorva::natives {

int refinement_index(Sym ref) {
    const FunctionRecord* f = g.current_native;
    if (!f) return -1;
    int cell = f->arg_count;
    for (int r = 0; r < f->ref_count; r++) {
        if (f->refs[r].sym == ref) return cell;
        cell += f->refs[r].arg_count + 1;
    }
    return -1;
}

}  // namespace zorva::natives
