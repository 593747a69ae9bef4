// Stroke symbols along annotation curves and along dashed lines: symbols of vertex words on a
// 128 x 128 grid, drawn in a frame through the display's move and line operations, placed along
// arcs and segments by the pattern records of an item. The module's constants (built-in symbol,
// factors, angles, tolerances) are below.
#include "app/stroke_symbols.h"

#include <cmath>
#include <vector>

#include "app/app.h"
#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "runtime/hooks.h"
#include "services/shared/alternate_output.h"

namespace {
constexpr double SYMBOL_FULL_TURN = 6.283185307179586;
// A grid height of 127 is one height unit.
constexpr double SYMBOL_SCALE = 1.0 / 127.0;
// A pattern symbol's grid x span times this is its length.
constexpr double SYMBOL_GRID_UNIT = 1.0 / 127.0;
// Along and across distances of a symbol at a point, by its flags.
constexpr double ALONG_FACTORS[2] = {1.0, 0.5};
constexpr double ACROSS_FACTORS[2] = {1.0, 0.5};
// A symbol's direction along an arc gets a half turn more when its chord runs vertically.
constexpr double VERTICAL_ANGLE = 3.141592653589793;
constexpr double VERTICAL_LIMIT = 1.0e-9;
// The two angles that turn a segment symbol's across axis from the segment, by its first flag.
constexpr double ACROSS_ANGLES[2] = {1.5707963267948966, -1.5707963267948966};
constexpr double SEGMENT_TOLERANCE = 1.0e-9;
constexpr std::int32_t BUILT_IN_CLOSE = SYMBOL_CLOSE_NONE;
// The built-in symbol: a chevron over its box.
constexpr std::int32_t BUILT_IN_SYMBOL[] = {symbol_vertex_word(0, 0, false),
                                            symbol_vertex_word(127, 0, false),
                                            5,
                                            symbol_vertex_word(0, 0, true),
                                            symbol_vertex_word(64, 127, false),
                                            symbol_vertex_word(127, 0, false),
                                            symbol_vertex_word(64, 64, true),
                                            symbol_vertex_word(64, 0, false)};

struct SymbolState {
    std::int32_t fixed_scale = 0;  // 1: line-style symbols keep their model size
};
constinit SymbolState symbols;
std::vector<pattern_record>& pattern_table() {
    static std::vector<pattern_record> table;
    return table;
}

std::int32_t grid_x(std::int32_t word) {
    return (word >> 7) & 0x7f;
}
std::int32_t grid_y(std::int32_t word) {
    return word & 0x7f;
}
// Draws to the point; true when a part of the stroke reached the window.
bool symbol_line(const double point[3]) {
    double start[3], end[3];
    std::int32_t visible = 0, drawn = 0;
    display_line_to(point, start, &visible, end, &drawn);
    return drawn != 0;
}
void symbol_move(const double point[3]) {
    double window[3];
    std::int32_t visible = 0;
    display_move_to(point, window, &visible);
}
// origin + x times the frame's first column + y times its second.
void frame_point(const double origin[3], const double frame[9], double x, double y, double out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = origin[k] + x * frame[3 * k] + y * frame[3 * k + 1];
}
// A frame (by rows) whose first column is the direction and whose second is the across axis.
void frame_of_axes(const double along[3], const double across[3], double frame[9]) {
    const double normal[3] = {along[1] * across[2] - along[2] * across[1],
                              along[2] * across[0] - along[0] * across[2],
                              along[0] * across[1] - along[1] * across[0]};
    for (int k = 0; k < 3; ++k) {
        frame[3 * k] = along[k];
        frame[3 * k + 1] = across[k];
        frame[3 * k + 2] = normal[k];
    }
}
// The frame of a segment in the drawing plane: along it, and turned a quarter across it.
bool segment_frame(const double start[3], const double end[3], double frame[9], double* length) {
    const double d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    *length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(*length > SEGMENT_TOLERANCE)) return false;
    const double along[3] = {d[0] / *length, d[1] / *length, d[2] / *length};
    double across[3] = {-along[1], along[0], 0.0};
    const double plane = std::hypot(across[0], across[1]);
    if (plane > SEGMENT_TOLERANCE) {
        for (double& c : across) c /= plane;
    } else {
        across[0] = 1.0;  // a segment along the depth: its across axis is x
        across[1] = 0.0;
    }
    frame_of_axes(along, across, frame);
    return true;
}
}  // namespace

void symbol_draw(const double origin[3], const double frame[9], const double* width,
                 const double* height, const std::int32_t* low_corner,
                 const std::int32_t* high_corner, const std::int32_t* count,
                 const std::int32_t* vertices, const std::int32_t* alternate,
                 const std::int32_t* close_mode, std::int32_t* hit) {
    const std::int32_t low_x = grid_x(*low_corner), low_y = grid_y(*low_corner);
    const std::int32_t span = grid_x(*high_corner) - low_x;
    if (span == 0) return;  // a box of no width has no x scale: nothing is drawn
    // The alternate output takes the strokes instead of the display, except in the secondary path.
    const bool elsewhere = *alternate != 0 && secondary_mode_get() != 2;
    const auto draw = [&](const double point[3]) {
        if (elsewhere)
            alternate_output_draw(point);
        else if (symbol_line(point))
            *hit = 1;
    };
    double point[3];
    std::int32_t last = 0;
    for (std::int32_t k = 0; k < *count; ++k) {
        last = vertices[k];
        const double x = static_cast<double>(grid_x(last) - low_x) / span * *width;
        const double y = (grid_y(last) - low_y) * *height * SYMBOL_SCALE;
        frame_point(origin, frame, x, y, point);
        if ((static_cast<std::uint32_t>(last) & SYMBOL_PEN_UP) == 0)
            draw(point);
        else if (elsewhere)
            alternate_output_move(point);
        else
            symbol_move(point);
    }
    const std::int32_t mask = 0x3fff;  // the grid values of a word, without the pen bit
    if (*close_mode == SYMBOL_CLOSE_BASE && (last & mask) != (*high_corner & mask)) {
        frame_point(origin, frame, *width, 0.0, point);
        draw(point);
    } else if (*close_mode != SYMBOL_CLOSE_NONE && *close_mode != SYMBOL_CLOSE_BASE &&
               (last & mask) != (*low_corner & mask)) {
        draw(origin);
    }
}

void symbol_from_record_draw(const double origin[3], const double frame[9], const double* width,
                             const double* height, const std::int32_t* record,
                             const std::int32_t* alternate, const std::int32_t* close_mode,
                             std::int32_t* hit) {
    const std::int32_t count = record[2] > 0 ? record[2] : 0;
    symbol_draw(origin, frame, width, height, &record[0], &record[1], &count, record + 3, alternate,
                close_mode, hit);
}

namespace {
// The item's symbol (while a display stream is played back too), or the built-in one.
void item_symbol_draw(const double origin[3], const double frame[9], double width, double height,
                      const std::int32_t* item_record, std::int32_t close_mode, std::int32_t* hit) {
    const std::int32_t no_alternate = 0;
    const std::int32_t* record = item_record != nullptr ? item_record : BUILT_IN_SYMBOL;
    symbol_from_record_draw(origin, frame, &width, &height, record, &no_alternate, &close_mode,
                            hit);
}
}  // namespace

void symbol_at_point(const double* point, const double* along, const double* across,
                     const double* angle, const std::int32_t* item_record,
                     const std::int32_t* first_flag, const std::int32_t* second_flag) {
    const double a = *along * ALONG_FACTORS[*first_flag == 1 ? 0 : 1];
    const double b = *across * ACROSS_FACTORS[*second_flag == 1 ? 0 : 1];
    const double c = std::cos(*angle), s = std::sin(*angle);
    const double p[3] = {point[0] + c, point[1] + s, point[2]};
    const double q[3] = {point[0] - s, point[1] + c, point[2]};
    double frame[9], origin[3];
    std::int32_t status = 0;
    point_pair_offsets(point, p, q, frame, origin, &status);
    if (status != 1) return;
    // point_pair_offsets gives the axes as rows; the symbol takes them as columns.
    double columns[9];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) columns[3 * k + r] = frame[3 * r + k];
    std::int32_t hit = 0;
    item_symbol_draw(origin, columns, a, b, item_record, BUILT_IN_CLOSE, &hit);
}

void pattern_record_add(const pattern_record& record) {
    pattern_table().push_back(record);
}
void pattern_records_clear() {
    pattern_table().clear();
}

void symbol_size_from_grid(const double* scale, const std::int32_t pair_a[2],
                           const std::int32_t pair_b[2], double* length) {
    *length = (grid_x(pair_b[0]) - grid_x(pair_a[0])) * *scale * SYMBOL_GRID_UNIT;
}

void arc_symbols_draw(std::uint32_t key, const double* centre, const double* radius,
                      const double* start_angle, const double* end_angle) {
    const double start = *start_angle;
    double end = *end_angle;
    if (end < start) end += SYMBOL_FULL_TURN;
    const double one = 1.0;
    for (const pattern_record& record : pattern_table()) {
        if (record.key != key) continue;
        const double angle = start + record.integer * (end - start) * PATTERN_STEP_FACTOR;
        const double first[3] = {centre[0] + *radius * std::cos(angle),
                                 centre[1] + *radius * std::sin(angle), centre[2]};
        double size = 0.0;
        symbol_size_from_grid(&one, record.pair_a, record.pair_b, &size);
        const double further = *radius > 0.0 ? angle + size / *radius : angle;
        const double second[3] = {centre[0] + *radius * std::cos(further),
                                  centre[1] + *radius * std::sin(further), centre[2]};
        const double dx = second[0] - first[0], dy = second[1] - first[1];
        // The chord's slope angle; a chord that runs vertically gets the constant added.
        const double quarter = VERTICAL_ANGLE / 2;
        const double direction = std::fabs(dx) < VERTICAL_LIMIT
                                     ? (dy >= 0.0 ? quarter : -quarter) + VERTICAL_ANGLE
                                     : std::atan(dy / dx);
        const bool on_second = (record.flags & PATTERN_SECOND_FLAG) != 0;
        const std::int32_t first_flag = 2 - (record.flags & PATTERN_FIRST_FLAG);
        const std::int32_t second_flag = 2 - (on_second ? 1 : 0);
        polyline_begin();
        symbol_at_point(on_second ? second : first, &size, &size, &direction, nullptr, &first_flag,
                        &second_flag);
        polyline_end();
    }
}

void line_symbols_draw(std::uint32_t key, const double start[3], const double end[3],
                       const void* pick_context, std::int32_t* hit_out) {
    (void)pick_context;
    double window[3];
    std::int32_t visible = 0;
    display_move_to(start, window, &visible);
    const double dx = end[0] - start[0], dy = end[1] - start[1];
    const double length = std::hypot(dx, dy);
    const std::int32_t along = std::fabs(dx) <= SEGMENT_TOLERANCE ? 1 : 0;  // compared coordinate
    const bool backward = end[along] < start[along];
    const double unit[3] = {length > 0.0 ? dx / length : 0.0, length > 0.0 ? dy / length : 0.0,
                            0.0};
    double last[3] = {start[0], start[1], start[2]};
    const double one = 1.0;
    std::int32_t hit = 0;
    for (const pattern_record& record : pattern_table()) {
        if (record.key != key) continue;
        double size = 0.0;
        symbol_size_from_grid(&one, record.pair_a, record.pair_b, &size);
        const double step = record.integer * PATTERN_STEP_FACTOR;
        double position[3] = {start[0] + step * dx, start[1] + step * dy, start[2]};
        if (backward)
            for (int k = 0; k < 2; ++k) position[k] -= size * unit[k];
        const bool beyond =
            backward ? position[along] < last[along] : position[along] > last[along];
        if (beyond) {
            if (symbol_line(position)) hit = 1;
        }
        double second[3] = {position[0] + size * unit[0], position[1] + size * unit[1],
                            position[2]};
        const bool second_flag = (record.flags & PATTERN_SECOND_FLAG) != 0;
        const bool exchange = second_flag != backward;
        const double* from = exchange ? second : position;
        const double* to = exchange ? position : second;
        const std::int32_t close_mode = exchange ? SYMBOL_CLOSE_ORIGIN : SYMBOL_CLOSE_BASE;
        const double turn = ACROSS_ANGLES[(record.flags & PATTERN_FIRST_FLAG) != 0 ? 0 : 1];
        const double across_point[3] = {
            from[0] + std::cos(turn) * (to[0] - from[0]) - std::sin(turn) * (to[1] - from[1]),
            from[1] + std::sin(turn) * (to[0] - from[0]) + std::cos(turn) * (to[1] - from[1]),
            from[2]};
        double frame[9], origin[3];
        std::int32_t status = 0;
        point_pair_offsets(from, to, across_point, frame, origin, &status);
        if (status == 1) {
            double columns[9];
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) columns[3 * k + r] = frame[3 * r + k];
            item_symbol_draw(origin, columns, size, size, nullptr, close_mode, &hit);
        }
        // The segment goes on from the symbol's far end along it.
        for (int k = 0; k < 3; ++k) last[k] = second[k];
        symbol_move(last);
    }
    const double rest[6] = {last[0], last[1], last[2], end[0], end[1], end[2]};
    std::int32_t rest_hit = 0;
    double window_ends[6];
    pick_test_segment(rest, window_ends, &rest_hit);
    *hit_out = hit != 0 || rest_hit != 0 ? 1 : 0;
}

void line_style_fixed_scale_set(std::int32_t on) {
    symbols.fixed_scale = on;
}

void line_style_scale_get(const double start[3], const double end[3], double* ratio) {
    const double model = std::sqrt((end[0] - start[0]) * (end[0] - start[0]) +
                                   (end[1] - start[1]) * (end[1] - start[1]) +
                                   (end[2] - start[2]) * (end[2] - start[2]));
    *ratio = 1.0;
    if (symbols.fixed_scale == 1 || !(model > SEGMENT_TOLERANCE)) return;
    double a[3], b[3];
    display_matrix_transform_point(start, a);
    display_matrix_transform_point(end, b);
    const double screen = std::hypot(b[0] - a[0], b[1] - a[1]) /
                          (viewing_state_get().view_scale * display_pipeline_state().length_factor);
    *ratio = screen / model;
}

void symbol_frame_from_segment(const double start[3], const double end[3], double origin_out[3],
                               double frame_out[9], double* length_out) {
    double a[3], b[3];
    display_matrix_transform_point(start, a);
    display_matrix_transform_point(end, b);
    for (int k = 0; k < 3; ++k) origin_out[k] = a[k];
    const bool same_x = std::fabs(b[0] - a[0]) <= SEGMENT_TOLERANCE;
    const double sign = (same_x ? b[1] >= a[1] : b[0] >= a[0]) ? 1.0 : -1.0;
    double frame[9];
    if (!segment_frame(a, b, frame, length_out)) {
        for (int k = 0; k < 9; ++k) frame_out[k] = k % 4 == 0 ? 1.0 : 0.0;
        return;
    }
    for (int k = 0; k < 9; ++k) frame_out[k] = frame[k] * (k % 3 == 0 ? sign : 1.0);
}

void line_style_symbol_record(const double start[3], const double end[3],
                              const std::int32_t* record, const double* size, std::int32_t* hit) {
    double frame[9], length = 0.0;
    if (!segment_frame(start, end, frame, &length)) return;
    const double height = *size > 0.0 ? *size : length;
    item_symbol_draw(start, frame, length, height, record, BUILT_IN_CLOSE, hit);
}

void line_style_symbol_plain(const double start[3], const double end[3], const double* size,
                             std::int32_t* hit) {
    line_style_symbol_record(start, end, nullptr, size, hit);
}
