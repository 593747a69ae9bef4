// The archive's header and directory readers: an input is written to a file and read through the
// header, the name-section search, the directory and the stream of every section. Each one is
// read whole or refused with a code of the model files (or the generic error of a refused value),
// and what the read made is gone again afterwards: the store is as it was.
#include "archive/archive_test_support.h"
#include "fuzz/fuzz_target.h"

std::vector<std::string> fuzz_seeds() {
    std::vector<std::string> seeds;
    for (const bool other_order : {false, true})
        for (const bool table : {false, true})
            seeds.push_back(archive_testing::sample_archive(other_order, table).bytes());
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        archive_testing::model_files_test_start();
        fuzz::scratch_files_writable();
        fuzz::symbols_load();
        return true;
    }();
    (void)started;
    const std::string path = fuzz::scratch_write("d.mda", data, size);
    // The store as it was before the first input: every run must leave it so, which each
    // check shows, so one dump a run is enough.
    static const std::string before = store_dump();
    const message_code code = archive_testing::archive_read_whole(path);
    FUZZ_CHECK(archive_testing::archive_code_acceptable(code),
               "a refusal has a code of the model files: " + std::to_string(code));
    FUZZ_CHECK(store_dump() == before, "the read leaves the store as it was");
    return 0;
}
