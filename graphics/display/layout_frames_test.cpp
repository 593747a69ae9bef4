// Layout frames on a real model: the layout entities by type, the defaults in their place, the
// storage in the secondary mode and the display block of a frame.
#include "graphics/display/layout_frames.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "runtime/hooks.h"
#include "testsupport/raised.h"

namespace {

using Frame = std::array<double, LAYOUT_FRAME_LENGTH>;
using Box = std::array<std::int32_t, LAYOUT_BOX_WORDS>;

Frame frame_of(double first) {
    Frame frame{};
    for (std::int32_t k = 0; k < LAYOUT_FRAME_LENGTH; ++k) frame[k] = first + k;
    return frame;
}
Box box_of(std::int32_t first) {
    Box box{};
    for (std::int32_t k = 0; k < LAYOUT_BOX_WORDS; ++k) box[k] = first + k;
    return box;
}

struct read_frame {
    Box box;
    Frame frame;
};
read_frame frame_get(std::int32_t type) {
    read_frame out{};
    layout_frame_get_ref(&type, out.box.data(), out.frame.data());
    return out;
}

// The two defaults made distinct for the test and put back after it.
class LayoutFrames : public ::testing::Test {
protected:
    void SetUp() override {
        layout_default_get(LAYOUT_FRAME_FIRST, saved_box[0].data(), saved_frame[0].data());
        layout_default_get(LAYOUT_FRAME_SECOND, saved_box[1].data(), saved_frame[1].data());
        layout_default_put(LAYOUT_FRAME_FIRST, box_of(100).data(), frame_of(100.0).data());
        layout_default_put(LAYOUT_FRAME_SECOND, box_of(200).data(), frame_of(200.0).data());
        entitydb_test::model_current("layout_frames");
        set_current_second(current_container());
    }
    void TearDown() override {
        secondary_mode_word_set(0);
        layout_default_put(LAYOUT_FRAME_FIRST, saved_box[0].data(), saved_frame[0].data());
        layout_default_put(LAYOUT_FRAME_SECOND, saved_box[1].data(), saved_frame[1].data());
    }
    Box saved_box[2];
    Frame saved_frame[2];
};

// Type 1 names the first layout entity, type 2 the second; any other type reads as type 1 for
// the entity and as type 2 for the default. Writing goes to the entity when there is one.
TEST_F(LayoutFrames, TypesReadTheirEntityOrTheirDefault) {
    EXPECT_EQ(frame_get(1).frame, frame_of(100.0));
    EXPECT_EQ(frame_get(1).box, box_of(100));
    EXPECT_EQ(frame_get(5).frame, frame_of(200.0));
    EXPECT_EQ(frame_get(2).box, box_of(200));

    const std::int32_t create = 1, first_type = 1;
    layout_frame_store_ref(&create, &first_type, box_of(10).data(), frame_of(10.0).data());
    entity_tag first = 0;
    layout_entity_find(1, &first);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(entity_class_code(&first), CLASS_LAYOUT.value);
    EXPECT_EQ(entity_subtype_code(&first), LAYOUT_STORED);
    EXPECT_EQ(frame_get(1).frame, frame_of(10.0));
    EXPECT_EQ(frame_get(1).box, box_of(10));
    EXPECT_EQ(frame_get(2).frame, frame_of(200.0)) << "no second entity: the type-2 default";

    layout_frame_store(1, 2, box_of(20).data(), frame_of(20.0).data());
    EXPECT_EQ(frame_get(2).frame, frame_of(20.0));
    EXPECT_EQ(frame_get(1).frame, frame_of(10.0));

    // Put rewrites the entity of the type and leaves the defaults alone.
    const std::int32_t second_type = 2;
    layout_frame_put_ref(&second_type, box_of(30).data(), frame_of(30.0).data());
    EXPECT_EQ(frame_get(2).frame, frame_of(30.0));
    EXPECT_EQ(frame_get(2).box, box_of(30));
    Box box{};
    Frame frame{};
    layout_default_get(2, box.data(), frame.data());
    EXPECT_EQ(frame, frame_of(200.0));
}

// Without an entity, put sets the default; in the secondary mode 2 a store without the create flag
// sets only the default, with it a layout entity is made.
TEST_F(LayoutFrames, WithoutAnEntityTheDefaultIsWritten) {
    layout_frame_put(2, box_of(40).data(), frame_of(40.0).data());
    EXPECT_EQ(frame_get(7).frame, frame_of(40.0));

    secondary_mode_word_set(2);
    layout_frame_store(0, 1, box_of(50).data(), frame_of(50.0).data());
    entity_tag entity = 0;
    layout_entity_find(1, &entity);
    EXPECT_EQ(entity, 0u);
    EXPECT_EQ(frame_get(1).frame, frame_of(50.0));

    layout_frame_store(1, 1, box_of(60).data(), frame_of(60.0).data());
    layout_entity_find(1, &entity);
    EXPECT_NE(entity, 0u);
    EXPECT_EQ(frame_get(1).frame, frame_of(60.0));
}

// The search for a layout entity needs a current model; the frame readers take the defaults
// without one.
TEST(LayoutFramesWithoutModel, TheSearchNeedsACurrentModel) {
    ASSERT_EQ(current_second(), 0u);
    entity_tag entity = 0;
    EXPECT_EQ(testsupport::raised([&] { layout_entity_find(1, &entity); }), ACCESS_NO_CONTAINER);
    Box box{};
    Frame frame{}, expected{};
    layout_default_get(1, box.data(), expected.data());
    const std::int32_t type = 1;
    layout_frame_get_ref(&type, box.data(), frame.data());
    EXPECT_EQ(frame, expected);
}

// The display block: sizes scaled, each axis's offset the lower corner plus its shift, the
// tenth value 1 and the rest 0.
TEST(LayoutFrameBlock, TheBlockFollowsTheFrame) {
    const double frame[LAYOUT_FRAME_LENGTH] = {8, 4, 2, 3, -1, 1, 0.5, 2, 10, 20, 30, 0, 0, 0};
    double block[LAYOUT_BLOCK_LENGTH];
    layout_frame_block_ref(frame, block);
    const double expected[LAYOUT_BLOCK_LENGTH] = {8,          4,      2,  // the sizes
                                                  -1 - 9,     10 - 1,  // x: s f5 - b5, b5 = f9 + f5
                                                  1 - 21,     20 + 1,  // y
                                                  0.5 - 30.5, 30.5,    // depth
                                                  1,          0,      0, 0, 0, 0, 0};
    for (std::int32_t k = 0; k < LAYOUT_BLOCK_LENGTH; ++k)
        EXPECT_DOUBLE_EQ(block[k], expected[k]) << k;
}

}  // namespace
