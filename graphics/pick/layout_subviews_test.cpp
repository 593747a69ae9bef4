// Layout views on a model of the entity database: a sheet (class 62) 100 high and 200 wide with
// one view (class 60) on it, placed at (50, 40), whose window is 20 by 10 about its target at
// scale 2. The length unit factor by unit kind and sheet record, the sheet's sizes and window,
// the device mapping of a view, the start and end of a sub-view (where its points land on the
// sheet, its window and view scale, what it records), and the sheet outline.
#include "graphics/pick/layout_subviews.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/app.h"
#include "app/drawing_record.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/display/display_activity.h"
#include "graphics/display/display_records.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/entity_records.h"
#include "graphics/display/layout_fit.h"
#include "graphics/display/render_sets.h"
#include "graphics/display/layout_frames.h"
#include "graphics/display/layout_views.h"
#include "graphics/display/projection.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/entity_list_draw.h"
#include "graphics/pick/layout_checks.h"
#include "graphics/pick/layout_mapping.h"
#include "graphics/pick/pick.h"
#include "graphics/pick/pick_state.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/coord_frames.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/gdevice/gdevice.h"
#include "services/system/counted_string.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_object.h"

namespace {

using display_test::raised;

class LayoutSubViews : public display_test::RecordingDevice {
protected:
    entitydb_test::Model model;
    entity_tag sheet = 0, view = 0;
    static constexpr std::int32_t SLOT = 1;
    static constexpr std::int32_t ROW = 1;
    void SetUp() override {
        RecordingDevice::SetUp();
        model = entitydb_test::model_current("layout views");
        set_current_second_raw(model.id);
        container_unit_kind_set(model.id, 1);  // millimetres, as the mapping's unit factor says
        sheet = entitydb_test::make(model, CLASS_PLACED_MODEL.value);
        view = entitydb_test::make(model, CLASS_VIEW.value);
        const double size[2] = {100.0, 200.0};  // height, width
        first_row_reals_write(sheet, access_keys::SHEET_SIZE, size);
        const double placement[3] = {50.0, 40.0, 0.0};
        entity_row_add_reals(&sheet, &view, placement);
        const double window[4] = {-10.0, 10.0, -5.0, 5.0};  // x0, x1, y0, y1
        view_entity_window_put(&view, window);
        const double scale = 2.0;
        view_entity_scale_put(&view, &scale);
        view_mapping_block_set(UNIT_BLOCK, 1.0);
        const std::int32_t slot = SLOT;
        view_set_current(&slot);
        display_record_table_create(SLOT);
    }
    void TearDown() override {
        layout_drawing_set(0);
        view_mapping_settings_get().unit_factor = 1.0;
        RecordingDevice::TearDown();
    }
    static constexpr double UNIT_BLOCK[6] = {1, 0, 1, 0, 1, 0};

    // The layout frames that place a view drawn with a device: the first with f = 2 and g = 3, the
    // second with divisor 4, origin (8, 12) and offset bases (1, -1).
    static void device_frames_put() {
        std::int32_t box[LAYOUT_BOX_WORDS] = {};
        double first[LAYOUT_FRAME_LENGTH], second[LAYOUT_FRAME_LENGTH];
        layout_default_get(LAYOUT_FRAME_FIRST, box, first);
        layout_default_get(LAYOUT_FRAME_SECOND, box, second);
        first[LAYOUT_FRAME_VALUE] = 2.0;
        first[LAYOUT_FRAME_SCALE] = 3.0;
        second[0] = 4.0;
        second[4] = 8.0;
        second[5] = 12.0;
        second[8] = 1.0;
        second[9] = -1.0;
        layout_default_put(LAYOUT_FRAME_FIRST, box, first);
        layout_default_put(LAYOUT_FRAME_SECOND, box, second);
    }

    // A model point through the sub-view's transform, in sheet coordinates.
    static std::vector<double> on_sheet(const double p[3]) {
        const display_matrix m = display_matrix_get();
        std::vector<double> out(3);
        for (int r = 0; r < 3; ++r)
            out[r] = m.m[3 * r] * p[0] + m.m[3 * r + 1] * p[1] + m.m[3 * r + 2] * p[2] + m.t[r];
        return out;
    }
};

TEST_F(LayoutSubViews, TheLengthUnitFactorFollowsTheUnitKindAndTheSheetRecord) {
    const entity_tag plain = entitydb_test::make(model, CLASS_VIEW.value);
    const entity_tag own = entitydb_test::make(model, CLASS_VIEW.value);
    const sheet_record own_units = {0, 2.5};
    entity_sheet_record_put(&own, &own_units);
    const entity_tag in_model = entitydb_test::make(model, CLASS_VIEW.value);
    const sheet_record model_units = {SHEET_IN_MODEL_UNITS, 9.0};
    entity_sheet_record_put(&in_model, &model_units);
    struct factor_case {
        const char* what;
        std::int32_t kind;
        entity_tag entity;
        double factor;
    };
    const factor_case cases[] = {
        {"inches, no record", 0, plain, 25.4},        {"millimetres, no record", 1, plain, 1.0},
        {"inches, in model units", 0, in_model, 25.4}, {"millimetres, own factor", 1, own, 2.5},
        {"inches, own factor", 0, own, 2.5},
    };
    for (const factor_case& c : cases) {
        SCOPED_TRACE(c.what);
        container_unit_kind_set(model.id, c.kind);
        double factor = 0.0;
        length_unit_factor(&c.entity, &factor);
        EXPECT_DOUBLE_EQ(factor, c.factor);
    }
    // A point taken into a drawing system of an inch model is in inches: the conversions divide
    // by the system's factor.
    const double p[3] = {254.0, -50.8, 0.0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double offset[2] = {}, vector[3] = {}, at[3] = {};
    for (const auto& [kind, x] : {std::pair{0, 10.0}, std::pair{1, 254.0}}) {
        container_unit_kind_set(model.id, kind);
        double out[3];
        convert_point_to_system_explicit(p, plain, identity, offset, vector, 1.0, at, out);
        EXPECT_DOUBLE_EQ(out[0], x);
    }
    const entity_tag none = 0;
    double factor = 0.0;
    length_unit_factor(&none, &factor);
    EXPECT_DOUBLE_EQ(factor, 1.0);
    // A unit kind the model cannot have is an error, and the factor is left alone.
    object_word_set(container_settings_record(model.id), SETTINGS_UNIT_KIND_WORD, 7u);
    factor = -1.0;
    EXPECT_EQ(raised([&] { length_unit_factor(&plain, &factor); }), GENERIC_ERROR_CODE);
    EXPECT_DOUBLE_EQ(factor, -1.0);
}

TEST_F(LayoutSubViews, TheSheetSizesAndWindowAreInDisplayUnits) {
    view_mapping_settings_get().unit_factor = 25.4;
    const sheet_record record = {SHEET_IN_MODEL_UNITS, 1.0};
    entity_sheet_record_put(&sheet, &record);
    double first = 0.0, second = 0.0;
    sheet_size_get(&sheet, &first, &second, nullptr);
    EXPECT_DOUBLE_EQ(first, 2540.0);
    EXPECT_DOUBLE_EQ(second, 5080.0);
    double window[4];
    sheet_window_get(&sheet, window);
    EXPECT_EQ(std::vector<double>(window, window + 4),
              (std::vector<double>{0.0, 5080.0, 0.0, 2540.0}));
    const display_pipeline_words& words = display_pipeline_state();
    EXPECT_EQ(std::vector<double>(words.view_map_2d, words.view_map_2d + 4),
              (std::vector<double>{25.4, 0.0, 25.4, 0.0}));
}

TEST_F(LayoutSubViews, AViewDrawnWithADeviceIsPlacedThroughTheLayoutFrames) {
    device_frames_put();
    view_mapping_settings_get().unit_factor = 1.0;
    const std::int32_t slot = SLOT;
    const double viewport[4] = {0.0, 2.0, 0.0, 1.0};
    view_set_viewport(&slot, viewport);
    const double scale = 5.0;
    view_set_scale(&slot, &scale);
    device_view_mapping_set(&slot);
    const view_mapping_words& m = view_mapping_get();
    // centre (1, 0.5): x offset ((1 - 0.5) 8/4 + 1) f g, y offset ((0.5 - 0.5) 12/4 - 1) f g.
    const std::vector<double> expected = {30.0, 12.0, 30.0, -6.0, 0.0, 0.0};
    EXPECT_EQ(std::vector<double>(m.mapping_block, m.mapping_block + 6), expected);
    EXPECT_DOUBLE_EQ(m.view_scale, 15.0);  // u g s, without f
}

TEST_F(LayoutSubViews, ASubViewMapsItsTargetOntoItsPlaceOnTheSheet) {
    device_does_viewing_set(1);
    layout_drawing_set(1);
    view_mapping_block_set(UNIT_BLOCK, 3.0);
    const std::int32_t slot = SLOT, row = ROW;
    std::int32_t started = 0;
    layout_view_start(&slot, &view, &row, &sheet, &started);
    ASSERT_EQ(started, 1);
    EXPECT_EQ(layout_view_fit_status_get(), WINDOW_FIT_INSIDE);
    EXPECT_EQ(pick_state_get().current_list, view);
    EXPECT_DOUBLE_EQ(view_mapping_get().view_scale, 6.0);
    // The target lands on the placement, the window's corners at scale 2 about it.
    const double target[3] = {0.0, 0.0, 0.0}, corner[3] = {10.0, 5.0, 0.0};
    EXPECT_EQ(on_sheet(target), (std::vector<double>{50.0, 40.0, 0.0}));
    EXPECT_EQ(on_sheet(corner), (std::vector<double>{70.0, 50.0, 0.0}));
    const viewing_state v = viewing_state_get();
    EXPECT_EQ((std::vector<double>{v.xmin, v.xmax, v.ymin, v.ymax}),
              (std::vector<double>{30.0, 70.0, 30.0, 50.0}));
    // Recorded in the view's display list under a segment of the view class, kept open until the
    // end; the end puts the view scale back.
    EXPECT_EQ(display_record_exists(slot, view), 1);
    display_segment_info info = {};
    ASSERT_EQ(display_segment_get(display_segment_of(slot, view), &info), 1);
    EXPECT_EQ(info.entity_class, CLASS_VIEW.value);
    EXPECT_EQ(info.open, 1);
    layout_view_end();
    EXPECT_DOUBLE_EQ(view_mapping_get().view_scale, 3.0);
}

TEST_F(LayoutSubViews, ASubViewOffTheSheetIsNotStartedAndKeepsTheViewScale) {
    device_does_viewing_set(1);
    layout_drawing_set(1);
    view_mapping_block_set(UNIT_BLOCK, 3.0);
    struct fit_case {
        const char* what;
        double placement[3];
        std::int32_t started;
    };
    const fit_case cases[] = {
        {"beyond the sheet's right edge", {300.0, 40.0, 0.0}, 0},
        {"touching the sheet's right edge", {220.0, 40.0, 0.0}, 0},
        {"half off the sheet", {200.0, 40.0, 0.0}, 1},
    };
    const std::int32_t slot = SLOT, row = ROW;
    for (const fit_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int32_t position = 2, count = 3;
        const attribute_key key = access_keys::ROW_REFS;
        attr_put_doubles(&sheet, &key, &row, &position, &count, c.placement);
        std::int32_t started = -1;
        layout_view_start(&slot, &view, &row, &sheet, &started);
        EXPECT_EQ(started, c.started);
        if (started == 0) {
            EXPECT_EQ(layout_view_fit_status_get(), WINDOW_FIT_NOTHING);
            EXPECT_DOUBLE_EQ(view_mapping_get().view_scale, 3.0);
        } else {
            EXPECT_EQ(layout_view_fit_status_get(), WINDOW_FIT_CUT);
            const viewing_state v = viewing_state_get();
            EXPECT_DOUBLE_EQ(v.xmax, 200.0);  // cut to the sheet
        }
        layout_view_end();
        EXPECT_DOUBLE_EQ(view_mapping_get().view_scale, 3.0);
    }
    // With no device open and none that views, a sub-view cannot be drawn.
    device_does_viewing_set(0);
    std::int32_t started = 0;
    EXPECT_EQ(raised([&] { layout_view_start(&slot, &view, &row, &sheet, &started); }),
              GENERIC_ERROR_CODE);
}

// The outline of a sub-view: with a device that views, only when the active layout's row for the
// sub-view asks for it (value 2), over the sub-view's window on the sheet; without, over the
// device window. Two markers follow at the sub-view's target on the sheet.
TEST_F(LayoutSubViews, ASubViewsOutlineIsDrawnWhereTheLayoutAsksForIt) {
    device_does_viewing_set(1);
    layout_drawing_set(1);
    const std::int32_t slot = SLOT, row = ROW;
    std::int32_t started = 0;
    layout_view_start(&slot, &view, &row, &sheet, &started);
    ASSERT_EQ(started, 1);
    open();
    const auto outline = [&] {
        device.calls.clear();
        layout_frame_outline_draw();
        std::vector<double> points;
        for (const gdev_call& call : device.named("send_point"))
            points.insert(points.end(), call.values.begin(), call.values.begin() + 2);
        return points;
    };
    EXPECT_TRUE(outline().empty()) << "no active layout asks for it";
    active_view_set(SLOT, sheet);
    const auto listed = static_cast<std::int32_t>(view);
    const std::int32_t shown = 2;
    std::int32_t row_value = -1;
    entity_row_for_value_get(&sheet, &listed, &row_value);  // the sheet's rows grown to its list
    EXPECT_EQ(row_value, 0);
    EXPECT_TRUE(outline().empty()) << "the layout's row does not ask for it";
    entity_row_for_value_put(&sheet, &listed, &shown);
    EXPECT_EQ(outline(), (std::vector<double>{30, 30, 70, 30, 70, 50, 30, 50, 30, 30}));
    const std::vector<gdev_call> markers = device.named("marker");
    ASSERT_EQ(markers.size(), 2u);
    for (const gdev_call& marker : markers) {
        EXPECT_DOUBLE_EQ(marker.values[1], 50.0);
        EXPECT_DOUBLE_EQ(marker.values[2], 40.0);
    }
    device_does_viewing_set(0);
    EXPECT_EQ(outline(), (std::vector<double>{30, 30, 70, 30, 70, 50, 30, 50, 30, 30}))
        << "the device window of the sub-view";
    layout_view_end();
    active_view_set(0, 0);
}

TEST_F(LayoutSubViews, TheSheetOutlineRunsOverTheSheetAndTakesTheFrameColour) {
    open();
    display_default_colour_set(5);
    const std::int32_t slot = SLOT, outline = 0, update = 1;
    for (const std::int32_t option : {0, 1}) {
        SCOPED_TRACE(option);
        device.calls.clear();
        pick_option_view_frame_set(option);
        view_frame_draw(&slot, &sheet, &outline);
        std::vector<double> points;
        for (const gdev_call& call : device.named("send_point"))
            points.insert(points.end(), call.values.begin(), call.values.begin() + 2);
        EXPECT_EQ(points, (std::vector<double>{0, 0, 200, 0, 200, 100, 0, 100, 0, 0}));
        display_segment_info info = {};
        ASSERT_EQ(display_segment_get(display_segment_of(slot, sheet), &info), 1);
        EXPECT_EQ(info.entity_class, CLASS_PLACED_MODEL.value);
        EXPECT_EQ(info.colour, 5);
        EXPECT_EQ(info.style, 2);
        EXPECT_EQ(info.width, option == 1 ? 2 : 0);
        EXPECT_EQ(info.open, 0);
        EXPECT_EQ(display_record_exists(slot, sheet), 1);
    }
    // The update recolours what is drawn and sends nothing.
    display_default_colour_set(3);
    device.calls.clear();
    view_frame_draw(&slot, &sheet, &update);
    EXPECT_TRUE(device.named("send_point").empty());
    display_segment_info info = {};
    ASSERT_EQ(display_segment_get(display_segment_of(slot, sheet), &info), 1);
    EXPECT_EQ(info.colour, 3);
    // Nothing for a view outside the slots or no entity.
    const std::int32_t outside = 51;
    const entity_tag none = 0;
    view_frame_draw(&outside, &sheet, &outline);
    view_frame_draw(&slot, &none, &outline);
    EXPECT_TRUE(device.named("send_point").empty());
}

// A view drawn with a device whose driver keeps its own window is centred on 0 and moved by where
// the slot was last sent: its translation and its zoom (the slot's scale over the one sent)
// about the sheet's origin, at the block's scale over the slot's window-to-viewport scale.
TEST_F(LayoutSubViews, ADriverWithItsOwnWindowMovesTheViewByWhereItWasSent) {
    device_frames_put();
    device_does_viewing_set(1);
    const std::int32_t slot = SLOT;
    const double viewport[4] = {0.0, 2.0, 0.0, 1.0}, sent_scale = 5.0, scale = 10.0;
    view_set_viewport(&slot, viewport);
    view_set_scale(&slot, &sent_scale);
    graphics_enabled_set(1);
    display_window_fill(SLOT);
    const double sent_at[3] = {3.0, 4.0, 0.0};
    display_window_set_translation(SLOT, sent_at);
    view_set_scale(&slot, &scale);
    display_window_ratio_update(SLOT);
    double ratio = 0.0;
    display_window_get_ratio(SLOT, &ratio);
    ASSERT_DOUBLE_EQ(ratio, 2.0);
    const double block_b[6] = {6.0, 0.0, 6.0, 0.0, 1.0, 0.0};
    view_set_block_b(&slot, block_b);
    const double origin[3] = {};
    double u[3];
    point_2d_unscale(origin, u);
    struct driver_case {
        const char* what;
        std::int32_t own_window;
        std::vector<double> block;
    };
    // x scale f g s = 60. Centred by the viewport (1, 0.5): offsets ((1 - 0.5) 8/4 + 1) f g and
    // ((0.5 - 0.5) 12/4 - 1) f g; centred on 0: ((0 - 0.5) 8/4 + 1) f g and ((0 - 0.5) 12/4 - 1)
    // f g, moved by 60/6 (translation + (ratio - 1) U).
    const driver_case cases[] = {
        {"the driver keeps no window", 0, {60.0, 12.0, 60.0, -6.0, 0.0, 0.0}},
        {"the driver keeps its own window",
         1,
         {60.0, 0.0 + 10.0 * (3.0 + u[0]), 60.0, -15.0 + 10.0 * (4.0 + u[1]), 0.0, 0.0}},
    };
    for (const driver_case& c : cases) {
        SCOPED_TRACE(c.what);
        display_pipeline_state().driver_keeps_window = c.own_window;
        device_view_mapping_set(&slot);
        const view_mapping_words& m = view_mapping_get();
        const std::vector<double> block(m.mapping_block, m.mapping_block + 6);
        ASSERT_EQ(block.size(), c.block.size());
        for (std::size_t k = 0; k < block.size(); ++k) EXPECT_DOUBLE_EQ(block[k], c.block[k]) << k;
        EXPECT_DOUBLE_EQ(m.view_scale, 30.0);  // u g s, without f
    }
    display_pipeline_state().driver_keeps_window = 0;
}

// A sub-view whose eye vector is not 0 is drawn in perspective: the display's 4x4 matrix (the
// render transform, stored transposed) takes a model point to its view coordinates divided by
// 1 - (view depth) / (eye distance), the eye distance being 1 / |eye vector|.
TEST_F(LayoutSubViews, APerspectiveSubViewDividesByItsDistanceFromTheEye) {
    device_does_viewing_set(1);
    layout_drawing_set(1);
    // The view turned a quarter about z, moved by (1, 2, 10), its eye 100 in front.
    const double rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1}, translation[3] = {1.0, 2.0, 10.0};
    first_row_reals_write(view, access_keys::FRAME, rotation);
    first_row_reals_write(view, access_keys::VIEW_STORED_TRANSLATION, translation);
    const auto homogeneous = [](const double p[3]) {
        const double* t = render_batch_transform().matrix;  // by columns
        double h[4];
        for (int r = 0; r < 4; ++r) h[r] = t[r] * p[0] + t[4 + r] * p[1] + t[8 + r] * p[2] + t[12 + r];
        return std::vector<double>{h[0] / h[3], h[1] / h[3], h[3]};
    };
    struct eye_case {
        const char* what;
        double eye[3];
        double distance;  // 0: no perspective
    };
    const eye_case eyes[] = {
        {"no eye vector", {0.0, 0.0, 0.0}, 0.0},
        {"the eye 100 in front", {0.0, 0.0, 0.01}, 100.0},
        {"the eye 50 in front, its vector slanted: only its length counts", {0.0, 0.016, 0.012},
         50.0},
    };
    const double points[][3] = {{0, 0, 0}, {4, -3, 0}, {4, -3, 30}, {-2, 5, -90}, {1, 1, -10}};
    const std::int32_t slot = SLOT, row = ROW;
    for (const eye_case& e : eyes) {
        SCOPED_TRACE(e.what);
        first_row_reals_write(view, access_keys::VIEW_STORED_ROW4, e.eye);
        std::int32_t started = 0;
        layout_view_start(&slot, &view, &row, &sheet, &started);
        ASSERT_EQ(started, 1);
        const view_mapping_words& m = view_mapping_get();
        EXPECT_EQ(m.perspective_on, e.distance > 0.0 ? 1 : 0);
        for (const auto& p : points) {
            // The point in the view's own coordinates, then seen from the eye.
            double v[3];
            for (int r = 0; r < 3; ++r)
                v[r] = rotation[3 * r] * p[0] + rotation[3 * r + 1] * p[1] +
                       rotation[3 * r + 2] * p[2] + translation[r];
            const double w = e.distance > 0.0 ? 1.0 - v[2] / e.distance : 1.0;
            const std::vector<double> seen = homogeneous(p);
            EXPECT_NEAR(seen[2], w, 1e-12);
            EXPECT_NEAR(seen[0], v[0] / w, 1e-12);
            EXPECT_NEAR(seen[1], v[1] / w, 1e-12);
        }
        layout_view_end();
    }
}

// A model point converted into the layout's coordinates through the view placed on it lands where
// the sub-view's matrix draws it on the sheet: in a millimetre model and in an inch model (whose
// sheet is in inches, so that the point times the unit factor is the drawn point).
TEST_F(LayoutSubViews, APointInTheLayoutsCoordinatesIsWhereTheSubViewDrawsIt) {
    device_does_viewing_set(1);
    layout_drawing_set(1);
    const double rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1}, translation[3] = {3.0, 4.0, 5.0};
    const double target[3] = {1.0, 2.0, 0.0};
    first_row_reals_write(view, access_keys::FRAME, rotation);
    first_row_reals_write(view, access_keys::VIEW_STORED_TRANSLATION, translation);
    first_row_reals_write(view, access_keys::VIEW_STORED_TRIPLE, target);
    struct unit_case {
        const char* what;
        std::int32_t kind;
        double factor;
    };
    const unit_case units[] = {{"millimetres", 1, 1.0}, {"inches", 0, 25.4}};
    const double points[][3] = {{1, 2, 0}, {0, 0, 0}, {6, -1, 7}, {-3, 4, -2}};
    const std::int32_t slot = SLOT, row = ROW;
    for (const unit_case& u : units) {
        SCOPED_TRACE(u.what);
        container_unit_kind_set(model.id, u.kind);
        view_mapping_settings_get().unit_factor = u.factor;
        std::int32_t started = 0;
        layout_view_start(&slot, &view, &row, &sheet, &started);
        ASSERT_EQ(started, 1);
        for (const auto& p : points) {
            double out[3];
            convert_point_to_view_object(&sheet, &view, p, out);
            const std::vector<double> drawn = on_sheet(p);
            EXPECT_NEAR(out[0] * u.factor, drawn[0], 1e-9);
            EXPECT_NEAR(out[1] * u.factor, drawn[1], 1e-9);
            EXPECT_EQ(out[2], 0.0);
        }
        layout_view_end();
    }
    // The target of a view the layout does not list sits at the sheet's origin.
    const entity_tag unlisted = entitydb_test::make(model, CLASS_VIEW.value);
    const double origin[3] = {};
    double out[3] = {-1, -1, -1};
    convert_point_to_view_object(&sheet, &unlisted, origin, out);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{0.0, 0.0, 0.0}));
}

// The device's frame option, read after every load of the device options, sets the view-frame
// option: the sheet outlines are drawn wide only while it is 1.
TEST_F(LayoutSubViews, TheViewFrameOptionFollowsTheDevicesFrameOption) {
    open();
    struct option_case {
        std::int32_t device_answer, option, width;
    };
    const option_case cases[] = {{1, 1, 2}, {0, 0, 0}, {2, 0, 0}, {1, 1, 2}};
    const std::int32_t slot = SLOT, outline = 0;
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.device_answer);
        device.capabilities[GDEV_KEY_VIEW_FRAME] = c.device_answer;
        device_options_load();
        EXPECT_EQ(pick_option_view_frame_get(), c.option);
        view_frame_draw(&slot, &sheet, &outline);
        display_segment_info info = {};
        ASSERT_EQ(display_segment_get(display_segment_of(slot, sheet), &info), 1);
        EXPECT_EQ(info.width, c.width);
    }
}

TEST_F(LayoutSubViews, TheLayoutFlagsAreKeptUntilCleared) {
    EXPECT_EQ(layout_changed_get(), 0);
    layout_changed_mark();
    EXPECT_EQ(layout_changed_get(), 1);
    layout_changed_clear();
    EXPECT_EQ(layout_changed_get(), 0);
    EXPECT_EQ(pick_option_view_frame_get(), 0);
}

}  // namespace

namespace {

// A slot showing the view of the sheet: the sheet is shown in slot SHEET_SLOT with its window
// (0, 200, 0, 100) at scale 1; slot SLOT is bound to the view at factor 2.
class LayoutFits : public LayoutSubViews {
protected:
    static constexpr std::int32_t SHEET_SLOT = 2;
    void SetUp() override {
        LayoutSubViews::SetUp();
        const std::int32_t sheet_slot = SHEET_SLOT, slot = SLOT;
        const double one = 1.0, two = 2.0;
        view_set_scale(&sheet_slot, &one);
        const double sheet_window[4] = {0.0, 200.0, 0.0, 100.0};
        view_sheet_window_set(&sheet_slot, sheet_window);
        view_binding_word_set(SLOT, static_cast<std::int32_t>(view));
        view_set_factor(&slot, &two);
    }
    void TearDown() override {
        view_sheet_clear();
        view_binding_word_set(SLOT, 0);
        LayoutSubViews::TearDown();
    }
    void place(double x, double y) {
        const std::int32_t row = ROW, position = 2, count = 3;
        const double placement[3] = {x, y, 0.0};
        const attribute_key key = access_keys::ROW_REFS;
        attr_put_doubles(&sheet, &key, &row, &position, &count, placement);
    }
    static std::vector<double> window_of(std::int32_t slot) {
        double w[4];
        view_get_window(&slot, w);
        return {w[0], w[1], w[2], w[3]};
    }
    static std::vector<double> translation_of(std::int32_t slot) {
        double t[3];
        view_get_translation(&slot, t);
        return {t[0], t[1]};
    }
};

TEST_F(LayoutFits, AViewIsFittedToThePartOfItOnTheSheet) {
    struct fit_case {
        const char* what;
        double x;
        std::int32_t status;
        std::vector<double> window, translation;
    };
    // The view's window (-10, 10, -5, 5) at factor 2 about its target, placed at (x, 40).
    const fit_case cases[] = {
        {"wholly on the sheet", 50.0, WINDOW_FIT_INSIDE, {-10, 10, -5, 5}, {0, 0}},
        {"its right half off", 200.0, WINDOW_FIT_CUT, {-5, 5, -5, 5}, {5, 0}},
    };
    const std::int32_t slot = SLOT;
    for (const fit_case& c : cases) {
        SCOPED_TRACE(c.what);
        const double origin[3] = {};
        view_set_translation(&slot, origin);
        place(c.x, 40.0);
        layout_view_fit(&slot, &sheet);
        EXPECT_EQ(layout_view_fit_status(SLOT), c.status);
        EXPECT_EQ(window_of(SLOT), c.window);
        EXPECT_EQ(translation_of(SLOT), c.translation);
        double scale = 0.0;
        view_get_scale(&slot, &scale);
        EXPECT_DOUBLE_EQ(scale, 2.0);  // the sheet's scale times the view's factor
    }
    // Wholly off the sheet, with a device that does not view: the slot keeps its window.
    device_does_viewing_set(0);
    place(400.0, 40.0);
    layout_view_fit(&slot, &sheet);
    EXPECT_EQ(layout_view_fit_status(SLOT), WINDOW_FIT_NOTHING);
    EXPECT_EQ(window_of(SLOT), (std::vector<double>{-5, 5, -5, 5}));
    // The refresh of the sheet's views fits the slot that shows the view.
    const std::int32_t no_device_mode = 0;
    view_slot_bind_member(&slot, &view, &no_device_mode);
    view_slot_count_set(SHEET_SLOT);
    view_slot_open_word_set(SLOT, 1);
    place(50.0, 40.0);
    layout_views_refresh(&sheet, &sheet);
    EXPECT_EQ(layout_view_fit_status(SLOT), WINDOW_FIT_INSIDE);
    EXPECT_EQ(view_setup_marked(view), 0) << "a view in a slot is fitted, not marked";
    // Shown in no slot, the view is marked for set-up when the layout lists it, and only then.
    view_binding_word_set(SLOT, 0);
    layout_views_refresh(&sheet, &view);
    EXPECT_EQ(view_setup_marked(view), 0) << "a layout without a row for the view";
    layout_views_refresh(&sheet, &sheet);
    EXPECT_EQ(view_setup_marked(view), 1);
    view_setup_mark_clear(view);
    EXPECT_EQ(view_setup_marked(view), 0);
}

TEST_F(LayoutFits, TheSheetFitCheckRefusesASheetAViewWouldBeOff) {
    active_view_set(SLOT, sheet);
    std::vector<std::string> messages;
    static std::vector<std::string>* seen = nullptr;
    seen = &messages;
    stop_hook_set([](counted_string* message) {
        seen->emplace_back(message->text, static_cast<std::size_t>(message->length));
    });
    struct check_case {
        const char* what;
        double height, width;
        std::int32_t answer;
    };
    // At the ratio 2 the view's window on the sheet runs from (30, 30) to (70, 50).
    const check_case cases[] = {
        {"the sheet holds the view", 100.0, 200.0, 1},
        {"the view just touches the sheet", 30.0, 30.0, 1},
        {"the view is off the sheet", 20.0, 20.0, 0},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        const double ratio_c = 4.0, ratio_d = 2.0;
        const std::int32_t in_model_units = 1;
        EXPECT_EQ(layout_sheet_fit_check(&c.height, &c.width, &ratio_c, &ratio_d, &in_model_units),
                  c.answer);
        ASSERT_EQ(messages.size(), c.answer == 1 ? 0u : 1u);
        if (c.answer == 0) {
            EXPECT_EQ(messages[0].size(), 46u);
        }
    }
    stop_hook_set(nullptr);
    active_view_set(0, 0);
}

TEST_F(LayoutFits, ARefreshWithAnUnchangedFrameResetsNoSlotButRefits) {
    secondary_mode_word_set(2);
    std::int32_t box[LAYOUT_BOX_WORDS] = {};
    double frame[LAYOUT_FRAME_LENGTH];
    layout_default_get(LAYOUT_FRAME_SECOND, box, frame);
    frame[0] = 2.0;  // the drawing area twice as wide as high
    frame[1] = 1.0;
    layout_default_put(LAYOUT_FRAME_SECOND, box, frame);
    const std::int32_t slot = SLOT, kept = 1;
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "frame changed" : "frame unchanged");
        std::int32_t first_box[LAYOUT_BOX_WORDS] = {};
        double first[LAYOUT_FRAME_LENGTH];
        layout_frame_get(LAYOUT_FRAME_FIRST, first_box, first);
        first_box[0] = changed ? 5 : 0;
        layout_frame_put(LAYOUT_FRAME_FIRST, first_box, first);
        view_frame_flag_set(&slot, &kept);
        const double wide_scale = 7.0, square[4] = {-1.0, 1.0, -1.0, 1.0};
        view_set_scale(&slot, &wide_scale);
        view_set_window(&slot, square);
        layout_refresh();
        std::int32_t flag = -1;
        view_frame_flag_get(&slot, &flag);
        EXPECT_EQ(flag, changed ? 0 : 1);
        double scale = 0.0;
        view_get_scale(&slot, &scale);
        EXPECT_NE(scale, 7.0);  // refitted to the drawing area
        std::int32_t after_box[LAYOUT_BOX_WORDS];
        layout_frame_get(LAYOUT_FRAME_FIRST, after_box, first);
        EXPECT_EQ(after_box[0], 0);  // the drawing record is the layout frame now
    }
    secondary_mode_word_set(0);
}


// The refresh forgets the drawing boxes the slots kept: a slot answers its window again until a
// box is set anew; the sheet offsets and the drawing record's box stay as they were.
TEST_F(LayoutFits, ARefreshForgetsTheKeptBoxesAndNothingElse) {
    const std::int32_t other = 3;
    const double kept[4] = {-50.0, 50.0, -20.0, 20.0}, offset[3] = {7.0, 8.0, 0.0};
    const double drawing[6] = {0.0, 300.0, 0.0, 150.0, -1.0, 1.0};
    for (const std::int32_t slot : {std::int32_t{SLOT}, other}) {
        view_drawing_box_set(slot, kept);
        view_sheet_offset_set(slot, offset);
    }
    drawing_box_set(drawing);
    layout_refresh();
    for (const std::int32_t slot : {std::int32_t{SLOT}, other}) {
        SCOPED_TRACE(slot);
        double box[4], window[4], after[3];
        view_drawing_box_get(slot, box);
        view_get_window(&slot, window);
        EXPECT_EQ(std::vector<double>(box, box + 4), std::vector<double>(window, window + 4));
        // A window changed later is what the box answers: it is computed on each use.
        const double moved[4] = {window[0] + 1.0, window[1] + 1.0, window[2], window[3]};
        view_set_window(&slot, moved);
        view_drawing_box_get(slot, box);
        EXPECT_EQ(std::vector<double>(box, box + 4), std::vector<double>(moved, moved + 4));
        view_drawing_box_set(slot, kept);
        view_drawing_box_get(slot, box);
        EXPECT_EQ(std::vector<double>(box, box + 4), std::vector<double>(kept, kept + 4));
        view_sheet_offset_get(slot, after);
        EXPECT_EQ(std::vector<double>(after, after + 3), std::vector<double>(offset, offset + 3));
    }
    double still[6];
    drawing_box_get(still);
    EXPECT_EQ(std::vector<double>(still, still + 6), std::vector<double>(drawing, drawing + 6));
}

// A view the active layout listed while no slot showed it is marked for set-up; the first slot of
// the layout to take it up reads the mark, clears it and fits the view to the layout's sheet. A
// slot outside the layout leaves the mark, and an unmarked view is not fitted.
TEST_F(LayoutFits, TheSlotTakingUpAMarkedViewFitsItToTheLayout) {
    active_view_set(SHEET_SLOT, sheet);
    place(200.0, 40.0);  // the view's right half is off the sheet
    struct take_up_case {
        const char* what;
        bool marked;
        std::int32_t in_layout;
        std::int32_t mark_after, status;
    };
    const take_up_case cases[] = {
        {"marked, taken up outside the layout", true, 0, 1, 0},
        {"not marked, taken up in the layout", false, 1, 0, 0},
        {"marked, taken up in the layout", true, 1, 0, WINDOW_FIT_CUT},
    };
    const std::int32_t slot = SLOT, no_device = 0;
    const double viewport[4] = {0.0, 1.0, 0.0, 1.0};
    for (const take_up_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int32_t sheet_slot = SHEET_SLOT;
        const double sheet_window[4] = {0.0, 200.0, 0.0, 100.0};
        view_sheet_window_set(&sheet_slot, sheet_window);
        view_binding_word_set(SLOT, 0);
        view_setup_mark_clear(view);
        if (c.marked) {
            layout_views_refresh(&sheet, &sheet);
            ASSERT_EQ(view_setup_marked(view), 1);
        }
        view_slot_in_layout_set(SLOT, c.in_layout);
        layout_member_view_setup(&slot, &view, viewport, &no_device);
        EXPECT_EQ(view_setup_marked(view), c.mark_after);
        EXPECT_EQ(layout_view_fit_status(SLOT), c.status);
        view_slot_in_layout_set(SLOT, 0);
    }
    active_view_set(0, 0);
}
}  // namespace
