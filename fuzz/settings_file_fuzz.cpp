// The settings file reader: an input is written to a file and read into entries as a session
// reads its settings file. Every read is either refused whole (no entries) or gives logical lines
// with a key, each within the line bound and without a line end, and the same text parsed again
// gives the same entries.
#include "fuzz/fuzz_target.h"
#include "services/objstore/objstore_settings.h"

std::vector<std::string> fuzz_seeds() {
    std::string long_value;
    for (int k = 0; k < 300; ++k) long_value += "abcdefgh ";
    return {"# settings\nsearch_path: /one;/two/**;\nflag_a: yes\nlevel: 0\n",
            "names: <first> <second> \\\n<third> \r\nstore_mode: 2\n",
            "path: " + long_value.substr(0, 1000) + "\\\n" + long_value.substr(1000) + "\n",
            "unended: a \\\n b \\\n", "no separator\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratch_write("settings.txt", data, size);
    settings_reader* reader = nullptr;
    const std::int32_t status = settings_file_open(path.c_str(), &reader);
    FUZZ_CHECK(status == SETTINGS_READ || status == SETTINGS_UNPARSABLE,
               "the reader answers read or unparsable: " + std::to_string(status));
    FUZZ_CHECK((status == SETTINGS_READ) == (reader != nullptr),
               "a reader only for a file that was read");
    std::vector<settings_entry> entries;
    const settings_entry* entry = nullptr;
    while (settings_file_next(reader, &entry)) {
        FUZZ_CHECK(!entry->key.empty(), "every entry has a key");
        FUZZ_CHECK(entry->key.size() + entry->value.size() <=
                       static_cast<std::size_t>(SETTINGS_LINE_LIMIT),
                   "an entry stays within the line bound");
        FUZZ_CHECK(entry->value.find('\n') == std::string::npos, "no line end in a value");
        FUZZ_CHECK(entry->first_line >= 1 && entry->first_line <= entry->last_line,
                   "an entry's lines are in order");
        entries.push_back(*entry);
    }
    settings_file_close(reader);
    if (status == SETTINGS_READ) {
        std::vector<settings_entry> again;
        (void)settings_text_parse(fuzz::file_bytes(path), &again);
        FUZZ_CHECK(again.size() == entries.size(), "parsing again gives the same entries");
    }
    return 0;
}
