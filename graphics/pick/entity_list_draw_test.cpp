// An entity list drawn in a view with the display recording what it draws: which members are
// skipped (blanked, outside the view's levels, of a class that is not displayed), the direct path
// of lines that records a line even where the clipper removed it, the weighted poll, and the arc
// that lies beyond the coordinate limit.
#include "graphics/pick/entity_list_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "access/access.h"
#include "access/ranges.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "graphics/display/display.h"
#include "graphics/display/display_records.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/entry_points.h"
#include "graphics/pick/pick_state.h"
#include "graphics/text_views/text_views.h"

namespace {

constexpr std::int32_t SLOT = 4;
// Property codes: the display level (second value) and the blanked flag (bit 6).
constexpr std::int32_t LEVEL_CODE = 1;
constexpr std::int32_t BLANKED_CODE = 9;
constexpr std::int32_t RANGE_CODE = 6;  // bit 4: the entity may be split into ranges

class EntityListDraw : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        (void)display_test::displayed_entity(CLASS_LINE.value);  // the library and a model
        model = entitydb_test::model_current("list walk");
        entity_type_flag_word_set(
            CLASS_LINE.value, entity_type_flag_word(CLASS_LINE.value) | TYPE_FLAG_PROPERTY_CLASS);
        graphics_enabled_set(1);
        display_mode_set(2);
        display_recording_switch_set(1);
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, origin[3] = {}, scale = 1.0;
        const double window[4] = {-10, 10, -10, 10};
        view_set_rotation(&SLOT, identity);
        view_set_translation(&SLOT, origin);
        view_set_scale(&SLOT, &scale);
        view_set_window(&SLOT, window);
        display_record_table_create(SLOT);
        list = entitydb_test::make(model, CLASS_VIEW.value);  // ranges are kept per view
    }
    void TearDown() override {
        display_record_table_drop(SLOT);
        display_recording_switch_set(0);
        graphics_enabled_set(0);
        RecordingDevice::TearDown();
    }
    entity_tag line(double x0, double y0, double x1, double y1) {
        const double ends[6] = {x0, y0, 0, x1, y1, 0};
        entity_tag tag = 0;
        line_create_plain(ends, &tag);
        add(tag);
        return tag;
    }
    void add(entity_tag member) {
        const attribute_key key = attribute_key_of_slot(KEY_SLOT_GROUPED);
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&list, &key, &inverse, &one, &member, &first);
    }
    static void property(entity_tag tag, std::int32_t code, std::int32_t value) {
        property_values values{};
        values.second_value = value;
        entity_set_property(&tag, &code, &values);
    }
    void walk() {
        const std::int32_t list_word = static_cast<std::int32_t>(list);
        ASSERT_EQ(pick_entity_list(&SLOT, &list_word), 0);
    }
    static bool recorded(entity_tag tag) { return display_record_exists(SLOT, tag) != 0; }

    entitydb_test::Model model;
    entity_tag list = 0;
};

// Lines on the direct path: one inside and one that the clipper removes are both recorded; a
// blanked line, a line whose level the view does not show, an entity of a class that is not
// displayed and a line with a range under the list are skipped.
TEST_F(EntityListDraw, MembersAreFilteredAndDirectPathLinesAreRecordedEvenWhenClipped) {
    const entity_tag inside = line(0, 0, 5, 5);
    const entity_tag clipped = line(20, 20, 30, 30);
    const entity_tag blanked = line(1, 1, 2, 2);
    property(blanked, BLANKED_CODE, 1);
    const entity_tag hidden_level = line(1, 1, 3, 3);
    property(hidden_level, LEVEL_CODE, 200);
    const entity_tag not_displayed = entitydb_test::make(model, CLASS_SETTINGS.value);
    add(not_displayed);
    // Two lines that may be split into ranges: one is wholly hidden by a range of style 0 under the
    // list (left out), the other has none (drawn whole).
    const entity_tag ranged = line(2, 2, 4, 4);
    const entity_tag unranged = line(3, 3, 4, 4);
    for (const entity_tag tag : {ranged, unranged}) property(tag, RANGE_CODE, 1);
    const index_range whole{-32000, 32000, -1, 0, 3, 1};
    range_store(ranged, list, &whole, 1);
    walk();
    EXPECT_FALSE(recorded(ranged)) << "a range exists under the list";
    EXPECT_TRUE(recorded(unranged));
    EXPECT_TRUE(recorded(inside));
    EXPECT_TRUE(recorded(clipped)) << "a direct-path line is recorded even when clipped";
    EXPECT_FALSE(recorded(blanked));
    EXPECT_FALSE(recorded(hidden_level));
    EXPECT_FALSE(recorded(not_displayed));
    EXPECT_EQ(pick_state_get().current_list, 0u) << "no list is drawn after the walk";
}

// The poll weighs a compound entity 125 and any other 1 against 250: after two compound entities
// the weight starts over.
TEST_F(EntityListDraw, ThePollFiresAfterTwoCompoundEntities) {
    entity_type_flag_word_set(CLASS_COMPOUND.value, entity_type_flag_word(CLASS_COMPOUND.value) |
                                                        TYPE_FLAG_PROPERTY_CLASS);
    const entity_tag compound = entitydb_test::make(model, CLASS_COMPOUND.value);
    add(compound);
    walk();
    EXPECT_EQ(draw_interrupt_weight(), 125);
    add(compound);
    walk();
    EXPECT_EQ(draw_interrupt_weight(), 0);
    (void)line(0, 0, 1, 1);
    walk();
    EXPECT_EQ(draw_interrupt_weight(), 1);
}

// An arc whose centre or radius lies beyond the coordinate limit, or is not finite, is reported
// and not drawn: visible 0, status 0, point 0.
TEST_F(EntityListDraw, AnArcBeyondTheCoordinateLimitIsReportedAndNotDrawn) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double arcs[][6] = {
        {0, 1, 2e10, 0, 0, 1}, {0, 1, 0, 0, 0, 2e10}, {0, 1, nan, 0, 0, 1}, {0, 1, 0, 0, 0, inf}};
    const entity_tag tag = 0;
    for (const auto& block : arcs) {
        double arc[6];
        std::copy(block, block + 6, arc);
        double point[3] = {7, 7, 7};
        std::int32_t status = -1, visible = -1;
        const std::int32_t warnings = display_test::warnings_during(
            [&] { current_arc_draw(&tag, arc, 1, nullptr, point, &status, &visible); });
        EXPECT_EQ(visible, 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(point[0], 0.0);
        EXPECT_EQ(warnings, 1);
    }
    EXPECT_TRUE(device.named("send_point").empty());
}

// Drawing the view walks its list and, with no device open, tells the view-drawn callback how
// many entities were drawn.
TEST_F(EntityListDraw, AViewDrawnTellsTheViewDrawnCallback) {
    static std::int32_t told_view = 0, told_count = -1;
    user_callbacks_set(nullptr, [](std::int32_t view, std::int32_t count) {
        told_view = view;
        told_count = count;
    });
    const entity_tag first = line(0, 0, 5, 5);
    (void)line(1, 0, 2, 0);
    property(line(1, 1, 2, 2), BLANKED_CODE, 1);
    const std::int32_t list_word = static_cast<std::int32_t>(list);
    EXPECT_EQ(view_draw_guarded(SLOT, &list_word), 0);
    user_callbacks_set(nullptr, nullptr);
    EXPECT_EQ(told_view, SLOT);
    EXPECT_EQ(told_count, 2);
    EXPECT_TRUE(recorded(first));
}

}  // namespace
