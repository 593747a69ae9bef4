// The terminator marks (terminator_marks.h).
#include "graphics/pick/terminator_marks.h"

#include <algorithm>
#include <cmath>

#include "app/drawing_session.h"
#include "curves/curves.h"
#include "graphics/display/device.h"
#include "graphics/display/primitive.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/curve_tests.h"
#include "graphics/pick/item_tests.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_constants.h"
#include "graphics/text_views/triangle_fill.h"

namespace {
constexpr std::int32_t MARK_TOLERANCE_KIND = TOLERANCE_BASE_KIND;
constexpr std::int32_t MARK_TRIANGLE_POINTS = 3;

// File-wide state that carries from one mark to the next. Opening acts only on 1 and ending only
// on 0, so another value stored from outside would neither begin nor end a polyline, and the next
// close would put it back to 1.
constinit std::int32_t mark_polyline_idle = 1;

double mark_unit_factor() {
    return view_mapping_settings_get().unit_factor;
}

// The result comes back through near, which starts at 0, so the answer is false unless the call
// writes something nonzero.
bool mark_near(double value, double reference) {
    std::int32_t near = 0;
    (void)within_tolerance(&value, &reference, &MARK_TOLERANCE_KIND, &near);
    return near != 0;
}

// The strokes of one mark: each line that shows sets the hit and the hit point.
struct MarkStrokes {
    // Both pointers belong to the caller of pick_mark_test. The const methods still write through
    // them, because only the pointers themselves are const.
    double* point;
    std::int32_t* hit;
    // Sets where the next line starts. Its visibility is dropped, so a move alone is not a hit.
    void move(const double at[3]) const {
        double window[3];
        std::int32_t visible = 0;
        (void)display_move_to(at, window, &visible);
    }
    void line(const double to[3]) const {
        double start[3], end[3];
        std::int32_t visible = 0, drawn = 0;
        (void)display_line_to(to, start, &visible, end, &drawn);
        // A stroke that does not show leaves the hit and point of an earlier stroke in place, so
        // the last visible one wins.
        if (visible == 0) return;
        *hit = 1;
        std::copy(end, end + 3, point);
    }
};

// Arrowheads and crosses draw inside one polyline, opened here unless the caller has one open.
void mark_polyline_open() {
    if (mark_polyline_idle != 1) return;
    (void)polyline_begin();
    mark_polyline_idle = 0;
}
void mark_polyline_close() {
    // The flag is set to 1 even if nothing was open, so calling this twice ends the polyline once.
    if (mark_polyline_idle == 0) (void)polyline_end();
    mark_polyline_idle = 1;
}

// A point of the mark: P plus a u plus b n, at P's depth.
void mark_point(const double p[3], const double u[2], const double n[2], double a, double b,
                double out[3]) {
    // The depth is copied from P, so a mark stays in the plane of its point whatever the
    // direction.
    out[0] = p[0] + a * u[0] + b * n[0];
    out[1] = p[1] + a * u[1] + b * n[1];
    out[2] = p[2];
}

// The device polygon and circle paths are bracketed by the two polygon hook codes.
void mark_polygon_hook(std::int32_t code) {
    polygon_hook_call_ref(&code);
}

bool mark_device_fills() {
    return device_is_open() == 0 && device_draws_circles() != 0;
}

// The corners are P, P + u + t n and P + u - t n. As n is as long as u, t is the tangent of the
// half-opening: size 2 with a half-opening of 30 degrees puts each corner 2 * 0.577 = 1.155 off
// the axis.
void closed_arrow(const double p[3], const double u[2], const double n[2], double t, bool filled,
                  double spacing, const MarkStrokes& strokes) {
    double corners[9];
    std::copy(p, p + 3, corners);
    mark_point(p, u, n, 1.0, t, corners + 3);
    mark_point(p, u, n, 1.0, -t, corners + 6);
    if (filled && mark_device_fills() && polygon_output_level() >= 1) {
        // A polyline still open is ended before the polygon goes out, which also leaves the flag
        // at 1, as the stroked path does.
        mark_polyline_close();
        mark_polygon_hook(text_const::POLYGON_HOOK_BEFORE);
        const std::int32_t count = MARK_TRIANGLE_POINTS;
        (void)pick_test_polygon(&count, corners, strokes.point, strokes.hit);
        mark_polygon_hook(text_const::POLYGON_HOOK_AFTER);
        return;
    }
    mark_polyline_open();
    // The outline starts and ends at P, so the hit point of a wholly visible arrowhead is P
    // itself.
    strokes.move(corners);
    strokes.line(corners + 3);
    strokes.line(corners + 6);
    strokes.line(corners);
    mark_polyline_close();
    // The fill is given the corners but not the strokes, so it cannot change the hit or the hit
    // point.
    if (filled) triangle_fill_draw(corners, &spacing);
}

// The barbs are u rotated, so each is as long as the size, while the sides of a closed arrowhead
// are longer. With size 2 and a half-opening of 30 degrees the barb ends lie 1.73 along the axis,
// not 2.
void open_arrow(const double p[3], const double u[2], double theta, const MarkStrokes& strokes) {
    const double c = std::cos(theta), s = std::sin(theta);
    // u turned by minus and plus the half-opening.
    const double b1[3] = {p[0] + c * u[0] + s * u[1], p[1] - s * u[0] + c * u[1], p[2]};
    const double b2[3] = {p[0] + c * u[0] - s * u[1], p[1] + s * u[0] + c * u[1], p[2]};
    mark_polyline_open();
    strokes.move(b1);
    strokes.line(p);
    strokes.line(b2);
    mark_polyline_close();
}

void cross(const double p[3], const double u[2], double direction, double size,
           const MarkStrokes& strokes) {
    // A zero normal lets mark_point serve for points that lie on one axis only.
    const double none[2] = {0.0, 0.0};
    double a[3], b[3];
    mark_point(p, u, none, 1.0, 0.0, a);
    mark_point(p, u, none, -1.0, 0.0, b);
    mark_polyline_open();
    strokes.move(a);
    strokes.line(b);
    // A half turn merely swaps the ends of this stroke, so the wrap keeps its line: 270 degrees
    // gives 270 - 180 + 90 = 180, the same stroke as for a direction of 90.
    const double angle =
        (direction >= MARK_CROSS_WRAP ? direction - MARK_CROSS_WRAP : direction) + MARK_CROSS_TURN;
    const double half = size * MARK_RATIO;
    const double along[2] = {half * std::cos(angle), half * std::sin(angle)};
    mark_point(p, along, none, 1.0, 0.0, a);
    mark_point(p, along, none, -1.0, 0.0, b);
    strokes.move(a);
    strokes.line(b);
    mark_polyline_close();
}

void circle_drawn(const double p[3], double radius, const MarkStrokes& strokes) {
    // Start angle, end angle, centre and radius, in the order arc_draw takes them here.
    const double arc[6] = {0.0, CURVE_FULL_TURN, p[0], p[1], p[2], radius};
    double end[3];
    std::int32_t drawn = 0;
    (void)arc_draw(arc, end, &drawn);
    if (drawn == 0) return;
    *strokes.hit = 1;
    std::copy(end, end + 3, strokes.point);
}

void circle_mark(const double p[3], double radius, bool filled, double spacing,
                 const MarkStrokes& strokes) {
    mark_polyline_close();  // circles are drawn on their own
    if (!filled) {
        circle_drawn(p, radius, strokes);
        return;
    }
    // This needs polygon filling on top of the conditions in mark_device_fills; otherwise the fill
    // is made of circles below.
    if (device_is_open() == 0 && device_draws_circles() != 0 && device_fills_polygons() != 0) {
        mark_polygon_hook(text_const::POLYGON_HOOK_BEFORE);
        const double circle[4] = {p[0], p[1], p[2], radius};
        (void)pick_test_circle(circle, strokes.point, strokes.hit);
        mark_polygon_hook(text_const::POLYGON_HOOK_AFTER);
        return;
    }
    // Concentric circles inside the outline, their count bounded before it becomes an integer.
    if (!(spacing > 0.0)) return;
    // Radius 2 with spacing 0.5 gives floor(1.9999 / 0.5) = 3 circles, of radii 1.5, 1.0 and 0.5.
    // The outline itself is not drawn on this path.
    const double circles =
        std::min(std::floor((radius - MARK_FILL_MIN_RADIUS) / spacing), MARK_FILL_CIRCLES_MAX);
    // Written as a negated comparison so that a NaN also returns here, before the cast to an
    // integer.
    if (!(circles >= 1.0)) return;
    const auto count = static_cast<std::int32_t>(circles);
    for (std::int32_t i = 1; i <= count; ++i) {
        // Each radius is computed from the outline, not from the previous circle, so rounding does
        // not build up over thousands of circles.
        const double r = radius - spacing * i;
        if (!(r > MARK_FILL_MIN_RADIUS)) break;
        circle_drawn(p, r, strokes);
    }
}
}  // namespace

std::int32_t mark_polyline_flag_get() {
    return mark_polyline_idle;
}
// Only records the state; it neither begins nor ends a polyline. A caller that sets 0 must have
// one open, and should read the flag again after a mark, since the mark may have ended it.
void mark_polyline_flag_set(std::int32_t flag) {
    mark_polyline_idle = flag;
}

std::int32_t pick_mark_test(const std::int32_t* kind, const double position[3],
                            const double* direction, const double* size,
                            const std::int32_t* fill_flag, const double* spacing,
                            const double* opening, const double* dot_size,
                            const std::int32_t* dot_fill_option, double point_out[3],
                            std::int32_t* hit_out) {
    *hit_out = 0;
    // Returns before the flag or point_out is touched.
    if (*kind == MARK_NONE) return 0;
    const MarkStrokes strokes{point_out, hit_out};
    const double u[2] = {*size * std::cos(*direction), *size * std::sin(*direction)};
    // u turned a quarter clockwise at the same length.
    const double n[2] = {u[1], -u[0]};
    // The two limits are replaced because the tangent is taken below: at 0 the corners would
    // coincide, and near a right angle it would run to a huge value, where the substitute gives
    // about 114.6.
    double theta = *opening * MARK_RATIO;
    if (mark_near(*opening, 0.0))
        theta = MARK_HALF_OPENING_ZERO;
    else if (mark_near(*opening, MARK_UPPER_OPENING))
        theta = MARK_HALF_OPENING_UPPER;
    // The default scales with the model's unit factor, while a spacing given by the caller is used
    // as it stands.
    const double fill_spacing =
        mark_near(*spacing, 0.0) ? mark_unit_factor() * MARK_DEFAULT_SPACING : *spacing;
    const bool filled = *fill_flag == 1;
    switch (*kind) {
        case MARK_OPEN_ARROW:
            open_arrow(position, u, theta, strokes);
            break;
        case MARK_CROSS:
            cross(position, u, *direction, *size, strokes);
            break;
        case MARK_DOT: {
            // With a unit factor of 1, a dot size of 0.01 is below 0.05 and gives radius 0.5,
            // while exactly 0.05 keeps its own radius of 0.025.
            const double unit = mark_unit_factor();
            const double radius = unit * MARK_DOT_MINIMUM > *dot_size
                                      ? unit * MARK_DOT_DEFAULT_RADIUS
                                      : *dot_size * MARK_RATIO;
            circle_mark(position, radius, filled && *dot_fill_option != 0, fill_spacing, strokes);
            break;
        }
        case MARK_CIRCLE:
            circle_mark(position, *size * MARK_RATIO, filled && *dot_fill_option != 0, fill_spacing,
                        strokes);
            break;
        default:
            closed_arrow(position, u, n, std::tan(theta), filled, fill_spacing, strokes);
            break;
    }
    return 0;
}
