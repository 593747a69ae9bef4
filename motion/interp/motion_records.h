// The two records a motion run works on, owned by the caller and passed by address: the options
// (integers) and the geometry (doubles), their elements numbered from 1 as the interpreter's
// statements name them and read through one checked accessor; and the state the move steps keep
// between statements.
#pragma once

#include <cstdint>

#include "graphics/pick/primitive_tests.h"
#include "runtime/report.h"

constexpr std::int32_t MOTION_OPTIONS_COUNT = 78;
constexpr std::int32_t MOTION_GEOMETRY_COUNT = 55;

// Element k (from 1) of a record of N elements; an element outside 1..N is a fault of the caller.
template <typename T, std::int32_t N>
struct motion_record {
    T elements[N];
    T& at(std::int32_t k) {
        if (k < 1 || k > N)
            report_error(__FILE__, __LINE__, "motion record element %d of %d", k, N);
        return elements[k - 1];
    }
    const T& at(std::int32_t k) const { return const_cast<motion_record*>(this)->at(k); }
    // Elements k to k + 2 as a point.
    T* point(std::int32_t k) {
        (void)at(k + 2);
        return &at(k);
    }
};
using motion_options = motion_record<std::int32_t, MOTION_OPTIONS_COUNT>;
using motion_geometry = motion_record<double, MOTION_GEOMETRY_COUNT>;

// Options elements the move steps use.
constexpr std::int32_t OPTION_POSITION_KNOWN = 1;
constexpr std::int32_t OPTION_MOVE_HAS_AXIS = 3;
constexpr std::int32_t OPTION_FEED_LINE_STYLE = 4;
constexpr std::int32_t OPTION_LABEL_SEQUENCE = 9;
constexpr std::int32_t OPTION_TOOL_DISPLAY = 32;
constexpr std::int32_t OPTION_PATH_COLOUR = 36;
constexpr std::int32_t OPTION_AXIS_FOLLOWS = 39;
constexpr std::int32_t OPTION_NO_CIRCLES = 40;
// Geometry elements.
constexpr std::int32_t GEOMETRY_POSITION = 1;        // 1-3
constexpr std::int32_t GEOMETRY_TARGET = 4;          // 4-6
constexpr std::int32_t GEOMETRY_TOOL_AXIS = 7;       // 7-9
constexpr std::int32_t GEOMETRY_CIRCLE_CENTRE = 10;  // 10-12
constexpr std::int32_t GEOMETRY_CIRCLE_AXIS = 13;    // 13-15
constexpr std::int32_t GEOMETRY_CIRCLE_RADIUS = 16;
constexpr std::int32_t GEOMETRY_TOOL_LINE_NUMBER = 18;
constexpr std::int32_t GEOMETRY_FEED = 19;
constexpr std::int32_t GEOMETRY_FRAME_ORIGIN = 20;  // 20-22
constexpr std::int32_t GEOMETRY_FRAME_MATRIX = 23;  // 23-31, by rows
constexpr std::int32_t GEOMETRY_DISPLAY_SCALE = 35;
constexpr std::int32_t GEOMETRY_TOOL_VALUES = 41;  // tool values 1 to 10 at 41-50

// What the move steps keep between statements.
struct motion_move_state {
    std::int32_t last_kind = 0;   // the last applied move's class / 2: 1 linear, 2 with axis
    double last_values[12] = {};  // its values, the point first
    std::int32_t move_seen = 0;   // 1 once a move was applied
    double accumulated_transform[16] = {};  // by rows; maps move points while active
    std::int32_t transform_active = 0;
    std::int32_t tool_change_pending = 0;
    std::int32_t tool_display_due = 0;
    double tool_line_number = 0.0;  // statement number of the last tool line
    std::int32_t first_marker = 0;  // 1: the next direction marker is the run's first
    double marker_direction[3] = {};  // the direction of the last marker drawn
    std::int32_t circle_outcome = 0;  // what the last circle became (CIRCLE_*)
};
// A circle: applied with the move that ends it, dropped (no move ends it), or applied as the
// plain move that ends it (no move came before it).
constexpr std::int32_t CIRCLE_APPLIED = 0;
constexpr std::int32_t CIRCLE_DROPPED = 1;
constexpr std::int32_t CIRCLE_AS_MOVE = 2;
motion_move_state* motion_move_state_get();
// The interpreter's switches the move steps read.
struct motion_switches {
    std::int32_t output_suppressed = 0;  // word statements switched drawing off
    std::int32_t rapid_move = 0;         // the next move is a rapid one
    std::int32_t cached_colour = 0;      // the last colour and line style given to the pen
    std::int32_t cached_line_style = 0;
};
motion_switches* motion_switches_get();

// What a modal move is expanded by: the values of the modal slots 1 to 7 (MOTION_UNSET when not
// given), the cycle flag (1 while the modal state is 5: the depth comes from a cone angle), the
// feed switch (1: slot 4 sets the feed), the colour and mode of the approach movements (mode 2
// draws them as rapid moves always) and the tool-display switch (nonzero: the approach to the
// approach point is drawn as a feed move).
constexpr std::int32_t MODAL_SLOT_COUNT = 7;
constexpr std::int32_t MODAL_SLOT_APPROACH = 1;
constexpr std::int32_t MODAL_SLOT_DEPTH = 2;
constexpr std::int32_t MODAL_SLOT_RETRACT = 3;
constexpr std::int32_t MODAL_SLOT_FEED = 4;
constexpr std::int32_t MODAL_SLOT_CONE_VALUE = 5;
constexpr std::int32_t MODAL_SLOT_CONE_ANGLE = 6;
constexpr double MODAL_NO_RETRACT = -838.0;  // slot 3: return to the previous plane
constexpr std::int32_t MODAL_RAPID_ALWAYS = 2;
struct motion_modal {
    std::int32_t modal_state = 1;               // 1: plain moves
    double slot_values[MODAL_SLOT_COUNT] = {};  // slot k at k - 1
    std::int32_t cycle_flag = 0;
    std::int32_t slot = 0;  // the slot the next number of a modal statement fills (MODAL_SLOT_*)
    std::int32_t feed_switch = 0;
    std::int32_t rapid_colour = 3;
    std::int32_t rapid_mode = 0;
    double tool_display_switch = 0.0;
};
motion_modal* motion_modal_get();
// A new run: the move state and the switches as they start.
void motion_moves_reset();

// The pen's colour or line style (the setter's) given when the wanted one differs from the one
// cached, which then keeps it.
void motion_pen_keep(std::int32_t* cached, std::int32_t wanted, void (*set)(const std::int32_t*));

// out = the matrix (9 doubles by rows) times the point, plus the origin. Answers 0.
std::int32_t point_to_world(const double origin[3], const double matrix[9], const double point[3],
                            double out[3]);

// The move of the current statement (class 2, or 4 with its tool axis): its values into the
// buffer and the last-move values; unless output is suppressed the target (through the
// accumulated transform while it is active), *hit 1, and with the output flag 1 the world move
// written to the output stream. Answers 0.
std::int32_t move_apply(double* buffer, std::int32_t* hit, motion_options* options,
                        motion_geometry* geometry, const std::int32_t* output_flag,
                        std::int32_t* output_units);

// The circle of the current statement (class 3) with the move that ends it, read now: the centre,
// axis and radius of the circle and the move's target, unless output is suppressed; a rapid flag
// is cleared. A circle that no move ends is dropped (a reader error when another statement
// follows); a circle before any move applies its move as a plain one. Answers 0.
std::int32_t move_circle_apply(double* buffer, motion_options* options, motion_geometry* geometry,
                               const std::int32_t* output_flag, std::int32_t* output_units);

// The arc of the current circular move from the current position to the target about the
// circle's centre, in the plane of its axis, drawn in the path colour and feed line style unless
// circles are not drawn; the target becomes the current position. Answers 0.
std::int32_t move_arc_output(motion_options* options, motion_geometry* geometry);
// The start and end angles of an arc (plane coordinates of its start, end and centre): false
// when the start or the end lies on the centre; an end below the start gets a full turn added,
// so that the arc runs up from the start angle.
bool arc_angles_get(const double start[2], const double end[2], const double centre[2],
                    double angles[2]);

// One straight segment of the batch path from the current position to the target through the
// display pipeline: the first segment of a stroke opens it with a move-to to its start, the
// colour and line style (2 for a rapid move, else the feed line style) set when they changed;
// before the position is known the stroke opens at the target and nothing is drawn. Then, drawn
// or suppressed, the target is the current position and the rapid flag is cleared. The scratch
// holds the window points (9 doubles). Answers 0.
std::int32_t move_segment_draw(motion_options* options, motion_geometry* geometry,
                               std::int32_t* rapid, std::int32_t* stroke_open, double* scratch,
                               const std::int32_t* suppressed);
// The depth of a cone of the angle (stored units) over the value: 0 when the angle's sine or
// cosine vanishes. Answers 0.
std::int32_t depth_from_angle(const double* value, const double* angle, double* out);
constexpr std::int32_t RAPID_LINE_STYLE = 2;

// The arrowhead at the end of a move that shows its direction (options element 35 on): none at
// the run's first move or for a move of no length; the first after that always, later ones only
// where the direction turned. The move kind is MARKER_STRAIGHT_MOVE or a circular one, whose arrow
// follows the arc's tangent. An open stroke is ended first. The move count goes up by one, markers
// on or off.
// Answers 0.
constexpr std::int32_t MARKER_STRAIGHT_MOVE = 1;
constexpr std::int32_t OPTION_DIRECTION_MARKERS = 35;
std::int32_t move_direction_marker(std::int32_t* move_count, const std::int32_t* move_kind,
                                   motion_options* options, motion_geometry* geometry,
                                   std::int32_t* stroke_open);

// ---- Output records of a move (the output stream of a run): the world target (and tool axis),
// the feed, the tool display kind, the path colour, whether the axis follows and the display
// scale.
void motion_move_write(std::int32_t* units, const double target[3], const double* feed,
                       const std::int32_t* tool_display, const std::int32_t* colour,
                       const std::int32_t* axis_follows, const double* scale);
void motion_move_write_b(std::int32_t* units, const double target_axis[6], const double* feed,
                         const std::int32_t* tool_display, const std::int32_t* colour,
                         const std::int32_t* axis_follows, const double* scale);
// The circle recorded in the motion item: world centre, world axis, radius, the two fixed
// values, tool values 1 and 2 and the start point (MOTION_ITEM_WORDS doubles); then the circle's
// end (the world end point, and for a move with an axis the world tool axis) as an output record.
constexpr std::int32_t MOTION_ITEM_WORDS = 14;
void circle_item_record(const double record[MOTION_ITEM_WORDS]);

// ---- The moves recorded in a motion item: its words (numbered from 1, a move's record as the
// circle step gives it) and the handle of its word pair in the run time's store (0 until the
// first record makes the pair). Words 6 and 7 ask for the pair's steps B and A (when above 0),
// words 8 and 9 hold the pair's starting words, 10 and 11 the next ones.
constexpr std::int32_t MOTION_ITEM_RECORD_WORDS = 7;
struct motion_move_item {
    double words[MOTION_ITEM_WORDS];
    std::int32_t pair_handle;
    double& word(std::int32_t k) {
        if (k < 1 || k > MOTION_ITEM_WORDS)
            report_error(__FILE__, __LINE__, "motion item word %d of %d", k, MOTION_ITEM_WORDS);
        return words[k - 1];
    }
};
// Records the move in the item's pair: the item's first MOTION_ITEM_RECORD_WORDS words (4 and 5
// taken from 10 and 11) fill the pair reset with words 8 and 9; a record of the first value, words
// 8 and 9, the item's words 4 and 5 and the second and third values refills it from words 10 and
// 11 and becomes the item's first words; the pair's steps B (into the step words, at least
// ITEM_PAIR_RECORD_MAX of them) and A (with the value) follow; then words 8 and 9 take 10 and 11
// and the pair is shifted, the record it held kept as its previous one.
void move_item_record(motion_move_item* item, const double values[3], double* step_words,
                      const double* value);
// The pair steps of an item: A with the value when word 7 is above 0, B into the words when word
// 6 is above 0; the reset starts the pair from words 10 and 11, fills it from the words (
// MOTION_ITEM_RECORD_WORDS) and copies the filled record to the item's first words.
void motion_item_pair_advance_a(motion_move_item* item, const double* value);
void motion_item_pair_advance_b(motion_move_item* item, double* words);
void motion_item_pair_reset(motion_move_item* item, double* words);
// The item the circles of the runs are recorded in.
motion_move_item* circle_item_get();
void circle_end_record_put(std::int32_t* units, std::int32_t statement_class,
                           const double end_axis[6]);

// ---- Modal moves: a move made while a modal state of 2 to 13 is in force runs as up to four
// movements along and across the tool axis: to the approach height, to the approach point (the
// target moved by slot 1 along the axis), into depth and back (by slot 3, to the previous plane
// for MODAL_NO_RETRACT, else to the approach point). The path kind MOTION_BATCH_PATH draws
// through the display pipeline with the path argument as the stroke-open flag; any other kind
// draws on the device in the view the path argument names. The previous-move record (a point and
// an axis) belongs to the driver. Both answer 0.
constexpr std::int32_t MOTION_BATCH_PATH = 1;
constexpr std::int32_t OPTION_PACING_SPEED = 5;
constexpr std::int32_t OPTION_LABEL_DUE = 7;
constexpr std::int32_t OPTION_FEED_LABEL_DUE = 10;
std::int32_t move_curve_output(std::int32_t* path_argument, motion_options* options,
                               motion_geometry* geometry, std::int32_t* move_count,
                               std::int32_t* rapid, double* marker_scratch,
                               const std::int32_t* path_kind, double* display_scratch,
                               double previous[6]);
// Whether the move of the current statement runs as a modal move (1) or a straight one (0): a
// rapid move and the plain states 1 and 14 or more are straight; states 4 to 13 expand; state 3
// expands when the approach is given with a depth or a cone value; state 2 decides as the last
// modal state kept in the options (element 8) does.
constexpr std::int32_t OPTION_LAST_MODAL_STATE = 8;
std::int32_t move_curve_decide(const motion_options* options);
// One movement of a modal move from the current position to the target; first: the label of the
// modal state is drawn with it on the device path (and the flag cleared).
std::int32_t curve_submove_output(std::int32_t* path_argument, motion_options* options,
                                  motion_geometry* geometry, std::int32_t* move_count,
                                  std::int32_t* rapid, double* marker_scratch, std::int32_t* first,
                                  const std::int32_t* path_kind, double* display_scratch);

// ---- Move display on the device: the end of a move shown in the view, the label of the modal
// state and feed at the current position, one straight segment through the working frame
// (geometry elements 20 to 31; the points are geometry elements 1 to 6) and the pause of a paced
// run.
void move_end_display(motion_options* options, motion_geometry* geometry, const std::int32_t* view);
void move_label_draw(motion_options* options, motion_geometry* geometry);
void linear_move_segment_draw(const double* frame, double* points, std::int32_t* position_known,
                              const std::int32_t* feed_line_style, const std::int32_t* colour,
                              std::int32_t* rapid, const std::int32_t* transform,
                              const std::int32_t* suppressed);
// The pause of a paced run: for a speed of 1 to 9, 1000 - 100 x speed milliseconds after the
// display is brought up to date; other speeds do not pause.
void move_pause(const std::int32_t* speed);
