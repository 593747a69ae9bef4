// What the device path shows at the end of a move: the tool's picture or circle, its section or
// the frame symbol every so many moves (a negative interval clearing the last picture first while
// no device is open), and a marker every n-th move.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "graphics/display/device.h"
#include "graphics/display/gcontext.h"
#include "motion/interp/drivers.h"
#include "motion/interp/motion_records.h"
#include "motion/interp/steering.h"
#include "motion/interp/tool_symbols.h"
#include "motion/tool/tool.h"
#include "runtime/helpers.h"
#include "runtime/hooks.h"
#include "services/shared/label_values.h"
#include "services/shared/statement_sources.h"

namespace {

// The secondary mode in which nothing is shown at the ends of moves.
constexpr std::int32_t QUIET_SECONDARY_MODE = 2;
// Move-end display kinds.
constexpr std::int32_t SHOW_MARKERS = 1;
constexpr std::int32_t SHOW_PICTURE = 2;
constexpr std::int32_t SHOW_SECTION = 3;
constexpr std::int32_t SHOW_FRAME_SYMBOL = 4;
// Options elements: the counter of the pictures, the tool value handed to them, the markers'
// counter and the variant of a tool of shape 2.
constexpr std::int32_t OPTION_PICTURE_COUNTER = 34;
constexpr std::int32_t OPTION_PICTURE_VALUE = 59;
constexpr std::int32_t OPTION_MARKER_COUNTER = 61;
constexpr std::int32_t OPTION_SHAPE_VARIANT = 45;
// Tool shapes with a drawn picture, and the variants of shape 2 that show a circle or a picture.
constexpr std::int32_t PICTURE_SHAPE_FIRST = 2;
constexpr std::int32_t PICTURE_SHAPE_LAST = 5;
constexpr std::int32_t PLAIN_SHAPE = 2;
constexpr std::int32_t CIRCLE_VARIANT = 1;
constexpr std::int32_t PICTURE_VARIANT = 2;
constexpr std::int32_t MOVE_END_LINE_STYLE = 1;
// The tool circle's radius is tool value 1 (a diameter) times this.
constexpr double TOOL_CIRCLE_FACTOR = 0.5;
// Geometry elements of the marker vector (option 5).
constexpr std::int32_t GEOMETRY_MARKER_VECTOR = 51;

// The picture counter rule: due when the counter has reached |n| (then it restarts at 1),
// otherwise it counts on.
bool picture_due(motion_options* options) {
    const std::int64_t interval = std::abs(std::int64_t{options->at(OPTION_PICTURE_INTERVAL)});
    std::int32_t& counter = options->at(OPTION_PICTURE_COUNTER);
    if (counter >= interval) {
        counter = 1;
        return true;
    }
    if (counter < INT32_MAX) ++counter;
    return false;
}

}  // namespace

void move_end_display(motion_options* options, motion_geometry* geometry,
                      const std::int32_t* view) {
    if (secondary_mode_get() == QUIET_SECONDARY_MODE) return;
    std::int32_t kind = options->at(OPTION_MOVE_END_DISPLAY);
    const std::int32_t shape = options->at(OPTION_TOOL_SHAPE);
    const std::int32_t variant = options->at(OPTION_SHAPE_VARIANT);
    const bool pictured = shape >= PICTURE_SHAPE_FIRST && shape <= PICTURE_SHAPE_LAST;
    if (kind != SHOW_MARKERS &&
        ((shape > PLAIN_SHAPE && pictured) || (shape == PLAIN_SHAPE && variant == PICTURE_VARIANT)))
        kind = SHOW_PICTURE;
    if (kind == SHOW_MARKERS && options->at(OPTION_MARKERS) != 1) return;
    motion_switches* switches = motion_switches_get();
    const std::int32_t session_colour = motion_session_colour();
    motion_pen_keep(&switches->cached_colour, session_colour, pen_set_colour);
    motion_pen_keep(&switches->cached_line_style, MOVE_END_LINE_STYLE, pen_set_line_style);
    const double* frame = geometry->point(GEOMETRY_FRAME_ORIGIN);
    const double* matrix = geometry->point(GEOMETRY_FRAME_MATRIX);
    double position[3], axis[3];
    point_to_world(frame, matrix, geometry->point(GEOMETRY_TARGET), position);
    mat3_mul_vec(geometry->point(GEOMETRY_TOOL_AXIS), matrix, axis);
    const std::int32_t marker_interval = options->at(OPTION_MARKER_INTERVAL) != 0
                                             ? options->at(OPTION_MARKER_INTERVAL)
                                             : options->at(OPTION_PICTURE_INTERVAL);
    const double* values = &geometry->at(GEOMETRY_TOOL_VALUES);
    motion_interpreter* in = motion_interpreter_get();
    bool markers = true;
    if (kind == SHOW_MARKERS) {
        markers = options->at(OPTION_MARKER_INTERVAL) != 0;
    } else if (kind == SHOW_PICTURE) {
        if ((shape == PLAIN_SHAPE && variant == CIRCLE_VARIANT) || !pictured) {
            const double radius = geometry->at(GEOMETRY_TOOL_VALUES) * TOOL_CIRCLE_FACTOR;
            tool_circle_draw(&TOOL_CIRCLE_IN_PLANE, position, axis, &radius, matrix);
        } else if (picture_due(options)) {
            if (options->at(OPTION_PICTURE_INTERVAL) < 0 && device_is_open() == 0) {
                display_clear_callback(&options->at(OPTION_PICTURE_VALUE));
                pen_set_colour(&session_colour);
                switches->cached_colour = session_colour;
            }
            const std::int32_t shape_variant = tool_shape_current()->variant;
            flat_tool_draw(in->tool_display_words, values, position, matrix, &shape_variant);
        }
    } else if (kind == SHOW_SECTION) {
        if (picture_due(options)) {
            motion_pen_keep(&switches->cached_line_style, MOVE_END_LINE_STYLE, pen_set_line_style);
            const std::int32_t silhouette = shape + 1;
            tool_silhouette_draw(position, axis, values, in->tool_frame, view, &silhouette);
        }
    } else if (kind == SHOW_FRAME_SYMBOL) {
        tool_axis_line_draw(position, axis, values);
    }
    if (markers && options->at(OPTION_MARKERS) == 1 && marker_interval != 0) {
        std::int32_t& counter = options->at(OPTION_MARKER_COUNTER);
        if (std::int64_t{counter} % marker_interval == 0) {
            const std::int32_t style = switches->cached_line_style;
            marker_symbol_draw(axis, position, geometry->point(GEOMETRY_MARKER_VECTOR),
                               &session_colour, &style);
        }
        if (counter < INT32_MAX) ++counter;
    }
}
