// Main of every test executable: each test process works in a directory of its own
// (run_directory.h), and the diagnostics are set up before the first case, as the program's
// start does, so that guards can be pushed, and the exporter's rooms are linked to each other as
// the program's start links them (exporter_links_install), and so are the entity database and
// the rooms above it (library_links_install). Started as a case server
// (case_server.h), the executable serves cases until idle, and each case's forked process goes on
// from here as a process started for that case alone would.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "export/run/exporter.h"
#include "runtime/log.h"
#include "runtime/traceback.h"
#include "startup/startup.h"
#include "testsupport/case_server.h"
#include "testsupport/leak_roots.h"
#include "testsupport/run_directory.h"

// Reads the symbol tables of the program and of every library it loads, so that the cases'
// processes inherit them: a case that reports an error prints a traceback, which would
// otherwise read the tables of the core library again in every such case.
static void module_symbols_preload() {
    std::uintptr_t base = 0;
    std::uintptr_t end = 0;
    char file_name[TRACEBACK_NAME_SIZE];
    for (std::int32_t n = 1; module_get(n, &base, &end, file_name) != 0; ++n) {
        char module[TRACEBACK_NAME_SIZE];
        char source[TRACEBACK_NAME_SIZE];
        char procedure[TRACEBACK_NAME_SIZE];
        std::int32_t line = 0;
        std::int32_t offset = 0;
        address_describe(reinterpret_cast<const void*>(base), module, source, procedure, &line,
                         &offset);
    }
}

// The leak check's start (leak_roots.h): its options, read at the sanitizer's start, and the
// listing of the variables, from the pre-initialisation that runs before every constructor.
extern "C" const char* __lsan_default_options() {
    return testsupport::leak_check_options();
}
__attribute__((section(".preinit_array"), used)) static void (*const leak_roots_start)(
    int, char**, char**) = testsupport::leak_roots_setup;

int main(int argc, char** argv) {
    std::vector<std::string> case_args;
    std::vector<char*> case_argv;
    if (testsupport::case_server_requested()) {
        module_symbols_preload();
        testsupport::leak_roots_refresh();
        testsupport::case_server_run(case_args);
        for (std::string& arg : case_args) case_argv.push_back(arg.data());
        case_argv.push_back(nullptr);
        argc = static_cast<int>(case_args.size());
        argv = case_argv.data();
    }
    testing::InitGoogleTest(&argc, argv);
    testsupport::run_directory_enter();
    diag_setup();
    exporter_links_install();
    library_links_install();
    return RUN_ALL_TESTS();
}
