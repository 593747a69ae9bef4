// A whole archive restore: an input is written to a file and restored in full (header, directory,
// the entity section through the object store's stream, the kernel section and the rest), inside
// a checkpoint of the session. A refused restore answers a code and leaves the store's objects and
// containers as they were, with no container of the file's name; a taken one is rolled back with
// the checkpoint, which must bring the store back as well.
#include "archive/archive.h"
#include "archive/archive_test_support.h"
#include "entitydb/init.h"
#include "entitydb/worksets.h"
#include "fuzz/fuzz_target.h"
#include "objdb/objdb.h"
#include "startup/startup.h"

std::vector<std::string> fuzz_seeds() {
    // The sample models, saved by the model builder through the archive writer.
    return fuzz::files_with_extension(std::string(MDDXF_BINARY_DIR) + "/samples", ".mdl");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        archive_testing::model_files_test_start();
        library_init_all();
        working_sets_create();
        return true;
    }();
    (void)started;
    const std::string path = fuzz::scratch_write("part.mdf", data, size);
    const archive_testing::StoreState before = archive_testing::store_state();
    std::int32_t status = 0;
    const std::int32_t mark = checkpoint_create(1, nullptr, &status);
    FUZZ_CHECK(mark != 0, "the session's checkpoint is made");

    archive_result_list list = {};
    const std::uint32_t model = archive_run_guarded(path.c_str(), RESTORE_FULL, &list);
    if (model == 0) {
        FUZZ_CHECK(list.count >= 1 && list.codes[0] != 0, "a refused restore has its code");
        FUZZ_CHECK(archive_testing::store_state() == before,
                   "a refused restore leaves the store as it was");
        FUZZ_CHECK(!container_exists_by_name(path.c_str()),
                   "a refused restore leaves no container of its name");
    } else {
        FUZZ_CHECK(list.failed == 0, "a taken restore reports no failure");
    }
    archive_result_clear(&list);
    FUZZ_CHECK(checkpoint_rollback(mark, nullptr) == 0, "the session's checkpoint rolls back");
    FUZZ_CHECK(checkpoint_release(mark, nullptr) == 0, "the session's checkpoint is released");
    FUZZ_CHECK(archive_testing::store_state() == before, "the rollback brings the store back");
    return 0;
}
