// The configuration file reader: an input is written to a file and read under a guard, as the
// program reads its configuration. Every read ends in 0 or a code of the configuration messages;
// a refused file commits none of its definitions.
#include "fuzz/fuzz_target.h"
#include "runtime/config.h"
#include "runtime/config_testing.h"
#include "runtime/heap.h"
#include "runtime/machfmt.h"
#include "runtime/report.h"

std::vector<std::string> fuzz_seeds() {
    return {std::string("FZ_MARK=changed\n"
                        "  FZ_A = one\n"
                        "FZ_B=$FZ_A/${FZ_A}x\r\n"
                        "#if ") +
                machine_name() +
                "\n"
                "FZ_C=${FZ_B}\n"
                "#endif\n"
                "#if OTHERBOX\n"
                "FZ_D=skipped\n"
                "#endif\n"
                "# a comment\n"
                "9FZ_E=ignored\n",
            "FZ_SELF=${FZ_SELF}x\n#include missing.cfg\nFZ_LAST=${FZ_MARK}\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        mem_messages_register();
        return true;
    }();
    (void)started;
    const std::string path = fuzz::scratch_write("variant.cfg", data, size);
    const std::string before = config_definitions_text();
    std::int32_t result = -1;
    if (!guard_jump([&] { result = config_file_read(path.c_str()); })) result = last_error_code();
    FUZZ_CHECK(result == 0 || (result >= CONFIG_FACILITY && result < CONFIG_FACILITY + 5000),
               "the reader answers 0 or a code of its messages: " + std::to_string(result));
    if (result != 0)
        FUZZ_CHECK(config_definitions_text() == before,
                   "a refused file commits none of its definitions");
    config_definitions_forget();
    return 0;
}
