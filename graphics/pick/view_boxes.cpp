// Views fitted to boxes, the perspective eye distance and its repair, and the small box routines
// that the view and display code calls before and after drawing; the display attributes of a
// view's binding and the entities the picking module looks up by name.
#include "graphics/pick/view_boxes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "access/accessors.h"
#include "access/entity_names.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/view_slots.h"
#include "graphics/pick/device_options.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/coord_frames.h"

namespace {

constexpr double BOX_HALF = 0.5;
// The centre of a fitted box is scaled by this before it becomes the view's translation.
constexpr double FIT_CENTRE_FACTOR = 1.0;
// The eye distance is this over the length of the view's fourth row; a repaired distance differs
// from it by more than the tolerance.
constexpr double EYE_FACTOR = 1.0;
constexpr double EYE_TOLERANCE = 1.0e-9;
// The eye lies beyond the depth parameter p: when 1 - p / distance falls below the margin the
// distance becomes EYE_DEPTH_FACTOR p.
constexpr double EYE_MARGIN = 0.1;
constexpr double EYE_DEPTH_FACTOR = 1.25;
// The device's coordinate range on both axes.
constexpr double DEVICE_RANGE = 32000.0;
// The whole diagonal of an ordered box is its half diagonal times this.
constexpr double DIAGONAL_FACTOR = 2.0;

// The named planes and frames that picking looks up in the current model: their names,
// blank-padded to eight characters, with their lengths.
constexpr model_class NAMED_ENTITY_CLASS = CLASS_NAMED_REFERENCE;
constexpr char NAMED_ENTITY_TABLE[] =
    "ORIGIN  XAXIS   YAXIS   ZAXIS   XYPLANE YZPLANE ZXPLANE CENTRE  ";
constexpr std::int32_t NAMED_ENTITY_LENGTHS[NAMED_ENTITY_SLOTS] = {6, 5, 5, 5, 7, 7, 7, 6};

std::int32_t slot_has_full_matrix(std::int32_t view) {
    std::int32_t flag = 0;
    view_get_full_matrix_flag(&view, &flag);
    return flag;
}

}  // namespace

// ---- Views fitted to boxes -------------------------------------------------------------------

std::int32_t view_fit_to_box(const std::int32_t* view, double box[6], const std::int32_t* enlarge) {
    std::int32_t mode = 0;
    view_get_mode(view, &mode);
    if (mode == VIEW_MODE_PLANAR) box[4] = box[5] = 0.0;
    double centre[3];
    for (int axis = 0; axis < 3; ++axis) {
        centre[axis] = (box[2 * axis] + box[2 * axis + 1]) * BOX_HALF;
        box[2 * axis] -= centre[axis];
        box[2 * axis + 1] -= centre[axis];
        centre[axis] *= FIT_CENTRE_FACTOR;
    }
    if (*enlarge != 0)
        for (int k = 0; k < 6; ++k) box[k] *= VIEW_FIT_ENLARGE;
    // The window for the box at the proportions of the drawing area, and the scale it takes.
    double fitted[6];
    std::copy(box, box + 6, fitted);
    double scale = 1.0;
    view_window_fit_box(fitted, &scale);
    if (mode == VIEW_MODE_PLANAR) {
        double translation[3];
        view_get_translation(view, translation);
        centre[2] = translation[2];
    }
    view_set_translation(view, centre);
    if (mode == VIEW_MODE_PERSPECTIVE) {
        view_set_mode_param_a(view, &box[5]);
        view_set_mode_param_b(view, &box[4]);
        view_set_word_a(view, &PERSPECTIVE_FITTED_WORD);
        view_set_word_b(view, &PERSPECTIVE_FITTED_WORD);
        double distance = 0.0;
        (void)view_perspective_check_ref(view, &distance);
    }
    view_set_scale(view, &scale);
    view_set_window(view, box);
    (void)view_window_to_viewport(view);
    return 0;
}

std::int32_t view_perspective_distance_set(std::int32_t view, double distance) {
    if (slot_has_full_matrix(view) == 0 ||
        !(distance >= 0.0 && distance <= PERSPECTIVE_DISTANCE_MAXIMUM))
        return 0;
    const double d = std::max(distance, DEPTH_VALUE_MINIMUM);
    double rotation[9];
    view_get_rotation(&view, rotation);
    const double row4[3] = {-rotation[6] / d, -rotation[7] / d, -rotation[8] / d};
    view_set_row4(&view, row4);
    return 1;
}

std::int32_t view_perspective_distance_set_ref(const std::int32_t* view, const double* distance) {
    return view_perspective_distance_set(*view, *distance);
}

void perspective_distance_clamp(std::int32_t, double distance, double depth, double* distance_out) {
    double out = distance;
    if (distance < DEPTH_VALUE_MINIMUM) out = DEPTH_VALUE_CLAMPED;
    if (DEPTH_VALUE_MINIMUM + depth > out) out = DEPTH_VALUE_MINIMUM + depth;
    if (EYE_FACTOR - depth / out < EYE_MARGIN) out = EYE_DEPTH_FACTOR * depth;
    *distance_out = out;
}

std::int32_t view_perspective_check(std::int32_t view, double* distance_out) {
    if (slot_has_full_matrix(view) == 0) {
        *distance_out = -1.0;
        return 0;
    }
    double row4[3], depth = 0.0;
    view_get_row4(&view, row4);
    view_get_mode_param_a(&view, &depth);
    const double distance =
        EYE_FACTOR / std::sqrt(row4[0] * row4[0] + row4[1] * row4[1] + row4[2] * row4[2]);
    perspective_distance_clamp(view, distance, depth, distance_out);
    if (!(std::fabs(distance - *distance_out) > EYE_TOLERANCE)) return 0;
    (void)view_perspective_distance_set(view, *distance_out);
    return 1;
}

std::int32_t view_perspective_check_ref(const std::int32_t* view, double* distance_out) {
    return view_perspective_check(*view, distance_out);
}

// ---- Boxes -----------------------------------------------------------------------------------

void device_extent_box_get(double box[6]) {
    const double low[3] = {-DEVICE_RANGE, -DEVICE_RANGE, 0.0};
    const double high[3] = {DEVICE_RANGE, DEVICE_RANGE, 0.0};
    double low_view[3], high_view[3];
    point_2d_unscale(low, low_view);
    point_2d_unscale(high, high_view);
    box[0] = low_view[0];
    box[1] = high_view[0];
    box[2] = low_view[1];
    box[3] = high_view[1];
    box[4] = -DEVICE_RANGE;
    box[5] = DEVICE_RANGE;
}

void device_extent_box_get_ref(double box[6]) {
    device_extent_box_get(box);
}

void box_order_pairs(double box[6]) {
    for (int axis = 0; axis < 3; ++axis) {
        double& low = box[2 * axis];
        double& high = box[2 * axis + 1];
        if (high < low || std::isnan(low) || std::isnan(high)) std::swap(low, high);
    }
}

double box_half_diagonal(std::int32_t with_z, const double box[6]) {
    const double x = BOX_HALF * (box[1] - box[0]), y = BOX_HALF * (box[3] - box[2]);
    const double z = with_z != 0 ? BOX_HALF * (box[5] - box[4]) : 0.0;
    return std::sqrt(x * x + y * y + z * z);
}

double box_diagonal_size(double box[6]) {
    box_order_pairs(box);
    return box_half_diagonal(1, box) * DIAGONAL_FACTOR;
}

double box_size_measure(double box[6]) {
    box_order_pairs(box);
    return box_half_diagonal(1, box) * BOX_SIZE_FACTOR;
}

void box_depth_extend(std::int32_t view, double radius, double box[6]) {
    box_order_pairs(box);
    const double r = std::max(box_half_diagonal(0, box), radius);
    const std::int32_t slot = view < 0 ? -view : view;
    const std::int32_t full = view != 0 ? slot_has_full_matrix(slot) : 0;
    double centre = (box[4] + box[5]) * BOX_HALF;
    if (full != 0) {
        double translation[3];
        view_get_translation(&slot, translation);
        centre = view > 0 ? 0.0 : -translation[2];
    }
    box[4] = std::min(box[4], centre - r);
    box[5] = std::max(box[5], centre + r);
}

void box_depth_extend_ref(const std::int32_t* view, double box[6]) {
    box_depth_extend(*view, 0.0, box);
}

// ---- Entities --------------------------------------------------------------------------------

std::int32_t view_display_attrs_get(const std::int32_t* view, std::int32_t* status, std::int32_t* a,
                                    std::int32_t* b, std::int32_t* level) {
    std::int32_t binding = 0;
    view_get_binding(view, &binding);
    const auto tag = static_cast<entity_tag>(binding);
    display_attrs_get_ref(&tag, status, a, b, level);
    return 0;
}

std::int32_t named_entities_load(std::int32_t slots[NAMED_ENTITY_SLOTS]) {
    for (std::int32_t i = 0; i < NAMED_ENTITY_SLOTS; ++i) {
        entity_tag found_tag = 0;
        std::int32_t found = 0;
        entity_named_find_current(NAMED_ENTITY_TABLE + 8 * i, NAMED_ENTITY_LENGTHS[i],
                                  NAMED_ENTITY_CLASS.value, &found_tag, &found);
        if (found != 0) slots[i] = static_cast<std::int32_t>(found_tag);
    }
    return 0;
}
