// The steps after a conversion on entities of a built model: the display word packs the layer
// (a byte of its own for layers 1 to 256, 255 above) and the colour of the model entity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/convert/conversion.h"
#include "export/front/neutral_attrs.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "testsupport/files.h"
#include "tools/model_builder.h"

namespace {

constexpr const char* LAYERED_LINES =
    "line 1   3   0 0 0  1 0 0\n"
    "line 256 15  0 0 0  2 0 0\n"
    "line 300 21  0 0 0  3 0 0\n";

TEST(PostSteps, TheDisplayWordPacksLayerAndColour) {
    model_data_start();
    testsupport::TempDir dir{"post."};
    const std::int32_t handle =
        model_data_test::built_model_open(LAYERED_LINES, dir.file("layers.mdl"));
    ASSERT_NE(handle, 0);
    ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);

    struct Expected {
        double end_x;
        std::int32_t word;  // layer byte, colour in bits 8-11 (low four bits)
    } const expected[] = {{1.0, 0 | 3 << 8}, {2.0, 255 | 15 << 8}, {3.0, 255 | 5 << 8}};
    const std::vector<entity_tag> lines =
        model_data_test::entities_of_class(static_cast<std::uint32_t>(handle), 3);
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(property_kind_of_class(3), 1);
    for (const entity_tag line : lines) {
        neutral_entity* made = nullptr;
        ASSERT_EQ(convert_class3(line, 1, &made), 0);
        ASSERT_EQ(property_step_first(line, made), 0);
        neutral_point* end = nullptr;
        ASSERT_EQ(neutral_attr_element(made, &nattr_points, 2, &end), NEUTRAL_OK);
        std::int32_t kind = -1, first = 0, word = -1;
        ASSERT_EQ(neutral_entity_value_get(made, &kind, &first, &word), NEUTRAL_OK);
        EXPECT_EQ(kind, 0);
        bool found = false;
        for (const Expected& e : expected)
            if (e.end_x == end->x) {
                found = true;
                EXPECT_EQ(word, e.word) << "line to x = " << e.end_x;
            }
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(neutral_store_teardown(), 0);
    input_model_close();
}

}  // namespace
