// The text parameter file reader: an input is written to a file, read into settings as the run
// reads its parameter file and applied to the tree of the generated defaults file. Every line
// read gives a setting with a name and a value of one line; applying parses each value against
// its item's rules.
#include <cstring>

#include "export/params/catalogue.h"
#include "export/params/console.h"
#include "export/params/defaults_file.h"
#include "export/params/defaults_fixture.h"
#include "export/run/exporter.h"
#include "fuzz/fuzz_target.h"

namespace {

void tree_load() {
    ui_windows_create();
    output_route_observer_set([](std::int32_t, const char*) {});
    if (defaults_file_read(fixture::generated_defaults_file().c_str()) != 0)
        fuzz::fail(__FILE__, __LINE__, "the generated defaults file cannot be read");
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
    // The settings of the generated tree as a parameter file writes them, and the program's
    // default parameter file.
    tree_load();
    return {fixture::settings_text(param_root_table()) + "title_length = 12\r\n",
            fuzz::file_bytes(std::string(MDDXF_SOURCE_DIR) + "/data/mddxf.par")};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        exporter_links_install();
        tree_load();
        return true;
    }();
    (void)started;
    const std::string path = fuzz::scratch_write("settings.par", data, size);
    setting_pair_list settings = nullptr;
    FUZZ_CHECK(param_text_file_read(&settings, path.c_str(), 1) == 0, "an existing file reads");
    for (setting_pair** at = settings; at && *at; ++at) {
        FUZZ_CHECK((*at)->name[0] != '\0', "a setting has a name");
        FUZZ_CHECK(std::strchr((*at)->value, '\n') == nullptr, "a value is one line");
    }
    if (settings) (void)settings_apply(&settings, param_root_table());
    setting_pair_list_free(&settings);
    return 0;
}
