// The linear move steps: a move statement's point becomes the target of the move, through the
// accumulated transform while it is active, and the last-move values keep it for the relative
// moves and circles that follow.
#include <algorithm>

#include "motion/interp/motion_records.h"
#include "motion/reader/reader.h"
#include "runtime/helpers.h"
#include "services/shared/point_transforms.h"

motion_move_state* motion_move_state_get() {
    static motion_move_state state;
    return &state;
}

motion_switches* motion_switches_get() {
    static motion_switches switches;
    return &switches;
}

void motion_moves_reset() {
    *motion_move_state_get() = motion_move_state{};
    *motion_switches_get() = motion_switches{};
}

std::int32_t point_to_world(const double origin[3], const double matrix[9], const double point[3],
                            double out[3]) {
    double turned[3];
    mat3_mul_vec(point, matrix, turned);
    for (std::int32_t k = 0; k < 3; ++k) out[k] = turned[k] + origin[k];
    return 0;
}

std::int32_t move_apply(double* buffer, std::int32_t* hit, motion_options* options,
                        motion_geometry* geometry, const std::int32_t* output_flag,
                        std::int32_t* output_units) {
    const motion_statement* statement = motion_statement_get();
    motion_move_state* moves = motion_move_state_get();
    *hit = 0;
    std::copy_n(statement->values, STATEMENT_VALUE_COUNT, buffer);
    moves->last_kind = statement->statement_class / 2;
    moves->move_seen = 1;
    std::copy_n(statement->values, STATEMENT_VALUE_COUNT, moves->last_values);
    if (motion_switches_get()->output_suppressed == 0) {
        *hit = 1;
        double point[4] = {moves->last_values[0], moves->last_values[1], moves->last_values[2],
                           1.0};
        if (moves->transform_active != 0) {
            double moved[4];
            point_transform_4x4(point, moves->accumulated_transform, moved);
            std::copy_n(moved, 3, point);
        }
        std::copy_n(point, 3, geometry->point(GEOMETRY_TARGET));
        const bool with_axis = statement->statement_class == STATEMENT_MOVE_AXIS;
        options->at(OPTION_MOVE_HAS_AXIS) = with_axis ? 1 : 0;
        if (with_axis) std::copy_n(&statement->values[3], 3, geometry->point(GEOMETRY_TOOL_AXIS));
        if (*output_flag == 1) {
            double world[6];
            point_to_world(geometry->point(GEOMETRY_FRAME_ORIGIN),
                           geometry->point(GEOMETRY_FRAME_MATRIX), geometry->point(GEOMETRY_TARGET),
                           world);
            const double* feed = &geometry->at(GEOMETRY_FEED);
            const double* scale = &geometry->at(GEOMETRY_DISPLAY_SCALE);
            if (with_axis) {
                mat3_mul_vec(geometry->point(GEOMETRY_TOOL_AXIS),
                             geometry->point(GEOMETRY_FRAME_MATRIX), &world[3]);
                motion_move_write_b(output_units, world, feed, &options->at(OPTION_TOOL_DISPLAY),
                                    &options->at(OPTION_PATH_COLOUR),
                                    &options->at(OPTION_AXIS_FOLLOWS), scale);
            } else {
                motion_move_write(output_units, world, feed, &options->at(OPTION_TOOL_DISPLAY),
                                  &options->at(OPTION_PATH_COLOUR),
                                  &options->at(OPTION_AXIS_FOLLOWS), scale);
            }
        }
    }
    if (moves->tool_change_pending != 0 && moves->tool_display_due != 0) {
        moves->tool_change_pending = 0;
        options->at(OPTION_LABEL_SEQUENCE) = 1;
        geometry->at(GEOMETRY_TOOL_LINE_NUMBER) = moves->tool_line_number;
    }
    return 0;
}
