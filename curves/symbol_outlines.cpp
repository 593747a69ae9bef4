// Point symbols as the segments and arcs that draw them, and the end of an annotation's leader:
// the display pipeline and the drawing export draw a symbol's outline; the curve header loader
// treats a leader as the line through its last two points.
#include <cmath>
#include <vector>

#include "access/access.h"
#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "services/shared/model_services.h"

namespace {

constexpr double PI = 3.141592653589793;
// The symbol's size is its diameter.
constexpr double SIZE_FACTOR = 0.5;
// The middle line of a square runs from mid-side to mid-side: at the corner radius over the
// square root of 2.
constexpr double MID_SIDE_CONSTANT = 2.0;
// The second line of the circle with a cross, about the symbol's angle.
constexpr double CROSS_FROM = PI / 2.0;
constexpr double CROSS_TO = 3.0 * PI / 2.0;
// The slot's half circles span a quarter turn either side of the symbol axis.
constexpr double SLOT_A1 = -PI / 2.0;
constexpr double SLOT_A2 = PI / 2.0;

constexpr std::int32_t KIND_CIRCLE = 1;
constexpr std::int32_t KIND_SQUARE = 3;
constexpr std::int32_t KIND_SQUARE_LINED = 4;
constexpr std::int32_t KIND_HEXAGON = 5;
constexpr std::int32_t KIND_HEXAGON_LINED = 6;
constexpr std::int32_t KIND_TRIANGLE_A = 7;
constexpr std::int32_t KIND_TRIANGLE_B = 8;
constexpr std::int32_t KIND_CROSSED = 9;
constexpr std::int32_t KIND_SLOT = 10;

constexpr std::int32_t LEADER_ITEM_KIND = 1;  // the item kind whose rows carry the row code
constexpr std::int32_t LEADER_CODE = 9;

// The outline under construction: segments as pairs of points, arcs as five doubles each.
struct Outline {
    const double* centre;
    double radius;
    std::int32_t* segments;
    double* points;
    std::int32_t* arc_count;
    double* arcs;

    void point_at(double angle, double radius_here, double* out) const {
        polar_point(centre, &radius_here, &angle, out);
    }
    void segment(const double* p, const double* q) {
        double* slot = points + 4 * *segments;
        slot[0] = p[0];
        slot[1] = p[1];
        slot[2] = q[0];
        slot[3] = q[1];
        ++*segments;
    }
    // The segment through the centre from the angle to the opposite one, at the radius.
    void diameter(double from, double to, double radius_here) {
        double p[2], q[2];
        point_at(from, radius_here, p);
        point_at(to, radius_here, q);
        segment(p, q);
    }
    void arc(const double* at, double arc_radius, double start, double end) {
        double* record = arcs + 5 * *arc_count;
        record[0] = at[0];
        record[1] = at[1];
        record[2] = arc_radius;
        record[3] = start;
        record[4] = end;
        ++*arc_count;
    }
    // n sides, the first vertex at the angle.
    void polygon(std::int32_t n, double first) {
        double previous[2];
        point_at(first, radius, previous);
        for (std::int32_t k = 1; k <= n; ++k) {
            double next[2];
            point_at(first + k * FULL_TURN / n, radius, next);
            segment(previous, next);
            previous[0] = next[0];
            previous[1] = next[1];
        }
    }
};

}  // namespace

void symbol_outline_build(const std::int32_t* kind, const double* q, const double* centre,
                          const double* a, const double* slot_length, std::int32_t* segment_count,
                          double* points, std::int32_t* arc_count, double* arcs) {
    *segment_count = 0;
    *arc_count = 0;
    Outline outline{centre, *q * SIZE_FACTOR, segment_count, points, arc_count, arcs};
    const double s = outline.radius;
    switch (*kind) {
        case KIND_SQUARE:
        case KIND_SQUARE_LINED:
            outline.polygon(4, *a + PI / 4.0);
            if (*kind == KIND_SQUARE_LINED)
                outline.diameter(*a, *a + PI, s / std::sqrt(MID_SIDE_CONSTANT));
            return;
        case KIND_HEXAGON:
        case KIND_HEXAGON_LINED:
            outline.polygon(6, *a);
            if (*kind == KIND_HEXAGON_LINED) outline.diameter(*a, *a + PI, s);
            return;
        case KIND_TRIANGLE_A:
            outline.polygon(3, *a - PI / 6.0);
            return;
        case KIND_TRIANGLE_B:
            outline.polygon(3, *a + PI / 6.0);
            return;
        case KIND_SLOT: {
            // Two half circles of the slot's length value as radius, their centres L - s either
            // side of the centre along the axis, joined by the two sides.
            const double l = *slot_length;
            const double offset = l - s;
            const double cosine = std::cos(*a), sine = std::sin(*a);
            const double ahead[2] = {centre[0] + offset, centre[1]};
            const double behind[2] = {centre[0] - offset, centre[1]};
            double first[2], second[2];
            point_rotate_2d(ahead, centre, &cosine, &sine, first);
            point_rotate_2d(behind, centre, &cosine, &sine, second);
            const double side_a = *a + SLOT_A1, side_b = *a + SLOT_A2;
            outline.arc(first, l, side_a, side_b);
            outline.arc(second, l, side_b, side_a);
            double p[2], r[2];
            polar_point(first, &l, &side_b, p);
            polar_point(second, &l, &side_b, r);
            outline.segment(p, r);
            polar_point(second, &l, &side_a, p);
            polar_point(first, &l, &side_a, r);
            outline.segment(p, r);
            return;
        }
        default:
            outline.arc(centre, s, *a, *a + FULL_TURN);
            if (*kind == KIND_CIRCLE) return;
            outline.diameter(*a, *a + PI, s);
            if (*kind == KIND_CROSSED) outline.diameter(*a + CROSS_FROM, *a + CROSS_TO, s);
            return;
    }
}

void annotation_leader_end_points(const entity_tag* tag, double* a, double* b) {
    std::int32_t items = 0;
    const std::int32_t kind = LEADER_ITEM_KIND;
    annotation_item_count(tag, &kind, &items);
    std::int32_t leader = 0;
    for (std::int32_t row = 1; row <= items && leader == 0; ++row) {
        std::int32_t code = 0, field = 0;
        entity_row_bitfields_get_a(tag, &row, &code, &field);
        if (code == LEADER_CODE) leader = row;
    }
    if (leader == 0) return;
    std::int32_t m = 0;
    annotation_ref_count_b(tag, &leader, &m);
    a[2] = b[2] = 0.0;
    if (m <= 0) return;
    // Two rows of two 2D points each: the last two rows, or the only one.
    const std::int32_t first = m > 1 ? m - 1 : 1;
    const std::int32_t count = m > 1 ? 2 : 1;
    double rows[8] = {};
    annotation_item_ref_rows_get_placed(tag, &leader, &first, &count, rows);
    if (m > 1) {
        a[0] = rows[2], a[1] = rows[3];
        b[0] = rows[6], b[1] = rows[7];
    } else {
        a[0] = rows[0], a[1] = rows[1];
        b[0] = rows[2], b[1] = rows[3];
    }
}
