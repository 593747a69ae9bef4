// The modal moves: a move made under a modal state runs as an approach along and across the tool
// axis, a feed into depth and a return, each movement drawn as a straight move of its own.
#include <algorithm>
#include <cmath>

#include "curves/curves.h"
#include "motion/interp/motion_records.h"
#include "motion/reader/reader.h"

namespace {

// A distance along the axis this small is no movement; an approach from above the approach plane
// runs across at the current height (the distance taken back along the axis); two axes whose
// cosine is this close to 1 are one; the cone angle of slot 6 is taken as stored.
constexpr double MODAL_ZERO_TOLERANCE = 1e-9;
constexpr double MODAL_ABOVE_FACTOR = -1.0;
constexpr double MODAL_AXIS_TOLERANCE = 1e-6;
constexpr double MODAL_ANGLE_FACTOR = 1.0;

bool given(double value) {
    return value != MOTION_UNSET;
}

double dot3(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// out = point + factor x axis
void along(const double* point, double factor, const double* axis, double* out) {
    for (std::int32_t k = 0; k < 3; ++k) out[k] = point[k] + factor * axis[k];
}

}  // namespace

std::int32_t move_curve_decide(const motion_options* options) {
    const motion_modal* modal = motion_modal_get();
    const auto state_3 = [modal]() -> std::int32_t {
        const double* slots = modal->slot_values;
        return given(slots[MODAL_SLOT_APPROACH - 1]) &&
               (given(slots[MODAL_SLOT_DEPTH - 1]) || given(slots[MODAL_SLOT_CONE_VALUE - 1]));
    };
    const auto expanding = [](std::int32_t state) { return state >= 4 && state <= 13; };
    const std::int32_t state = modal->modal_state;
    if (motion_switches_get()->rapid_move == 1 || !(state >= 2 && state <= 13)) return 0;
    if (expanding(state)) return 1;
    if (state == 3) return state_3();
    const std::int32_t last = options->at(OPTION_LAST_MODAL_STATE);
    return last == 3 ? state_3() : static_cast<std::int32_t>(expanding(last));
}

std::int32_t curve_submove_output(std::int32_t* path_argument, motion_options* options,
                                  motion_geometry* geometry, std::int32_t* move_count,
                                  std::int32_t* rapid, double* /*marker_scratch*/,
                                  std::int32_t* first, const std::int32_t* path_kind,
                                  double* display_scratch) {
    const std::int32_t suppressed = motion_switches_get()->output_suppressed;
    const std::int32_t straight = MARKER_STRAIGHT_MOVE;
    if (*path_kind != MOTION_BATCH_PATH) {
        if (suppressed == 0) {
            move_end_display(options, geometry, path_argument);
            if (*first != 0) {
                move_label_draw(options, geometry);
                *first = 0;
            }
            std::int32_t no_stroke = 0;
            move_direction_marker(move_count, &straight, options, geometry, &no_stroke);
        }
        // The segment moves the target into the current position even when nothing is drawn, so
        // that the movements after it start where this one ends.
        const std::int32_t transform = 1;
        linear_move_segment_draw(
            geometry->point(GEOMETRY_FRAME_ORIGIN), geometry->point(GEOMETRY_POSITION),
            &options->at(OPTION_POSITION_KNOWN), &options->at(OPTION_FEED_LINE_STYLE),
            &options->at(OPTION_PATH_COLOUR), rapid, &transform, &suppressed);
        move_pause(&options->at(OPTION_PACING_SPEED));
    } else {
        // The batch path (a pick, which polls no interrupt) is never paced.
        move_direction_marker(move_count, &straight, options, geometry, path_argument);
        move_segment_draw(options, geometry, rapid, path_argument, display_scratch, &suppressed);
    }
    return 0;
}

std::int32_t move_curve_output(std::int32_t* path_argument, motion_options* options,
                               motion_geometry* geometry, std::int32_t* move_count,
                               std::int32_t* rapid, double* marker_scratch,
                               const std::int32_t* path_kind, double* display_scratch,
                               double previous[6]) {
    const motion_modal* modal = motion_modal_get();
    const auto slot = [modal](std::int32_t k) { return modal->slot_values[k - 1]; };
    double* target = geometry->point(GEOMETRY_TARGET);
    const double* position = geometry->point(GEOMETRY_POSITION);
    double axis[3], start_target[3], approach[3];
    std::copy_n(geometry->point(GEOMETRY_TOOL_AXIS), 3, axis);
    std::copy_n(target, 3, start_target);
    along(start_target, given(slot(MODAL_SLOT_APPROACH)) ? slot(MODAL_SLOT_APPROACH) : 0.0, axis,
          approach);
    std::copy_n(approach, 3, target);
    std::int32_t& colour = options->at(OPTION_PATH_COLOUR);
    const std::int32_t path_colour = colour;
    std::int32_t first = 0;
    const auto submove = [&]() {
        curve_submove_output(path_argument, options, geometry, move_count, rapid, marker_scratch,
                             &first, path_kind, display_scratch);
    };

    // To the approach height: straight up along the axis from below the approach plane, across
    // at the current height from above it.
    if (options->at(OPTION_MOVE_HAS_AXIS) == 0 && options->at(OPTION_POSITION_KNOWN) != 0 &&
        given(position[0])) {
        double rise[3];
        for (std::int32_t k = 0; k < 3; ++k) rise[k] = approach[k] - position[k];
        const double d = dot3(axis, rise);
        if (std::abs(d) > MODAL_ZERO_TOLERANCE) {
            if (d > 0.0)
                along(position, d, axis, target);
            else
                along(approach, MODAL_ABOVE_FACTOR * d, axis, target);
            *rapid = 1;
            colour = modal->rapid_colour;
            submove();
            colour = path_colour;
            std::copy_n(approach, 3, target);
            options->at(OPTION_LABEL_DUE) = 0;
        }
    }

    // To the approach point.
    *rapid = (modal->rapid_mode != MODAL_RAPID_ALWAYS && modal->tool_display_switch != 0.0) ? 0 : 1;
    colour = modal->rapid_colour;
    first = 1;
    submove();
    colour = path_colour;

    // Into depth, at the modal feed when it is switched on.
    double depth = 0.0;
    if (modal->cycle_flag == 1) {
        const double angle = slot(MODAL_SLOT_CONE_ANGLE) * MODAL_ANGLE_FACTOR;
        const double value = slot(MODAL_SLOT_CONE_VALUE);
        depth_from_angle(&value, &angle, &depth);
        depth = -depth;
    } else if (given(slot(MODAL_SLOT_DEPTH))) {
        depth = slot(MODAL_SLOT_DEPTH);
    }
    along(start_target, depth, axis, target);
    const double feed = slot(MODAL_SLOT_FEED);
    if (modal->feed_switch == 1 && given(feed) &&
        std::abs(feed - geometry->at(GEOMETRY_FEED)) > MODAL_ZERO_TOLERANCE) {
        options->at(OPTION_FEED_LABEL_DUE) = 1;
        geometry->at(GEOMETRY_FEED) = feed;
    }
    submove();

    // Back.
    const double retract = slot(MODAL_SLOT_RETRACT);
    if (retract != MODAL_NO_RETRACT) {
        if (given(retract)) {
            along(start_target, retract, axis, target);
            std::copy_n(geometry->point(GEOMETRY_TARGET), 6, previous);
        } else {
            std::copy_n(approach, 3, target);
        }
    } else if (std::abs(dot3(axis, previous + 3) - 1.0) < MODAL_AXIS_TOLERANCE) {
        std::copy_n(approach, 3, target);
        if (given(previous[0]) && given(previous[1]) && given(previous[2])) {
            double direction[3], normal[3], meeting[3];
            std::copy_n(axis, 3, direction);
            std::copy_n(previous + 3, 3, normal);
            std::int32_t status = 0;
            line_intersect_plane_point_normal(approach, direction, previous, normal, &status,
                                              meeting);
            std::copy_n(meeting, 3, target);
        }
    } else {
        std::copy_n(approach, 3, target);
        std::fill_n(previous, 3, MOTION_UNSET);
    }
    submove();
    return 0;
}
