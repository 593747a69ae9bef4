// The character table reader: an input is written to a file and read as the program reads its
// character table. A refused table leaves no entries; a taken one holds at most its fixed number
// of entries, each with a terminated name that finds it again.
#include <cstring>

#include "export/params/xutil.h"
#include "fuzz/fuzz_target.h"

std::vector<std::string> fuzz_seeds() {
    return {fuzz::file_bytes(std::string(MDDXF_BINARY_DIR) + "/home/mddxf.chr")};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratch_write("table.chr", data, size);
    const std::int32_t result = char_table_file_read_from(path.c_str());
    FUZZ_CHECK(result == 0 || result == -1, "the reader answers 0 or -1");
    if (result == -1) {
        FUZZ_CHECK(char_table_count() == 0, "a refused table leaves no entries");
        return 0;
    }
    FUZZ_CHECK(char_table_count() >= 0 && char_table_count() <= CHAR_TABLE_ENTRIES,
               "at most the fixed number of entries");
    for (std::int32_t k = 0; k < char_table_count(); ++k) {
        const char_table_entry* entry = char_table_entry_at(k);
        FUZZ_CHECK(entry != nullptr, "every counted entry is there");
        FUZZ_CHECK(std::memchr(entry->name, '\0', sizeof entry->name) != nullptr,
                   "an entry's name is terminated");
        FUZZ_CHECK(char_table_find(entry->name) != nullptr, "an entry is found by its name");
    }
    return 0;
}
