// Main of every test executable: the diagnostics are set up before the first case, as the
// program's start does, so that guards can be pushed.
#include <gtest/gtest.h>

#include "runtime/log.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    diag_setup();
    return RUN_ALL_TESTS();
}
