// Unit test entry: starts the collector and opens the native tables (as
// start-up does) before any test runs.
#include <gtest/gtest.h>

#include "boot/startup.h"
#include "runtime/memory.h"

int main(int argc, char** argv) {
    zorva::runtime::init_memory();
    zorva::boot::open_native_tables(zorva::natives::native_registry());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
