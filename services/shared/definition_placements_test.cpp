// Placing a placed definition on a built model: the frame, origin and size land in its placement
// record and the rest of the record stays; entities without a placement record are left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "services/model_data/model_data_test_support.h"
#include "services/model_data/model_definitions.h"
#include "services/shared/definition_placements.h"
#include "testsupport/files.h"

namespace {

class DefinitionPlacements : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        ASSERT_NE(model_data_test::built_model_open("point  1 2  1 2 3\n", dir.file("marker.mdl")),
                  0);
    }
    void TearDown() override { input_model_close(); }
    testsupport::TempDir dir{"placements."};
};

TEST_F(DefinitionPlacements, ThePlacementAndSizeLandInTheRecord) {
    const entity_tag marker = model_data_test::entity_made(10);
    placed_definition_record record;
    std::strcpy(record.name, "MARKER");
    std::strcpy(record.list_name, "SYMBOLS");
    record.flag = 3;
    record.value = 12;
    placed_definition_set(marker, record);

    const double frame[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1}, origin[3] = {4, 5, 6}, size = 2.5;
    definition_placement_set(&marker, frame, origin);
    definition_scale_set(&marker, &size);
    placed_definition_record placed;
    ASSERT_EQ(placed_definition_get(&marker, &placed), 0);
    EXPECT_EQ(std::vector<double>(placed.matrix, placed.matrix + 9),
              std::vector<double>(frame, frame + 9));
    EXPECT_EQ(std::vector<double>(placed.point, placed.point + 3),
              std::vector<double>(origin, origin + 3));
    EXPECT_EQ(placed.scale, 2.5);
    EXPECT_STREQ(placed.name, "MARKER");
    EXPECT_STREQ(placed.list_name, "SYMBOLS");
    EXPECT_EQ(placed.flag, 3);
    EXPECT_EQ(placed.value, 12);

    // A placed definition without its record, an entity of another class and no entity at all
    // are left as they are.
    const entity_tag bare = model_data_test::entity_made(10), point = model_data_test::entity_made(2);
    for (const entity_tag entity : {bare, point, entity_tag{0}}) {
        definition_placement_set(&entity, frame, origin);
        definition_scale_set(&entity, &size);
        if (entity != 0) {
            EXPECT_NE(placed_definition_get(&entity, &placed), 0);
        }
    }
}

}  // namespace
