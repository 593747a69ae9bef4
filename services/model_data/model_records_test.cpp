// The model-level records of a model's drawing-settings entity, saved with the model and read back
// through the restore, and the leader count of annotation blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/access.h"
#include "archive/archive_save.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "services/model_data/model_geometry.h"
#include "services/model_data/model_items.h"
#include "startup/startup.h"
#include "testsupport/files.h"

namespace {

// Each test starts with a freshly built model holding a single point, writes attribute records
// onto entities of that model and reads them back through the service calls. Where a test saves,
// the model goes to a second file in the same temporary directory and is opened again, so the
// checks read restored data. The handle is the shared state: the reopening step takes its address,
// and later lookups use it as it then stands.
class ModelRecords : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        handle = model_data_test::built_model_open("point 1 1  0 0 0\n", dir.file("r.mdl"));
        // A fatal failure here makes the test framework skip the test body, though TearDown still
        // runs.
        ASSERT_NE(handle, 0);
    }
    void TearDown() override { input_model_close(); }

    testsupport::TempDir dir{"records."};
    std::int32_t handle = 0;
};

TEST_F(ModelRecords, TheRecordsOfTheSettingsEntityComeBackFromTheArchive) {
    const entity_tag settings = model_data_test::entity_made(CLASS_MODEL_RECORD.value);
    std::int16_t values[DRAWING_SETTING_INTS];
    double reals[DRAWING_SETTING_REALS];
    // The integers run from -9000 in steps of 300, so index 29 gives -300 and index 89 gives
    // 17700; both signs are stored and the values fit 16 bits.
    for (std::int32_t k = 0; k < DRAWING_SETTING_INTS; ++k)
        values[k] = static_cast<std::int16_t>(k * 300 - 9000);
    // Multiples of 0.25 are exact in binary, so index 48 can be compared with 12.0 without a
    // tolerance.
    for (std::int32_t k = 0; k < DRAWING_SETTING_REALS; ++k) reals[k] = 0.25 * k;
    drawing_settings_set(settings, values, reals, "ISO", "SCRIPT9");
    values[0] = 1;  // written again: the second record replaces the first
    drawing_settings_set(settings, values, reals, "ISO", "SCRIPT9");
    // The codes include a negative number and 32767, the largest 16-bit value, so a lost sign or a
    // narrowed width would show.
    const std::int16_t codes[MODEL_SETTING_CODES] = {1, -2, 3, 400, 5, 32767};
    record_settings_set(settings, codes, 2.5);
    record_text_pair_append(settings, "A", "B");
    record_text_pair_append(settings, "REVISION", "C2");
    record_text_pair_append(settings, "", "E");
    record_text_pair_append(settings, "no", "room");  // a fourth pair is not kept
    model_data_test::saved_and_reopened(&handle, dir.file("saved.mdl"));

    // The outputs start zeroed, so the values expected below can only come from the restored
    // records.
    std::int16_t read[DRAWING_SETTING_INTS] = {};
    double read_reals[DRAWING_SETTING_REALS] = {};
    char first[MODEL_NAME_LENGTH + 1] = {}, second[MODEL_NAME_LENGTH + 1] = {};
    ASSERT_EQ(drawing_settings_get(read, read_reals, first, second), 0);
    EXPECT_EQ(read[0], 1);
    EXPECT_EQ(read[89], 89 * 300 - 9000);
    EXPECT_EQ(read_reals[48], 12.0);
    EXPECT_STREQ(first, "ISO");
    EXPECT_STREQ(second, "SCRIPT") << "names keep six characters";

    std::int16_t read_codes[MODEL_SETTING_CODES] = {};
    double real = 0.0;
    model_settings_values(read_codes, &real);
    EXPECT_EQ(read_codes[1], -2);
    EXPECT_EQ(read_codes[5], 32767);
    EXPECT_EQ(real, 2.5);

    ASSERT_EQ(model_text_pairs(), 3);
    // Pair texts are cut at seven characters, where the two names above are cut at six: REVISION
    // comes back as REVISIO. An empty first text still counts as a pair.
    const char* expected[3][2] = {{"A", "B"}, {"REVISIO", "C2"}, {"", "E"}};
    // Pairs are numbered from 1, while the expected table is indexed from 0.
    for (std::int32_t n = 1; n <= 3; ++n) {
        model_text_pair(n, first, second);
        EXPECT_STREQ(first, expected[n - 1][0]) << n;
        EXPECT_STREQ(second, expected[n - 1][1]) << n;
    }
}

// A model without a settings entity, or one whose entity has no record, has nothing to say: the
// caller's values stay, the codes and the real are 0 and there are no text pairs.
TEST_F(ModelRecords, AModelWithoutRecordsLeavesTheCallersValues) {
    // The pass without an entity must come first, because the entity made in the second pass stays
    // in the same model.
    for (const bool with_entity : {false, true}) {
        if (with_entity) (void)model_data_test::entity_made(CLASS_MODEL_RECORD.value);
        std::int16_t values[DRAWING_SETTING_INTS] = {7};
        double reals[DRAWING_SETTING_REALS] = {7.0};
        char first[MODEL_NAME_LENGTH + 1] = "KEPT", second[MODEL_NAME_LENGTH + 1] = "ALSO";
        EXPECT_EQ(drawing_settings_get(values, reals, first, second), MODEL_ITEM_MISSING);
        EXPECT_EQ(values[0], 7);
        EXPECT_EQ(reals[0], 7.0);
        EXPECT_STREQ(first, "KEPT");
        std::int16_t codes[MODEL_SETTING_CODES] = {9, 9, 9, 9, 9, 9};
        double real = 9.0;
        // Unlike drawing_settings_get, this call overwrites its outputs when there is no record:
        // the nines become 0.
        model_settings_values(codes, &real);
        EXPECT_EQ(codes[0], 0);
        EXPECT_EQ(real, 0.0);
        EXPECT_EQ(model_text_pairs(), 0);
        // Asking for a pair that does not exist empties the text, so KEPT is lost here although
        // the call above left it alone.
        model_text_pair(1, first, second);
        EXPECT_STREQ(first, "");
    }
}

// The leaders of an annotation block are its straight and arc leader items.
TEST_F(ModelRecords, AnAnnotationBlockCountsItsStraightAndArcLeaders) {
    const entity_tag block = model_data_test::entity_made(26);
    const std::int32_t rows[4] = {1, 2, 3, 4};
    const std::int32_t one = 1;
    std::int32_t row = 0;
    // Two rows under 'd' and one under 'c' give the 2 straight leaders, 1 arc and total of 3
    // expected below. All rows hold the same numbers, so only the key tells the kinds apart.
    for (const char list : {'d', 'd', 'c'}) {
        const attribute_key key = annotation_keys::item_ints(list);
        attr_append_ints(&block, &key, &one, rows, &row);
    }
    const attribute_key text_items = annotation_keys::item_ints('b');
    attr_append_ints(&block, &text_items, &one, rows, &row);  // a text item is no leader
    model_data_test::saved_and_reopened(&handle, dir.file("saved.mdl"));

    // The block is looked up again by class, since its earlier tag was taken before the model was
    // reopened.
    const std::vector<entity_tag> blocks =
        model_data_test::entities_of_class(static_cast<std::uint32_t>(handle), 26);
    ASSERT_EQ(blocks.size(), 1u);
    std::int32_t status = -1, count = 0, straight = 0, arcs = 0;
    EXPECT_EQ(annotation_leader_count_get(&blocks[0], &status, &count, &straight, &arcs), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(straight, 2);
    EXPECT_EQ(arcs, 1);

    // This is the point that SetUp built into the model; it serves as an entity of the wrong
    // class.
    const entity_tag point =
        model_data_test::entities_of_class(static_cast<std::uint32_t>(handle), 2)[0];
    // A refused call must leave the count alone, which the 7 makes visible, yet still write the
    // status.
    count = 7;
    EXPECT_EQ(annotation_leader_count_get(&point, &status, &count, &straight, &arcs),
              MODEL_GEOMETRY_WRONG_CLASS);
    EXPECT_EQ(status, MODEL_GEOMETRY_WRONG_CLASS);
    EXPECT_EQ(count, 7);
}

}  // namespace
