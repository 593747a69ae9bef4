// The logical-name table reader: an input is written to a file and read while a kept table is in
// use. Every read ends in 0 or a failure; a refused table leaves the table in use, its entries
// and their use counts as they were; a table that was taken translates each of its names.

#include "fuzz/fuzz_target.h"
#include "runtime/fileunit_testing.h"
#include "runtime/logical.h"
#include "runtime/logical_testing.h"

using namespace fileunit_testing;
using namespace logical_testing;

std::vector<std::string> fuzz_seeds() {
    return {table_bytes(
                {{"ALPHA", "/data/alpha"}, {"beta", "/b"}, {"gamma-", "/g/"}, {"same", "same"}}),
            table_bytes(numbered_entries(80, "n%03d", "/t/%03d"), "large")};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const counted_string good = [] {
        fuzz::messages_quiet();
        layer_start();
        const std::string path = fuzz::scratch_dir() + "/good.lnt";
        write_file(path, table_bytes({{"ALPHA", "/data/alpha"}, {"beta", "/b"}}));
        const counted_string table = name(path);
        FUZZ_CHECK(logical_names_read(&table) == 0, "the kept table reads");
        const std::int32_t on = 1;
        (void)logical_names_set_translation(&on);
        (void)logical_names_enable(1);
        const std::int32_t loaded = LOGICAL_LOADED;
        FUZZ_CHECK(logical_names_switch(&loaded, &table) == 0, "the kept table is taken");
        return table;
    }();
    const counted_string variant = name(fuzz::scratch_write("variant.lnt", data, size));
    const std::string expected = table_in_use();
    const std::int32_t status = logical_names_read(&variant);
    FUZZ_CHECK(status <= 0, "the reader answers 0 or a failure");
    if (status < 0) {
        FUZZ_CHECK(table_in_use() == expected, "a refused table leaves the table in use as it was");
        const char* alpha = logical_name_translate("ALPHA");
        FUZZ_CHECK(alpha != nullptr && std::string(alpha) == "/data/alpha",
                   "the kept table still translates");
        return 0;
    }
    std::int32_t count = 0;
    const logical_name_entry* entries = logical_names_entries(&count);
    for (std::int32_t k = 0; k < count; ++k)
        FUZZ_CHECK(logical_name_translate(entries[k].name) != nullptr,
                   "a taken table translates each of its names");
    counted_string title{};
    logical_names_title(&title);
    FUZZ_CHECK(title.length >= 0 && title.length < 20, "the title fits its field");
    FUZZ_CHECK(logical_names_read(&good) == 0, "the kept table reads again");
    return 0;
}
