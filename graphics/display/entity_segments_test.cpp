// The display segments an entity's drawing is kept in: one per entity and view, numbered as they
// are opened, replaced when the entity is drawn again there, closed, erased by number or by the
// erase notice; none kept in the session mode without views.
#include "graphics/display/entity_records.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/display/display_pass.h"
#include "graphics/display/viewing.h"
#include "kernel_if/kernel_if.h"

namespace {

class EntitySegments : public testing::Test {
protected:
    void SetUp() override {
        display_segments_clear();
        session_mode = get_session_mode();
    }
    void TearDown() override {
        display_segments_clear();
        (void)set_session_mode(session_mode);
        const std::int32_t none = 0;
        view_set_current(&none);
        display_current_entity_set(0, 0, 0);
    }
    // Opens the segment of the entity (of class 3) in the view with a pen of its own.
    static std::int32_t open(std::int32_t view, entity_tag entity, std::int32_t colour) {
        view_set_current(&view);
        display_current_entity_set(entity, 3, 0);
        std::int32_t segment = -1;
        display_segment_begin(3, colour, /*filter=*/7, /*style=*/2, /*width=*/1, /*pen flag=*/1, 0,
                              &segment);
        return segment;
    }
    std::int32_t session_mode = 0;
};

TEST_F(EntitySegments, EachEntityKeepsOneSegmentPerView) {
    const std::int32_t first = open(3, 101, 4);
    display_segment_end();
    const std::int32_t second = open(3, 102, 5);
    const std::int32_t elsewhere = open(5, 101, 6);
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    EXPECT_NE(first, elsewhere);

    display_segment_info info{};
    ASSERT_EQ(display_segment_get(first, &info), 1);
    EXPECT_EQ(info.view, 3);
    EXPECT_EQ(info.entity, 101u);
    EXPECT_EQ(info.entity_class, 3);
    EXPECT_EQ(info.colour, 4);
    EXPECT_EQ(info.filter, 7);
    EXPECT_EQ(info.style, 2);
    EXPECT_EQ(info.width, 1);
    EXPECT_EQ(info.pen_flag, 1);
    EXPECT_EQ(info.open, 0) << "closed by display_segment_end";
    ASSERT_EQ(display_segment_get(elsewhere, &info), 1);
    EXPECT_EQ(info.open, 1) << "still being drawn into";
    EXPECT_EQ(display_segment_of(3, 101), first);
    EXPECT_EQ(display_segment_of(5, 101), elsewhere);

    // Drawn again in view 3, the entity's old segment there goes.
    const std::int32_t again = open(3, 101, 8);
    EXPECT_NE(again, first);
    EXPECT_EQ(display_segment_get(first, &info), 0);
    EXPECT_EQ(display_segment_of(3, 101), again);
    EXPECT_EQ(display_segment_of(5, 101), elsewhere) << "other views keep theirs";

    // Erased by number, and by the erase notice of the view.
    display_segment_erase(&again);
    EXPECT_EQ(display_segment_get(again, &info), 0);
    EXPECT_EQ(display_segment_of(3, 101), 0);
    view_erase_notify(3, 102);
    EXPECT_EQ(display_segment_get(second, &info), 0);
    view_erase_notify(3, 999);  // an entity without a segment: nothing happens
    EXPECT_EQ(display_segment_of(5, 101), elsewhere);
    const std::int32_t none = 0, unknown = 4711;
    display_segment_erase(&none);
    display_segment_erase(&unknown);
    EXPECT_EQ(display_segment_get(elsewhere, &info), 1);
}

TEST_F(EntitySegments, NoSegmentIsKeptWithoutViews) {
    ASSERT_EQ(set_session_mode(4), 0);
    EXPECT_EQ(open(3, 101, 4), 1234);
    EXPECT_EQ(display_segment_of(3, 101), 0);
    display_segment_info info{};
    EXPECT_EQ(display_segment_get(1234, &info), 0);
}

TEST_F(EntitySegments, ExceptionsAreKeptByKind) {
    const entity_tag line = 201, arc = 202, other = 203;
    entity_display_exception_set(line, DISPLAY_EXCEPTION_GENERAL_PATH);
    entity_display_exception_set(arc, DISPLAY_EXCEPTION_RECORD_KEPT);
    const double point[3] = {};
    std::int32_t flag = 0;
    EXPECT_EQ(entity_display_exception(&line), 1);
    EXPECT_EQ(entity_display_exception(&arc), 0);
    entity_display_exception_point(&line, point, &flag);
    EXPECT_EQ(flag, 0);
    entity_display_exception_point(&arc, point, &flag);
    EXPECT_EQ(flag, 1);
    flag = 1;
    entity_display_exception_point(&other, point, &flag);
    EXPECT_EQ(flag, 1) << "a flag already set is left alone";
    entity_display_exception_set(line, 0);
    entity_display_exception_set(arc, 0);
    EXPECT_EQ(entity_display_exception(&line), 0);
    flag = 0;
    entity_display_exception_point(&arc, point, &flag);
    EXPECT_EQ(flag, 0);
}

}  // namespace
