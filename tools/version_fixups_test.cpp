// Models that the builder writes at older stored versions, restored through the real walk: the
// per-type fix-ups run for the versions they are meant for and for no other (a view's drifted
// frame made orthonormal, a named note's older rows dropped), the header refuses the versions it
// cannot read, and without the upgrade's test switch every older version is refused and leaves
// nothing behind. The reference repair and the model's extents on models the builder makes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "archive/archive.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "model/classes/classes.h"
#include "services/model_data/model_data.h"
#include "testsupport/files.h"
#include "tools/model_builder.h"

namespace {

// A rotation about z by 30 degrees, stored with a symmetric drift: its closest orthonormal frame
// is the rotation itself (the polar factor of R (I + S) with S symmetric is R).
constexpr double DRIFT = 1.0e-4;
struct Frames {
    double rotation[9];
    double stored[9];
};
Frames drifted_frame() {
    Frames f{};
    const double c = std::cos(M_PI / 6.0), s = std::sin(M_PI / 6.0);
    const double r[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    const double sym[9] = {2 * DRIFT, DRIFT,  -DRIFT,    DRIFT, -DRIFT,
                           3 * DRIFT, -DRIFT, 3 * DRIFT, DRIFT};
    for (int k = 0; k < 9; ++k) f.rotation[k] = r[k];
    // stored = (I + S) R, rows as axes: each axis row i is sum_j (I + S)_ij R_j.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            double value = r[3 * i + k];
            for (int j = 0; j < 3; ++j) value += sym[3 * i + j] * r[3 * j + k];
            f.stored[3 * i + k] = value;
        }
    return f;
}

void version_patch(const std::string& path, std::int16_t version) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, ARCHIVE_AT_VERSION, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(&version, sizeof version, 1, file), 1u);
    ASSERT_EQ(std::fclose(file), 0);
}

entity_tag entity_made(std::int32_t type, std::int32_t subtype) {
    entity_tag tag = 0;
    entity_create_in_context(&type, &subtype, &tag);
    return tag;
}

// A model with a line, a body, a view whose frame drifted and a named note with a connection row,
// written at the version.
std::string older_model(testsupport::TempDir& dir, std::int32_t version) {
    std::vector<described_entity> entities;
    description_error error;
    EXPECT_TRUE(model_description_parse("line 1 1  0 0 0  10 0 0\nbox 1 1  0 0 0  1 1 1\n",
                                        &entities, &error));
    const std::string path = dir.file("v" + std::to_string(version) + ".mdl");
    std::uint32_t model = 0;
    EXPECT_EQ(model_build(entities, path, &model), 0);
    set_current_container_raw(model);
    const entity_tag view = entity_made(CLASS_VIEW.value, 0);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_doubles(&view, &access_keys::FRAME, &one, drifted_frame().stored, &first);
    const entity_tag note = entity_made(CLASS_NOTE.value, NOTE_NAMED);
    std::int32_t row = 0;
    attr_list_append_row(&note, &attribute_key_table[KEY_SLOT_NAMED_NOTE_ROWS], &row);
    EXPECT_EQ(archive_save_at_version(model, path, version <= 28 ? version : 28), 0);
    model_unload(model);
    return path;
}

std::vector<entity_tag> of_class(std::uint32_t model, std::int32_t class_code) {
    std::vector<entity_tag> tags;
    entity_tag cursor = 0;
    for (class_iter_next(&model, &class_code, &cursor); cursor != 0;
         class_iter_next(&model, &class_code, &cursor))
        tags.push_back(cursor);
    return tags;
}

struct Restored {
    std::uint32_t model = 0;
    message_code code = 0;
};
Restored restore(const std::string& path) {
    archive_result_list list = {};
    Restored result;
    result.model = archive_run_guarded(path.c_str(), RESTORE_FULL, &list);
    result.code = archive_result_first_code(&list);
    archive_result_clear(&list);
    return result;
}

class VersionFixups : public ::testing::Test {
protected:
    void SetUp() override {
        model_builder_start();
        model_upgrade_test_switch_set(true);
    }
    void TearDown() override { model_upgrade_test_switch_set(false); }
    testsupport::TempDir dir{"fixups."};
};

// Each version restored: the per-type fix-ups of 27 and below run on 27, 20 and 18 and on no
// model of the current version, whose stored frame comes back bit for bit.
TEST_F(VersionFixups, OlderVersionsGetTheirFixupsAndTheCurrentOneNone) {
    struct Row {
        std::int32_t version;
        bool fixed;
    };
    const Frames frames = drifted_frame();
    const Row table[] = {{28, false}, {27, true}, {20, true}, {18, true}};
    // The archives are all written before the first restore.
    std::vector<std::string> paths;
    for (const Row row : table) paths.push_back(older_model(dir, row.version));
    for (std::size_t at = 0; at < std::size(table); ++at) {
        const Row row = table[at];
        SCOPED_TRACE(row.version);
        const Restored restored = restore(paths[at]);
        ASSERT_NE(restored.model, 0u) << restored.code;
        const std::vector<entity_tag> views = of_class(restored.model, CLASS_VIEW.value);
        ASSERT_EQ(views.size(), 1u);
        double frame[9] = {};
        const std::int32_t first = 1, rows = 1;
        attr_get_double_rows(&views[0], &access_keys::FRAME, &first, &rows, frame);
        double moved = 0.0, off = 0.0;
        for (int k = 0; k < 9; ++k) {
            moved = std::fmax(moved, std::fabs(frame[k] - frames.stored[k]));
            off = std::fmax(off, std::fabs(frame[k] - frames.rotation[k]));
        }
        if (!row.fixed) {
            EXPECT_EQ(moved, 0.0);
        } else {
            // Orthonormal to 1e-12 and the closest such frame to the stored one: the rotation.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    double dot = 0.0;
                    for (int k = 0; k < 3; ++k) dot += frame[3 * i + k] * frame[3 * j + k];
                    EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-12) << i << " " << j;
                }
            EXPECT_LT(off, 1e-12);
            EXPECT_GT(moved, DRIFT);
        }
        const std::vector<entity_tag> notes = of_class(restored.model, CLASS_NOTE.value);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(attr_value_count(&notes[0], &attribute_key_table[KEY_SLOT_NAMED_NOTE_ROWS]),
                  row.fixed ? 0 : 1);
        model_unload(restored.model);
    }
}

// Versions the header cannot read are refused with their own codes, an old-format file through
// the upgrade check, and without the test switch every older version is refused: nothing of the
// model stays loaded.
TEST_F(VersionFixups, RefusedVersionsLeaveNothingBehind) {
    struct Row {
        std::int16_t version;
        bool switch_on;
        message_code code;
    };
    for (const Row row :
         {Row{15, true, ARCHIVE_VERSION_15}, Row{23, true, ARCHIVE_VERSION_23},
          Row{14, true, ARCHIVE_UPGRADE_MESSAGE}, Row{27, false, ARCHIVE_UPGRADE_MESSAGE},
          Row{18, false, ARCHIVE_UPGRADE_MESSAGE}}) {
        SCOPED_TRACE(row.version);
        model_upgrade_test_switch_set(row.switch_on);
        const std::string path = older_model(dir, row.version <= 27 ? row.version : 28);
        if (row.version == 15 || row.version == 23 || row.version == 14)
            version_patch(path, row.version);
        const Restored restored = restore(path);
        EXPECT_EQ(restored.model, 0u);
        EXPECT_EQ(restored.code, row.code);
        EXPECT_FALSE(container_exists_by_name(path.c_str()));
    }
}

// A repair of a model whose references all resolve finds nothing: only the two heading texts.
TEST_F(VersionFixups, AReferenceRepairThatFindsNothingShowsNoMessage) {
    const Restored restored = restore(older_model(dir, 18));
    ASSERT_NE(restored.model, 0u) << restored.code;
    std::vector<std::string> texts;
    reference_repair_run_listed(restored.model, &texts);
    EXPECT_EQ(texts.size(), 2u);
    model_unload(restored.model);
}

// The extents a save keeps: the box of the model's body; an update that finds nothing to merge
// leaves them as they are.
TEST_F(VersionFixups, ASavedModelsExtentsHoldItsBodies) {
    std::vector<described_entity> entities;
    description_error error;
    ASSERT_TRUE(model_description_parse("box 1 1  1 2 3  4 5 6\n", &entities, &error));
    const std::string path = dir.file("box.mdl");
    std::uint32_t model = 0;
    ASSERT_EQ(model_build(entities, path, &model), 0);
    double extents[EXTENTS_VALUES] = {};
    // The builder's models have no model record, which holds the extents: nothing is kept.
    EXPECT_FALSE(model_extents_get(model, extents));
    EXPECT_EQ(extents[0], EXTENTS_EMPTY);
    set_current_container_raw(model);
    (void)entity_made(CLASS_MODEL_RECORD.value, 0);
    ASSERT_EQ(archive_save_at_version(model, path, ARCHIVE_VERSION_CURRENT), 0);
    ASSERT_TRUE(model_extents_get(model, extents));
    const double expected[6] = {1, 2, 3, 5, 7, 9};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(extents[k], expected[k], 1e-9) << k;
    model_unload(model);
}

}  // namespace
