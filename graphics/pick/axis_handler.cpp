// The handler of class 196: an axis drawn as a segment with a cone at its end. In software the
// cone is its base circle and the two silhouette lines from the circle to the apex as the view sees
// them, with the parts of the axis and of the circle that the cone hides left out.
#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "graphics/display/device.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/class_shapes.h"
#include "graphics/pick/primitive_tests.h"
#include "services/shared/axis_cone.h"
#include "services/shared/point_capture.h"

namespace {
// The head: at most this long (times the model's unit factor) and at most this share of the axis,
// its radius this share of its length.
constexpr double AXIS_HEAD_LENGTH = 0.5;
constexpr double AXIS_HEAD_RATIO = 0.2;
constexpr double AXIS_HEAD_RADIUS_RATIO = 0.3;
constexpr double AXIS_FULL_TURN = 2.0 * M_PI;
constexpr std::int32_t AXIS_LINE_STYLE = 1;
// With the device viewing, the axis shape is drawn as a wireframe.
constexpr std::int32_t AXIS_SURFACE_WANTED = 0;
// Line-plane answers: one crossing, the line along the plane.
constexpr std::int32_t AXIS_PLANE_CROSSED = 2;
constexpr std::int32_t AXIS_IN_PLANE = 3;
// Tangent answers: the point outside the circle, both tangent points found.
constexpr std::int32_t AXIS_TANGENTS_FOUND = 3;
constexpr std::int32_t AXIS_TOLERANCE_KIND = TOLERANCE_BASE_KIND;

double axis_dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// A point in the frame's coordinates (frame: three axes by rows), and back.
void axis_into_frame(const double frame[9], const double p[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = axis_dot(frame + 3 * i, p);
}
void axis_from_frame(const double frame[9], const double p[3], double out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = frame[i] * p[0] + frame[3 + i] * p[1] + frame[6 + i] * p[2];
}
bool axis_near_zero(double value) {
    const double zero = 0.0;
    std::int32_t near = 0;
    (void)within_tolerance(&value, &zero, &AXIS_TOLERANCE_KIND, &near);
    return near != 0;
}
// A segment in a polyline of its own: whether a part showed, and the start of that part.
bool axis_segment_shown(const double from[3], const double to[3], double start_out[3]) {
    const double segment[6] = {from[0], from[1], from[2], to[0], to[1], to[2]};
    double piece[6];
    std::int32_t visible = 0;
    (void)polyline_begin();
    (void)pick_test_segment(segment, piece, &visible);
    (void)polyline_end();
    if (visible != 0) std::copy(piece, piece + 3, start_out);
    return visible != 0;
}
}  // namespace

std::int32_t pick_class_196(const entity_tag* tag, double point[3], std::int32_t* status,
                            std::int32_t* hit) {
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    const bool collecting = pick_report_active() != 0;
    double axis[6] = {};
    (void)class196_axis_get(tag, axis);
    const double* d = axis + 3;
    if (axis_near_zero(std::sqrt(axis_dot(d, d)))) return 0;
    double ends[6] = {};
    (void)class196_points_get(tag, ends);
    const double* p1 = ends;
    const double* p2 = ends + 3;
    const double length = std::hypot(p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]);
    const double unit = view_mapping_settings_get().unit_factor;
    const double head = std::min(unit * AXIS_HEAD_LENGTH, length * AXIS_HEAD_RATIO);
    const double radius = head * AXIS_HEAD_RADIUS_RATIO;
    const double shaft = length - head;
    double base[3], apex[3];
    for (int k = 0; k < 3; ++k) {
        base[k] = p1[k] + shaft * d[k];
        apex[k] = p1[k] + length * d[k];
    }
    double frame[9];
    frame_from_normal(d, frame);
    double centre[3];
    axis_into_frame(frame, base, centre);
    double turned_back[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) turned_back[3 * i + j] = frame[3 * j + i];
    const auto report = [&] {
        if (!collecting) return;
        const std::int32_t word = static_cast<std::int32_t>(*tag);
        pick_report_piece(&word, p1, p2);
    };

    if (view_mapping_get().perspective_on != 0 && device_does_viewing() == 0) {
        axis_cone_perspective_draw(&shaft, &length, &radius, p1, p2, d, frame, point, hit);
        report();
        return 0;
    }
    if (device_does_viewing() != 0) {
        double rim[3];
        const double rim_local[3] = {centre[0] + radius, centre[1], centre[2]};
        axis_from_frame(frame, rim_local, rim);
        const double profile[6] = {apex[0], apex[1], apex[2], rim[0], rim[1], rim[2]};
        std::int32_t visible = 0;
        (void)pick_test_axis_shape(profile, d, p1, apex, &AXIS_SURFACE_WANTED, &visible);
        *hit = visible != 0 ? 1 : 0;
        for (int k = 0; k < 3; ++k) point[k] = p1[k] + shaft * AXIS_HEAD_RATIO * d[k];
        return 0;
    }

    // Software: the viewing direction is the third row of the view's rotation (along z for a
    // view without one).
    const double* row = view_mapping_get().rotation + 6;
    double view[3] = {row[0], row[1], row[2]};
    const double view_length = std::sqrt(axis_dot(view, view));
    if (view_length > 0.0) {
        for (double& v : view) v /= view_length;
    } else {
        view[0] = view[1] = 0.0;
        view[2] = 1.0;
    }
    std::int32_t crossing = 0;
    double seen_from[3] = {};
    (void)line_intersect_plane_point_normal(apex, view, base, d, &crossing, seen_from);
    if (crossing == AXIS_IN_PLANE) return 0;
    pen_set_line_style(&AXIS_LINE_STYLE);

    // Silhouettes, from the tangent points of the base circle to the apex.
    std::int32_t tangents = 0;
    double t1[3] = {0, 0, centre[2]}, t2[3] = {0, 0, centre[2]};
    bool silhouettes = true;
    if (crossing == AXIS_PLANE_CROSSED) {
        double from[3];
        axis_into_frame(frame, seen_from, from);
        (void)circle_tangent_points_2d(centre, &radius, from, &tangents, t1, t2);
        t1[2] = t2[2] = centre[2];
        silhouettes = tangents >= AXIS_TANGENTS_FOUND;
    } else {
        const double side[3] = {d[1] * view[2] - d[2] * view[1], d[2] * view[0] - d[0] * view[2],
                                d[0] * view[1] - d[1] * view[0]};
        double side_local[3];
        axis_into_frame(frame, side, side_local);
        for (int k = 0; k < 2; ++k) {
            t1[k] = centre[k] + radius * side_local[k];
            t2[k] = centre[k] - radius * side_local[k];
        }
    }
    if (silhouettes) {
        (void)polyline_begin();
        for (const double* t : {t1, t2}) {
            double from[3];
            axis_from_frame(frame, t, from);
            const double segment[6] = {from[0], from[1], from[2], apex[0], apex[1], apex[2]};
            double piece[6];
            std::int32_t visible = 0;
            (void)pick_test_segment(segment, piece, &visible);
            if (visible == 0) continue;
            *hit = 1;
            std::copy(piece, piece + 3, point);
        }
        (void)polyline_end();
    }

    // What the cone hides: looking at its base the axis is wholly seen; looking at its apex the
    // base circle is cut to its part behind the silhouettes and the axis to its part outside the
    // cone.
    const double c = axis_dot(d, view);
    double arc[6] = {0.0, AXIS_FULL_TURN, centre[0], centre[1], centre[2], radius};
    double axis_start[3];
    if (c <= 0.0) {
        if (axis_segment_shown(p1, base, axis_start)) {
            *hit = 1;
            std::copy(axis_start, axis_start + 3, point);
        }
    } else {
        if (tangents == AXIS_TANGENTS_FOUND) {
            double a1 = 0.0, a2 = 0.0;
            const double v1[2] = {t1[0] - centre[0], t1[1] - centre[1]};
            const double v2[2] = {t2[0] - centre[0], t2[1] - centre[1]};
            (void)angle_of_vector_2d(&v1[1], &v1[0], &a1);
            (void)angle_of_vector_2d(&v2[1], &v2[0], &a2);
            if (a2 <= a1) a2 += AXIS_FULL_TURN;
            arc[0] = a1;
            arc[1] = a2;
        }
        const double k = shaft / std::sqrt(radius * radius + shaft * shaft);
        if (c <= k) {
            // Straight at the eye (no sine) nothing of the axis is hidden by the side of the cone.
            const double sine = std::sqrt(std::max(0.0, 1.0 - c * c));
            const double reach = sine > 0.0 ? shaft - radius * c / sine : shaft;
            double end[3];
            for (int i = 0; i < 3; ++i) end[i] = p1[i] + reach * d[i];
            if (axis_segment_shown(p1, end, axis_start)) {
                *hit = 1;
                std::copy(axis_start, axis_start + 3, point);
            }
        }
    }
    double circle_end[3];
    std::int32_t circle_shown = 0;
    (void)polyline_begin();
    (void)pick_test_with_transform(arc, turned_back, circle_end, &circle_shown);
    (void)polyline_end();
    if (circle_shown != 0 && *hit == 0) {
        *hit = 1;
        std::copy(circle_end, circle_end + 3, point);
    }
    report();
    return 0;
}
