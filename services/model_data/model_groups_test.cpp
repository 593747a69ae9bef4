// The readers of gathering entities over a model made by the model builder: a placed model's
// name, placement and members, and what a reader answers for an entity that lacks its rows.
#include "services/model_data/model_groups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "access/access.h"
#include "entitydb/attr_values.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "startup/startup.h"
#include "testsupport/files.h"

namespace {

// Gives each test a newly built one-point model holding a class-62 entity named "base". The entity
// starts without placement or member rows, so a test adds just the rows it needs, and the
// missing-row test can use it as it is.
class ModelGroups : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        // The model has to be open before the entity is created in it. If opening fails, the
        // assertion leaves SetUp and placed stays 0.
        ASSERT_NE(model_data_test::built_model_open("point 1 1  0 0 0\n", dir.file("g.mdl")), 0);
        std::int32_t placed_class = 62, subtype = 0;
        entity_create_in_context(&placed_class, &subtype, &placed);
        const std::int32_t length = 4;
        entity_name_set_ref(&placed, "base", &length);
    }
    void TearDown() override { input_model_close(); }

    // Adds one row to each of the three parallel attributes, so the nth call makes member n.
    // Leaving one of them out would shift the values or codes of later members against their
    // names.
    void member_append(const char* name, double x, double y, std::int32_t code) {
        const auto length = static_cast<std::int32_t>(std::strlen(name));
        attr_append_text(&placed, &MODEL_KEY_PLACED_NAMES, &length, name);
        const double values[2] = {x, y};
        const std::int32_t one = 1;
        std::int32_t row = 0;
        attr_append_doubles(&placed, &MODEL_KEY_PLACED_VALUES, &one, values, &row);
        attr_append_ints(&placed, &MODEL_KEY_PLACED_CODES, &one, &code, &row);
    }

    testsupport::TempDir dir{"groups."};
    entity_tag placed = 0;
};

TEST_F(ModelGroups, APlacedModelGivesItsNamePlacementAndMembers) {
    const double values[2] = {0.5, 8.0};
    const std::int32_t one = 1, byte = 0x1FF;  // only the low byte counts
    std::int32_t row = 0;
    attr_append_doubles(&placed, &MODEL_KEY_PLACEMENT_VALUES, &one, values, &row);
    attr_append_ints(&placed, &MODEL_KEY_PLACEMENT_BYTE, &one, &byte, &row);
    member_append("first", 1.0, 2.0, 3);
    // The name has 40 characters, so reading it back shows the cut at 32, and the negative code
    // shows that the sign survives the narrowing to 16 bits.
    member_append("a name longer than thirty-two characters", 4.0, 5.0, -2);

    char name[MODEL_PLACED_NAME_LENGTH + 1] = {};
    std::int32_t count = 0;
    ASSERT_EQ(placed_model_count_get(&placed, name, &count), 0);
    EXPECT_STREQ(name, "base");
    EXPECT_EQ(count, 2);
    double read[2] = {};
    std::uint8_t read_byte = 0;
    ASSERT_EQ(placed_model_placement_get(&placed, read, &read_byte), 0);
    EXPECT_EQ(read[1], 8.0);
    // 0x1FF masked with 0xFF leaves 0xFF; the ninth bit is dropped.
    EXPECT_EQ(read_byte, 0xFF);

    std::int16_t code = 0;
    ASSERT_EQ(placed_member_get(&placed, 2, name, read, &code), 0);
    // The first 32 characters end two letters into the last word.
    EXPECT_EQ(std::string(name), std::string("a name longer than thirty-two ch"));
    EXPECT_EQ(read[0], 4.0);
    EXPECT_EQ(code, -2);
    // Two members exist, so number 3 lies past the last row and number 0 before the first; both
    // must be refused.
    EXPECT_EQ(placed_member_get(&placed, 3, name, read, &code), MODEL_GROUP_NO_DATA);
    EXPECT_EQ(placed_member_get(&placed, 0, name, read, &code), MODEL_GROUP_NO_DATA);
}

// An entity without the rows a reader reads answers MODEL_GROUP_NO_DATA and leaves the outputs.
TEST_F(ModelGroups, ReadersOfRowsThatAreNotThereAnswerNoData) {
    // Each output starts as 7, a value that no reader would produce here, so any write by a
    // refused read shows up in the checks below.
    double values[12] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    std::uint8_t byte = 7;
    char name[MODEL_GROUP_NAME_LENGTH + 1] = {};
    std::int32_t count = 7;
    EXPECT_EQ(placed_model_placement_get(&placed, values, &byte), MODEL_GROUP_NO_DATA);
    EXPECT_EQ(member_set_box_get(&placed, 1, values), MODEL_GROUP_NO_DATA);
    layer_group_placement placement = {{7, 7, 7, 7, 7, 7, 7, 7, 7}, {7, 7, 7}};
    EXPECT_EQ(layer_group_get(&placed, name, &placement), MODEL_GROUP_NO_DATA);
    EXPECT_EQ(placement.matrix[0], 7.0);
    EXPECT_EQ(placement.point[2], 7.0);
    EXPECT_EQ(byte, 7);
    // Both the placement reader and the box reader were given this array, so one loop checks that
    // neither wrote to it.
    for (const double value : values) EXPECT_EQ(value, 7.0);
    // The link reader is the exception that does write when it finds nothing. Its outputs start at
    // the opposite of the expected answer, linked nonzero and status 0, to prove that it sets
    // both.
    entity_tag linked = 5;
    std::int32_t status = 0;
    compound_link_get(&placed, &linked, &status);
    EXPECT_EQ(status, MODEL_GROUP_NO_DATA);
    EXPECT_EQ(linked, 0u);
    const entity_tag none = 0;
    // This reader refuses only entity 0; the placed entity, although without members, would have
    // answered 0 with a count of 0.
    EXPECT_EQ(placed_model_count_get(&none, name, &count), MODEL_GROUP_NO_DATA);
}

}  // namespace
