// The standard views and layouts made on a new model.
#include "app/standard_views.h"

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
#include "services/shared/drawing_sizes.h"

namespace {

// A new model, current and second current: the drawing's own model, as a session has it.
void drawing_model(const char* name) {
    entitydb_test::model_current(name);
    set_current_second(current_container());
}

// Reads n values from the first row of the attribute, starting at its first position; both count
// from 1. The vector is sized beforehand because the call writes through its data pointer.
std::vector<double> reals(entity_tag tag, attribute_key key, std::int32_t n) {
    std::vector<double> out(static_cast<std::size_t>(n));
    const std::int32_t row = 1, position = 1;
    attr_get_doubles(&tag, &key, &row, &position, &n, out.data());
    return out;
}

// An entity without a name gives an empty string, so a comparison with an expected name fails
// instead of reading a stale buffer.
std::string name_of(entity_tag tag) {
    char buffer[64] = {};
    std::int32_t length = 0, found = 0;
    entity_name_get(tag, buffer, &length, &found);
    return found != 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// Eight named views, each with a proper rotation (orthonormal rows, z = x cross y), the window
// of the drawing's values, zero offsets, the extent and a factor record ending in 1.875; the
// working rotation and the drawing matrix are the first orientation.
TEST(StandardViews, ViewsHoldTheirOrientationsAndTheDrawingsWindow) {
    drawing_model("standard_views");
    const double sizes[3] = {200.0, 100.0, 1.0}, box[6] = {0.0, 400.0, 0.0, 300.0, 0.0, 0.0};
    // The sizes and the box have to be set before standard_views_create, which derives the window
    // from them.
    model_sizes_set(sizes);
    drawing_box_set(box);
    std::uint32_t views[STANDARD_VIEW_COUNT] = {};
    standard_views_create(views);
    // The drawing scale is 400 / 200 = 2: w = 200 / 2, h = 100 / 2.
    const double w = 100.0, h = 50.0;
    double window[4];
    standard_view_window_get(window);
    EXPECT_DOUBLE_EQ(window[1], w);
    EXPECT_DOUBLE_EQ(window[3], h);
    for (std::int32_t v = 0; v < STANDARD_VIEW_COUNT; ++v) {
        const entity_tag view = views[v];
        // Stops the test at once, since the reads below need a real entity.
        ASSERT_NE(view, 0u) << v;
        EXPECT_EQ(entity_type(view), CLASS_VIEW.value);
        EXPECT_EQ(entity_subtype(view), STANDARD_VIEW_SUBTYPE);
        // The names count from 1 while the loop counts from 0. The left side is a std::string, so
        // the characters are compared and not the pointers.
        EXPECT_EQ(name_of(view), standard_view_name(v + 1));
        // Nine values by rows: m[0..2] is the x axis, m[3..5] the y axis and m[6..8] the z axis.
        const std::vector<double> m = reals(view, access_keys::FRAME, 9);
        for (int r = 0; r < 3; ++r) {
            const double* a = &m[static_cast<std::size_t>(3 * r)];
            EXPECT_NEAR(a[0] * a[0] + a[1] * a[1] + a[2] * a[2], 1.0, 1e-12) << v;
        }
        // The z row must equal x cross y. As all three rows have length 1, this also proves x and
        // y perpendicular, because the length of the product is the sine of their angle. A
        // mirrored matrix would fail by its sign.
        EXPECT_NEAR(m[1] * m[5] - m[2] * m[4], m[6], 1e-12) << v;
        EXPECT_NEAR(m[2] * m[3] - m[0] * m[5], m[7], 1e-12) << v;
        EXPECT_NEAR(m[0] * m[4] - m[1] * m[3], m[8], 1e-12) << v;
        const std::vector<double> stored = reals(view, access_keys::VIEW_STORED_WINDOW, 4);
        const double expected[4] = {-w, w, -h, h};
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(stored[k], expected[k]) << v;
        for (double offset : reals(view, access_keys::VIEW_STORED_TRANSLATION, 3))
            EXPECT_EQ(offset, 0.0);
        // The larger half size counts for both ends, so h = 50 does not show here.
        const std::vector<double> extent = reals(view, access_keys::VIEW_EXTENT, 2);
        EXPECT_DOUBLE_EQ(extent[0], -w);
        EXPECT_DOUBLE_EQ(extent[1], w);
        EXPECT_EQ(reals(view, access_keys::VIEW_FACTOR_RECORD, 3)[2], VIEW_FACTOR_LAST);
    }
    // Front looks along +y (its z axis is -y); top is the identity.
    const std::vector<double> front = reals(views[0], access_keys::FRAME, 9);
    // Index 7 is the y component of the z axis (3 * 2 + 1), and index 8 below is its z component.
    EXPECT_EQ(front[7], -1.0);
    EXPECT_EQ(reals(views[1], access_keys::FRAME, 9)[8], 1.0);
    double origin[3], rotation[9], drawing[9];
    working_frame_get(origin, rotation);
    session_drawing_matrix_get(drawing);
    // Compared exactly: both must hold the very values stored in the first view, with no rounding
    // between.
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(rotation[k], front[static_cast<std::size_t>(k)]) << k;
        EXPECT_EQ(drawing[k], front[static_cast<std::size_t>(k)]) << k;
    }
    // The working rotation, the model sizes and the drawing box are put back to plain values, so
    // that tests run later in the same process don't inherit this drawing's settings.
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, unit[3] = {1.0, 1.0, 1.0}, none[6] = {};
    working_rotation_set(identity);
    model_sizes_set(unit);
    drawing_box_set(none);
}

// A drawing whose scale is zero gives a warning and a finite window.
TEST(StandardViews, AZeroDrawingScaleGivesAFiniteWindow) {
    drawing_model("standard_views_zero");
    const double box[6] = {};  // a zero width: the drawing scale is 0
    drawing_box_set(box);
    std::uint32_t views[STANDARD_VIEW_COUNT] = {};
    standard_views_create(views);
    double window[4];
    standard_view_window_get(window);
    // A division by the zero scale would show up here as an infinity or a NaN, and isfinite
    // rejects both.
    for (double value : window) EXPECT_TRUE(std::isfinite(value));
    EXPECT_DOUBLE_EQ(window[1], MODEL_SIZE_DEFAULT);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // standard_views_create left the front orientation as the working rotation.
    working_rotation_set(identity);
}

// Five layouts of 1, 2, 2, 4 and 6 rows, each row a view and its region.
TEST(StandardViews, LayoutsPlaceTheViewsInTheirRegions) {
    drawing_model("standard_layouts");
    std::uint32_t views[STANDARD_VIEW_COUNT] = {};
    standard_views_create(views);
    // The regions are filled before the layouts are made, because each layout row takes its four
    // region values at that moment.
    viewport_regions_fill();
    standard_layouts_create(views);
    std::int32_t flags[2];
    standard_layout_flags_get(flags);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 1);
    // The expected table is written out separately from LAYOUT_ROWS, so a slip in the module's
    // table or in how it is cut into layouts shows up as a mismatch.
    struct layout_case {
        std::int32_t rows;
        // Room for the longest layout; shorter ones leave zero pairs at the end, which the row
        // loop does not reach because it stops at rows.
        std::int32_t pairs[6][2];  // (view, region)
    };
    const layout_case cases[STANDARD_LAYOUT_COUNT] = {
        {1, {{1, 1}}},
        {2, {{2, 2}, {3, 3}}},
        {2, {{1, 4}, {2, 5}}},
        {4, {{1, 6}, {2, 7}, {3, 8}, {7, 9}}},
        {6, {{8, 10}, {6, 11}, {1, 12}, {2, 13}, {7, 14}, {3, 15}}}};
    std::int32_t layout = 0;
    entity_tag tag = 0;
    std::int32_t status = 0;
    // The walk meets the eight views as well, since they have the same class, and the subtype test
    // skips them. It also expects the layouts in the order they were made, as the counter picks
    // the expected case. A zero tag ends it.
    for (current_container_first_of_type(&CLASS_VIEW.value, &tag, &status); tag != 0;
         entity_next_of_type_status(&tag, &status)) {
        if (entity_subtype(tag) != STANDARD_LAYOUT_SUBTYPE) continue;
        // Guards the index into cases: a sixth layout would otherwise read past the table.
        ASSERT_LT(layout, STANDARD_LAYOUT_COUNT);
        const layout_case& c = cases[layout];
        EXPECT_EQ(name_of(tag), standard_layout_name(layout + 1));
        ASSERT_EQ(entity_region_rows_count(&tag), c.rows) << layout;
        for (std::int32_t row = 1; row <= c.rows; ++row) {
            entity_tag view = 0;
            double region[4];
            entity_region_row_ref_get(&tag, &row, &view);
            entity_region_row_reals_get(&tag, &row, region);
            // The row must refer to the view entity itself. For the last row of the fourth layout
            // the pair is {7, 9}, so views[6], the ISOMETRIC view, is expected.
            EXPECT_EQ(view, views[c.pairs[row - 1][0] - 1]) << layout << " " << row;
            // Looked up again by number and compared exactly, as the layout row should hold the
            // region's values unchanged.
            const double* expected = viewport_region(c.pairs[row - 1][1]);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(region[k], expected[k]) << layout << " " << row;
        }
        ++layout;
    }
    // Catches missing layouts, which the walk alone would let pass: with none found, its body
    // checks nothing.
    EXPECT_EQ(layout, STANDARD_LAYOUT_COUNT);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    working_rotation_set(identity);
}

}  // namespace
