// The view mapping of a view slot: a software view draws through its own rotation and translation
// into its window, a perspective window off the reference centre is re-centred (the slot's window
// and translation moved with it), a view drawn with a device open takes the device's mapping, the
// line widths are ordered and floored, and lengths are divided by the view's effective scale.
#include "graphics/display/view_mapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"

namespace {

constexpr std::int32_t SLOT = 7;

std::vector<double> window_of(std::int32_t slot) {
    double window[4];
    view_get_window(&slot, window);
    return {window, window + 4};
}
std::vector<double> translation_of(std::int32_t slot) {
    double t[3];
    view_get_translation(&slot, t);
    return {t, t + 3};
}
std::vector<double> pipeline_window() {
    const viewing_state v = viewing_state_get();
    return {v.xmin, v.xmax, v.ymin, v.ymax};
}

class ViewMapping : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        (void)display_test::displayed_entity(1);  // the library, for the tolerance table
        saved = view_mapping_settings_get();
        const double rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // a quarter turn about z
        const double translation[3] = {1, 2, 0};
        const double scale = 4.0, factor = 0.0;
        const std::int32_t flat = 0;
        view_set_rotation(&SLOT, rotation);
        view_set_translation(&SLOT, translation);
        view_set_scale(&SLOT, &scale);
        view_set_factor(&SLOT, &factor);
        view_set_full_matrix_flag(&SLOT, &flat);
        window({-5, 5, -3, 3});
    }
    void TearDown() override {
        view_mapping_settings_get() = saved;
        RecordingDevice::TearDown();
    }
    static void window(std::vector<double> w) { view_set_window(&SLOT, w.data()); }
    static void perspective() {
        const double row4[3] = {0, 0, 0.01};
        const std::int32_t full = 1;
        view_set_row4(&SLOT, row4);
        view_set_full_matrix_flag(&SLOT, &full);
    }
    view_mapping_settings saved{};
};

// A software view maps model points with its own rotation and translation into its own window;
// without perspective an off-centre window stays as it is.
TEST_F(ViewMapping, ASoftwareViewDrawsThroughItsRotationIntoItsWindow) {
    window({10, 20, -3, 3});
    ASSERT_EQ(view_mapping_setup(&SLOT), 0);
    EXPECT_EQ(window_of(SLOT), (std::vector<double>{10, 20, -3, 3}));
    EXPECT_EQ(pipeline_window(), (std::vector<double>{10, 20, -3, 3}));
    const double p[3] = {1, 0, 0};
    double out[3];
    display_matrix_transform_point(p, out);
    EXPECT_EQ((std::vector<double>(out, out + 3)), (std::vector<double>{1, 3, 0}));
    const view_mapping_words& m = view_mapping_get();
    EXPECT_EQ(m.perspective_on, 0);
    EXPECT_EQ(m.view_scale, 4.0);
    EXPECT_EQ((std::vector<double>(m.mapping_block, m.mapping_block + 6)),
              (std::vector<double>{1, 0, 1, 0, 1, 0}));
}

// In perspective a window centred on the reference value stays; any other is shifted so that its
// centre is 0, and the slot's translation moves by the same amount.
TEST_F(ViewMapping, APerspectiveWindowOffTheReferenceCentreIsRecentred) {
    perspective();
    window({-5, 5, -3, 3});
    view_mapping_setup(&SLOT);
    EXPECT_EQ(window_of(SLOT), (std::vector<double>{-5, 5, -3, 3}));
    EXPECT_EQ(translation_of(SLOT), (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(view_mapping_get().perspective_on, 1);

    window({10, 20, -1, 5});  // centre (15, 2)
    view_mapping_setup(&SLOT);
    EXPECT_EQ(window_of(SLOT), (std::vector<double>{-5, 5, -3, 3}));
    EXPECT_EQ(translation_of(SLOT), (std::vector<double>{-14, 0, 0}));
    EXPECT_EQ(pipeline_window(), (std::vector<double>{-5, 5, -3, 3}));
    const view_mapping_words& m = view_mapping_get();
    EXPECT_EQ(m.window_centre[0], 0.0);
    EXPECT_EQ(m.window_centre[1], 0.0);
    EXPECT_EQ(m.perspective_on, 1);
    EXPECT_DOUBLE_EQ(m.eye_distance, 100.0);

    window({10, 20, -3, 3});  // centred on 0 in y only: still re-centred
    view_mapping_setup(&SLOT);
    EXPECT_EQ(window_of(SLOT), (std::vector<double>{-5, 5, -3, 3}));
}

// With a device open the view is scaled into window units by the device's mapping block: the
// window's size about the offset point, the translation scaled, near plane from the view. The
// block comes from the layout frames (both the unit default): x and y scale f g times the view's
// scale 4, and the viewport's centre (0, 0) placed at ((0 - 0.5) 1 / 1 + 1) = 0.5 on both axes.
TEST_F(ViewMapping, ADeviceViewTakesTheDeviceMapping) {
    window({10, 20, -1, 5});
    const std::int32_t near_set = 1;
    const double near = 3.0;
    view_set_word_a(&SLOT, &near_set);
    view_set_mode_param_a(&SLOT, &near);
    open();
    view_mapping_setup(&SLOT);
    const view_mapping_words& m = view_mapping_get();
    EXPECT_EQ((std::vector<double>(m.device_window, m.device_window + 4)),
              (std::vector<double>{-19.5, 20.5, -11.5, 12.5}));
    EXPECT_EQ(pipeline_window(), (std::vector<double>{-19.5, 20.5, -11.5, 12.5}));
    EXPECT_EQ(window_of(SLOT), (std::vector<double>{10, 20, -1, 5})) << "the slot is not changed";
    EXPECT_EQ(m.software_styles, 1);
    EXPECT_EQ(m.view_mode, VIEW_MODE_LAYOUT);
    EXPECT_EQ(m.near_on, 1);
    EXPECT_EQ(m.near_plane, 12.0);  // 3 at the block's scale
    const std::int32_t unset = 0;
    view_set_word_a(&SLOT, &unset);
}

// The line widths: a second width larger than the first replaces it, a first below the minimum
// becomes 1e-8; both are written back; the dash unit follows the scale and the width.
TEST_F(ViewMapping, LineWidthsAreOrderedAndFlooredAndLengthsFollowTheScale) {
    struct Case {
        double first, second, ordered;
    } const cases[] = {{0.5, 0.7, 0.7}, {0.5, 0.2, 0.5}, {1e-9, 0.0, LINE_WIDTH_FLOOR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        view_mapping_settings_get().line_widths[0] = c.first;
        view_mapping_settings_get().line_widths[1] = c.second;
        view_mapping_setup(&SLOT);
        EXPECT_EQ(view_mapping_settings_get().line_widths[0], c.ordered);
        EXPECT_EQ(view_mapping_settings_get().line_widths[1], c.ordered);
        EXPECT_EQ(view_mapping_get().line_widths[1], c.ordered);
    }
    view_mapping_settings_get().line_widths[0] = 0.25;
    view_mapping_setup(&SLOT);
    EXPECT_DOUBLE_EQ(view_mapping_get().dash_units[0], 4.0);  // sqrt(4 / 0.25)

    // A length in view units: divided by the effective scale (scale times factor when set).
    view_set_current(&SLOT);
    const double length = 8.0, factor = 2.0;
    double out = 0.0;
    length_div_view_scale(&length, &out);
    EXPECT_EQ(out, 2.0);
    view_set_factor(&SLOT, &factor);
    length_div_view_scale(&length, &out);
    EXPECT_EQ(out, 1.0);
}

}  // namespace
