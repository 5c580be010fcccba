// Unit test entry: starts the collector before any test runs.
#include <gtest/gtest.h>

#include "runtime/memory.h"

int main(int argc, char** argv) {
    zorva::runtime::init_memory();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
