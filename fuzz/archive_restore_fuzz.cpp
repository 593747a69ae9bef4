// A whole archive restore: an input is written to a file and restored in full (header, directory,
// the entity section through the object store's stream, the kernel section and the rest). A
// refused restore answers a code and leaves the store's objects and containers as they were, with
// no container of the file's name; a taken one reports no failure.
//
// The session is set up once: one checkpoint made before the first input, the program's symbols
// read for the tracebacks of refusals, and the host's read-only answer for the scratch file. Every
// input ends with a rollback to the checkpoint, which undoes only what the input wrote to the
// store (the journal's entries since the mark), and must bring the live objects of every class and
// the containers back to their counts at the mark. The session's settings, which live outside the
// store, are put back as they were too, so that no run depends on the runs before it.
#include <cstdio>
#include <vector>

#include "app/drawing_session.h"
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

namespace {

// What a run may change outside the store, as it was when the session was set up.
struct SessionOutside {
    drawing_session_settings settings;
    double unit_factors[2];

    void keep() {
        settings = *drawing_session();
        (void)unit_factors_get(&unit_factors[0], &unit_factors[1]);
    }
    void put_back() const {
        *drawing_session() = settings;
        unit_factors_set(unit_factors[0], unit_factors[1]);
        (void)tolerance_table_set();
    }
};

struct Session {
    std::int32_t mark = 0;
    archive_testing::StoreState at_mark;  // the live objects of every class and the containers
    archive_testing::StoreState now;      // the room each check reads into
    SessionOutside outside;
};

Session& session() {
    static Session* const started = [] {
        fuzz::messages_quiet();
        archive_testing::model_files_test_start();
        fuzz::scratch_files_writable();
        library_init_all();
        working_sets_create();
        auto* made = new Session;
        made->outside.keep();
        std::int32_t status = 0;
        made->mark = checkpoint_create(1, nullptr, &status);
        FUZZ_CHECK(made->mark != 0, "the session's checkpoint is made");
        made->at_mark.read();
        fuzz::symbols_load();
        return made;
    }();
    return *started;
}

// The notes of a run: its codes, the objects and containers it leaves beside those at the mark,
// and the session's units and scales it set.
void note_run(const Session& s, std::uint32_t model, const archive_result_list& list) {
    std::string codes = model != 0 ? "taken, codes" : "refused, codes";
    for (std::int32_t k = 0; k < list.count; ++k) codes += " " + std::to_string(list.codes[k]);
    fuzz::note(codes);
    for (std::size_t c = 0; c < s.now.per_class.size(); ++c)
        if (s.now.live(c) != s.at_mark.live(c))
            fuzz::note(std::string(class_name(static_cast<class_id>(c))) + " " +
                       std::to_string(s.now.live(c) - s.at_mark.live(c)));
    fuzz::note("containers " + std::to_string(s.now.containers - s.at_mark.containers));
    const drawing_session_settings& settings = *drawing_session();
    double first = 0, second = 0;
    (void)unit_factors_get(&first, &second);
    char line[200];
    std::snprintf(line, sizeof line, "units %d %g %g %g, factors %g %g, layers %d, version %d",
                  settings.unit_word, settings.unit_factor, settings.session_scale,
                  settings.drawing_scale, first, second, settings.layer_count,
                  settings.restored_version);
    fuzz::note(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Session& s = session();
    const std::string path = fuzz::scratch_write("part.mdf", data, size);
    archive_result_list list = {};
    const std::uint32_t model = archive_run_guarded(path.c_str(), RESTORE_FULL, &list);
    // The store as the restore left it: checked after a refusal, noted when notes are wanted.
    if (model == 0 || fuzz::notes_wanted()) s.now.read();
    if (model == 0) {
        FUZZ_CHECK(list.count >= 1 && list.codes[0] != 0, "a refused restore has its code");
        FUZZ_CHECK(s.now == s.at_mark, "a refused restore leaves the store as it was");
        FUZZ_CHECK(!container_exists_by_name(path.c_str()),
                   "a refused restore leaves no container of its name");
    } else {
        FUZZ_CHECK(list.failed == 0, "a taken restore reports no failure");
    }
    if (fuzz::notes_wanted()) note_run(s, model, list);
    archive_result_clear(&list);

    FUZZ_CHECK(checkpoint_rollback(s.mark, nullptr) == 0, "the session's checkpoint rolls back");
    s.outside.put_back();
    // What the input's objects left in the owners' index goes now rather than at the index's
    // limit, so that a run frees what it allocated (a run that does not is checked for leaks).
    store_owned_index_compact();
    s.now.read();
    FUZZ_CHECK(s.now == s.at_mark, "the rollback brings the store back");
    return 0;
}
