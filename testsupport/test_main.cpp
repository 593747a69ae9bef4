// Main of every test executable: each test process works in a directory of its own
// (run_directory.h), and the diagnostics are set up before the first case, as the program's
// start does, so that guards can be pushed, and the exporter's rooms are linked to each other as
// the program's start links them (exporter_links_install).
#include <gtest/gtest.h>

#include "export/run/exporter.h"
#include "runtime/log.h"
#include "testsupport/run_directory.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testsupport::run_directory_enter();
    diag_setup();
    exporter_links_install();
    return RUN_ALL_TESTS();
}
