// The view mapping (view_mapping.cpp): when a view becomes current, everything the drawing
// routines read of it is derived from its view slot: the model-to-window transform, the window in
// window units, the depth planes and the perspective state, the scale, the line widths and the
// sizes that dash patterns and the visibility of small things are measured by. A layout view gets
// a mapping of its own sheet instead. The mapping is loaded into the viewing transform
// (viewing.h) that the primitives draw through.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "graphics/text_views/text_views.h"

struct view_mapping_words {
    double window_centre[3];  // x, y in view units until scaled; cleared when re-centred
    double rotation[9];       // the view's rotation, by rows (identity for a software view)
    double matrix[9];         // the model-to-window 3x3 part, by rows
    double translation[3];    // and its translation
    double perspective_row[4];
    double device_window[4];  // x0, x1, y0, y1 in window units (device open or layout)
    double near_plane, far_plane;
    std::int32_t perspective_on, near_on, far_on;
    double dash_units[2];        // the first and the second dash-pattern unit
    double dash_unit_copies[2];  // as they stood before the second was fitted to the resolution
    double view_scale, view_scale_saved;
    double block_a[6];        // the view's first 6-double block (0 for a layout view)
    double mapping_block[6];  // x scale, x offset, y scale, y offset, z scale, z offset
    double eye_distance;
    double line_widths[2];         // the ordered widths
    double smallest_visible[2];    // the smallest size drawn as visible, one per line width
    std::int32_t software_styles;  // 1: line styles are always dashed in software
    std::int32_t view_mode;        // the view's mode word (2 for a layout view or an open device)
    std::int32_t length_mode;      // 1: view lengths are plain model distances
    std::int32_t filter_set[VIEW_ATTR_BLOCK_WORDS];  // the entity filter of the list walks
};
const view_mapping_words& view_mapping_get();
// The mapping as a layout's sub-view sets it up field by field, and the viewing transform loaded
// from it (its model-to-window transform, device window, depth planes and perspective).
view_mapping_words& view_mapping_edit();
void view_mapping_load();
// The device mapping's result: the mapping block and the view scale.
void view_mapping_block_set(const double block[6], double view_scale);

// What the display side keeps for the mapping to read: the two line widths it orders, the model
// unit factor (25.4 or 1.0), the style word (0: styles always in software), the default length
// mode and the width the display reader gives with a device open.
struct view_mapping_settings {
    double line_widths[2];
    double unit_factor;
    std::int32_t style_word;
    std::int32_t length_mode_default;
    double reader_width;
};
view_mapping_settings& view_mapping_settings_get();

// The constants of the mapping. A window centre within the base tolerance of the reference value
// is not re-centred in perspective; a first line width below LINE_WIDTH_MINIMUM becomes
// LINE_WIDTH_FLOOR.
constexpr double MAPPING_HALF = 0.5;
constexpr double RECENTRE_REFERENCE = 0.0;
constexpr double LINE_WIDTH_MINIMUM = 1.0e-6;
constexpr double LINE_WIDTH_FLOOR = 1.0e-8;
// The words of a layout frame (layout_frames.h) that hold its frame value f and frame scale g.
constexpr std::int32_t LAYOUT_FRAME_VALUE = 3;
constexpr std::int32_t LAYOUT_FRAME_SCALE = 7;
// The view mode and device answer that make lengths plain model distances.
constexpr std::int32_t LENGTH_MODE_VIEW = 3;
// The view mode of a layout view and of a view drawn with a device open.
constexpr std::int32_t VIEW_MODE_LAYOUT = 2;

// Derives the mapping of view slot *slot and loads it into the viewing transform: with no device
// open the view's rotation and translation map model points into view units and the window is the
// view's (a perspective window not centred on the reference value is first re-centred on 0, the
// view's window and translation moved with it); with a device open the device's mapping block
// scales the view into window units. Then the filter set, the view mode, the length mode, the
// ordered line widths, the dash units and the smallest visible sizes. Answers 0.
std::int32_t view_mapping_setup(const std::int32_t* slot);
// The mapping of a layout view whose entity list is *list: the sheet of the entity the list refers
// to, at the layout frame's scale, without perspective or depth planes. Answers 0.
std::int32_t layout_view_mapping_set(const entity_tag* list);
// out = length / the current view's effective scale (the mapping's view scale with no current
// view) times the model unit factor. Answers 0.
std::int32_t length_div_view_scale(const double* length, double* out);

// Of the layout views: the mapping block and view scale of a view drawn with a device open, and
// the sheet window (x0, x1, y0, y1) of a layout frame entity.
void device_view_mapping_set(const std::int32_t* slot);
void sheet_window_get(const entity_tag* frame, double window_out[4]);
