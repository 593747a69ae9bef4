// The general tool profile: flat, ball, corner-radius, tapered and cone-bottomed tools and tools
// whose one or two corner arcs have given centres, with a closing cylinder above a side that
// narrows upward. The piece constructors are in tool_profiles.cpp.
#include "motion/tool/tool.h"

#include <cmath>
#include <numbers>

#include "curves/curves.h"
#include "runtime/onebased.h"
#include "services/shared/circle_services.h"

namespace {

// eps: the threshold for sines, lengths and radii (a diameter below it becomes MIN_DIAMETER).
constexpr double EPS = 1.0e-9;
constexpr double EPS_NEG = -1.0e-9;  // the negative threshold for the sine of the taper angle
constexpr double MIN_DIAMETER = 1.0e-6;
constexpr double FULL_TURN = 2.0 * std::numbers::pi;
constexpr double QUARTER_TURN = 0.5 * std::numbers::pi;
// The angle of a point about an arc's centre less the tangent angle there.
constexpr double THREE_QUARTER_TURNS = 1.5 * std::numbers::pi;
// Q2: a corner arc ending below this angle (less the taper) needs a corner up to the side.
constexpr double SIDE_CORNER_BOUND = QUARTER_TURN - EPS;
// K2: the closing cylinder's diameter from the radius at the top of the side.
constexpr double CLOSING_DIAMETER_FACTOR = 1.0 / TOOL_RADIUS_FACTOR;
// The closing cylinder reaches this far above the side.
constexpr double CLOSING_HEIGHT = 1.0e10;

struct Point {
    double r = 0.0;
    double z = 0.0;
};

// The profile being built: the pieces are linked behind last, the first one made starts it.
struct Chain {
    tool_profile* profile;
    const node_pool* pool;
    tool_profile_piece* last = nullptr;
    double widest = 0.0;

    void add(tool_profile_piece* piece) {
        if (profile->first_piece == nullptr) profile->first_piece = piece;
        last = piece;
    }
};

Point unit_at(double angle) {
    return {std::cos(angle), std::sin(angle)};
}

// A corner at x from tangent s to tangent e: an arc of radius 0 that leaves the largest radius.
void corner_add(Chain& chain, Point x, Point s, Point e, double tol) {
    double unchanged = 0.0;
    tool_profile_piece* piece =
        tool_piece_arc_new(x.r, x.z, s.r, s.z, x.r, x.z, e.r, e.z, x.r, x.z,
                           /*radius=*/0.0, chain.last, chain.pool, &unchanged);
    piece->widest_point[0] = x.r;
    piece->widest_point[1] = x.z;
    const Point widest_tangent = e.r >= -tol ? e : s.r < -tol ? s : Point{0.0, 1.0};
    piece->widest_tangent[0] = widest_tangent.r;
    piece->widest_tangent[1] = widest_tangent.z;
    chain.add(piece);
}

// An arc about centre from the tangent angle t_start to t_end; its widest point is the rightmost
// point of the circle when the arc turns past it, else its end.
void arc_add(Chain& chain, Point start, double t_start, double t_end, Point centre, double radius,
             double tol) {
    const Point s = unit_at(t_start), e = unit_at(t_end);
    const Point end{centre.r + radius * std::sin(t_end), centre.z - radius * std::cos(t_end)};
    double unused = 0.0;
    tool_profile_piece* piece =
        tool_piece_arc_new(start.r, start.z, s.r, s.z, end.r, end.z, e.r, e.z, centre.r, centre.z,
                           radius, chain.last, chain.pool, &unused);
    if (e.r < -tol) {
        piece->widest_point[0] = centre.r + radius;
        piece->widest_point[1] = centre.z;
        piece->widest_tangent[0] = 0.0;
        piece->widest_tangent[1] = 1.0;
    } else {
        piece->widest_point[0] = end.r;
        piece->widest_point[1] = end.z;
        piece->widest_tangent[0] = e.r;
        piece->widest_tangent[1] = e.z;
    }
    if (piece->widest_point[0] > chain.widest) chain.widest = piece->widest_point[0];
    chain.add(piece);
}

// A line from start to end with tangent t whose widest point is the one given.
void line_add(Chain& chain, Point start, Point end, Point t, Point widest) {
    double unused = 0.0;
    tool_profile_piece* piece = tool_piece_line_new(start.r, start.z, t.r, t.z, end.r, end.z,
                                                    chain.last, chain.pool, &unused);
    piece->widest_point[0] = widest.r;
    piece->widest_point[1] = widest.z;
    if (widest.r > chain.widest) chain.widest = widest.r;
    chain.add(piece);
}

// The tangent angles at p and q of an arc about centre, the second not below the first.
void arc_angles(Point p, Point q, Point centre, double tol, double* t_start, double* t_end) {
    const double pp[2] = {p.r, p.z}, qq[2] = {q.r, q.z}, cc[2] = {centre.r, centre.z};
    double angles[2] = {0.0, 0.0};
    angles_about_centre_2d(pp, qq, cc, angles);
    if (angles[1] < angles[0] - tol) angles[1] += FULL_TURN;
    *t_start = angles[0] - THREE_QUARTER_TURNS;
    *t_end = angles[1] - THREE_QUARTER_TURNS;
}

Point tangent_point(Point from, Point reference, Point centre, double radius) {
    const double f[2] = {from.r, from.z}, e[2] = {reference.r, reference.z};
    const double c[2] = {centre.r, centre.z};
    double out[2] = {from.r, from.z};
    std::int32_t status = 0;
    circle_tangent_point(f, e, c, &radius, &status, out);
    return {out[0], out[1]};
}

std::int32_t sub_kind_of(const one_based<const double>& p, double a, double b, double r1,
                         double outer, double tol2) {
    if (p[11] != TOOL_UNSET) return TOOL_PROFILE_SECOND_CENTRE;  // exact: the unset marker
    if (p[6] != TOOL_UNSET) return TOOL_PROFILE_FIRST_CENTRE;    // exact: the unset marker
    if (a != 0.0 || b != 0.0) return TOOL_PROFILE_ANGLED;        // exact: dropped angles are 0
    if (std::fabs(r1) <= tol2) return TOOL_PROFILE_FLAT;
    if (std::fabs(r1 - outer) <= tol2) return TOOL_PROFILE_BALL;
    return TOOL_PROFILE_CORNER;
}

}  // namespace

tool_profile* tool_profile_general_build(tool_shape* shape, double base_z, const node_pool* pool) {
    const tool_tolerance_set tolerances = tool_tolerances_get();
    const double tol = tolerances.length, tol2 = tolerances.value;
    const one_based<double> w(shape->parameters, 12);
    if (std::fabs(w[10]) <= tol2 || std::fabs(w[10] - TOOL_UNSET) <= tol2)
        w[10] = w[11] = w[12] = TOOL_UNSET;
    const one_based<const double> p(shape->parameters, 12);

    tool_profile* profile =
        static_cast<tool_profile*>(pool_calloc(pool, 1, sizeof(tool_profile), __LINE__, __FILE__));
    const double diameter = p[1] < EPS ? MIN_DIAMETER : p[1];
    const double outer = diameter * TOOL_RADIUS_FACTOR;
    const double top = p[3] + base_z;
    double a = p[4], b = p[5];
    const double r1 = p[2] < TOOL_SIZE_FLOOR ? 0.0 : p[2];
    const double r2 = p[10] < TOOL_SIZE_FLOOR ? 0.0 : p[10];
    Point c1{p[6], p[7] + base_z};
    const Point c2{p[11], p[12] + base_z};

    // Angles too small to matter are dropped; a negative bottom angle is dropped too.
    if (!(std::sin(a) > EPS) && !(std::sin(a) < EPS_NEG)) a = 0.0;
    if (!(std::sin(b) > EPS)) b = 0.0;
    const double ta = std::tan(a), tb = std::tan(b), cab = std::cos(a + b);
    const bool taper_out = std::sin(a) > EPS, taper_in = std::sin(a) < EPS_NEG;
    const std::int32_t kind = sub_kind_of(p, a, b, r1, outer, tol2);

    profile->diameter = diameter;
    profile->outer_radius = outer;
    profile->top_height = top;
    profile->side_taper_angle = a;
    profile->bottom_angle = b;
    profile->cutting_height = p[8];
    profile->corner_radius = r1;
    profile->top_corner_radius = r2;
    profile->kind = kind;

    // Key points: the tip, the outer edge of the bottom cone and the top of the side.
    const Point tip{0.0, base_z};
    const Point edge{outer, outer * tb + base_z};
    Point side_top{(top - edge.z) * ta + outer, top};
    if (taper_in && side_top.r < 0.0) side_top = {0.0, edge.z - outer / ta};
    const bool given_centre =
        kind == TOOL_PROFILE_FIRST_CENTRE || kind == TOOL_PROFILE_SECOND_CENTRE;
    if (!given_centre) {
        c1 = {outer - r1 * (std::cos(b) - std::sin(a)) / cab,
              edge.z + r1 * (std::cos(a) - std::sin(b)) / cab};
        if (std::fabs(c1.r) < EPS) c1.r = 0.0;
    }
    const Point bottom_touch = given_centre
                                   ? tangent_point(tip, edge, c1, r1)
                                   : Point{c1.r + r1 * std::sin(b), c1.z - r1 * std::cos(b)};
    Point side_touch{c1.r + r1 * std::cos(a), c1.z - r1 * std::sin(a)};
    Point second_touch;  // sub-kind 5: where the side line touches the second corner
    if (kind == TOOL_PROFILE_FIRST_CENTRE) side_touch = tangent_point(side_top, edge, c1, r1);
    if (kind == TOOL_PROFILE_SECOND_CENTRE) {
        second_touch = tangent_point(side_top, edge, c2, r2);
        const double cc1[2] = {c1.r, c1.z}, cc2[2] = {c2.r, c2.z};
        double first[2] = {0.0, 0.0}, second[2] = {0.0, 0.0};
        double radius1 = r1, radius2 = r2;
        std::int32_t status = 0;
        circle_circle_points(cc1, &radius1, cc2, &radius2, &status, first, second);
        const double lo = std::min(bottom_touch.z, second_touch.z);
        const double hi = std::max(bottom_touch.z, second_touch.z);
        side_touch = first[1] > lo && first[1] < hi ? Point{first[0], first[1]}
                                                    : Point{second[0], second[1]};
    }
    if (a == 0.0) side_top = kind == TOOL_PROFILE_SECOND_CENTRE ? second_touch : side_touch;
    profile->bottom_corner_centre[0] = c1.r;
    profile->bottom_corner_centre[1] = c1.z;
    profile->top_corner_centre[0] = c2.r;
    profile->top_corner_centre[1] = c2.z;

    // Tangent angles of the corner arcs.
    double t1 = b, t2 = QUARTER_TURN - a, t3 = 0.0, t4 = 0.0;
    if (r1 >= EPS) arc_angles(bottom_touch, side_touch, c1, tol, &t1, &t2);
    if (kind == TOOL_PROFILE_SECOND_CENTRE) {
        arc_angles(side_touch, second_touch, c2, tol, &t3, &t4);
        while (t3 <= t2 - tol) {
            t3 += FULL_TURN;
            t4 += FULL_TURN;
        }
    }

    Chain chain{profile, pool};
    const Point bottom_tangent{std::cos(b), std::sin(b)};
    const Point side_tangent{std::sin(a), std::cos(a)};
    if (b > 0.0) corner_add(chain, tip, {1.0, 0.0}, bottom_tangent, tol);
    if (std::fabs(bottom_touch.r) > EPS) {
        line_add(chain, tip, bottom_touch, bottom_tangent, bottom_touch);
        if (b == 0.0) profile->flat_bottom_radius = bottom_touch.r;  // exact: dropped angle
    }
    if (t1 > b + EPS) corner_add(chain, bottom_touch, bottom_tangent, unit_at(t1), tol);
    arc_add(chain, bottom_touch, t1, t2, c1, r1, tol);
    Point at = side_touch;
    if (kind == TOOL_PROFILE_SECOND_CENTRE) {
        if (t2 < t3 - EPS) corner_add(chain, side_touch, unit_at(t2), unit_at(t3), tol);
        arc_add(chain, side_touch, t3, t4, c2, r2, tol);
        if (t4 < SIDE_CORNER_BOUND - a)
            corner_add(chain, second_touch, unit_at(t4), side_tangent, tol);
        at = second_touch;
    } else if (t2 < SIDE_CORNER_BOUND - a) {
        corner_add(chain, side_touch, unit_at(t2), side_tangent, tol);
    }
    if (taper_in || taper_out) {
        line_add(chain, at, side_top, side_tangent, taper_in ? at : side_top);
        corner_add(chain, side_top, side_tangent, taper_in ? Point{-1.0, 0.0} : Point{0.0, 1.0},
                   tol);
    }
    if (taper_in) {
        line_add(chain, side_top, {0.0, side_top.z}, {-1.0, 0.0}, side_top);
        profile->end_piece = tool_piece_end_new(side_top.z, chain.last, pool);
    } else {
        line_add(chain, side_top, side_top, {0.0, 1.0}, side_top);
        chain.last->widest_tangent[0] = 0.0;
        chain.last->widest_tangent[1] = 1.0;
        profile->end_piece = chain.last;
    }
    profile->largest_radius = chain.widest;

    tool_profile_zero_arcs_fix(profile);
    status_set(0, "general profile built", __LINE__, __FILE__);
    return profile;
}

std::int32_t tool_profile_zero_arcs_fix(tool_profile* profile) {
    const double tol = tool_tolerances_get().length;
    tool_profile_piece* before = profile->first_piece;
    while (before != nullptr && before->next != nullptr && before->next->next != nullptr) {
        tool_profile_piece* arc = before->next;
        const tool_profile_piece* after = arc->next;
        if (arc->kind == TOOL_PIECE_ARC && std::fabs(arc->start[0] - after->start[0]) <= tol &&
            std::fabs(arc->start[1] - after->start[1]) <= tol) {
            arc->radius = 0.0;
            arc->centre[0] = arc->start[0];
            arc->centre[1] = arc->start[1];
            arc->start_tangent[0] = before->end_tangent[0];
            arc->start_tangent[1] = before->end_tangent[1];
            arc->end_tangent[0] = after->start_tangent[0];
            arc->end_tangent[1] = after->start_tangent[1];
        }
        before = arc;
    }
    status_set(0, "zero arcs fixed", __LINE__, __FILE__);
    return 1;
}

tool_profile* tool_profile_build_general(tool_shape* shape, const node_pool* pool) {
    tool_profile* profile = tool_profile_general_build(shape, 0.0, pool);
    if (profile->side_taper_angle < 0.0) {
        // A side that narrows upward is closed by a cylinder of the radius at the top of the side.
        const double ta = std::tan(profile->side_taper_angle);
        const double tb = std::tan(profile->bottom_angle);
        const double top = profile->top_height, outer = profile->outer_radius;
        tool_shape closing = *shape;
        const one_based<double> q(closing.parameters, 12);
        q[1] = (ta * (top - tb * outer) + outer) * CLOSING_DIAMETER_FACTOR;
        q[2] = q[4] = q[5] = q[8] = 0.0;
        q[3] = CLOSING_HEIGHT;
        q[6] = q[7] = q[10] = q[11] = q[12] = TOOL_UNSET;
        profile->next_part = tool_profile_general_build(&closing, top, pool);
    }
    status_set(0, "general profile built", __LINE__, __FILE__);
    return profile;
}
