// An entity list drawn in a view with the display recording what it draws: which members are
// skipped (blanked, outside the view's levels, of a class that is not displayed), the direct path
// of lines that records a line even where the clipper removed it, the weighted poll, and the arc
// that lies beyond the coordinate limit.
#include "graphics/pick/entity_list_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/ranges.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "graphics/display/display.h"
#include "graphics/display/display_records.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/entity_records.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/layout_frames.h"
#include "graphics/display/primitive.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/definition_box.h"
#include "graphics/pick/entry_points.h"
#include "graphics/pick/pick_state.h"
#include "graphics/text_views/text_views.h"
#include "services/shared/model_services.h"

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
        // The display pass's routines, which a render session of compound entities draws through.
        static const bool installed = [] {
            primitive_callbacks_install();
            return true;
        }();
        (void)installed;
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
        if (frame_saved) layout_default_put(LAYOUT_FRAME_SECOND, saved_box, saved_frame);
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
    // Layout frames that map the device's window units onto view units: no origin and no offset
    // base in the second frame, so that the view is placed at the window's origin and the points
    // sent to the device are the view's own.
    // The default is put back when the test ends.
    void view_at_window_origin() {
        layout_default_get(LAYOUT_FRAME_SECOND, saved_box, saved_frame);
        frame_saved = true;
        double frame[LAYOUT_FRAME_LENGTH];
        std::copy(saved_frame, saved_frame + LAYOUT_FRAME_LENGTH, frame);
        for (const std::int32_t word : {4, 5, 8, 9}) frame[word] = 0.0;
        layout_default_put(LAYOUT_FRAME_SECOND, saved_box, frame);
    }
    static bool recorded(entity_tag tag) { return display_record_exists(SLOT, tag) != 0; }
    // One range of sense 1 of the entity under the list, over the parameters from t0 to t1.
    static void range_put(entity_tag tag, entity_tag under, double t0, double t1,
                          std::int32_t colour, std::int32_t style, std::int32_t weight) {
        const double params[2] = {t0, t1};
        const std::int32_t sense = 1;
        range_list_build_one_ref(&tag, &sense, &under, params, &colour, &style, &weight);
    }

    entitydb_test::Model model;
    entity_tag list = 0;
    bool frame_saved = false;
    std::int32_t saved_box[LAYOUT_BOX_WORDS] = {};
    double saved_frame[LAYOUT_FRAME_LENGTH] = {};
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
    const entity_tag unfinished = line(0, 1, 5, 1);  // still being made: not complete
    entity_record_status_set(entitydb_test::record_of(unfinished), ENTITY_STATE_OPEN);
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
    EXPECT_FALSE(recorded(unfinished));
    EXPECT_EQ(pick_state_get().current_list, 0u) << "no list is drawn after the walk";
}

// A line drawn per parameter range under the list being drawn (the device open to the display
// list, so that its points are seen). Under the list the first half has a range of its own pen and
// the second half none, so it takes the line's own pen (style 4); only the second half shows in the
// window. The line is visible, its point is the middle of the second half's visible piece and the
// pen is left at the line's own. Another list's range, which hides the second half, is not drawn.
// With a range of its own pen over the second half too, the pen is left at that range's.
TEST_F(EntityListDraw, ARangedLineIsDrawnPerRangeUnderTheListBeingDrawn) {
    const entity_tag ranged = line(-40, 0, 0, 0);
    property(ranged, RANGE_CODE, 1);
    const std::int32_t style_code = 4;
    property(ranged, style_code, 4);
    range_put(ranged, list, 0.0, 0.5, /*colour=*/3, /*style=*/2, /*weight=*/0);
    const entity_tag other = entitydb_test::make(model, CLASS_VIEW.value);
    range_put(ranged, other, 0.5, 1.0, /*colour=*/5, /*style=*/0, /*weight=*/0);
    view_at_window_origin();
    open();
    walk();
    ASSERT_TRUE(recorded(ranged));
    display_record record{};
    ASSERT_EQ(display_record_find(SLOT, ranged, &record), 1);
    // The record keeps the line's box in the view, ranges or not.
    EXPECT_FLOAT_EQ(record.box[0], -40.0f);
    EXPECT_FLOAT_EQ(record.box[1], 0.0f);
    EXPECT_FLOAT_EQ(record.box[2], 0.0f);
    EXPECT_EQ(pen_state_get().requested_style, 4) << "the line's own pen";
    const std::vector<gdev_call> points = device.named("send_point");
    ASSERT_FALSE(points.empty());
    for (const gdev_call& point : points) {
        EXPECT_GE(point.values[0], -10.0) << "nothing of the first range is in the window";
        EXPECT_LE(point.values[0], 0.0);
    }

    range_put(ranged, list, 0.5, 1.0, /*colour=*/5, /*style=*/3, /*weight=*/2);
    display_record_table_create(SLOT);
    walk();
    EXPECT_TRUE(recorded(ranged));
    EXPECT_EQ(pen_state_get().requested_style, 3) << "the pen of the second range";
}

// A curve in range mode whose only range has style 0 draws nothing: not visible, status 0, no
// point sent.
TEST_F(EntityListDraw, ACurveWhoseOnlyRangeHasStyleZeroDrawsNothing) {
    const entity_tag hidden = line(-5, 0, 5, 0);
    const index_range whole{-32000, 32000, -1, 0, 3, 1};
    range_store(hidden, list, &whole, 1);
    pick_state_get().current_list = list;
    pick_range_mode_set(1);
    open();
    double ends[6] = {-5, 0, 0, 5, 0, 0}, window_ends[6] = {-5, 0, 0, 5, 0, 0};
    double point[3] = {9, 9, 9};
    std::int32_t status = -1, visible = -1;
    current_line_draw(&hidden, point, &status, ends, window_ends, 1, nullptr, &visible);
    pick_range_mode_set(0);
    pick_state_get().current_list = 0;
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(point[0], 9.0) << "no point without a visible piece";
    EXPECT_TRUE(device.named("send_point").empty());
}

// The marker entities of the display side are drawn before the list while no device is open:
// switch 1 the first and the second, else switch 2 the second; switch 3 the third.
TEST_F(EntityListDraw, TheMarkerEntitiesAreDrawnBeforeTheList) {
    const double ends[3][6] = {{0, 0, 0, 1, 0, 0}, {0, 1, 0, 1, 1, 0}, {0, 2, 0, 1, 2, 0}};
    entity_tag markers[3] = {};
    for (int k = 0; k < 3; ++k) line_create_plain(ends[k], &markers[k]);  // in no list
    const std::int32_t cases[][3] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 1}, {0, 0, 1}, {0, 0, 0}};
    const bool drawn[][3] = {{true, true, false},
                             {false, true, false},
                             {true, true, true},
                             {false, false, true},
                             {false, false, false}};
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        display_record_table_create(SLOT);
        display_marker_entities_set(cases[c], markers);
        walk();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(recorded(markers[k]), drawn[c][k]) << "case " << c << ", marker " << k;
    }
    const std::int32_t all[3] = {1, 1, 1};
    display_record_table_create(SLOT);
    display_marker_entities_set(all, markers);
    open(1);
    walk();
    EXPECT_TRUE(device.named("send_point").empty()) << "no markers while a device is open";
    const std::int32_t none[3] = {};
    const entity_tag no_entities[3] = {};
    display_marker_entities_set(none, no_entities);
}

// With the record option set, a line that is an exception of the direct path takes the general
// path: nothing of it shows in the window, so it is not recorded and its display segment is
// erased, unless its record is to be kept too. Without the option it is a line of the direct path
// (recorded even where clipped).
TEST_F(EntityListDraw, ExceptionsLeaveTheDirectPathWhenTheRecordOptionIsSet) {
    const entity_tag general = line(20, 20, 30, 30);
    const entity_tag kept = line(20, 25, 30, 35);
    entity_display_exception_set(general, DISPLAY_EXCEPTION_GENERAL_PATH);
    entity_display_exception_set(kept,
                                 DISPLAY_EXCEPTION_GENERAL_PATH | DISPLAY_EXCEPTION_RECORD_KEPT);
    walk();
    EXPECT_TRUE(recorded(general)) << "the option is off";
    EXPECT_TRUE(recorded(kept));
    EXPECT_EQ(display_segment_of(SLOT, general), 0) << "the direct path opens no segment";

    display_record_option_set(1);
    display_record_table_create(SLOT);
    walk();
    display_record_option_set(0);
    entity_display_exception_set(general, 0);
    entity_display_exception_set(kept, 0);
    EXPECT_FALSE(recorded(general));
    EXPECT_EQ(display_segment_of(SLOT, general), 0) << "erased with the record";
    EXPECT_TRUE(recorded(kept));
    display_segment_info info{};
    ASSERT_EQ(display_segment_get(display_segment_of(SLOT, kept), &info), 1);
    EXPECT_EQ(info.entity, kept);
    EXPECT_EQ(info.entity_class, CLASS_LINE.value);
    EXPECT_EQ(info.open, 0) << "closed when the entity was recorded";
    display_segments_clear();
}

// The poll weighs a compound entity 125 and any other 1 against 250: after two compound entities
// the weight starts over.
TEST_F(EntityListDraw, ThePollFiresAfterTwoCompoundEntities) {
    entity_type_flag_word_set(CLASS_COMPOUND.value, entity_type_flag_word(CLASS_COMPOUND.value) |
                                                        TYPE_FLAG_PROPERTY_CLASS);
    // A declared group: its render session is refused (with a warning), but it weighs as any
    // compound entity.
    const entity_tag compound =
        entitydb_test::make(model, CLASS_COMPOUND.value, COMPOUND_GROUP_DECLARED);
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

// An arc of one radian drawn per range on the direct path: the first half has a range of its own
// pen, the second a range that hides it. Only the first half's points are sent, in the range's
// pen, the arc is visible with its point on the arc, and the pieces go into a segment of the
// entity's own opened in the pen flags; without the wish for a segment none is opened.
TEST_F(EntityListDraw, ARangedArcIsDrawnPerRangeIntoASegmentOfItsOwn) {
    const entity_tag ranged = line(0, 0, 1, 0);  // holds the ranges of the arc drawn below
    range_put(ranged, list, 0.0, 0.5, /*colour=*/3, /*style=*/2, /*weight=*/0);
    range_put(ranged, list, 0.5, 1.0, /*colour=*/5, /*style=*/0, /*weight=*/0);
    property(ranged, RANGE_CODE, 1);
    view_at_window_origin();
    open();
    walk();  // sets the view up
    pick_state_words& state = pick_state_get();
    state.current_list = list;
    state.current_entity = ranged;
    state.entity_class = CLASS_ARC.value;
    state.segment = 0;
    pick_range_mode_set(1);
    const pen_flags_record pen{0, 1, 1, 4};
    for (const std::int32_t wanted : {1, 0}) {
        SCOPED_TRACE(wanted);
        device.calls.clear();
        state.segment = 0;
        double arc[6] = {0, 1, 0, 0, 0, 5};
        double point[3] = {};
        std::int32_t status = -1, visible = 0;
        current_arc_draw(&ranged, arc, wanted, &pen, point, &status, &visible);
        EXPECT_EQ(visible, 1);
        EXPECT_EQ(status, PICK_STATUS_DRAWN);
        EXPECT_NEAR(std::hypot(point[0], point[1]), 5.0, 1e-6) << "the point lies on the arc";
        EXPECT_EQ(arc[0], 0.0) << "the arc's own interval is kept";
        EXPECT_EQ(arc[1], 1.0);
        EXPECT_EQ(pen_state_get().requested_style, 2) << "the pen of the drawn range";
        EXPECT_EQ(state.segment != 0, wanted == 1);
        const std::vector<gdev_call> points = device.named("send_point");
        ASSERT_FALSE(points.empty());
        for (const gdev_call& sent : points) {
            EXPECT_LE(std::atan2(sent.values[1], sent.values[0]), 0.5 + 1e-9)
                << "nothing of the hidden half is drawn";
            EXPECT_GE(sent.values[1], -1e-9);
        }
    }
    pick_range_mode_set(0);
}

// Outside range mode an arc is drawn whole along the arc path: every point sent lies on the arc
// and within its sweep, the point is the middle of the arc, and with the wish for a segment the
// chords go into a segment of the entity's own in the flags record's pen, closed when the arc is
// done; without the wish (or without a flags record) none is opened. An arc wholly outside the
// window is not visible.
TEST_F(EntityListDraw, AnArcOutsideRangeModeIsDrawnWholeAlongTheArcPath) {
    const entity_tag tag = line(0, 0, 1, 0);  // the entity the segment belongs to
    view_at_window_origin();
    open();
    walk();  // sets the view up
    pick_state_words& state = pick_state_get();
    state.current_entity = tag;
    state.entity_class = CLASS_ARC.value;
    const pen_flags_record pen{0, 3, 2, 6};
    struct Case {
        std::int32_t wanted;
        const pen_flags_record* pen;
        bool segment;
    };
    const Case cases[] = {{1, &pen, true}, {0, &pen, false}, {1, nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        device.calls.clear();
        state.segment = 0;
        double arc[6] = {0.25, 1.25, 1, -1, 0, 4};
        double point[3] = {};
        std::int32_t status = -1, visible = 0;
        current_arc_draw(&tag, arc, c.wanted, c.pen, point, &status, &visible);
        EXPECT_EQ(visible, 1);
        EXPECT_NEAR(point[0], 1 + 4 * std::cos(0.75), 1e-9) << "the middle of the arc";
        EXPECT_NEAR(point[1], -1 + 4 * std::sin(0.75), 1e-9);
        const std::vector<gdev_call> points = device.named("send_point");
        ASSERT_GE(points.size(), 3u);
        for (const gdev_call& sent : points) {
            const double dx = sent.values[0] - 1, dy = sent.values[1] + 1;
            EXPECT_NEAR(std::hypot(dx, dy), 4.0, 1e-6) << "on the arc";
            const double angle = std::atan2(dy, dx);
            EXPECT_GE(angle, 0.25 - 1e-9);
            EXPECT_LE(angle, 1.25 + 1e-9);
        }
        ASSERT_EQ(state.segment != 0, c.segment);
        if (!c.segment) continue;
        display_segment_info info{};
        ASSERT_EQ(display_segment_get(state.segment, &info), 1);
        EXPECT_EQ(info.entity, tag);
        EXPECT_EQ(info.style, 3);
        EXPECT_EQ(info.width, 2);
        EXPECT_EQ(info.colour, 6);
        EXPECT_EQ(info.open, 0) << "closed when the arc is done";
    }
    device.calls.clear();
    double far_arc[6] = {0, 1, 50, 50, 0, 2};
    double point[3] = {};
    std::int32_t status = -1, visible = 1;
    current_arc_draw(&tag, far_arc, 0, &pen, point, &status, &visible);
    EXPECT_EQ(visible, 0) << "wholly outside the window";
    display_segments_clear();
}

// A placement shown by its box draws the box that it keeps of what it places as one closed
// outline: the box placed along the placement's axes (a quarter turn about z) at its insertion
// point, four sides corner to corner, back to the first; the view's translation moves the outline
// the other way. A placement that keeps no box, an entity that places nothing and no entity draw
// nothing.
TEST_F(EntityListDraw, ADefinitionBoxIsDrawnAsAClosedOutline) {
    const entity_tag placed = entitydb_test::make(model, CLASS_PLACED_DEFINITION.value);
    entitydb_test::append_reals(placed, access_keys::POINTS, {10, 0, 0});
    entitydb_test::append_reals(placed, access_keys::FRAME, {0, 1, 0, -1, 0, 0, 0, 0, 1});
    const double kept[6] = {0, 2, 0, 1, 0, 3};  // in the definition's own terms
    entity_box_set(kept, placed);
    view_at_window_origin();
    open();
    walk();  // sets the view up
    struct Case {
        double shift[3];
        double corners[4][2];
    };
    const Case cases[] = {{{0, 0, 0}, {{9, 0}, {10, 0}, {10, 2}, {9, 2}}},
                          {{1, -1, 0}, {{8, 1}, {9, 1}, {9, 3}, {8, 3}}}};
    for (const Case& c : cases) {
        view_set_translation(&SLOT, c.shift);
        device.calls.clear();
        definition_box_draw(&placed, &SLOT);
        const std::vector<gdev_call> points = device.named("send_point");
        ASSERT_EQ(points.size(), 8u) << "a move and a line for each side";
        for (std::size_t side = 0; side < 4; ++side) {
            const double* from = c.corners[side];
            const double* to = c.corners[(side + 1) % 4];
            EXPECT_NEAR(points[2 * side].values[0], from[0], 1e-9) << side;
            EXPECT_NEAR(points[2 * side].values[1], from[1], 1e-9) << side;
            EXPECT_NEAR(points[2 * side + 1].values[0], to[0], 1e-9) << side;
            EXPECT_NEAR(points[2 * side + 1].values[1], to[1], 1e-9) << side;
        }
    }
    const entity_tag unboxed = entitydb_test::make(model, CLASS_PLACED_DEFINITION.value);
    entitydb_test::append_reals(unboxed, access_keys::POINTS, {1, 1, 0});
    const entity_tag a_line = line(1, 2, 5, 7);
    for (const entity_tag nothing : {unboxed, a_line, entity_tag{0}}) {
        device.calls.clear();
        definition_box_draw(&nothing, &SLOT);
        EXPECT_TRUE(device.named("send_point").empty()) << nothing;
    }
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

// A view object's pair (its drawing's shift along y, then along x) places the drawing in the view:
// the slot's display window record takes the negated shift as its translation in x and y, both on
// the list walk through the frame bound to the view and on the restore of the active view. A frame
// with one row or none leaves the record as it stands; z is never touched.
TEST_F(EntityListDraw, AFramesPairPlacesTheDrawingInTheViewsWindowRecord) {
    display_window_fill(SLOT);
    struct Case {
        const char* what;
        std::vector<double> rows;
        double x, y;  // the record's translation after
    };
    const double before[3] = {7.0, 8.0, 9.0};
    const Case cases[] = {
        {"a pair", {2.0, 3.0}, -3.0, -2.0},
        {"a longer list: its first two rows", {-1.5, 4.0, 6.0}, -4.0, 1.5},
        {"one row", {5.0}, before[0], before[1]},
        {"no rows", {}, before[0], before[1]},
    };
    enum class Route { walk, restore };
    for (const Route route : {Route::walk, Route::restore}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (route == Route::walk ? ", walked" : ", restored"));
            display_window_set_translation(SLOT, before);
            const entity_tag frame = entitydb_test::make(model, CLASS_VIEW.value);
            if (!c.rows.empty()) entitydb_test::append_reals(frame, access_keys::REALS, c.rows);
            if (route == Route::walk) {
                view_binding_word_set(SLOT, static_cast<std::int32_t>(frame));
                walk();
                view_binding_word_set(SLOT, 0);
            } else {
                active_view_set(SLOT, frame);
                active_view_restore();
                active_view_set(0, 0);
            }
            double after[3] = {};
            display_window_get_translation(SLOT, after);
            EXPECT_DOUBLE_EQ(after[0], c.x);
            EXPECT_DOUBLE_EQ(after[1], c.y);
            EXPECT_DOUBLE_EQ(after[2], before[2]);
        }
    }
}
