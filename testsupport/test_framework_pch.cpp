// The unit that compiles the test framework's precompiled header, which every test executable
// takes (cmake/rooms.cmake, mddxf_test_cases) instead of compiling the framework's headers in each
// of its units.
#include <gtest/gtest.h>
