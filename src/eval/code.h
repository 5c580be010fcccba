// Compiled blocks: a block evaluated more than once gets a tree of the
// expressions the walker would find in it with the words' present values
// (which words call functions, how many arguments each takes, where the
// operators are). Running the tree does what walking the block does; every
// step checks that the word it relies on still holds what it held, and
// hands the rest of its expression to the walker when it does not.
//
// A compiled form belongs to its block's series; whatever changes the
// block's cells forgets it (series_changed). The nodes are in
// eval/code_node.h.
#pragma once

#include <cstdint>

#include "runtime/series.h"
#include "runtime/value.h"

namespace zorva::eval {

struct Node;

struct Code {
    uint32_t from;    // the position the block is run from
    uint32_t count;   // top-level expressions compiled
    uint32_t misses;  // steps handed to the walker since compiling
    Node* exprs[];    // kept in the record itself, one load away
};

}  // namespace zorva::eval
