// The configuration file reader on damaged files: seeded variants of a file with definitions,
// expansions, blocks and comments are read under a guard. Every read ends in 0 or a code of the
// configuration messages; a refused file commits none of its definitions.
#include "runtime/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/heap.h"
#include "runtime/machfmt.h"
#include "runtime/report.h"
#include "testsupport/mutation.h"

namespace {

std::string value_of(const char* name) {
    const char* value = env_get(name);
    return value != nullptr ? value : "<unset>";
}

TEST(ConfigFileDamaged, RefusedFilesCommitNothing) {
    mem_messages_register();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("config_damaged_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "variant.cfg").string();
    const std::string reset_path = (folder / "reset.cfg").string();
    const auto read = [](const std::string& file) {
        std::int32_t result = -1;
        if (!guard_jump([&] { result = config_file_read(file.c_str()); })) return last_error_code();
        return result;
    };
    std::ofstream(reset_path) << "CFG_DAMAGED_MARK=before\n";
    ASSERT_EQ(read(reset_path), 0);

    // The first line changes the mark, so that a refusal later in the file has it pending.
    const std::string base = std::string(
                                 "CFG_DAMAGED_MARK=changed\n"
                                 "  CFG_D_A = one\n"
                                 "CFG_D_B=$CFG_D_A/${CFG_D_A}x\r\n"
                                 "#if ") +
                             machine_name() +
                             "\n"
                             "CFG_D_C=${CFG_D_B}\n"
                             "#endif\n"
                             "#if OTHERBOX\n"
                             "CFG_D_D=skipped\n"
                             "#endif\n"
                             "# a comment\n"
                             "9CFG_D_E=ignored\n";
    testsupport::Mutator mutator(1035u, {"$", "${", "}", "=", "#if ", "#endif", "#include ", "\n",
                                         "\r\n", " ", "\t", "$CFG_D_B", "#", "_"});
    const testsupport::Bytes base_bytes = testsupport::bytes_of(base);
    for (int i = 0; i < 3000; ++i) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            const std::string variant = testsupport::text_of(mutator.next(base_bytes));
            out.write(variant.data(), static_cast<std::streamsize>(variant.size()));
        }
        const std::int32_t result = read(path);
        ASSERT_TRUE(result == 0 || (result >= CONFIG_FACILITY && result < CONFIG_FACILITY + 5000))
            << "variant " << i << ": " << result;
        if (result == 0) {
            ASSERT_EQ(read(reset_path), 0);
            continue;
        }
        ASSERT_EQ(value_of("CFG_DAMAGED_MARK"), "before") << "variant " << i << ": " << result;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
