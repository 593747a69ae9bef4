// The defaults file reader: an input is written to a file and read as the run reads its defaults
// file. Every read answers 0 or 1; a refused file leaves the parameter tree and the message
// catalogue in use as they were; a tree that was taken is walked for its settings, as a run does.
#include "export/params/catalogue.h"
#include "export/params/console.h"
#include "export/params/defaults_file.h"
#include "export/params/defaults_fixture.h"
#include "export/run/exporter.h"
#include "fuzz/fuzz_target.h"

std::vector<std::string> fuzz_seeds() {
    const fixture::Bytes every_kind = fixture::every_kind_file();
    return {fuzz::file_bytes(fixture::generated_defaults_file()),
            std::string(every_kind.data.begin(), every_kind.data.end())};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        exporter_links_install();
        ui_windows_create();
        output_route_observer_set([](std::int32_t, const char*) {});
        return true;
    }();
    (void)started;
    const std::string path = fuzz::scratch_write("defaults.def", data, size);
    const param_table* tree = param_root_table();
    const message_catalogue catalogue = message_catalogue_get();
    const std::int32_t result = defaults_file_read(path.c_str());
    FUZZ_CHECK(result == 0 || result == 1, "the reader answers 0 or 1");
    if (result == 1) {
        FUZZ_CHECK(param_root_table() == tree, "a refused file leaves the tree in use");
        FUZZ_CHECK(message_catalogue_get() == catalogue,
                   "a refused file leaves the catalogue in use");
        return 0;
    }
    if (param_root_table() == nullptr) return 0;
    setting_pair_list settings = nullptr;
    settings_from_table(&settings, param_root_table());
    setting_pair_list_free(&settings);
    return 0;
}
