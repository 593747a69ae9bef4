// The graph display of a graph entity: the driver that reads the graph's data unit and draws the
// frame, the tick marks, grid and zero lines, the curves with their markers, error bars and
// extreme symbols, and contour lines of a grid with their letters. Everything is drawn through the
// display pen and the pick tests' primitives (segment, symbol at a point, text), so that a pick
// of the graph tests the very lines a display draws. The arithmetic of axes and levels is in
// graph_axes.cpp, the titles and legends in graph_texts.cpp.
//
// Data records of the unit, all doubles, read from the first record of the data source on:
//   curve header     number of points (kind 1); number of points, vertical axis 1 or 2 (kind 3)
//   point            x, y, x above, x below, y above, y below
//   grid header      rows nu, columns nv; then nu nv points x, y, value (row by row)
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_views.h"
#include "runtime/helpers.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {

constexpr std::int32_t POINT_VALUES = 6;
constexpr std::int32_t GRID_VALUES = 3;
// The frame inside the graph's window, as fractions of its width and height.
constexpr double FRAME_LEFT = 0.15, FRAME_RIGHT = 0.25, FRAME_BOTTOM = 0.15, FRAME_TOP = 0.1;
// Text height as a fraction of the window's height.
constexpr double TEXT_HEIGHT = 0.025;
// Tick marks as fractions of the text height.
constexpr double MINOR_TICK = 0.4, MAJOR_TICK = 0.8;
// Curve points within this fraction of the range outside it are still drawn.
constexpr double WINDOW_SLACK = 0.01;
// Markers and extreme symbols: symbol codes by marker index and their size in text heights.
constexpr std::int32_t MARKER_CODES[9] = {0, 1, 3, 5, 7, 8, 9, 4, 6};
constexpr double MARKER_SIZE = 0.6, EXTREME_SIZE = 0.9;
constexpr std::int32_t EXTREME_SYMBOL = 9;
constexpr std::int32_t ERROR_BAR_SYMBOL = 2;
// Contour letters: a segment shorter than this many label heights is not labelled; letters are
// this many label heights high.
constexpr double LABEL_MIN_LENGTH = 3.0, LABEL_SIZE = 1.0;
constexpr double LEVEL_ZERO = 1.0e-12;
// The level whose pen hatches triangles wholly beyond a band layer's last level.
constexpr std::int32_t FULL_FILL_LEVEL = 1;
// Label decimals: as many as the label step needs (a step within this share of a decade of the
// next power of ten needs no more), at most this many.
constexpr double LABEL_DIGIT_SLACK = 1.0e-9;
constexpr std::int32_t MAX_LABEL_DECIMALS = 6;
constexpr char SCALE_TEXT[] = "x 10**";
constexpr char OFFSET_TEXT[] = " + ";
// Stop text of a graph whose axes cannot be mapped onto its frame.
constexpr char AXIS_STOP_TEXT[] = "graph axis cannot be drawn";

// What one drawing keeps of an axis.
struct Axis {
    double range[2];
    double offset;
    std::int32_t exponent;
    double first, step;
    std::int32_t phase, ticks, minors;
};

struct Drawing {
    graph_settings_record* settings;
    std::int32_t unit;
    std::int32_t record;  // the next record to read
    double frame[4];      // left, right, bottom, top
    double text_height;
    double character_width;
    Axis axes[3];  // x, y, y2
};

void segment(double ax, double ay, double bx, double by) {
    const double ends[6] = {ax, ay, 0.0, bx, by, 0.0};
    std::int32_t hit = 0;
    double window_ends[6];
    pick_test_segment(ends, window_ends, &hit);
}

void line(double ax, double ay, double bx, double by) {
    polyline_begin();
    segment(ax, ay, bx, by);
    polyline_end();
}

void symbol(std::int32_t code, double x, double y, double size) {
    const auto tag = static_cast<std::uint32_t>(code);
    const double point[3] = {x, y, 0.0}, direction[3] = {1.0, 0.0, 0.0};
    double landed[3];
    std::int32_t hit = 0;
    pick_test_frame_point(&tag, nullptr, point, direction, &size, landed, &hit);
}

// The next `count` values of the data unit (a record holds them from its first word).
void read_record(Drawing& d, std::int32_t count, double* values) {
    paged_file_select_record(&d.unit, &d.record);
    paged_file_read_doubles(&d.unit, &count, values);
    ++d.record;
}

// A data value mapped onto the frame along the axis (0 x, else vertical).
double frame_of(const Drawing& d, std::int32_t axis, double value) {
    const double* r = d.axes[axis].range;
    const double start = axis == 0 ? d.frame[0] : d.frame[2];
    const double length = axis == 0 ? d.frame[1] - d.frame[0] : d.frame[3] - d.frame[2];
    return (value - r[0]) / (r[1] - r[0]) * length + start;
}

bool inside(const Drawing& d, std::int32_t vertical, double x, double y) {
    const double* rx = d.axes[0].range;
    const double* ry = d.axes[vertical].range;
    const double sx = WINDOW_SLACK * (rx[1] - rx[0]), sy = WINDOW_SLACK * (ry[1] - ry[0]);
    return x >= rx[0] - sx && x <= rx[1] + sx && y >= ry[0] - sy && y <= ry[1] + sy;
}

// ---- Frame, ticks, grid and zero lines ----------------------------------------------------------

// Maps each axis's ticks onto the frame: the first tick's position, the tick spacing and the
// major spacing; false when a spacing comes out negative.
bool tick_positions(const Drawing& d, double first[3], double spacing[3], double major[3]) {
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        const Axis& a = d.axes[axis];
        const double start = axis == 0 ? d.frame[0] : d.frame[2];
        const double length = axis == 0 ? d.frame[1] - d.frame[0] : d.frame[3] - d.frame[2];
        const double width = a.range[1] - a.range[0];
        if (width == 0.0) {  // exact: an axis of no width keeps the frame's start and length
            first[axis] = start;
            spacing[axis] = length;
        } else {
            first[axis] = (a.first - a.range[0]) / width * length + start;
            spacing[axis] = a.step / width * length;
        }
        major[axis] = (a.minors + 1) * spacing[axis];
        if (spacing[axis] < 0.0) return false;
    }
    return true;
}

// Marks along one axis: short ones at every tick, long ones at the major ticks.
void axis_marks(const Drawing& d, std::int32_t axis, double first, double spacing) {
    const Axis& a = d.axes[axis];
    const double end = axis == 0 ? d.frame[1] : d.frame[3];
    if (spacing <= 0.0) return;
    std::int32_t k = 0;
    for (double at = first; at <= end + 1e-9 * spacing; at = first + (++k) * spacing) {
        const bool is_major = (k - a.phase) % (a.minors + 1) == 0 && k >= a.phase;
        const double length = (is_major ? MAJOR_TICK : MINOR_TICK) * d.text_height;
        if (axis == 0)
            line(at, d.frame[2], at, d.frame[2] + length);
        else if (axis == 1)
            line(d.frame[0], at, d.frame[0] + length, at);
        else
            line(d.frame[1], at, d.frame[1] - length, at);
    }
}

void grid_lines(const Drawing& d, std::int32_t axis, double first, double spacing, double major) {
    const Axis& a = d.axes[axis];
    const double end = axis == 0 ? d.frame[1] : d.frame[3];
    if (major <= 0.0) return;
    for (double at = first + a.phase * spacing; at <= end + 1e-9 * major; at += major) {
        if (axis == 0)
            line(at, d.frame[2], at, d.frame[3]);
        else
            line(d.frame[0], at, d.frame[1], at);
    }
}

// ---- Tick labels and scale texts ------------------------------------------------------------

// The text of a number as a label shows it: number_to_text's field with the blanks dropped.
std::string label_text(double value, std::int32_t precision) {
    char field[NUMBER_TEXT_LENGTH + 1] = {};
    number_to_text(&value, &precision, field);
    std::string text(field, NUMBER_TEXT_LENGTH);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    text.erase(0, first);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

void text_at(double x, double y, double height, const std::string& text) {
    const double position[3] = {x, y, 0.0}, angle = 0.0;
    const auto count = static_cast<std::int32_t>(text.size());
    std::int32_t hit = 0;
    pick_test_variant_a(position, &height, &angle, &count, text.c_str(), nullptr, &hit, nullptr);
}

// Decimals enough to tell two neighbouring labels apart.
std::int32_t label_precision(double label_step) {
    if (label_step <= 0.0) return 0;
    const double decimals = std::ceil(-std::log10(label_step) - LABEL_DIGIT_SLACK);
    if (decimals < 0.0) return 0;
    return decimals > MAX_LABEL_DECIMALS ? MAX_LABEL_DECIMALS : static_cast<std::int32_t>(decimals);
}

// The values of the major ticks written beside the axis: below the frame for x, left of it for
// y, right of it for the second vertical axis.
void tick_labels(const Drawing& d, std::int32_t axis, double first, double spacing, double major) {
    const Axis& a = d.axes[axis];
    const double end = axis == 0 ? d.frame[1] : d.frame[3];
    if (major <= 0.0) return;
    graph_pen_set(d.settings->label_pen[axis]);
    const std::int32_t precision =
        label_precision(graph_label_value(a.step * (a.minors + 1), 0.0, a.exponent));
    std::int32_t k = a.phase;
    for (double at = first + a.phase * spacing; at <= end + 1e-9 * major; at += major) {
        const double value = graph_label_value(a.first + k * a.step, a.offset, a.exponent);
        k += a.minors + 1;
        const std::string text = label_text(value, precision);
        const double width = d.character_width * static_cast<double>(text.size());
        const double beside = at - 0.5 * d.text_height;
        if (axis == 0)
            text_at(at - 0.5 * width, d.frame[2] - GRAPH_LABEL_GAP * d.text_height, d.text_height,
                    text);
        else if (axis == 1)
            text_at(d.frame[0] - width - d.character_width, beside, d.text_height, text);
        else
            text_at(d.frame[1] + d.character_width, beside, d.text_height, text);
    }
}

// The scale text of an axis with an exponent or an offset: "x 10**e" and " + offset".
void scale_text(const Drawing& d, std::int32_t axis) {
    const Axis& a = d.axes[axis];
    if (a.exponent == 0 && a.offset == 0.0) return;  // exact: nothing to state
    std::string text = SCALE_TEXT;
    char digits[8] = {};
    const std::int32_t width = 6, start = 1;
    std::int32_t length = 0, overflow = 0;
    int_to_decimal_text(&a.exponent, &width, &start, digits, &length, &overflow);
    text.append(digits, static_cast<std::size_t>(length));
    if (a.offset != 0.0) text += OFFSET_TEXT + label_text(a.offset, 0);  // exact: no offset
    graph_pen_set(d.settings->label_pen[axis]);
    const double w = d.character_width * static_cast<double>(text.size());
    const double above = d.frame[3] + GRAPH_LABEL_GAP * d.text_height;
    if (axis == 0)
        text_at(d.frame[1] - w, d.frame[2] - GRAPH_SCALE_GAP * d.text_height, d.text_height, text);
    else if (axis == 1)
        text_at(d.frame[0], above, d.text_height, text);
    else
        text_at(d.frame[1] - w, above, d.text_height, text);
}

// Frame, ticks snapped onto the ranges, tick marks, grid and zero lines. False when an axis
// cannot be mapped onto the frame: the stop message has been given and nothing more is drawn.
bool axes_draw(Drawing& d) {
    const graph_settings_record& s = *d.settings;
    graph_frame_draw(d.frame);
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        Axis& a = d.axes[axis];
        a.ticks = s.tick_count[axis];
        a.minors = s.minor_count[axis];
        if (a.ticks < 2) graph_ticks_default(a.range, &a.ticks, &a.minors);
        graph_ticks_compute(a.range, &a.ticks, &a.minors, &a.first, &a.step, &a.phase);
        const std::int32_t modes = axis == 0 ? 0 : 1;               // y2 snaps by the y end modes
        const bool empty = a.range[0] == 0.0 && a.range[1] == 0.0;  // exact: no range
        const std::int32_t low = empty ? 0 : s.end_mode[modes][0];
        const std::int32_t high = empty ? 0 : s.end_mode[modes][1];
        graph_range_snap(a.range, &a.first, &a.step, &a.phase, &low, &high, &a.minors);
    }
    double first[3], spacing[3], major[3];
    if (!tick_positions(d, first, spacing, major)) {
        const std::int32_t mode = 1, length = sizeof AXIS_STOP_TEXT - 1;
        stop_with_message(&mode, &length, AXIS_STOP_TEXT, nullptr);
        return false;
    }
    graph_pen_set(s.tick_pen);
    for (std::int32_t axis = 0; axis < 3; ++axis)
        if (graph_axis_chosen(s.mark_axes, axis)) axis_marks(d, axis, first[axis], spacing[axis]);
    graph_pen_set(s.grid_pen);
    for (std::int32_t axis = 0; axis < 3; ++axis)
        if (graph_axis_chosen(s.grid_axes, axis))
            grid_lines(d, axis, first[axis], spacing[axis], major[axis]);
    graph_pen_set(s.zero_pen);
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        const double* r = d.axes[axis].range;
        if (!graph_axis_chosen(s.zero_axes, axis) || !(r[0] < 0.0 && 0.0 < r[1])) continue;
        const double at = frame_of(d, axis, 0.0);
        const double a[3] = {axis == 0 ? at : d.frame[0], axis == 0 ? d.frame[2] : at, 0.0};
        const double b[3] = {axis == 0 ? at : d.frame[1], axis == 0 ? d.frame[3] : at, 0.0};
        special_line_draw(a, b);
    }
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        if (graph_axis_chosen(s.label_axes, axis))
            tick_labels(d, axis, first[axis], spacing[axis], major[axis]);
        if (graph_axis_chosen(s.scale_axes, axis)) scale_text(d, axis);
    }
    return true;
}

// ---- Curves -------------------------------------------------------------------------------------

// The bars of a point of a curve over the vertical axis (1 y, 2 the second one).
void error_bars(const Drawing& d, std::int32_t vertical, double record[POINT_VALUES],
                std::int32_t mode) {
    graph_error_bar_ends(record, mode);
    const double x = frame_of(d, 0, record[0]), y = frame_of(d, vertical, record[1]);
    if (mode == 1 || mode == 3 || mode == 4 || mode == 6)
        line(frame_of(d, 0, record[3]), y, frame_of(d, 0, record[2]), y);
    if (mode == 2 || mode == 3 || mode == 5 || mode == 6)
        line(x, frame_of(d, vertical, record[5]), x, frame_of(d, vertical, record[4]));
    symbol(ERROR_BAR_SYMBOL, x, y, MARKER_SIZE * d.text_height);
}

void extremes_mark(const Drawing& d, std::int32_t vertical, const graph_extremes& e,
                   std::int32_t count, std::int32_t curve) {
    const graph_settings_record& s = *d.settings;
    if (curve == 0) graph_pen_set(s.overall_pen);
    for (std::int32_t which = 0; which < 4; ++which) {
        const std::int32_t mode = curve == 0
                                      ? s.overall_extreme_mode[which]
                                      : graph_level_attribute(count, curve, s.extreme_mode[which]);
        if (mode == 1 || mode == 4 || mode == 5)
            graph_extreme_symbol_draw(d.frame, d.text_height, d.axes[0].range,
                                      d.axes[vertical].range, e.point[which]);
    }
}

void extremes_update(graph_extremes& e, double x, double y) {
    if (x < e.point[0][0]) e.point[0][0] = x, e.point[0][1] = y;
    if (x > e.point[1][0]) e.point[1][0] = x, e.point[1][1] = y;
    if (y < e.point[2][1]) e.point[2][0] = x, e.point[2][1] = y;
    if (y > e.point[3][1]) e.point[3][0] = x, e.point[3][1] = y;
}

void overall_update(graph_extremes& overall, const graph_extremes& curve, bool first) {
    if (first) {
        overall = curve;
        return;
    }
    for (std::int32_t which = 0; which < 4; ++which) {
        const std::int32_t coordinate = which < 2 ? 0 : 1;
        const bool lower = which % 2 == 0;
        const double have = overall.point[which][coordinate];
        const double offer = curve.point[which][coordinate];
        if (lower ? offer < have : offer > have) {
            overall.point[which][0] = curve.point[which][0];
            overall.point[which][1] = curve.point[which][1];
        }
    }
}

// The curves of kind 1, all over the y axis, with the extremes of all curves; or of kind 3
// (dual), each over the axis its header names (a curve over any other axis is passed over).
void curves_draw(Drawing& d, std::int32_t count, graph_legend_table& legend, bool dual) {
    const graph_settings_record& s = *d.settings;
    for (std::int32_t curve = 1; curve <= count; ++curve) {
        double header[2] = {0.0, 1.0};
        read_record(d, dual ? 2 : 1, header);
        const auto points = static_cast<std::int32_t>(header[0]);
        const auto vertical = static_cast<std::int32_t>(header[1]);
        if (vertical != 1 && vertical != 2) {  // not drawn and not listed in the legend
            if (points > 0) d.record += std::min(points, INT32_MAX - d.record);
            if (s.legend != 0 && curve <= GRAPH_GROUPS) legend.axis[curve - 1] = vertical;
            continue;
        }
        const graph_pen pen = {graph_level_attribute(count, curve, s.colour),
                               graph_level_attribute(count, curve, s.style),
                               graph_level_attribute(count, curve, s.width)};
        const std::int32_t joined = graph_level_attribute(count, curve, s.line_switch);
        const std::int32_t marker = graph_level_attribute(count, curve, s.marker);
        const std::int32_t bars = graph_level_attribute(count, curve, s.error_mode);
        graph_pen_set(pen);
        graph_extremes e = graph_extremes_initial();
        bool have_previous = false;
        double previous[2] = {0.0, 0.0};
        for (std::int32_t k = 0; k < points; ++k) {
            double record[POINT_VALUES];
            read_record(d, POINT_VALUES, record);
            if (!inside(d, vertical, record[0], record[1])) {
                have_previous = false;  // the line breaks here
                continue;
            }
            extremes_update(e, record[0], record[1]);
            const double x = frame_of(d, 0, record[0]), y = frame_of(d, vertical, record[1]);
            if (marker != 0) graph_marker_draw(x, y, d.text_height, marker);
            if (bars != 0) error_bars(d, vertical, record, bars);
            if (joined != 0 && have_previous) {
                graph_pen_set(pen);
                line(previous[0], previous[1], x, y);
            }
            previous[0] = x;
            previous[1] = y;
            have_previous = true;
        }
        extremes_mark(d, vertical, e, count, curve);
        if (s.legend != 0 && curve <= GRAPH_GROUPS) {
            legend.curve[curve - 1] = e;
            legend.axis[curve - 1] = vertical;
        }
        if (!dual) overall_update(legend.overall, e, curve == 1);
    }
    if (!dual) extremes_mark(d, 1, legend.overall, count, 0);
}

// ---- Contours -----------------------------------------------------------------------------------

struct Grid {
    std::int32_t rows = 0, columns = 0;
    std::vector<double> points;  // x, y (mapped into the frame) and value, row by row
};

// The rows x columns points that follow the current record.
void grid_points_read(Drawing& d, Grid& g) {
    g.points.resize(std::size_t(g.rows) * std::size_t(g.columns) * GRID_VALUES);
    for (std::size_t k = 0; k < g.points.size(); k += GRID_VALUES)
        read_record(d, GRID_VALUES, &g.points[k]);
}

// The levels of one pass over a grid's cells: the base grid's, or a band layer's with the side
// of each level that is hatched.
struct Levels {
    double first, step;
    std::int32_t count;
    std::int32_t fill_side;  // 0 for the base grid: no hatching
};

void contour_label(const Drawing& d, double* state, const double segment[6], std::int32_t count,
                   std::int32_t level) {
    const graph_settings_record& s = *d.settings;
    const std::int32_t step = graph_contour_label_step(count);
    if (level % step != 0) return;
    const double dx = segment[3] - segment[0], dy = segment[4] - segment[1];
    if (std::hypot(dx, dy) < LABEL_MIN_LENGTH * s.label_height) return;
    random_next(state);
    if (*state > s.label_density) return;
    const char letter = graph_level_letter(count, level);
    const double position[3] = {0.5 * (segment[0] + segment[3]), 0.5 * (segment[1] + segment[4]),
                                0.0};
    const double height = LABEL_SIZE * s.label_height, angle = 0.0;
    const std::int32_t one = 1;
    std::int32_t hit = 0;
    pick_test_variant_a(position, &height, &angle, &one, &letter, nullptr, &hit, nullptr);
}

// The contour segments of one cell, split into four triangles about its centre, with their
// letters; for a band layer also the hatching of each level's fill side and, after the levels,
// of triangles wholly beyond the last level.
void cell_contours(const Drawing& d, const double corners[12], const double values[4],
                   const Levels& levels, double* label_state) {
    const graph_settings_record& s = *d.settings;
    const double area[4] = {d.frame[0], d.frame[1], d.frame[2], d.frame[3]};
    double centre[3];
    quad_centre(corners, centre);
    const double centre_value = 0.25 * (values[0] + values[1] + values[2] + values[3]);
    for (std::int32_t side = 0; side < 4; ++side) {
        const std::int32_t a = side, b = (side + 1) % 4;
        double triangle[9], triangle_values[3] = {values[a], values[b], centre_value};
        std::memcpy(triangle, corners + 3 * a, 3 * sizeof(double));
        std::memcpy(triangle + 3, corners + 3 * b, 3 * sizeof(double));
        std::memcpy(triangle + 6, centre, 3 * sizeof(double));
        for (std::int32_t level = 1; level <= levels.count; ++level) {
            const double value = levels.first + (level - 1) * levels.step;
            double seg[6];
            std::int32_t crossed = 0;
            triangle_level_crossing(triangle, triangle_values, &value, seg, &crossed);
            if (crossed == 0) continue;
            graph_pen_set(graph_level_pen(s, levels.count, level));
            polyline_begin();
            if (std::fabs(value) <= LEVEL_ZERO && s.zero_level == 1)
                special_line_draw(seg, seg + 3);
            else
                segment(seg[0], seg[1], seg[3], seg[4]);
            polyline_end();
            contour_label(d, label_state, seg, levels.count, level);
            if (levels.fill_side != 0)
                triangle_band_fill(triangle, triangle_values, seg, value, levels.fill_side, area);
        }
        if (levels.fill_side == 0) continue;
        graph_pen_set(graph_level_pen(s, levels.count, FULL_FILL_LEVEL));
        triangle_full_fill(triangle, triangle_values, levels.first + levels.count * levels.step,
                           levels.fill_side, area);
    }
}

// Every cell of the grid: corners (i, j), (i, j + 1), (i + 1, j + 1), (i + 1, j) mapped into
// the frame with their values.
void grid_cells(const Drawing& d, const Grid& g, const Levels& levels, double* label_state) {
    for (std::int32_t i = 0; i + 1 < g.rows; ++i) {
        for (std::int32_t j = 0; j + 1 < g.columns; ++j) {
            const std::int32_t at[4][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
            double corners[12], values[4];
            for (std::int32_t c = 0; c < 4; ++c) {
                const double* p =
                    &g.points[(std::size_t(at[c][0]) * g.columns + at[c][1]) * GRID_VALUES];
                corners[3 * c] = frame_of(d, 0, p[0]);
                corners[3 * c + 1] = frame_of(d, 1, p[1]);
                corners[3 * c + 2] = 0.0;
                values[c] = p[2];
            }
            cell_contours(d, corners, values, levels, label_state);
        }
    }
}

// What the level legend lists: the base grid's smallest and largest value and its levels (no
// levels without a grid).
struct ContourSummary {
    double minimum = 0.0, maximum = 0.0;
    Levels levels = {0.0, 0.0, 0, 0};
};

// Band layers first (each a grid of its own after its header: first level, step, fill side),
// then the contour lines of the base grid and the marks of its minimum and maximum.
ContourSummary contours_draw(Drawing& d, std::int32_t layers) {
    const graph_settings_record& s = *d.settings;
    const std::int32_t first_record = d.record;
    Grid g;
    double header[2];
    read_record(d, 2, header);
    g.rows = static_cast<std::int32_t>(header[0]);
    g.columns = static_cast<std::int32_t>(header[1]);
    if (g.rows < 1 || g.columns < 1) return {};
    double label_state = 0.5;
    const std::int32_t layer_records = g.rows * g.columns + 1;
    for (std::int32_t k = 1; k < layers && k <= GRAPH_GROUPS; ++k) {
        d.record = first_record + k * layer_records;
        double band[3];
        read_record(d, 3, band);
        Grid layer = g;
        grid_points_read(d, layer);
        const Levels levels = {band[0], band[1], s.band_level_count[k - 1],
                               static_cast<std::int32_t>(band[2])};
        grid_cells(d, layer, levels, &label_state);
    }
    d.record = first_record + 1;
    grid_points_read(d, g);
    double minimum = 0.0, maximum = 0.0, where[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; k < g.points.size(); k += GRID_VALUES) {
        const double* p = &g.points[k];
        if (k == 0 || p[2] < minimum) minimum = p[2], where[0] = p[0], where[1] = p[1];
        if (k == 0 || p[2] > maximum) maximum = p[2], where[2] = p[0], where[3] = p[1];
    }
    Levels levels = {0.0, 0.0, s.level_count, 0};
    graph_contour_levels(&levels.count, &minimum, &maximum, &levels.first, &levels.step);
    grid_cells(d, g, levels, &label_state);
    const graph_pen low = {graph_level_attribute(levels.count, 1, s.colour),
                           graph_level_attribute(levels.count, 1, s.style),
                           graph_level_attribute(levels.count, 1, s.width)};
    graph_pen_set(low);
    graph_extreme_symbol_draw(d.frame, d.text_height, d.axes[0].range, d.axes[1].range, where);
    const graph_pen high = {graph_level_attribute(levels.count, levels.count, s.colour),
                            graph_level_attribute(levels.count, levels.count, s.style),
                            graph_level_attribute(levels.count, levels.count, s.width)};
    graph_pen_set(high);
    graph_extreme_symbol_draw(d.frame, d.text_height, d.axes[0].range, d.axes[1].range, where + 2);
    return {minimum, maximum, levels};
}

constinit graph_settings_record settings_record = {};

}  // namespace

graph_settings_record& graph_settings() {
    return settings_record;
}

bool graph_axis_chosen(std::int32_t code, std::int32_t axis) {
    switch (code) {
        case 1:
            return axis == 0;
        case 2:
            return axis == 1;
        case 3:
            return axis <= 1;
        case 4:
            return axis == 2;
        case 5:
            return true;
        default:
            return false;
    }
}

void graph_pen_set(const graph_pen& pen) {
    pen_set_all(&pen.colour, &pen.style, &pen.width);
}

graph_pen graph_level_pen(const graph_settings_record& s, std::int32_t count, std::int32_t level) {
    return {
        s.colour_override != 0 ? s.colour_override : graph_level_attribute(count, level, s.colour),
        graph_level_attribute(count, level, s.style), graph_level_attribute(count, level, s.width)};
}

char graph_level_letter(std::int32_t count, std::int32_t level) {
    constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return ALPHABET[(level / graph_contour_label_step(count) - 1) % 26];
}

graph_extremes graph_extremes_initial() {
    graph_extremes e;
    for (std::int32_t which = 0; which < 4; ++which) {
        const double start = which % 2 == 0 ? 1.0e30 : -1.0e30;
        e.point[which][0] = e.point[which][1] = start;
    }
    return e;
}

void graph_ranges_prepare(graph_settings_record* settings, double ranges[3][2], double offsets[3],
                          std::int32_t exponents[3]) {
    graph_range_limits(settings, ranges[0], ranges[1], ranges[2]);
    for (std::int32_t axis = 0; axis < 3; ++axis)
        graph_range_round(ranges[axis], &offsets[axis], &exponents[axis]);
}

void graph_frame_place(double window[4], double frame[4], double* text_height,
                       double* character_width) {
    std::int32_t slot = 0;
    view_get_current(&slot);
    view_get_window(&slot, window);
    const double w = window[1] - window[0], h = window[3] - window[2];
    frame[0] = window[0] + FRAME_LEFT * w;
    frame[1] = window[1] - FRAME_RIGHT * w;
    frame[2] = window[2] + FRAME_BOTTOM * h;
    frame[3] = window[3] - FRAME_TOP * h;
    *text_height = TEXT_HEIGHT * h;
    *character_width = GRAPH_CHARACTER_WIDTH * *text_height;
}

void graph_layout(double frame[4], double* text_height, double* character_width) {
    double window[4];
    graph_frame_place(window, frame, text_height, character_width);
    graph_layout_titles_a(window, frame, *text_height);
    graph_layout_titles_b(window, frame, *text_height, *character_width);
}

void graph_frame_draw(const double frame[4]) {
    const graph_settings_record& s = graph_settings();
    graph_pen_set(s.frame_pen);
    const double corners[5][2] = {{frame[0], frame[2]},
                                  {frame[1], frame[2]},
                                  {frame[1], frame[3]},
                                  {frame[0], frame[3]},
                                  {frame[0], frame[2]}};
    for (std::int32_t side = 0; side < 4; ++side)  // bottom, right, top, left
        if (s.side_off[side] == 0)
            line(corners[side][0], corners[side][1], corners[side + 1][0], corners[side + 1][1]);
}

void graph_marker_draw(double x, double y, double text_height, std::int32_t marker) {
    if (marker < 1 || marker > 8) return;
    symbol(MARKER_CODES[marker], x, y, MARKER_SIZE * text_height);
}

void graph_extreme_symbol_draw(const double frame[4], double text_height, const double x_range[2],
                               const double y_range[2], const double point[2]) {
    if (point[0] < x_range[0] || point[0] > x_range[1] || point[1] < y_range[0] ||
        point[1] > y_range[1])
        return;  // an extreme never set (1e30) or outside the axes
    const double x =
        (point[0] - x_range[0]) / (x_range[1] - x_range[0]) * (frame[1] - frame[0]) + frame[0];
    const double y =
        (point[1] - y_range[0]) / (y_range[1] - y_range[0]) * (frame[3] - frame[2]) + frame[2];
    symbol(EXTREME_SYMBOL, x, y, EXTREME_SIZE * text_height);
}

std::int32_t graph_display() {
    graph_settings_record& s = graph_settings();
    const graph_data_source& source = s.kind == 3 ? s.dual_source : s.source;
    if (source.count <= 0) return 0;
    const bool curves = s.kind == 1 || s.kind == 3;
    if (curves && source.count > GRAPH_GROUPS) s.legend = 0;  // room for 8 curves
    if (s.kind == 2) s.legend = 1;

    Drawing d{};
    d.settings = &s;
    d.record = source.first_record;
    paged_file_open_existing(source.unit, &d.unit);
    // The unit stays selected only while the graph is drawn, also when the drawing fails.
    const bool finished = guard_cleanup([&] {
        double ranges[3][2], offsets[3];
        std::int32_t exponents[3];
        std::memcpy(ranges, s.range, sizeof ranges);
        graph_ranges_prepare(&s, ranges, offsets, exponents);
        if (s.kind == 5) {  // a frame without the title layout step
            double window[4];
            graph_frame_place(window, d.frame, &d.text_height, &d.character_width);
        } else {
            graph_layout(d.frame, &d.text_height, &d.character_width);
        }
        for (std::int32_t axis = 0; axis < 3; ++axis) {
            Axis& a = d.axes[axis];
            std::memcpy(a.range, ranges[axis], sizeof a.range);
            a.offset = offsets[axis];
            a.exponent = exponents[axis];
        }
        if (!axes_draw(d)) return;
        graph_legend_table legend{};
        ContourSummary contours;
        if (curves) curves_draw(d, source.count, legend, s.kind == 3);
        if (s.kind == 2) contours = contours_draw(d, source.count);
        graph_titles_draw(d.frame, d.text_height, d.character_width);
        if (s.legend == 0) return;
        const double* f = d.frame;
        const double th = d.text_height, cw = d.character_width;
        if (s.kind == 1) graph_curve_legend(f, th, cw, legend, source.count, offsets, exponents);
        if (s.kind == 3)
            graph_curve_legend_dual(f, th, cw, legend, source.count, offsets, exponents);
        if (s.kind == 2) {
            const double position[2] = {f[1] + GRAPH_TEXT_MARGIN * th, f[3]};
            const Levels& l = contours.levels;
            graph_contour_legend(f, th, contours.minimum, contours.maximum, l.first, l.step,
                                 l.count, position);
        }
    });
    paged_file_mark_closed(&d.unit);
    if (!finished) error_reraise();
    return 0;
}
