// The texts of the graph display beside the frame: the four titles (the graph's own above or
// below the frame, the axis titles past their axis labels) and the legends (a block of lines per
// curve with its extremes, or the levels of a contour plot). Every block goes out through the
// shared text output, line by line through the pick tests' text primitive, so that a pick meets
// the legend as it is drawn. The driver and the rest of the drawing are in graph_display.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "runtime/helpers.h"
#include "services/shared/model_services.h"

namespace {

// Room between a title and what it stands beside, and between legend blocks, in text heights.
constexpr double TITLE_GAP = 0.5;
constexpr double LEGEND_BLOCK_GAP = 0.5;
// Legend lines start this many character widths right of the legend's edge (the marker stands
// in that room); markers are drawn half a text height below a block's top.
constexpr double LEGEND_INDENT = 2.0;
// Decimals of a legend value and the contour legend's field width.
constexpr std::int32_t LEGEND_PRECISION = 3;
constexpr std::int32_t SCI_WIDTH = 9;
// Fixed texts of the legends. A value line is a label of two characters and a value field of 12;
// the second line of an extreme shows the point's other coordinate.
constexpr char LEGEND_HEADER[] = "Legend";
constexpr char OVERALL_PIECE[] = " all";
constexpr char VALUE_LABELS[4][3] = {"x<", "x>", "y<", "y>"};
constexpr char OTHER_LABELS[4][3] = {" y", " y", " x", " x"};
constexpr char OVERFLOW_TEXT[] = "  **********";
constexpr char CONTOUR_TITLE[] = "Contours";
constexpr char CONTOUR_HEADS[3][6] = {"min  ", "max  ", "step "};
static_assert(sizeof OVERFLOW_TEXT - 1 == NUMBER_TEXT_LENGTH, "a value field's width");
static_assert(2 + NUMBER_TEXT_LENGTH == GRAPH_LEGEND_WIDTH, "a label and a value fill a line");

// A block of lines as the text output takes it, each with its pen.
struct Block {
    std::vector<std::string> lines;
    std::vector<std::int32_t> pens;  // colour, line style and width class of each line

    void add(const std::string& text, const graph_pen& pen) {
        lines.push_back(text);
        pens.insert(pens.end(), {pen.colour, pen.style, pen.width});
    }
};

double block_height(std::int32_t lines, double height) {
    return lines <= 0 ? 0.0 : height * (TEXT_LINE_PITCH * (lines - 1) + 1.0);
}

void block_draw(const Block& b, double x, double y, double height, double angle,
                std::int32_t alignment) {
    std::vector<const char*> texts;
    std::vector<std::int32_t> lengths;
    for (std::size_t k = 0; k < b.lines.size(); ++k) {
        texts.push_back(b.lines[k].c_str());
        lengths.push_back(static_cast<std::int32_t>(b.lines[k].size()));
    }
    const double position[3] = {x, y, 0.0};
    const auto count = static_cast<std::int32_t>(b.lines.size());
    text_lines_draw(position, height, angle, alignment, count, texts.data(), lengths.data(),
                    b.pens.data());
}

// ---- Titles ------------------------------------------------------------------------------------

// Codes 0 and 2 centre the titles along their side of the frame.
bool titles_centred() {
    const std::int32_t position = graph_settings().title_position;
    return position == 0 || position == 2;
}

void title_draw(std::int32_t slot, double x, double y, double height, double angle,
                std::int32_t alignment) {
    const graph_title& t = graph_settings().title[slot];
    Block b;
    for (std::int32_t k = 0; k < t.lines && k < 2; ++k)
        b.add(std::string(counted_view(t.line[k])), t.pen);
    block_draw(b, x, y, height, angle, alignment);
}

// How far below the frame the x axis's tick labels and scale text reach.
double below_x_labels(double text_height) {
    const graph_settings_record& s = graph_settings();
    double below = TITLE_GAP;
    if (graph_axis_chosen(s.label_axes, 0)) below = GRAPH_LABEL_GAP + TITLE_GAP;
    if (graph_axis_chosen(s.scale_axes, 0)) below = GRAPH_SCALE_GAP + TITLE_GAP;
    return below * text_height;
}

// How far beside the frame a vertical axis's tick labels reach (axis 1 left, 2 right).
double beside_labels(std::int32_t axis, double text_height, double character_width) {
    const graph_settings_record& s = graph_settings();
    const double labels = graph_axis_chosen(s.label_axes, axis) ? GRAPH_LABEL_ROOM : 0.0;
    return TITLE_GAP * text_height + labels * character_width;
}

std::int32_t title_lines(std::int32_t slot) {
    const std::int32_t lines = graph_settings().title[slot].lines;
    return lines < 0 ? 0 : (lines > 2 ? 2 : lines);
}

// Position codes 0 and 1 put the graph's own title above the frame, 2 and 3 below it.
bool title_above() {
    const std::int32_t position = graph_settings().title_position;
    return position == 0 || position == 1;
}

// How far above the frame the graph's title stands: past the scale texts of the vertical axes
// when they are written.
double above_frame(double text_height) {
    const graph_settings_record& s = graph_settings();
    const bool scaled = graph_axis_chosen(s.scale_axes, 1) || graph_axis_chosen(s.scale_axes, 2);
    return (scaled ? GRAPH_LABEL_GAP + 1.0 + TITLE_GAP : TITLE_GAP) * text_height;
}

// How far below the frame a title under the x title stands (the x title's own place when there
// is none): past the x axis's labels and the x title.
double below_x_title(double text_height) {
    double down = below_x_labels(text_height);
    if (title_lines(1) > 0)
        down += block_height(title_lines(1), text_height) + TITLE_GAP * text_height;
    return down;
}

// ---- Legends -----------------------------------------------------------------------------------

// A legend value in its 12-character field as the axis labels show it.
std::string legend_value(double value, double offset, std::int32_t exponent) {
    if (!(std::fabs(value) < GRAPH_HUGE)) return OVERFLOW_TEXT;
    const double shown = graph_label_value(value, offset, exponent);
    char field[NUMBER_TEXT_LENGTH + 1] = {};
    const std::int32_t precision = LEGEND_PRECISION;
    number_to_text(&shown, &precision, field);
    return std::string(field, NUMBER_TEXT_LENGTH);
}

bool blank(const char* text, std::int32_t length) {
    for (std::int32_t k = 0; k < length; ++k)
        if (text[k] != ' ' && text[k] != '\0') return false;
    return true;
}

// The lines of one block: name lines first, then the chosen extremes, y values by the axis.
void legend_lines(const char names[][GRAPH_LEGEND_WIDTH], std::int32_t name_lines,
                  const graph_extremes& e, std::int32_t y_axis, const double offsets[3],
                  const std::int32_t exponents[3], const graph_legend_set& set,
                  graph_legend_block* block) {
    const auto append = [&](const std::string& text) {
        if (block->count >= GRAPH_LEGEND_LINES) return;
        char* line = block->line[block->count++];
        std::memset(line, ' ', GRAPH_LEGEND_WIDTH);
        std::memcpy(line, text.data(), std::min<std::size_t>(text.size(), GRAPH_LEGEND_WIDTH));
    };
    for (std::int32_t k = 0; set.names != 0 && k < name_lines; ++k)
        if (!blank(names[k], GRAPH_LEGEND_WIDTH)) append(std::string(names[k], GRAPH_LEGEND_WIDTH));
    for (std::int32_t which = 0; which < 4; ++which) {
        const std::int32_t mode = set.modes[which];
        if (mode <= 1) continue;
        // Extremes of x (0, 1) show x first, extremes of y (2, 3) show y first.
        const std::int32_t own = which < 2 ? 0 : 1, other = 1 - own;
        const std::int32_t axis[2] = {0, y_axis};
        const double* point = e.point[which];
        append(VALUE_LABELS[which] +
               legend_value(point[own], offsets[axis[own]], exponents[axis[own]]));
        if (mode == 3 || mode == 5)
            append(OTHER_LABELS[which] +
                   legend_value(point[other], offsets[axis[other]], exponents[axis[other]]));
    }
}

graph_pen curve_pen(std::int32_t count, std::int32_t curve) {
    const graph_settings_record& s = graph_settings();
    return {graph_level_attribute(count, curve, s.colour),
            graph_level_attribute(count, curve, s.style),
            graph_level_attribute(count, curve, s.width)};
}

graph_legend_set curve_set(std::int32_t count, std::int32_t curve) {
    const graph_settings_record& s = graph_settings();
    graph_legend_set set{s.curve_legend[curve - 1], {}};
    for (std::int32_t which = 0; which < 4; ++which)
        set.modes[which] = graph_level_attribute(count, curve, s.extreme_mode[which]);
    return set;
}

bool set_empty(const graph_legend_set& set) {
    if (set.names != 0) return false;
    for (const std::int32_t mode : set.modes)
        if (mode > 1) return false;
    return true;
}

// One block at the legend position, in the pen, with the curve's marker beside it (marker 0:
// none); the position moves down past it.
void legend_block_draw(const graph_legend_block& lines, const graph_pen& pen, std::int32_t marker,
                       double x, double* y, double text_height, double character_width) {
    if (lines.count == 0) return;
    graph_pen_set(pen);
    if (marker != 0) graph_marker_draw(x, *y - 0.5 * text_height, text_height, marker);
    Block b;
    for (std::int32_t k = 0; k < lines.count; ++k)
        b.add(std::string(lines.line[k], GRAPH_LEGEND_WIDTH), pen);
    block_draw(b, x + LEGEND_INDENT * character_width, *y, text_height, 0.0, 1);
    *y -= block_height(lines.count, text_height) + LEGEND_BLOCK_GAP * text_height;
}

// The header: one piece per listed curve among the first eight, and one for the extremes of all
// curves when any of their modes lists a value.
void legend_header(std::int32_t count, bool overall, double x, double* y, double text_height) {
    const graph_settings_record& s = graph_settings();
    std::string header = LEGEND_HEADER;
    for (std::int32_t curve = 1; curve <= count && curve <= GRAPH_GROUPS; ++curve)
        if (s.curve_legend[curve - 1] != 0) header.append(" ").append(std::to_string(curve));
    if (overall) header += OVERALL_PIECE;
    Block b;
    b.add(header, s.legend_pen);
    block_draw(b, x, *y, text_height, 0.0, 1);
    *y -= block_height(1, text_height) + LEGEND_BLOCK_GAP * text_height;
}

void curve_legend(const double frame[4], double text_height, double character_width,
                  const graph_legend_table& table, std::int32_t count, const double offsets[3],
                  const std::int32_t exponents[3], bool dual) {
    const graph_settings_record& s = graph_settings();
    double x = frame[1] + GRAPH_TEXT_MARGIN * text_height;
    if (dual) {  // past the second vertical axis's labels and title
        if (graph_axis_chosen(s.label_axes, 2)) x += GRAPH_LABEL_ROOM * character_width;
        if (title_lines(3) > 0)
            x += block_height(title_lines(3), text_height) + TITLE_GAP * text_height;
    }
    double y = frame[3];
    bool overall = false;
    for (const std::int32_t mode : s.overall_extreme_mode) overall = overall || mode > 1;
    overall = overall && !dual;
    legend_header(count, overall, x, &y, text_height);
    for (std::int32_t curve = 1; curve <= count && curve <= GRAPH_GROUPS; ++curve) {
        const graph_legend_set set = curve_set(count, curve);
        const double axis = table.axis[curve - 1];
        if (set_empty(set) || (dual && axis != 1.0 && axis != 2.0)) continue;  // exact: numbers
        graph_legend_block lines{};
        if (dual)
            graph_legend_lines_dual(s.legend_name[curve - 1], table, curve, offsets, exponents, set,
                                    &lines);
        else
            graph_legend_lines(s.legend_name[curve - 1], table, curve, offsets, exponents, set,
                               &lines);
        legend_block_draw(lines, curve_pen(count, curve),
                          graph_level_attribute(count, curve, s.marker), x, &y, text_height,
                          character_width);
    }
    if (!overall) return;
    graph_legend_set set{0, {}};
    std::memcpy(set.modes, s.overall_extreme_mode, sizeof set.modes);
    graph_legend_block lines{};
    graph_legend_lines(nullptr, table, 0, offsets, exponents, set, &lines);
    legend_block_draw(lines, s.overall_pen, 0, x, &y, text_height, character_width);
}

}  // namespace

void graph_titles_draw(const double frame[4], double text_height, double character_width) {
    graph_title_top_draw(frame, text_height, character_width);
    graph_title_x_draw(frame, text_height, character_width);
    graph_title_y_draw(frame, text_height, character_width);
    graph_title_y2_draw(frame, text_height, character_width);
}

void graph_title_top_draw(const double frame[4], double text_height, double) {
    if (title_lines(0) == 0) return;
    const bool centred = titles_centred();
    const double x = centred ? 0.5 * (frame[0] + frame[1]) : frame[0];
    if (title_above()) {
        title_draw(0, x, frame[3] + above_frame(text_height), text_height, 0.0, centred ? 8 : 7);
        return;
    }
    title_draw(0, x, frame[2] - below_x_title(text_height), text_height, 0.0, centred ? 2 : 1);
}

void graph_layout_titles_a(const double window[4], double frame[4], double text_height) {
    const std::int32_t top = title_lines(0), x_title = title_lines(1);
    double over = 0.0, under = 0.0;  // what reaches above and below the frame
    if (top > 0 && title_above()) over = above_frame(text_height) + block_height(top, text_height);
    if (x_title > 0) under = below_x_title(text_height);
    if (top > 0 && !title_above())
        under = below_x_title(text_height) + block_height(top, text_height);
    const double new_top = std::min(frame[3], window[3] - over);
    const double new_bottom = std::max(frame[2], window[2] + under);
    if (new_top > new_bottom) {  // a window too small for its titles keeps the placed frame
        frame[3] = new_top;
        frame[2] = new_bottom;
    }
}

void graph_layout_titles_b(const double window[4], double frame[4], double text_height,
                           double character_width) {
    double left = 0.0, right = 0.0;
    if (title_lines(2) > 0)
        left = beside_labels(1, text_height, character_width) +
               block_height(title_lines(2), text_height);
    if (title_lines(3) > 0)
        right = beside_labels(2, text_height, character_width) +
                block_height(title_lines(3), text_height);
    const double new_left = std::max(frame[0], window[0] + left);
    const double new_right = std::min(frame[1], window[1] - right);
    if (new_right > new_left) {
        frame[0] = new_left;
        frame[1] = new_right;
    }
}

void graph_title_x_draw(const double frame[4], double text_height, double) {
    if (title_lines(1) == 0) return;
    const bool centred = titles_centred();
    const double x = centred ? 0.5 * (frame[0] + frame[1]) : frame[0];
    title_draw(1, x, frame[2] - below_x_labels(text_height), text_height, 0.0, centred ? 2 : 1);
}

// The vertical titles turn a quarter round: their lines run upwards and a block hanging from its
// position grows to the right, so the y title's position is its outer edge.
void graph_title_y_draw(const double frame[4], double text_height, double character_width) {
    if (title_lines(2) == 0) return;
    const bool centred = titles_centred();
    const double y = centred ? 0.5 * (frame[2] + frame[3]) : frame[2];
    const double x = frame[0] - beside_labels(1, text_height, character_width) -
                     block_height(title_lines(2), text_height);
    title_draw(2, x, y, text_height, GRAPH_TITLE_ANGLE, centred ? 2 : 1);
}

void graph_title_y2_draw(const double frame[4], double text_height, double character_width) {
    if (title_lines(3) == 0) return;
    const bool centred = titles_centred();
    const double y = centred ? 0.5 * (frame[2] + frame[3]) : frame[2];
    const double x = frame[1] + beside_labels(2, text_height, character_width);
    title_draw(3, x, y, text_height, GRAPH_TITLE_ANGLE, centred ? 2 : 1);
}

void graph_legend_lines(const char names[][GRAPH_LEGEND_WIDTH], const graph_legend_table& table,
                        std::int32_t curve, const double offsets[3],
                        const std::int32_t exponents[3], const graph_legend_set& set,
                        graph_legend_block* block) {
    const graph_extremes& e = curve == 0 ? table.overall : table.curve[curve - 1];
    legend_lines(names, names == nullptr ? 0 : 1, e, 1, offsets, exponents, set, block);
}

void graph_legend_lines_dual(const char names[][GRAPH_LEGEND_WIDTH],
                             const graph_legend_table& table, std::int32_t curve,
                             const double offsets[3], const std::int32_t exponents[3],
                             const graph_legend_set& set, graph_legend_block* block) {
    const std::int32_t y_axis = table.axis[curve - 1] == 2.0 ? 2 : 1;  // exact: an axis number
    legend_lines(names, names == nullptr ? 0 : 3, table.curve[curve - 1], y_axis, offsets,
                 exponents, set, block);
}

void graph_curve_legend(const double frame[4], double text_height, double character_width,
                        const graph_legend_table& table, std::int32_t count,
                        const double offsets[3], const std::int32_t exponents[3]) {
    curve_legend(frame, text_height, character_width, table, count, offsets, exponents, false);
}

void graph_curve_legend_dual(const double frame[4], double text_height, double character_width,
                             const graph_legend_table& table, std::int32_t count,
                             const double offsets[3], const std::int32_t exponents[3]) {
    curve_legend(frame, text_height, character_width, table, count, offsets, exponents, true);
}

void graph_contour_legend(const double[4], double text_height, double minimum, double maximum,
                          double first_level, double step, std::int32_t count,
                          const double position[2]) {
    const graph_settings_record& s = graph_settings();
    const auto sci = [](double value) {
        char field[SCI_WIDTH + 1] = {};
        std::int32_t width = SCI_WIDTH;
        real_to_e_field(&value, &width, field);
        return std::string(field, SCI_WIDTH);
    };
    Block b;
    b.add(CONTOUR_TITLE, s.legend_pen);
    const double heads[3] = {minimum, maximum, step};
    for (std::int32_t k = 0; k < 3; ++k) b.add(CONTOUR_HEADS[k] + sci(heads[k]), s.legend_pen);
    const std::int32_t every = (count - 1) / 26 + 1;
    for (std::int32_t level = every; level <= count; level += every) {
        const double value = first_level + (level - 1) * step;
        b.add(std::string(1, graph_level_letter(count, level)) + "    " + sci(value),
              graph_level_pen(s, count, level));
    }
    block_draw(b, position[0], position[1], text_height, 0.0, 1);
}
