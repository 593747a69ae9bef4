// The standard views and layouts of a new drawing session.
#include "app/standard_views.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "app/app.h"
#include "graphics/display/display_settings.h"
#include "graphics/display/view_slot_display.h"
#include "services/shared/view_service.h"

namespace {
// ---- The module's decisions ---------------------------------------------------------------------
// The views in the order of the view service's orientations.
constexpr const char* VIEW_NAMES[STANDARD_VIEW_COUNT] = {
    "FRONT", "TOP", "RIGHT", "BACK", "BOTTOM", "LEFT", "ISOMETRIC", "ISOMETRIC 2"};
// Same order as LAYOUT_ROW_COUNTS and the runs of LAYOUT_ROWS: standard_layouts_create uses one
// index for the names and the counts, so a new layout needs an entry in each table and a higher
// STANDARD_LAYOUT_COUNT.
constexpr const char* LAYOUT_NAMES[STANDARD_LAYOUT_COUNT] = {"SINGLE", "SIDE BY SIDE", "STACKED",
                                                             "FOUR VIEWS", "SIX VIEWS"};
// A standard view's fixed ints: its binding word (bound to no view slot yet) and its mode word.
constexpr std::int32_t VIEW_FIXED_BINDING = 0;
constexpr std::int32_t VIEW_FIXED_MODE = 0;
// The drawing's length unit in model lengths; the view's scale and the first values of its factor
// record.
constexpr double VIEW_LENGTH_UNIT = 1.0;
constexpr double VIEW_SCALE = 1.0;
// Three values written as one record; the test reads the last at index 2.
constexpr double VIEW_FACTOR_RECORD_VALUES[3] = {1.0, 1.0, VIEW_FACTOR_LAST};

// Each layout's rows: (view, region), views and regions counted from 1.
struct layout_row {
    // Counted from 1, so it is lowered by one to index the tags standard_views_create filled in.
    std::int32_t view;
    // Passed to viewport_region as it stands, without lowering.
    std::int32_t region;
};
// The rows of all layouts lie in one run without a layout number, so their order matters. The
// region numbers rise from 1 to 15 through the run, so no two rows share a region.
constexpr layout_row LAYOUT_ROWS[] = {{1, 1},                             // layout 1
                                      {2, 2},  {3, 3},                    // layout 2
                                      {1, 4},  {2, 5},                    // layout 3
                                      {1, 6},  {2, 7},  {3, 8},  {7, 9},  // layout 4
                                      {8, 10}, {6, 11}, {1, 12}, {2, 13}, {7, 14}, {3, 15}};
// These cut LAYOUT_ROWS into layouts and must add up to its length: 1 + 2 + 2 + 4 + 6 = 15. A
// larger sum would read past the table.
constexpr std::int32_t LAYOUT_ROW_COUNTS[STANDARD_LAYOUT_COUNT] = {1, 2, 2, 4, 6};

// What the getters answer. Until the create routines run, the window is all zeros, the drawing
// matrix is the identity and both flags are 0.
struct StandardViewsState {
    double window[4] = {};
    double drawing_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::int32_t flags[2] = {};
};
}  // namespace
static constinit StandardViewsState standard_views_state;

// The range is tested before the subtraction, so 0 and 9 give null instead of reading outside the
// table.
const char* standard_view_name(std::int32_t view) {
    return view >= 1 && view <= STANDARD_VIEW_COUNT ? VIEW_NAMES[view - 1] : nullptr;
}
const char* standard_layout_name(std::int32_t layout) {
    return layout >= 1 && layout <= STANDARD_LAYOUT_COUNT ? LAYOUT_NAMES[layout - 1] : nullptr;
}
void standard_view_window_get(double window_out[4]) {
    std::copy(standard_views_state.window, standard_views_state.window + 4, window_out);
}
void session_drawing_matrix_get(double matrix_out[9]) {
    std::copy(standard_views_state.drawing_matrix, standard_views_state.drawing_matrix + 9,
              matrix_out);
}
void standard_layout_flags_get(std::int32_t flags_out[2]) {
    flags_out[0] = standard_views_state.flags[0];
    flags_out[1] = standard_views_state.flags[1];
}

// The length leaves out the terminating null: "FRONT" is passed with 5.
static void name_set(entity_tag tag, const char* name) {
    const auto length = static_cast<std::int32_t>(std::strlen(name));
    entity_name_set_ref(&tag, name, &length);
}

// The caller provides room for STANDARD_VIEW_COUNT tags. They are filled in the order of
// VIEW_NAMES, which standard_layouts_create relies on when it looks views up by number.
void standard_views_create(std::uint32_t* views) {
    double orientations[VIEW_SERVICE_VIEWS][9];
    standard_orientations_get(orientations);
    // The standard views look at the point the current view is centred on.
    double centre[VIEW_DATA_LENGTH];
    // Read once, before the loop, so all the views share one centre and differ only in
    // orientation.
    current_view_data_get(centre);
    std::uint8_t companion[32];
    double record[DRAWING_RECORD_LENGTH];
    drawing_record_init(companion, record);
    // The drawing's scale (its unit value times its drawing scale) divides the sheet sizes.
    const double scale = drawing_divisor_checked(record[3] * record[7], "scale of the drawing");
    // These are half sizes, as the window runs from -w to w. With record[0] = 200, record[1] = 100
    // and a scale of 2, w is 100, h is 50 and the window is (-100, 100, -50, 50).
    const double w = VIEW_LENGTH_UNIT / scale * record[0];
    const double h = record[1] / scale * VIEW_LENGTH_UNIT;
    const double window[4] = {-w, w, -h, h};
    // One range that covers both axes, taken from the larger half size: w = 100 and h = 50 give
    // (-100, 100), and so do w = 50 and h = 100.
    const double extent[2] = {std::min(-w, -h), std::max(w, h)};
    std::copy(window, window + 4, standard_views_state.window);
    const double zeros[3] = {};
    const double scale_value = VIEW_SCALE;
    for (std::int32_t v = 0; v < STANDARD_VIEW_COUNT; ++v) {
        entity_tag view = 0;
        view_list_entity_create(&view);
        // Layouts are made by the same view_list_entity_create call, so the subtype is what tells
        // the two kinds apart.
        entity_subtype_set(&view, &STANDARD_VIEW_SUBTYPE);
        entity_frame_reals_put(&view, orientations[v]);
        first_row_ints_write(view, access_keys::VIEW_STORED_BINDING, &VIEW_FIXED_BINDING);
        first_row_ints_write(view, access_keys::VIEW_STORED_MODE, &VIEW_FIXED_MODE);
        double data[VIEW_DATA_LENGTH];
        view_data_compute(orientations[v], window, centre, data);
        first_row_reals_write(view, access_keys::VIEW_STORED_TRIPLE, data);
        first_row_reals_write(view, access_keys::VIEW_STORED_SCALE, &scale_value);
        first_row_reals_write(view, access_keys::VIEW_STORED_WINDOW, window);
        first_row_reals_write(view, access_keys::VIEW_STORED_TRANSLATION, zeros);
        first_row_reals_write(view, access_keys::VIEW_EXTENT, extent);
        first_row_reals_write(view, access_keys::VIEW_FACTOR_RECORD, VIEW_FACTOR_RECORD_VALUES);
        views[v] = view;
    }
    for (std::int32_t v = 0; v < STANDARD_VIEW_COUNT; ++v) name_set(views[v], VIEW_NAMES[v]);
    // The first orientation, FRONT, also becomes the session's drawing matrix and the working
    // rotation. The working rotation outlives this call, so a caller that needs another one must
    // set it again afterwards.
    std::copy(orientations[0], orientations[0] + 9, standard_views_state.drawing_matrix);
    working_rotation_set(orientations[0]);
}

// Needs the tags from standard_views_create. The region values are taken from viewport_region
// during the call, so the regions have to be filled beforehand.
void standard_layouts_create(const std::uint32_t* views) {
    // Runs on through the table and is not reset between layouts: the fourth layout starts after 1
    // + 2 + 2 = 5 rows, at {1, 6}.
    const layout_row* row = LAYOUT_ROWS;
    for (std::int32_t layout = 0; layout < STANDARD_LAYOUT_COUNT; ++layout) {
        entity_tag made = 0;
        view_list_entity_create(&made);
        entity_subtype_set(&made, &STANDARD_LAYOUT_SUBTYPE);
        for (std::int32_t k = 0; k < LAYOUT_ROW_COUNTS[layout]; ++k, ++row) {
            const entity_tag view = views[row->view - 1];
            entity_row_add_reals4(&made, &view, viewport_region(row->region));
        }
        name_set(made, LAYOUT_NAMES[layout]);
    }
    standard_views_state.flags[0] = 1;
    standard_views_state.flags[1] = 1;
    // Without a display owner only the display set-up is left out; the layouts are made and the
    // flags set all the same.
    const entity_tag owner = display_owner();
    if (owner != 0) view_slot_display_setup_current(&owner);
}
