// Instance stamps, the placed models whose files changed since their instances were stamped, and
// their restoring, over the placed tree of the display tests with models kept in files of a
// directory of the test's own: a loaded model placed in A, and models that A places but that are
// loaded only in part (their definitions stand as stubs).
#include <string>
#include <vector>

#include "archive/archive_test_support.h"
#include "entitydb/settings.h"
#include "occurrence/assembly_inner.h"
#include "occurrence/connections.h"
#include "occurrence/placed_tree_test_support.h"
#include "occurrence/stamps.h"
#include "testsupport/files.h"

namespace {

using occurrence_test::raised;

class Stamps : public occurrence_test::PlacedTree {
protected:
    // A is kept in the directory, so that the models it names are looked for beside it.
    void SetUp() override {
        PlacedTree::SetUp();
        container_rename(model.id, dir.file("assembly.mdl").c_str());
    }
    void TearDown() override { archive_testing::session_models_unload(); }

    // A model of the directory's file, saved there, so that the file has a stamp.
    entitydb_test::Model saved_model(const char* file) {
        const entitydb_test::Model kept = entitydb_test::model(dir.file(file).c_str());
        (void)entitydb_test::make(kept, LINE);
        std::int32_t status = -1;
        EXPECT_EQ(archive_save_as(kept.id, dir.file(file).c_str(), &status), 0);
        return kept;
    }
    // Rewrites the file with other contents, as another session saving the model would.
    void file_changed(const char* file) {
        testsupport::write_file(dir.file(file), testsupport::read_file(dir.file(file)) + "more");
    }
    // Stores an instance's stamp as a placing model restored from its file holds it.
    static void stamp_set(std::uint32_t instance, std::int32_t stamp) {
        persistent_object* object = occurrence_object(instance);
        attr_int_set(object,
                     occurrence_assembly::key_of(object, occurrence_assembly::INSTANCE_STAMP),
                     stamp);
    }

    testsupport::TempDir dir{"st."};
};

TEST_F(Stamps, StampingKeepsTheFileStampOfLoadedPlacedModelsAndNoticesARewrittenFile) {
    const entitydb_test::Model kept = saved_model("kept.mdl");
    const std::string name = dir.file("kept.mdl");
    const std::uint32_t d = definition_of(kept);
    const std::uint32_t ad = placement_record_create({a, d, &shifted, 0, "kept", 0, 1});
    const std::uint32_t d_in_a = instance_of_placement(ad);
    ASSERT_NE(d_in_a, 0u);
    EXPECT_NE(file_stamp(name.c_str()), 0);
    EXPECT_EQ(file_stamp(dir.file("missing.mdl").c_str()), 0);
    EXPECT_EQ(instance_stamp(d_in_a), 0);
    EXPECT_EQ(instance_stamp_differs(d_in_a, name.c_str()), 1);  // never stamped

    definition_stamps_record(occurrence_object(a));
    EXPECT_EQ(instance_stamp(d_in_a), file_stamp(name.c_str()));
    EXPECT_EQ(instance_stamp(root), 0);    // the root has no parent and keeps no stamp
    EXPECT_EQ(instance_stamp(b_in_a), 0);  // B has no file: its stamp is 0
    EXPECT_EQ(instance_stamp_differs(d_in_a, name.c_str()), 0);
    EXPECT_EQ(instance_stamp_differs(d_in_a, dir.file("missing.mdl").c_str()), 2);

    file_changed("kept.mdl");
    EXPECT_EQ(instance_stamp_differs(d_in_a, name.c_str()), 1);
    // Loaded, the model is never stale, however its file changed.
    EXPECT_TRUE(definition_stale_models(a).stale.empty());
    definition_instances_stamp(d);
    EXPECT_EQ(instance_stamp_differs(d_in_a, name.c_str()), 0);
}

TEST_F(Stamps, APlacedModelLoadedInPartIsStaleOnceItsFileChangedAndIsListedOnce) {
    const std::uint32_t in_part = archive_testing::copy_in_part(dir, 2);
    const std::string name = dir.file("copy.mdl");
    // The definition of the model loaded in part is a stub; two instances of A place it.
    const std::uint32_t stub = definition_stub(in_part, 0x7777);
    const std::vector<std::uint32_t> placing{instance_placing(root, stub, 20.0),
                                             instance_placing(root, stub, 30.0)};
    const std::int32_t stamp = file_stamp(name.c_str());
    ASSERT_NE(stamp, 0);
    for (const std::uint32_t instance : placing) stamp_set(instance, stamp);

    stale_models found = definition_stale_models(a);
    EXPECT_TRUE(found.stale.empty());
    EXPECT_EQ(found.visited, 4);  // B, C and the stub: each target once
    file_changed("copy.mdl");
    found = definition_stale_models(a);
    EXPECT_EQ(found.stale, std::vector<std::uint32_t>{stub});  // met twice, opened once
    // A definition handle of another kind lists nothing.
    EXPECT_TRUE(definition_stale_models(ab).stale.empty());
}

// The restores of the placed models that a refresh brings up to date (mode 500 tells the restore
// channel with value 3).
struct Restores {
    Restores() {
        channel = event_channel_by_name(ARCHIVE_RESTORE_CHANNEL);
        if (channel == nullptr) channel = event_channel_create(ARCHIVE_RESTORE_CHANNEL);
        event_channel_subscribe(channel, heard, this);
    }
    ~Restores() { (void)event_channel_unsubscribe(channel, heard, this); }
    static void heard(const void* record, void* user) {
        if (static_cast<const archive_event_record*>(record)->value == 3)
            ++static_cast<Restores*>(user)->count;
    }
    event_channel* channel = nullptr;
    std::int32_t count = 0;
};

TEST_F(Stamps, RefreshingRestoresAStalePlacedModelOnceAndAFailedRestoreTravelsOutWithItsCode) {
    const std::uint32_t in_part = archive_testing::copy_in_part(dir, 2);
    const std::uint32_t stub = definition_stub(in_part, 0x7777);
    const std::vector<std::uint32_t> placing{instance_placing(root, stub, 20.0),
                                             instance_placing(root, stub, 30.0)};
    for (const std::uint32_t instance : placing)
        stamp_set(instance, file_stamp(dir.file("copy.mdl").c_str()));
    Restores restores;
    (void)setting_720032_set(1);
    definition_models_refresh(a);
    EXPECT_EQ(restores.count, 0);  // up to date

    // Stamped against an older file: the model is restored from its file once, and the store
    // option is as it was.
    for (const std::uint32_t instance : placing) stamp_set(instance, 1);
    definition_models_refresh(a);
    EXPECT_EQ(restores.count, 1);
    EXPECT_EQ(setting_720032_get(), 1);

    // The file changed since the model was loaded in part: the archive refuses the restore and
    // its code travels out, the option restored.
    file_changed("copy.mdl");
    EXPECT_EQ(raised([&] { definition_models_refresh(a); }), ARCHIVE_FILE_CHANGED);
    EXPECT_EQ(restores.count, 1);
    EXPECT_EQ(setting_720032_get(), 1);
}

TEST_F(Stamps, AStoredModelNameOpensOnlyTheFileOfItsBaseNameBesideThePlacingModel) {
    testsupport::TempDir away{"aw."};
    testsupport::write_file(dir.file("part.mdl"), "beside the placing model");
    testsupport::write_file(away.file("part.mdl"), "somewhere else");
    // The placed model is known by a name that came with a stored model: a path elsewhere.
    const std::uint32_t stored = container_create(away.file("part.mdl").c_str(), nullptr);
    const std::uint32_t stub = definition_stub(stored, 0x7777);
    const std::uint32_t instance = instance_placing(root, stub, 20.0);
    stamp_set(instance, file_stamp(dir.file("part.mdl").c_str()));
    EXPECT_TRUE(definition_stale_models(a).stale.empty());  // the file beside A was read
    stamp_set(instance, file_stamp(away.file("part.mdl").c_str()));
    EXPECT_EQ(definition_stale_models(a).stale, std::vector<std::uint32_t>{stub});
    // A name whose base name climbs out, or that no file beside A carries, opens nothing.
    for (const std::string& name : {dir.file(".."), away.file("other.mdl")}) {
        container_rename(stored, name.c_str());
        EXPECT_TRUE(definition_stale_models(a).stale.empty()) << name;
    }
}

}  // namespace
