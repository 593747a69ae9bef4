// The geometry start-up of a new drawing session on a real model: the view block, the standard
// views and layouts, the working frame and the session's coordinate system, checked by value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "app/app.h"
#include "app/drawing_record.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/display.h"
#include "graphics/text_views/text_views.h"
#include "services/shared/drawing_sizes.h"
#include "services/shared/view_service.h"

namespace {

std::vector<double> start_reals(entity_tag tag, attribute_key key, std::int32_t n) {
    std::vector<double> out(static_cast<std::size_t>(n));
    const std::int32_t row = 1, position = 1;
    attr_get_doubles(&tag, &key, &row, &position, &n, out.data());
    return out;
}

std::string start_name_of(entity_tag tag) {
    char buffer[64] = {};
    std::int32_t length = 0, found = 0;
    entity_name_get(tag, buffer, &length, &found);
    return found != 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// The view entities of the current model of a subtype, in the order they were made.
std::vector<entity_tag> start_views_of_subtype(std::int32_t subtype) {
    std::vector<entity_tag> out;
    entity_tag tag = 0;
    std::int32_t status = 0;
    for (current_container_first_of_type(&CLASS_VIEW.value, &tag, &status); tag != 0;
         entity_next_of_type_status(&tag, &status))
        if (entity_subtype(tag) == subtype) out.push_back(tag);
    return out;
}

// A new model with sheet sizes (200, 100) and a box 400 wide: the drawing's scale is 2, so the
// standard window is (-100, 100, -50, 50). The current view is centred on (1, 2, 3).
TEST(SessionStart, TheGeometryStartUpGivesViewsLayoutsAndTheWorkingFrame) {
    entitydb_test::model_current("session_start");
    set_current_second(current_container());
    const double sizes[3] = {200.0, 100.0, 1.0}, box[6] = {0.0, 400.0, 0.0, 300.0, 0.0, 0.0};
    const double centre[3] = {1.0, 2.0, 3.0};
    model_sizes_set(sizes);
    drawing_box_set(box);
    current_view_data_set(centre);
    const std::int32_t record = 1;
    ASSERT_EQ(geometry_session_start(0, 0, &record), 0);

    // The view block maps the first layout frame onto the device square.
    std::int32_t layout_box[LAYOUT_BOX_WORDS];
    double frame[LAYOUT_FRAME_LENGTH], block[6];
    const std::int32_t first = LAYOUT_FRAME_FIRST;
    layout_frame_get_ref(&first, layout_box, frame);
    view_common_block_get(block);
    EXPECT_DOUBLE_EQ(block[0], DEVICE_SPAN_XY / frame[0]);
    EXPECT_DOUBLE_EQ(block[1], -DEVICE_SPAN_XY / frame[0] * frame[4]);
    EXPECT_DOUBLE_EQ(block[2], DEVICE_SPAN_XY / frame[1]);

    // Eight views, named in order, each with the view service's orientation, the window, the
    // current view's centre as its data, and a factor record ending in 1.875.
    const std::vector<entity_tag> views = start_views_of_subtype(STANDARD_VIEW_SUBTYPE);
    ASSERT_EQ(views.size(), static_cast<std::size_t>(VIEW_SERVICE_VIEWS));
    double orientations[VIEW_SERVICE_VIEWS][9];
    standard_orientations_get(orientations);
    const double window[4] = {-100.0, 100.0, -50.0, 50.0};
    for (std::size_t v = 0; v < views.size(); ++v) {
        EXPECT_EQ(start_name_of(views[v]), standard_view_name(static_cast<std::int32_t>(v) + 1));
        const std::vector<double> m = start_reals(views[v], access_keys::FRAME, 9);
        for (std::size_t k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(m[k], orientations[v][k]) << v;
        const std::vector<double> stored =
            start_reals(views[v], access_keys::VIEW_STORED_WINDOW, 4);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(stored[k], window[k]) << v;
        const std::vector<double> data = start_reals(views[v], access_keys::VIEW_STORED_TRIPLE, 3);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(data[k], centre[k]) << v;
        EXPECT_EQ(start_reals(views[v], access_keys::VIEW_FACTOR_RECORD, 3)[2], VIEW_FACTOR_LAST);
    }

    // The working frame: the front orientation, by value, about the unmoved origin.
    double origin[3], rotation[9];
    working_frame_get(origin, rotation);
    const double front[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(rotation[k], front[k]) << k;
    for (double value : origin) EXPECT_EQ(value, 0.0);

    // Five layouts of 1, 2, 2, 4 and 6 rows; the six-view layout in its order.
    const std::vector<entity_tag> layouts = start_views_of_subtype(STANDARD_LAYOUT_SUBTYPE);
    ASSERT_EQ(layouts.size(), static_cast<std::size_t>(STANDARD_LAYOUT_COUNT));
    const std::int32_t rows[STANDARD_LAYOUT_COUNT] = {1, 2, 2, 4, 6};
    for (std::size_t l = 0; l < layouts.size(); ++l)
        EXPECT_EQ(entity_region_rows_count(&layouts[l]), rows[l]) << l;
    const std::int32_t six[6][2] = {{8, 10}, {6, 11}, {1, 12}, {2, 13}, {7, 14}, {3, 15}};
    for (std::int32_t row = 1; row <= 6; ++row) {
        entity_tag view = 0;
        double region[4];
        entity_region_row_ref_get(&layouts[4], &row, &view);
        entity_region_row_reals_get(&layouts[4], &row, region);
        EXPECT_EQ(view, views[static_cast<std::size_t>(six[row - 1][0] - 1)]) << row;
        const double* expected = viewport_region(six[row - 1][1]);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(region[k], expected[k]) << row;
    }

    // The session's coordinate system lies in the model with the session's subtype.
    const entity_tag system = drawing_session()->frame_entity;
    ASSERT_NE(system, 0u);
    EXPECT_EQ(entity_class_code(&system), CLASS_COORDINATE_SYSTEM.value);
    EXPECT_EQ(entity_subtype_code(&system), SESSION_FRAME_SUBTYPE);
    EXPECT_EQ(entity_container_id(system), current_container());

    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, unit[3] = {1.0, 1.0, 1.0};
    const double none[6] = {};
    working_rotation_set(identity);
    model_sizes_set(unit);
    drawing_box_set(none);
    current_view_data_set(none);
}

}  // namespace
