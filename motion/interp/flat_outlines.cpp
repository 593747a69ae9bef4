// The flat tool's outline in the plane of the motion: a trapezoid (base width, top width and the
// angles of its two sides) or a base with two filleted corners (width, two corner radii and the
// side angle), both turned by the shape's rotation and placed at the end of the move by the
// control point the orientation words choose. Along a straight move the lines along which the
// outline's outermost points travelled are drawn, along a circular move the arcs about the
// circle's centre. Points of the outline are built as (a, b): a along its height, b across it.
#include <algorithm>
#include <cmath>

#include "curves/curves.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "motion/interp/tool_outlines.h"
#include "motion/tool/tool.h"
#include "occurrence/coord_frames.h"
#include "services/shared/path_offsets.h"
#include "services/shared/value_tests.h"

namespace {

constexpr double HALF_TURN = 3.141592653589793;
constexpr double QUARTER_TURN = 1.5707963267948966;
// The tolerance kind of the angle ranges and of the sense and full-turn tests; the sense bound of
// a circle's axis; corner arcs of this radius or less are not drawn; side angles within this of 0
// rise straight up.
constexpr std::int32_t ANGLE_TOLERANCE_ENTRY = 0;
constexpr double SENSE_BOUND = 0.0;
constexpr double MINIMUM_RADIUS = 1.0e-9;
constexpr double FLAT_ANGLE = 1.0e-12;
// The shape's parameters of the outline drawn whole: the height its sides rise to and the offsets
// of the two lines across the trapezoid.
constexpr std::int32_t FLAT_SIDE_HEIGHT = 4;
constexpr std::int32_t FLAT_FIRST_OFFSET = 6;
constexpr std::int32_t FLAT_SECOND_OFFSET = 7;
// The corner arcs of the filleted outline run from H1 - (side angle) to H2 (corner A) and from H2
// to (side angle) + a full turn (corner B), in the outline's own directions.
constexpr double CORNER_A_FROM = HALF_TURN;             // H1
constexpr double CORNER_TURN = 3 * QUARTER_TURN;        // H2
// Control points by the orientation index: a corner of the base, or the middle of the base.
constexpr std::int32_t CONTROL_FIRST_CORNER = 1;
constexpr std::int32_t CONTROL_MIDDLE = 2;

struct flat_outline {
    double points[6][3];  // placed points 1 to 6 (the trapezoid uses 1 to 4)
    double control[3];    // the placed control point
    double p[11];         // the shape's parameters, p[k] for k = 1 to 10
    double r_a = 0.0, r_b = 0.0;
    std::int32_t index = 0;  // the orientation index k
    double end[3];
    double shift[2] = {0.0, 0.0};  // brings the control point onto the end point
};

double flat_parameter(const tool_shape* shape, std::int32_t k) {
    return shape->parameters[k - 1];
}

std::int32_t flat_orientation_index(const std::int32_t* codes) {
    const std::int32_t corner = codes[ORIENTATION_CORNER_WORD - 1];
    return codes[ORIENTATION_SIDE_WORD - 1] == 1 ? corner : 4 - corner;
}

// The local point (a, b), shifted to the control point, placed at the end point turned by p10.
void flat_local(const flat_outline& o, double a, double b, double out[3]) {
    const double c = std::cos(o.p[10]), s = std::sin(o.p[10]);
    a += o.shift[0];
    b += o.shift[1];
    out[0] = o.end[0] + b * c + a * s;
    out[1] = o.end[1] + a * c - b * s;
    out[2] = o.end[2];
}

// Places the local points of the outline.
void flat_place(flat_outline& o, const double local[][2], std::int32_t count, const double shift[2]) {
    std::copy_n(shift, 2, o.shift);
    for (std::int32_t k = 0; k < count; ++k) flat_local(o, local[k][0], local[k][1], o.points[k]);
    // The shift brings the chosen point onto the control point, which is the end point itself.
    std::copy_n(o.end, 3, o.control);
}

// A side rising at the angle from the base reaches this far along the height; a side whose angle
// is 0 has no extent (it would lie along the base, infinitely far out).
double flat_side_extent(double width_change, double angle) {
    const double tangent = std::tan(angle);
    if (std::abs(angle) <= FLAT_ANGLE || !std::isfinite(tangent) || tangent == 0.0) return 0.0;
    return width_change / tangent;
}

flat_outline flat_trapezoid(const double end[3], const std::int32_t* codes, const tool_shape* shape) {
    flat_outline o{};
    for (std::int32_t k = 1; k <= 10; ++k) o.p[k] = flat_parameter(shape, k);
    std::copy_n(end, 3, o.end);
    o.index = flat_orientation_index(codes);
    const double hb = o.p[1] * FLAT_HALF_FACTOR, ht = o.p[2] * FLAT_HALF_FACTOR;
    const double h1 = flat_side_extent(hb - ht, o.p[5]), h2 = flat_side_extent(hb - ht, o.p[3]);
    const double local[4][2] = {{h1, ht}, {0.0, hb}, {0.0, -hb}, {h2, -ht}};
    double shift[2] = {0.0, 0.0};
    if (o.index == CONTROL_FIRST_CORNER)
        shift[1] = -hb;
    else if (o.index != CONTROL_MIDDLE)
        shift[1] = hb;
    flat_place(o, local, 4, shift);
    return o;
}

flat_outline flat_filleted(const double end[3], const std::int32_t* codes, const tool_shape* shape) {
    flat_outline o{};
    for (std::int32_t k = 1; k <= 10; ++k) o.p[k] = flat_parameter(shape, k);
    std::copy_n(end, 3, o.end);
    o.index = flat_orientation_index(codes);
    const bool plain = codes[ORIENTATION_SIDE_WORD - 1] == 1;
    o.r_a = plain ? o.p[2] : o.p[3];
    o.r_b = plain ? o.p[3] : o.p[2];
    const double hw = o.p[1] * FLAT_HALF_FACTOR;
    const double m = 1.0 - std::cos(o.p[5]), s = std::sin(o.p[5]);
    const double ra = o.r_a, rb = o.r_b;
    const double local[6][2] = {{ra * (1.0 + s), ra * m - hw}, {0.0, ra - hw}, {0.0, hw - rb},
                                {rb * (1.0 + s), hw - m * rb}, {rb, hw - rb},  {ra, ra - hw}};
    double shift[2] = {0.0, 0.0};
    if (o.index == CONTROL_FIRST_CORNER) {
        shift[0] = -ra;
        shift[1] = -(ra - hw);
    } else if (o.index != CONTROL_MIDDLE) {
        shift[0] = -rb;
        shift[1] = -(hw - rb);
    }
    flat_place(o, local, 6, shift);
    return o;
}

void flat_arc(double start, double end, const double centre[3], double radius) {
    const double record[6] = {start, end, centre[0], centre[1], centre[2], radius};
    double end_out[3];
    std::int32_t drawn = 0;
    arc_draw(record, end_out, &drawn);
}

bool flat_radius_drawn(double radius) {
    const std::int32_t kind = ANGLE_TOLERANCE_ENTRY;
    return within_tolerance_above(&radius, &MINIMUM_RADIUS, &kind) == 0;
}

double flat_wrapped(double angle) {
    angle = std::fmod(angle, OUTLINE_FULL_TURN);
    return angle < 0.0 ? angle + OUTLINE_FULL_TURN : angle;
}

// The angle (in [0, 2 pi)) lies in [low, high], also when the range reaches past a full turn.
bool flat_within(double angle, double low, double high) {
    for (const double a : {angle, angle + OUTLINE_FULL_TURN}) {
        if (value_negligible_test(&a, &low, &ANGLE_TOLERANCE_ENTRY) != 0 &&
            within_tolerance_above(&a, &high, &ANGLE_TOLERANCE_ENTRY) != 0)
            return true;
    }
    return false;
}
// The same with the lower bound left out: the first side's lines of the trapezoid take the top
// corner where both of its corners are equally far out, the second side the base corner.
bool flat_within_above(double angle, double low, double high) {
    for (const double a : {angle, angle + OUTLINE_FULL_TURN}) {
        if (within_tolerance_above(&a, &low, &ANGLE_TOLERANCE_ENTRY) == 0 &&
            within_tolerance_above(&a, &high, &ANGLE_TOLERANCE_ENTRY) != 0)
            return true;
    }
    return false;
}

// The direction of travel in the outline's own directions (the move's angle plus the rotation).
double flat_travel_direction(const flat_outline& o, const double start[3]) {
    double dx = o.end[0] - start[0], dy = o.end[1] - start[1];
    double angle = 0.0;
    angle_of_vector_2d(&dy, &dx, &angle);
    return flat_wrapped(angle + o.p[10]);
}

// A point of the outline and where it was at the start of the move.
void flat_travelled(const double point[3], const double start[3], const double end[3]) {
    const double from[3] = {point[0] - (end[0] - start[0]), point[1] - (end[1] - start[1]),
                            point[2]};
    outline_segment(from, point);
}

// The travel of a filleted corner (its centre, radius) drawn on the side.
void flat_corner_travel(const double centre[3], const double start[3], const double end[3],
                   double radius, std::int32_t side) {
    const double from[3] = {centre[0] - (end[0] - start[0]), centre[1] - (end[1] - start[1]),
                            centre[2]};
    double a[3], b[3];
    path_offset_segment(&side, from, centre, &radius, a, b);
    outline_segment(a, b);
}

// The start and end angles about the centre of a point that travelled with the outline from the
// move's start to its end: the arc runs with the circle's sense, a full turn when it does not
// advance.
void flat_travel_angles(const double point[3], const double shifted_centre[3], const double start[3],
                   const double end[3], const double axis[3], double angles[2]) {
    double sx = point[0] + (start[0] - end[0]) - shifted_centre[0];
    double sy = point[1] + (start[1] - end[1]) - shifted_centre[1];
    double ex = point[0] - shifted_centre[0], ey = point[1] - shifted_centre[1];
    double t_start = 0.0, t_end = 0.0;
    angle_of_vector_2d(&sy, &sx, &t_start);
    angle_of_vector_2d(&ey, &ex, &t_end);
    const bool forward = within_tolerance_above(&axis[2], &SENSE_BOUND, &ANGLE_TOLERANCE_ENTRY) == 0;
    angles[0] = forward ? t_start : t_end;
    angles[1] = forward ? t_end : t_start;
    if (within_tolerance_above(&angles[1], &angles[0], &ANGLE_TOLERANCE_ENTRY) != 0) angles[1] += OUTLINE_FULL_TURN;
}

void flat_offset_centre(const double centre[3], const double point[3], const double control[3],
                   double out[3]) {
    for (std::int32_t k = 0; k < 2; ++k) out[k] = centre[k] + point[k] - control[k];
    out[2] = centre[2];
}

// The filleted outline's base and the corner arcs whose radius is drawn.
void flat_filleted_draw(const flat_outline& o) {
    polyline_begin();
    outline_segment(o.points[1], o.points[2]);
    polyline_end();
}
void flat_corner_arcs(const flat_outline& o) {
    const double turn = o.p[10], side = o.p[5];
    if (flat_radius_drawn(o.r_a)) flat_arc(CORNER_A_FROM - side - turn, CORNER_TURN - turn, o.points[5], o.r_a);
    if (flat_radius_drawn(o.r_b)) flat_arc(CORNER_TURN - turn, side + OUTLINE_FULL_TURN - turn, o.points[4], o.r_b);
}

}  // namespace

void outline_segment(const double from[3], const double to[3]) {
    const double ends[6] = {from[0], from[1], from[2], to[0], to[1], to[2]};
    double window[6];
    std::int32_t visible = 0;
    pick_test_segment(ends, window, &visible);
}

std::int32_t linear_move_outline_trapezoid(const double transform[9], const double points[6],
                                           const std::int32_t* counter,
                                           const std::int32_t* orientation_codes,
                                           const tool_shape* shape) {
    const flat_outline o = flat_trapezoid(&points[3], orientation_codes, shape);
    display_matrix_push(transform);
    polyline_begin();
    outline_segment(o.points[0], o.points[1]);
    outline_segment(o.points[1], o.points[2]);
    outline_segment(o.points[2], o.points[3]);
    if (*counter != 0) {
        // Each side's line starts at the corner outermost across the move: the base corner while
        // the direction across the move points between the base and that side, else the top one.
        const double t = flat_travel_direction(o, points);
        const double p3 = o.p[3], p5 = o.p[5];
        const bool base_first = flat_within_above(t, 0.0, p5 + QUARTER_TURN) ||
                                flat_within_above(t, HALF_TURN, p5 + 3 * QUARTER_TURN);
        const bool base_second = flat_within(t, QUARTER_TURN - p3, HALF_TURN) ||
                                 flat_within(t, 3 * QUARTER_TURN - p3, OUTLINE_FULL_TURN);
        flat_travelled(base_first ? o.points[1] : o.points[0], points, &points[3]);
        flat_travelled(base_second ? o.points[2] : o.points[3], points, &points[3]);
    }
    polyline_end();
    double end[3] = {points[3], points[4], points[5]};
    display_matrix_pop(end);
    return 0;
}

std::int32_t linear_move_outline_filleted(const double transform[9], const double points[6],
                                          const std::int32_t* counter,
                                          const std::int32_t* orientation_codes,
                                          const tool_shape* shape) {
    const flat_outline o = flat_filleted(&points[3], orientation_codes, shape);
    display_matrix_push(transform);
    polyline_begin();
    outline_segment(o.points[1], o.points[2]);
    if (*counter != 0) {
        // A corner's travel touches its arc while the direction across the move lies within the
        // arc's directions, else it runs from the point where the arc meets the side.
        const double t = flat_travel_direction(o, points);
        const double p5 = o.p[5];
        const double* start = points;
        const double* end = &points[3];
        if (flat_within(t, QUARTER_TURN - p5, HALF_TURN))
            flat_corner_travel(o.points[5], start, end, o.r_a, PATH_SIDE_LEFT);
        else if (flat_within(t, 3 * QUARTER_TURN - p5, OUTLINE_FULL_TURN))
            flat_corner_travel(o.points[5], start, end, o.r_a, PATH_SIDE_RIGHT);
        else
            flat_travelled(o.points[0], start, end);
        if (flat_within(t, 0.0, p5 + QUARTER_TURN))
            flat_corner_travel(o.points[4], start, end, o.r_b, PATH_SIDE_RIGHT);
        else if (flat_within(t, HALF_TURN, p5 + 3 * QUARTER_TURN))
            flat_corner_travel(o.points[4], start, end, o.r_b, PATH_SIDE_LEFT);
        else
            flat_travelled(o.points[3], start, end);
    }
    polyline_end();
    flat_corner_arcs(o);
    double end[3] = {points[3], points[4], points[5]};
    display_matrix_pop(end);
    return 0;
}

std::int32_t circular_move_outline_trapezoid(const double transform[9], const double points[6],
                                             const double centre[3], const double axis[3],
                                             const std::int32_t* orientation_codes,
                                             const tool_shape* shape) {
    const double* start = points;
    const double* end = &points[3];
    const flat_outline o = flat_trapezoid(end, orientation_codes, shape);
    display_matrix_push(transform);
    polyline_begin();
    outline_segment(o.points[0], o.points[1]);
    outline_segment(o.points[1], o.points[2]);
    outline_segment(o.points[2], o.points[3]);
    polyline_end();
    // Every point of the outline travels on a circle about the centre shifted by its offset from
    // the control point; corners 1 and 4 bound the band.
    double ca[3], cb[3], angles[2];
    flat_offset_centre(centre, o.points[1], o.control, ca);
    flat_offset_centre(centre, o.points[2], o.control, cb);
    flat_travel_angles(o.points[1], ca, start, end, axis, angles);
    const double radius = std::hypot(o.points[1][0] - ca[0], o.points[1][1] - ca[1]);
    double path_a[3], path_b[3];
    flat_offset_centre(ca, o.points[0], o.points[1], path_a);
    flat_offset_centre(cb, o.points[3], o.points[2], path_b);
    path_a[2] = path_b[2] = end[2];
    flat_arc(angles[0], angles[1], path_a, radius);
    flat_arc(angles[0], angles[1], path_b, radius);
    double at[3] = {end[0], end[1], end[2]};
    display_matrix_pop(at);
    return 0;
}

std::int32_t circular_move_outline_filleted(const double transform[9], const double points[6],
                                            const double centre[3], const double axis[3],
                                            const std::int32_t* orientation_codes,
                                            const tool_shape* shape) {
    const double* start = points;
    const double* end = &points[3];
    const flat_outline o = flat_filleted(end, orientation_codes, shape);
    display_matrix_push(transform);
    flat_filleted_draw(o);
    flat_corner_arcs(o);
    double ca[3], cb[3], angles[2];
    flat_offset_centre(centre, o.points[5], o.control, ca);
    flat_offset_centre(centre, o.points[4], o.control, cb);
    flat_travel_angles(o.points[5], ca, start, end, axis, angles);
    const double r0 = std::hypot(o.points[5][0] - ca[0], o.points[5][1] - ca[1]);
    // The outer travel follows corner A's arc while the outward direction lies within its
    // directions, the inner one corner B's while the inward direction lies within B's.
    const double u_start = flat_wrapped(angles[0] + o.p[10]), u_end = flat_wrapped(angles[1] + o.p[10]);
    const double p5 = o.p[5];
    double centre_a[3], centre_b[3];
    double radius_a = r0, radius_b = r0;
    if (flat_within(u_start, CORNER_A_FROM - p5, CORNER_TURN) &&
        flat_within(u_end, CORNER_A_FROM - p5, CORNER_TURN)) {
        std::copy_n(ca, 3, centre_a);
        radius_a = r0 + o.r_a;
    } else {
        flat_offset_centre(ca, o.points[0], o.points[5], centre_a);
    }
    const double v_start = flat_wrapped(u_start + HALF_TURN), v_end = flat_wrapped(u_end + HALF_TURN);
    auto inward_on_b = [&](double v) {
        return flat_within(v, CORNER_TURN, OUTLINE_FULL_TURN) || flat_within(v, 0.0, p5);
    };
    if (inward_on_b(v_start) && inward_on_b(v_end)) {
        std::copy_n(cb, 3, centre_b);
        radius_b = r0 - o.r_b;
    } else {
        flat_offset_centre(cb, o.points[3], o.points[4], centre_b);
    }
    centre_a[2] = centre_b[2] = end[2];
    flat_arc(angles[0], angles[1], centre_a, radius_a);
    flat_arc(angles[0], angles[1], centre_b, radius_b);
    double at[3] = {end[0], end[1], end[2]};
    display_matrix_pop(at);
    return 0;
}

std::int32_t flat_outline_whole_draw(const double point[3], const std::int32_t* orientation_codes,
                                     const tool_shape* shape) {
    const double height = flat_parameter(shape, FLAT_SIDE_HEIGHT);
    double from[3], to[3];
    auto local_segment = [&](const flat_outline& o, double a0, double b0, double a1, double b1) {
        flat_local(o, a0, b0, from);
        flat_local(o, a1, b1, to);
        outline_segment(from, to);
    };
    polyline_begin();
    if (shape->variant != 0) {
        const flat_outline o = flat_trapezoid(point, orientation_codes, shape);
        const double hb = o.p[1] * FLAT_HALF_FACTOR;
        outline_segment(o.points[0], o.points[1]);
        outline_segment(o.points[1], o.points[2]);
        outline_segment(o.points[2], o.points[3]);
        // A side that stands straight up from the base rises to the side height.
        if (std::abs(o.p[5]) <= FLAT_ANGLE && height != 0.0) local_segment(o, 0.0, hb, height, hb);
        if (std::abs(o.p[3]) <= FLAT_ANGLE && height != 0.0)
            local_segment(o, 0.0, -hb, height, -hb);
        // The two lines across the base's width at their offsets from it.
        for (const std::int32_t k : {FLAT_FIRST_OFFSET, FLAT_SECOND_OFFSET})
            if (o.p[k] != 0.0) local_segment(o, o.p[k], hb, o.p[k], -hb);
        polyline_end();
        return 0;
    }
    const flat_outline o = flat_filleted(point, orientation_codes, shape);
    // The flanks leave the corner arcs along their tangents and are carried up to the side
    // height, where a top line closes the outline.
    const double hw = o.p[1] * FLAT_HALF_FACTOR, ra = o.r_a, rb = o.r_b;
    const double m = 1.0 - std::cos(o.p[5]), s = std::sin(o.p[5]), c = std::cos(o.p[5]);
    const double start_a[2] = {ra * (1.0 + s), ra * m - hw}, start_b[2] = {rb * (1.0 + s), hw - m * rb};
    const bool flanks = c > FLAT_ANGLE && height > start_a[0] && height > start_b[0];
    double top_a[2] = {}, top_b[2] = {};
    if (flanks) {
        top_a[0] = top_b[0] = height;
        top_a[1] = start_a[1] + (height - start_a[0]) * s / c;
        top_b[1] = start_b[1] - (height - start_b[0]) * s / c;
        local_segment(o, top_a[0], top_a[1], start_a[0], start_a[1]);
    }
    outline_segment(o.points[1], o.points[2]);
    if (flanks) {
        local_segment(o, start_b[0], start_b[1], top_b[0], top_b[1]);
        local_segment(o, top_b[0], top_b[1], top_a[0], top_a[1]);
    }
    polyline_end();
    flat_corner_arcs(o);
    return 0;
}
