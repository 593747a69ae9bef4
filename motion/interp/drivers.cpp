// The two drivers of a motion run. Both fetch and classify one statement after another and
// dispatch it by its class: word statements, moves, circular moves, tool lines, marker lines and
// the end of a source. The device path shows each move through the move display and paces the
// drawing; the batch path draws through the display pipeline and tells whether the program draws
// anything and where its first move starts.
#include <algorithm>
#include <cmath>

#include "access/accessors.h"
#include "graphics/display/device.h"
#include "graphics/display/gcontext.h"
#include "motion/interp/drivers.h"
#include "motion/reader/reader.h"
#include "motion/tool/tool.h"
#include "runtime/hooks.h"
#include "services/shared/motion_services.h"

motion_interpreter* motion_interpreter_get() {
    static motion_interpreter state{};
    return &state;
}

namespace {

// The circular move kind of the direction markers; the path kind of the device in the modal
// moves.
constexpr std::int32_t MARKER_CIRCULAR_MOVE = 2;
constexpr std::int32_t MOTION_DEVICE_PATH = 2;
// Options elements the drivers set on start.
constexpr std::int32_t OPTION_DEVICE_RUN = 34;
constexpr std::int32_t OPTION_DEVICE_CLEARED = 61;
// The tool shape whose outlines have shaped variants.
constexpr std::int32_t TOOL_SHAPE_SHAPED = 4;
// The outlines read their selector words from this options element on (the circles switch, then
// the tool shape and its words).
constexpr std::int32_t OUTLINE_SELECTOR = OPTION_NO_CIRCLES;
// A straight move runs along the tool axis when its direction (start minus end) has this dot
// product with the axis (a plunge), within the tolerance of this kind; the tool length shown is
// tool value 1 times the scale.
constexpr double TOOL_AXIS_REFERENCE = 1.0;
constexpr std::int32_t TOOL_AXIS_TOLERANCE = 1;
constexpr double TOOL_LENGTH_SCALE = 1.0;
// The view-list selector asked at the end of a device run.
constexpr std::int32_t VIEW_LIST_SELECTOR = 1;
// Straight moves on the device shown while the tool-display switch is on.
constexpr std::int32_t TOOL_LINE_STYLE_ON = 1;
constexpr std::int32_t TOOL_LINE_STYLE_OFF = 2;

// One run: which path, its records and what the path keeps.
struct Run {
    bool device;
    statement_source_block* block;
    motion_options* options;
    motion_geometry* geometry;
    const std::int32_t* view;  // the device's view (the device path)
    std::int32_t* end_flag;
    const std::int32_t* output_flag;
    std::int32_t* output_header;
    std::int32_t* output_units;
    const std::int32_t* pacing_flag;
    std::int32_t* hit;             // the batch path's answer
    double* first_position;        // the batch path's answer
    bool first_reached = false;    // a move has reached the curve decision
    double buffer[STATEMENT_VALUE_COUNT] = {};
    double marker_scratch[9] = {};
    double display_scratch[9] = {};
};

// The statements a batch run may read.
constinit std::int64_t batch_budget = MOTION_BATCH_STATEMENT_BUDGET;

std::int32_t output_off() {
    return motion_switches_get()->output_suppressed;
}

// The open stroke of the batch path ended.
void stroke_close() {
    motion_interpreter* in = motion_interpreter_get();
    if (in->stroke_open != 1) return;
    display_stroke_end();
    in->stroke_open = 0;
}

void run_start(motion_options* options, std::int32_t mode) {
    motion_interpreter* in = motion_interpreter_get();
    std::fill_n(in->previous_move, 6, MOTION_UNSET);
    motion_switches_get()->cached_colour = 0;
    options->at(OPTION_DEVICE_RUN) = 1;
    options->at(OPTION_DEVICE_CLEARED) = 0;
    motion_modal* modal = motion_modal_get();
    modal->modal_state = 1;
    in->interpreter_mode = mode;
    reader_interpreter_mode_set(mode);
    std::fill_n(modal->slot_values, MODAL_SLOT_COUNT - 1, MOTION_UNSET);
    modal->cycle_flag = 0;
    in->move_count = 0;
}

// Positions the statement source at the start the record keeps at the element.
void source_position(std::int32_t* record, std::int32_t element) {
    const std::int32_t count = 2;
    std::int32_t status = 0, reading[2] = {};
    statement_source_seek(&count, &record[element - 1], &status, reading);
    statement_reader* r = statement_reader_get();
    r->in_memory_position[0] = reading[0];
    r->in_memory_position[1] = reading[1];
    motion_move_state_get()->move_seen = 0;
}

void pace(const Run& run) {
    if (run.device && *run.pacing_flag == 1) move_pause(&run.options->at(OPTION_PACING_SPEED));
}

void marker(Run& run, std::int32_t kind) {
    motion_interpreter* in = motion_interpreter_get();
    std::int32_t no_stroke = 0;
    move_direction_marker(&in->move_count, &kind, run.options, run.geometry,
                          run.device ? &no_stroke : &in->stroke_open);
}

// The target made the current position without drawing.
void position_advance(motion_options* options, motion_geometry* geometry) {
    std::copy_n(geometry->point(GEOMETRY_TARGET), 3, geometry->point(GEOMETRY_POSITION));
    options->at(OPTION_POSITION_KNOWN) = 1;
}

// The device's straight move: a segment, or along the tool axis the tool outline.
void device_straight(Run& run) {
    motion_options* options = run.options;
    motion_geometry* geometry = run.geometry;
    motion_switches* switches = motion_switches_get();
    const double* position = geometry->point(GEOMETRY_POSITION);
    const double* target = geometry->point(GEOMETRY_TARGET);
    const double* axis = geometry->point(GEOMETRY_TOOL_AXIS);
    double direction[3] = {position[0] - target[0], position[1] - target[1],
                           position[2] - target[2]};
    const double length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                  direction[2] * direction[2]);
    double plunge = 0.0;
    if (length > 0.0)
        plunge = (direction[0] * axis[0] + direction[1] * axis[1] + direction[2] * axis[2]) /
                length;
    const std::int32_t tool_display = options->at(OPTION_TOOL_DISPLAY);
    const std::int32_t transform = *run.output_flag;
    const std::int32_t hidden = options->at(OPTION_NO_CIRCLES);
    if (tool_display < 2 || tolerance_equal(&plunge, &TOOL_AXIS_REFERENCE, &TOOL_AXIS_TOLERANCE) == 0) {
        const std::int32_t sup = output_off();
        linear_move_segment_draw(geometry->point(GEOMETRY_FRAME_ORIGIN),
                                 geometry->point(GEOMETRY_POSITION),
                                 &options->at(OPTION_POSITION_KNOWN),
                                 &options->at(OPTION_FEED_LINE_STYLE),
                                 &options->at(OPTION_PATH_COLOUR), &switches->rapid_move,
                                 &transform, &sup);
    } else if (tool_display == 2) {
        motion_modal* modal = motion_modal_get();
        std::int32_t style =
            modal->tool_display_switch != 0.0 ? TOOL_LINE_STYLE_ON : TOOL_LINE_STYLE_OFF;
        pen_set_line_style(&style);
        switches->cached_line_style = style;
        pen_set_colour(&options->at(OPTION_PATH_COLOUR));
        switches->cached_colour = options->at(OPTION_PATH_COLOUR);
        motion_interpreter* in = motion_interpreter_get();
        const std::int32_t* codes = in->tool_display_words;
        if (options->at(OPTION_TOOL_SHAPE) == TOOL_SHAPE_SHAPED) {
            linear_move_outline_shaped(geometry->point(GEOMETRY_FRAME_ORIGIN),
                                       geometry->point(GEOMETRY_POSITION), &transform, &hidden,
                                       &options->at(OPTION_POSITION_KNOWN), codes,
                                       &options->at(OUTLINE_SELECTOR), tool_shape_current(),
                                       in->tool_frame);
        } else {
            if (options->at(OPTION_AXIS_FOLLOWS) == 1)
                std::copy_n(geometry->point(GEOMETRY_TOOL_AXIS), 3, geometry->point(36));
            const double tool_length = geometry->at(GEOMETRY_TOOL_VALUES) * TOOL_LENGTH_SCALE;
            linear_move_outline(geometry->point(GEOMETRY_FRAME_ORIGIN),
                                geometry->point(GEOMETRY_POSITION), geometry->point(36),
                                &tool_length, &options->at(OPTION_PATH_COLOUR),
                                &options->at(OPTION_POSITION_KNOWN), &transform, &hidden, codes,
                                &options->at(OUTLINE_SELECTOR), tool_shape_current(),
                                in->tool_frame);
        }
    } else {
        // Other tool displays show nothing of a move along the axis; it still ends where it goes.
        position_advance(options, geometry);
        switches->rapid_move = 0;
    }
    options->at(OPTION_LABEL_DUE) = 0;
}

// Moves (classes 2 and 4, and word statements that move).
void move_handle(Run& run) {
    motion_options* options = run.options;
    motion_geometry* geometry = run.geometry;
    motion_interpreter* in = motion_interpreter_get();
    motion_switches* switches = motion_switches_get();
    std::int32_t applied = 0;
    move_apply(run.buffer, &applied, options, geometry, run.output_flag, run.output_units);
    if (!run.device) {
        if (applied == 1) *run.hit = 1;
        if (!run.first_reached) {
            // Where the drawn path begins: the move's start, or its end for the first move,
            // which only sets the position.
            const std::int32_t from =
                options->at(OPTION_POSITION_KNOWN) != 0 ? GEOMETRY_POSITION : GEOMETRY_TARGET;
            std::copy_n(geometry->point(from), 3, run.first_position);
        }
        if (output_off() != 0) return;
    }
    const motion_modal* modal = motion_modal_get();
    const std::int32_t state = modal->modal_state;
    const std::int32_t path_kind = run.device ? MOTION_DEVICE_PATH : MOTION_BATCH_PATH;
    std::int32_t* path_argument =
        run.device ? const_cast<std::int32_t*>(run.view) : &in->stroke_open;
    if (move_curve_decide(options) == 1) {
        if (output_off() == 0)
            move_curve_output(path_argument, options, geometry, &in->move_count,
                              &switches->rapid_move, run.marker_scratch, &path_kind,
                              run.display_scratch, in->previous_move);
        if (state > 2) options->at(OPTION_LAST_MODAL_STATE) = state;
        if (run.device && options->at(OPTION_LAST_MODAL_STATE) > 2)
            options->at(OPTION_LABEL_DUE) = 1;
    } else {
        if (state > 2 && switches->rapid_move == 0) options->at(OPTION_LAST_MODAL_STATE) = state;
        if (run.device) {
            if (output_off() == 0) {
                move_end_display(options, geometry, run.view);
                std::copy_n(geometry->point(GEOMETRY_TARGET), 6, in->previous_move);
                move_label_draw(options, geometry);
                marker(run, MARKER_STRAIGHT_MOVE);
            }
            device_straight(run);
        } else {
            const std::int32_t sup = output_off();
            marker(run, MARKER_STRAIGHT_MOVE);
            move_segment_draw(options, geometry, &switches->rapid_move, &in->stroke_open,
                              run.display_scratch, &sup);
            std::copy_n(geometry->point(GEOMETRY_TARGET), 6, in->previous_move);
        }
    }
    run.first_reached = true;
    pace(run);
}

// Circular moves (class 3).
void circle_handle(Run& run) {
    motion_options* options = run.options;
    motion_geometry* geometry = run.geometry;
    move_circle_apply(run.buffer, options, geometry, run.output_flag, run.output_units);
    if (output_off() != 0) return;
    // A circle that no move ends draws nothing; one that came before any move was applied as the
    // plain move that ends it, which only sets the position (there is no arc without a start).
    const std::int32_t outcome = motion_move_state_get()->circle_outcome;
    if (outcome == CIRCLE_DROPPED) return;
    if (outcome == CIRCLE_AS_MOVE) {
        position_advance(options, geometry);
        return;
    }
    if (run.device) {
        move_end_display(options, geometry, run.view);
        move_label_draw(options, geometry);
    }
    marker(run, MARKER_CIRCULAR_MOVE);
    if (!run.device) stroke_close();
    const std::int32_t tool_display = options->at(OPTION_TOOL_DISPLAY);
    if (tool_display < 2) {
        move_arc_output(options, geometry);
    } else if (run.device && tool_display == 2) {
        double* axis = geometry->point(GEOMETRY_CIRCLE_AXIS);
        for (std::int32_t k = 0; k < 3; ++k) axis[k] = -axis[k];
        motion_interpreter* in = motion_interpreter_get();
        const std::int32_t transform = *run.output_flag;
        const std::int32_t hidden = options->at(OPTION_NO_CIRCLES);
        if (options->at(OPTION_TOOL_SHAPE) == TOOL_SHAPE_SHAPED) {
            circular_move_outline_shaped(
                geometry->point(GEOMETRY_FRAME_ORIGIN), geometry->point(GEOMETRY_POSITION),
                geometry->point(GEOMETRY_CIRCLE_CENTRE), axis, &transform, &hidden,
                in->tool_display_words, &options->at(OUTLINE_SELECTOR), tool_shape_current(),
                in->tool_frame);
        } else {
            circular_move_outline(geometry->point(GEOMETRY_FRAME_ORIGIN),
                                  geometry->point(GEOMETRY_POSITION),
                                  &geometry->at(GEOMETRY_DISPLAY_SCALE),
                                  &geometry->at(GEOMETRY_TOOL_VALUES),
                                  geometry->point(GEOMETRY_CIRCLE_CENTRE), axis,
                                  &geometry->at(GEOMETRY_CIRCLE_RADIUS),
                                  &options->at(OPTION_PATH_COLOUR),
                                  &options->at(OPTION_POSITION_KNOWN), &transform, &hidden,
                                  &options->at(OPTION_PACING_SPEED));
        }
    } else {
        // No arc is shown; the move still ends at its target.
        position_advance(options, geometry);
    }
    pace(run);
}

// The output stream ended (a marker line, or an interrupt).
void output_end(Run& run) {
    motion_output_end(run.output_header, run.output_units);
}

// Dispatches the statements of the source until the run stops.
void run_loop(Run& run) {
    motion_interpreter* in = motion_interpreter_get();
    const std::int32_t device_flag = run.device ? 1 : 0;
    std::int64_t statements = 0;
    for (;;) {
        std::int32_t again = 1;
        while (again != 0) {
            if (!run.device && ++statements > batch_budget) {
                reader_error_record(READER_ERROR_STATEMENT_BUDGET);
                return;
            }
            statement_fetch();
            statement_classify(&again);
        }
        if (reader_fatal_stops_take() > 0) return;
        if (run.device && interrupt_pending() != 0) {
            output_end(run);
            return;
        }
        switch (motion_statement_get()->statement_class) {
            case STATEMENT_WORD: {
                std::int32_t move_flag = 0;
                statement_word_dispatch(run.block, run.options, run.geometry, run.output_flag,
                                        run.output_units, &move_flag, &device_flag);
                if (statement_item_get()->item_kind == ITEM_MACRO_HEADER) return;
                if (move_flag != 0) {
                    move_handle(run);
                } else if (run.device) {
                    motion_switches* switches = motion_switches_get();
                    if (run.options->at(OPTION_FEED_LINE_STYLE) != switches->cached_line_style) {
                        std::int32_t style = run.options->at(OPTION_FEED_LINE_STYLE);
                        pen_set_line_style(&style);
                        switches->cached_line_style = style;
                    }
                }
                break;
            }
            case STATEMENT_MOVE:
            case STATEMENT_MOVE_AXIS:
                move_handle(run);
                break;
            case STATEMENT_CIRCLE:
                circle_handle(run);
                break;
            case STATEMENT_MARKER:
                if (run.device) {
                    output_end(run);
                    if (interrupt_pending() != 0 ||
                        in->interpreter_mode == INTERPRETER_MODE_TO_MARKER)
                        return;
                }
                break;
            case STATEMENT_SOURCE_END: {
                std::int32_t local = 0;
                std::int32_t* flag = run.device ? run.end_flag : &local;
                statement_source_end(run.block, flag);
                if (!run.device) stroke_close();
                if (*flag != 0) return;
                break;
            }
            case STATEMENT_TOOL_LINE_A:
                statement_tool_line(run.options, run.geometry, run.output_flag, run.output_header,
                                    run.output_units);
                if (run.device && device_is_open() == 0) {
                    noop_hook_f(run.view);
                    display_finish_without_device();
                    noop_hook_f(run.view);
                }
                break;
            case STATEMENT_TOOL_LINE_B:
                statement_tool_line(run.options, run.geometry, run.output_flag, run.output_header,
                                    run.output_units);
                break;
            default:
                break;
        }
    }
}

}  // namespace

std::int32_t motion_run_device(statement_source_block* block, const std::int32_t* mode,
                               motion_options* options, motion_geometry* geometry,
                               const std::int32_t* view, std::int32_t* end_flag,
                               std::int32_t* record, std::int32_t* /*spare*/,
                               const std::int32_t* output_flag, std::int32_t* output_header,
                               std::int32_t* output_units, const std::int32_t* pacing_flag) {
    run_start(options, *mode);
    motion_switches* switches = motion_switches_get();
    std::int32_t style = 1;
    pen_set_line_style(&style);
    switches->cached_line_style = style;
    if (*mode == INTERPRETER_MODE_TO_MARKER) {
        source_position(record, SOURCE_RECORD_MARKER_START);
        statement_stop_position_set(-1.0);
    } else if (*mode == INTERPRETER_MODE_RUN) {
        source_position(record, SOURCE_RECORD_RUN_START);
    }
    Run run{true,        block,         options,      geometry, view,    end_flag,
            output_flag, output_header, output_units, pacing_flag, nullptr, nullptr};
    run_loop(run);
    statement_files_close_all();
    if (options->at(OPTION_LABEL_DUE) == 1) move_label_draw(options, geometry);
    if (device_is_open() == 0) {
        noop_hook_f(view);
        display_finish_without_device();
        std::int32_t count = 0;
        std::uint32_t views[1] = {};
        view_list_query(&VIEW_LIST_SELECTOR, &count, views);
        noop_hook_f(view);
    }
    return 0;
}

std::int32_t motion_run_batch(statement_source_block* block, motion_options* options,
                              motion_geometry* geometry, std::int32_t* record, std::int32_t* hit,
                              double first_position[3]) {
    run_start(options, INTERPRETER_MODE_RUN);
    motion_interpreter* in = motion_interpreter_get();
    motion_switches_get()->cached_line_style = 0;
    *hit = 0;
    in->caller_kind = MOTION_CALLER_BATCH;
    reader_caller_set(MOTION_CALLER_BATCH);
    in->stroke_open = 0;
    in->macro_word_flag = 0;
    source_position(record, SOURCE_RECORD_RUN_START);
    const std::int32_t output_flag = 0;
    std::int32_t output_header[MOTION_OUTPUT_HEADER_WORDS] = {};
    std::int32_t output_units[MOTION_OUTPUT_UNIT_WORDS] = {};
    std::int32_t end_flag = 0;
    Run run{false,        block,         options,       geometry, nullptr, &end_flag,
            &output_flag, output_header, output_units, nullptr,  hit,     first_position};
    run_loop(run);
    statement_files_close_all();
    stroke_close();
    return 0;
}

void motion_batch_budget_set(std::int64_t statements) {
    batch_budget = statements > 0 ? statements : MOTION_BATCH_STATEMENT_BUDGET;
}
