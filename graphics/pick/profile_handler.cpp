// The handler of planar profiles (class 140): the outline of its vertices in the profile's plane,
// its marks (circles, rectangles and slots) and the loops of its loop list.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/class_shapes.h"
#include "graphics/pick/curve_tests.h"
#include "graphics/pick/placement_guard.h"
#include "services/shared/point_capture.h"

namespace {
// The two fractions of a mark's sizes its corners and axis points lie at.
constexpr double MARK_NEAR_FRACTION = -0.5;
constexpr double MARK_FAR_FRACTION = 0.5;
// Mark kinds: a rectangle, a slot shortened by its width, a square and a circle; any other kind
// is a slot.
constexpr std::int32_t PROFILE_MARK_RECTANGLE = 1;
constexpr std::int32_t PROFILE_MARK_SHORT_SLOT = 2;
constexpr std::int32_t PROFILE_MARK_SQUARE = 3;
constexpr std::int32_t PROFILE_MARK_CIRCLE = 4;
// The half circles that end a slot, about its near and its far axis point, turn from these.
constexpr double SLOT_NEAR_START = 1.5707963267948966;
constexpr double SLOT_FAR_START = -1.5707963267948966;
constexpr double SLOT_HALF_TURN = 3.141592653589793;

// A mark: its kind, its position (x, y in the plane), its two sizes and its angle.
struct ProfileMark {
    std::int32_t kind;
    double x, y, s1, s2, angle;
};

// A point of the mark: the offset turned by the mark's angle about its position.
void profile_mark_point(const ProfileMark& m, const double origin[3], double dx, double dy,
                        double out[3]) {
    const double c = std::cos(m.angle), s = std::sin(m.angle);
    out[0] = origin[0] + m.x + c * dx - s * dy;
    out[1] = origin[1] + m.y + s * dx + c * dy;
    out[2] = origin[2];
}

void profile_mark_polyline(const ProfileMark& m, const double origin[3], const double (*offsets)[2],
                           int count, bool closed) {
    (void)polyline_begin();
    double at[3], window[3], start[3], end[3];
    std::int32_t shown = 0, drawn = 0;
    profile_mark_point(m, origin, offsets[0][0], offsets[0][1], at);
    (void)display_move_to(at, window, &shown);
    for (int k = 1; k <= (closed ? count : count - 1); ++k) {
        const double* o = offsets[k % count];
        profile_mark_point(m, origin, o[0], o[1], at);
        (void)display_line_to(at, start, &shown, end, &drawn);
    }
    (void)polyline_end();
}

void profile_mark_arc(const ProfileMark& m, const double origin[3], double dx, double from,
                      double to, double radius) {
    double centre[3];
    profile_mark_point(m, origin, dx, 0.0, centre);
    const double arc[6] = {from + m.angle, to + m.angle, centre[0], centre[1], centre[2], radius};
    double end[3];
    std::int32_t drawn = 0;
    (void)arc_draw(arc, end, &drawn);
}

void profile_mark_draw(ProfileMark m, const double origin[3]) {
    const double a = MARK_NEAR_FRACTION, b = MARK_FAR_FRACTION;
    if (m.kind == PROFILE_MARK_CIRCLE) {
        profile_mark_arc(m, origin, 0.0, 0.0, CURVE_FULL_TURN, b * m.s1);
        return;
    }
    if (m.kind == PROFILE_MARK_SQUARE) {
        m.s2 = m.s1;
        m.kind = PROFILE_MARK_RECTANGLE;
    }
    if (m.kind == PROFILE_MARK_RECTANGLE) {
        const double corners[4][2] = {
            {a * m.s1, a * m.s2}, {b * m.s1, a * m.s2}, {b * m.s1, b * m.s2}, {a * m.s1, b * m.s2}};
        profile_mark_polyline(m, origin, corners, 4, true);
        return;
    }
    if (m.kind == PROFILE_MARK_SHORT_SLOT) m.s1 -= m.s2;
    const double first[2][2] = {{a * m.s1, a * m.s2}, {b * m.s1, a * m.s2}};
    const double second[2][2] = {{b * m.s1, b * m.s2}, {a * m.s1, b * m.s2}};
    profile_mark_polyline(m, origin, first, 2, false);
    profile_mark_polyline(m, origin, second, 2, false);
    profile_mark_arc(m, origin, a * m.s1, SLOT_NEAR_START, SLOT_NEAR_START + SLOT_HALF_TURN,
                     b * m.s2);
    profile_mark_arc(m, origin, b * m.s1, SLOT_FAR_START, SLOT_FAR_START + SLOT_HALF_TURN,
                     b * m.s2);
}
}  // namespace

std::int32_t pick_class_140(const entity_tag* tag, double point[3], std::int32_t* status,
                            std::int32_t* hit) {
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    const std::int32_t vertices = entity_list_count_e(tag) - 1;  // after the origin's row
    if (vertices < 1) return 0;
    double origin[3] = {};
    entity_position_get(tag, origin);
    double rows_of_frame[9], placement[9];
    entity_orientation_matrix_get_ref(tag, rows_of_frame);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) placement[3 * i + j] = rows_of_frame[3 * j + i];
    placement_guard placed(placement);

    // The outline: its first vertex is always an outline point.
    std::vector<double> rows(static_cast<std::size_t>(3 * vertices));
    for (std::int32_t v = 0; v < vertices; ++v) {
        const std::int32_t row = v + 2;
        (void)entity_reals_get_at_b(tag, &row, rows.data() + 3 * v);
    }
    const profile_loop_result outline = profile_loop_draw(tag, origin, rows.data(), vertices, true);
    if (outline.visible != 0) {
        *hit = 1;
        std::copy(outline.first_end, outline.first_end + 3, point);
    }

    // The marks; they do not hit.
    const attribute_key kinds_key = PROFILE_MARK_KINDS, values_key = PROFILE_MARK_VALUES;
    const std::int32_t marks =
        std::min(attr_value_count(tag, &kinds_key), attr_value_count(tag, &values_key));
    for (std::int32_t m = 1; m <= marks; ++m) {
        ProfileMark mark{};
        double values[5] = {};
        const std::int32_t one = 1;
        attr_get_int_rows(tag, &kinds_key, &m, &one, &mark.kind);
        attr_get_double_rows(tag, &values_key, &m, &one, values);
        mark.x = values[0];
        mark.y = values[1];
        mark.s1 = values[2];
        mark.s2 = values[3];
        mark.angle = values[4];
        profile_mark_draw(mark, origin);
    }

    // The loop list: a visible loop hits without moving the point.
    const attribute_key loop_key = PROFILE_LOOP_COUNTS;
    if (attr_value_count(tag, &loop_key) > 0) {
        double scratch[3] = {};
        std::int32_t loops_visible = 0;
        (void)pick_test_planar_profile(tag, scratch, &loops_visible);
        if (loops_visible != 0) *hit = 1;
    }
    double scratch[3] = {};
    placed.pop(scratch);
    const std::int32_t word = static_cast<std::int32_t>(*tag);
    pick_report_point(&word, point);
    return 0;
}
