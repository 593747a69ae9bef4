// Tool profiles of the straight-sided and arc-sided shapes: the piece constructors, the corner
// pieces inserted where two pieces do not meet tangentially, the shank stacked above the cutting
// length, and the release of a profile's pieces. The general profile is in general_profile.cpp.
#include "motion/tool/tool.h"

#include <cmath>

#include "runtime/onebased.h"

namespace {

// The code relies on the block coming zeroed: a piece with no previous never sets next, and the
// walks along the chain stop at a null next. Line pieces likewise leave radius unset.
tool_profile_piece* piece_new(tool_profile_piece* previous, const node_pool* pool) {
    auto* piece = static_cast<tool_profile_piece*>(
        pool_calloc(pool, 1, sizeof(tool_profile_piece), __LINE__, __FILE__));
    // Linked behind previous, before whatever followed it.
    piece->previous = previous;
    // While a profile is being built, previous is the last piece and has no follower. When a
    // corner is inserted it sits mid-chain, so both neighbours must be relinked, and the follower
    // has to be read before previous->next is overwritten.
    if (previous != nullptr) {
        piece->next = previous->next;
        if (previous->next != nullptr) previous->next->previous = piece;
        previous->next = piece;
    }
    return piece;
}

void set2(double* to, double a, double b) {
    to[0] = a;
    to[1] = b;
}

// Keeps a running maximum over the pieces of one profile; a null widest skips the tracking.
void raise_widest(const tool_profile_piece* piece, double* widest) {
    if (widest != nullptr && piece->widest_point[0] > *widest) *widest = piece->widest_point[0];
}

tool_profile* profile_new(const node_pool* pool) {
    return static_cast<tool_profile*>(
        pool_calloc(pool, 1, sizeof(tool_profile), __LINE__, __FILE__));
}

// The shank above a straight or arc-sided cutting part: a straight part of the shank diameter
// from the cutting height up to the overall length, without corners.
tool_profile* shank_stack(const tool_shape* shape, tool_profile* first, const node_pool* pool) {
    const one_based<const double> p(shape->parameters, 12);
    // Works on a copy so that the caller's shape stays as it was. The view p still reads the
    // original after the copy's parameters are cleared below.
    tool_shape shank = *shape;
    const one_based<double> s(shank.parameters, 12);
    for (int k = 1; k <= 12; ++k) s[k] = TOOL_UNSET;
    s[1] = p[8];
    // Both lengths are what remains above the cutting part, because the straight builder adds its
    // base height to them. With 50 overall and 20 cutting this is 30, and from base 20 the shank's
    // top comes out at 50.
    s[5] = s[6] = p[5] - p[6];
    s[9] = p[9];
    // Calls the plain straight builder and not tool_profile_build_straight, which would stack
    // another shank on this one. The cutting height can serve as the base only because the first
    // part was built from height 0.
    first->next_part = tool_profile_straight(&shank, first->cutting_height, pool);
    status_set(0, "tool profile built", __LINE__, __FILE__);
    return first;
}

}  // namespace

// The end point is not stored in the piece; it only helps to choose the widest point. A piece ends
// where the next one starts, so the caller must start the next piece at the same point.
tool_profile_piece* tool_piece_line_new(double start_r, double start_z, double tr, double tz,
                                        double end_r, double end_z, tool_profile_piece* previous,
                                        const node_pool* pool, double* widest) {
    tool_profile_piece* piece = piece_new(previous, pool);
    set2(piece->start, start_r, start_z);
    set2(piece->centre, start_r, start_z);
    set2(piece->start_tangent, tr, tz);
    set2(piece->end_tangent, tr, tz);
    // On equal radii the end wins, so a vertical side from (5, 1) to (5, 18) has its widest point
    // at (5, 18).
    if (start_r <= end_r)
        set2(piece->widest_point, end_r, end_z);
    else
        set2(piece->widest_point, start_r, start_z);
    set2(piece->widest_tangent, tr, tz);
    piece->kind = TOOL_PIECE_LINE;
    raise_widest(piece, widest);
    status_set(0, "line piece", __LINE__, __FILE__);
    return piece;
}

tool_profile_piece* tool_piece_arc_new(double start_r, double start_z, double start_tr,
                                       double start_tz, double end_r, double end_z, double end_tr,
                                       double end_tz, double centre_r, double centre_z,
                                       double radius, tool_profile_piece* previous,
                                       const node_pool* pool, double* widest) {
    tool_profile_piece* piece = piece_new(previous, pool);
    set2(piece->start, start_r, start_z);
    set2(piece->centre, centre_r, centre_z);
    piece->radius = radius;
    set2(piece->start_tangent, start_tr, start_tz);
    set2(piece->end_tangent, end_tr, end_tz);
    piece->kind = TOOL_PIECE_ARC;
    if (start_tr * end_tr >= TOOL_SIZE_FLOOR) {
        // The tangent's r does not change sign: the widest point is an end.
        if (end_tr >= 0.0) {
            set2(piece->widest_point, end_r, end_z);
            set2(piece->widest_tangent, end_tr, end_tz);
        } else {
            set2(piece->widest_point, start_r, start_z);
            set2(piece->widest_tangent, start_tr, start_tz);
        }
    } else {
        // The tangent turns from outward to inward, so the arc passes its outermost point level
        // with its centre. Quarter corners, where one r component is 0, give the same point as
        // their vertical end: centre (4, 1) with radius 1 gives (5, 1). This holds only for arcs
        // that bulge away from the axis.
        set2(piece->widest_point, centre_r + radius, centre_z);
        set2(piece->widest_tangent, 0.0, 1.0);
    }
    raise_widest(piece, widest);
    status_set(0, "arc piece", __LINE__, __FILE__);
    return piece;
}

// Closes the chain on the axis at the top height. Its kind is what stops
// tool_profile_corners_fill, and its tangent continues the inward top line.
tool_profile_piece* tool_piece_end_new(double top_z, tool_profile_piece* previous,
                                       const node_pool* pool) {
    tool_profile_piece* piece = piece_new(previous, pool);
    set2(piece->start, 0.0, top_z);
    set2(piece->centre, 0.0, top_z);
    set2(piece->start_tangent, -1.0, 0.0);
    set2(piece->end_tangent, -1.0, 0.0);
    set2(piece->widest_tangent, -1.0, 0.0);
    set2(piece->widest_point, 0.0, top_z);
    piece->kind = TOOL_PIECE_END;
    status_set(0, "end piece", __LINE__, __FILE__);
    return piece;
}

// Runs after the chain is complete, since each join is judged from the end tangent of one piece
// and the start tangent of the next. An empty chain is left as it is.
std::int32_t tool_profile_corners_fill(tool_profile* profile, const node_pool* pool) {
    const double tol = tool_tolerances_get().length;
    double unchanged = 0.0;  // inserted corners leave the largest radius alone
    tool_profile_piece* piece = profile->first_piece;
    while (piece != nullptr && piece->next != nullptr && piece->next->kind != TOOL_PIECE_END) {
        tool_profile_piece* next = piece->next;
        // Only the r components are compared. A bottom line (1, 0) meeting a side (0, 1) differs
        // by 1 and gets a corner.
        if (std::fabs(piece->end_tangent[0] - next->start_tangent[0]) > tol) {
            // Start, end and centre all coincide at the join, so the arc adds no length and only
            // carries the turn between the two tangents.
            tool_piece_arc_new(next->start[0], next->start[1], piece->end_tangent[0],
                               piece->end_tangent[1], next->start[0], next->start[1],
                               next->start_tangent[0], next->start_tangent[1], next->start[0],
                               next->start[1], /*radius=*/0.0, piece, pool, &unchanged);
        }
        // Steps to the follower saved before the insertion, so a new corner is not itself
        // examined.
        piece = next;
    }
    status_set(0, "corners filled", __LINE__, __FILE__);
    return 1;
}

// Lays the outline from the axis out along the bottom, up the side and back along the top to the
// axis. The heights in the shape are relative to base_z.
tool_profile* tool_profile_straight(const tool_shape* shape, double base_z, const node_pool* pool) {
    const one_based<const double> p(shape->parameters, 12);
    tool_profile* profile = profile_new(pool);
    double widest = 0.0;
    // A corner is present when given; a negative given corner is a corner of radius 0.
    const bool bottom_corner = p[3] != TOOL_UNSET;  // exact: the unset marker
    const bool top_corner = p[4] != TOOL_UNSET;     // exact: the unset marker
    const double rc = bottom_corner && p[3] > 0.0 ? p[3] : 0.0;
    const double rt = top_corner && p[4] > 0.0 ? p[4] : 0.0;
    const double outer = p[1] * TOOL_RADIUS_FACTOR;
    const double top = base_z + p[6];

    profile->diameter = p[1];
    profile->outer_radius = outer;
    profile->top_height = p[5] + base_z;
    profile->flat_bottom_radius = outer - rc;
    // Stays a length measured from base_z, whereas top_height is absolute. A shank from 20 to 50
    // has cutting height 30 and top height 50.
    profile->cutting_height = p[6];
    profile->corner_radius = rc;
    profile->top_corner_radius = rt;
    profile->kind = TOOL_PROFILE_STRAIGHT;

    tool_profile_piece* last =
        tool_piece_line_new(0.0, base_z, 1.0, 0.0, outer - rc, base_z, nullptr, pool, &widest);
    profile->first_piece = last;
    double at[2] = {outer - rc, base_z};
    // An omitted corner leaves the join at (outer, base_z) for tool_profile_corners_fill to turn.
    // A given corner of radius 0 puts its arc there now, and the fill then finds matching tangents
    // and adds nothing.
    if (bottom_corner) {
        last = tool_piece_arc_new(at[0], at[1], 1.0, 0.0, outer, base_z + rc, 0.0, 1.0, outer - rc,
                                  base_z + rc, rc, last, pool, &widest);
        set2(at, outer, base_z + rc);
    }
    last = tool_piece_line_new(at[0], at[1], 0.0, 1.0, outer, top - rt, last, pool, &widest);
    set2(at, outer, top - rt);
    if (top_corner) {
        last = tool_piece_arc_new(at[0], at[1], 0.0, 1.0, outer - rt, top, -1.0, 0.0, outer - rt,
                                  top - rt, rt, last, pool, &widest);
        set2(at, outer - rt, top);
    }
    last = tool_piece_line_new(at[0], at[1], -1.0, 0.0, 0.0, top, last, pool, &widest);
    profile->end_piece = tool_piece_end_new(top, last, pool);

    profile->largest_radius = widest;
    tool_profile_corners_fill(profile, pool);
    status_set(0, "straight profile built", __LINE__, __FILE__);
    return profile;
}

tool_profile* tool_profile_arc_sided(const tool_shape* shape, double base_z,
                                     const node_pool* pool) {
    const one_based<const double> p(shape->parameters, 12);
    const double tol = tool_tolerances_get().length;
    const double outer = p[1] * TOOL_RADIUS_FACTOR;
    const double side = p[2];  // the side arc's radius
    // Puts the side arc's outermost point at the outer radius: diameter 10 and side radius 20 give
    // a centre at r = -15, so c may well be negative.
    const double c = outer - side, zs = base_z + p[7];
    const double rc = p[3] >= tol ? p[3] : 0.0;
    const double rt = p[4] >= tol ? p[4] : 0.0;

    // The corner centres lie on circles about the side arc's centre, a and b from it, at the
    // heights the bottom and the top put them; a corner that cannot reach such a point (or a
    // corner as large as the side arc) does not fit, and the shape has no profile.
    const double a = side - rc, z1 = base_z + rc, d1 = z1 - zs;
    const double ztop = base_z + p[6];
    const double b = side - rt, z2 = ztop - rt, d2 = z2 - zs;
    // Squared r distances from the side arc's centre to the corner centres, by Pythagoras. With
    // side 20, bottom corner 1 and the side centre 10 above the base, a is 19 and d1 is -9,
    // leaving 361 - 81 = 280.
    const double bottom_square = a * a - d1 * d1, top_square = b * b - d2 * d2;
    // The comparisons are written negated so that a NaN fails them as well. They come before any
    // allocation, so a refusal takes nothing from the pool.
    if (!(side > TOOL_SIZE_FLOOR) || !(a > 0.0) || !(b > 0.0) || !(bottom_square >= 0.0) ||
        !(top_square >= 0.0)) {
        status_set(TOOL_SIZE_NOT_POSITIVE, "corners do not fit the side arc", __LINE__, __FILE__);
        return nullptr;
    }
    // The positive root picks the side facing away from the axis. For the square 280 and c = -15,
    // x1 is about 1.733. The corner centre stands straight above the point where it touches the
    // bottom, so x1 is also where the flat bottom ends.
    const double x1 = c + std::sqrt(bottom_square);
    const double x2 = c + std::sqrt(top_square);

    tool_profile* profile = profile_new(pool);
    double widest = 0.0;
    profile->diameter = p[1];
    profile->outer_radius = outer;
    profile->top_height = p[5] + base_z;
    profile->flat_bottom_radius = x1;
    profile->cutting_height = p[6];
    profile->corner_radius = rc;
    profile->top_corner_radius = rt;
    set2(profile->bottom_corner_centre, x1, z1);
    set2(profile->top_corner_centre, x2, z2);
    profile->kind = TOOL_PROFILE_ARC_SIDED;

    tool_profile_piece* last =
        tool_piece_line_new(0.0, base_z, 1.0, 0.0, x1, base_z, nullptr, pool, &widest);
    profile->first_piece = last;
    double at[2] = {x1, base_z};
    // Start tangent of the side arc when there is no bottom corner: the unit radius to (x1,
    // base_z), turned a quarter turn. It has length 1 because a then equals side, which puts that
    // point on the arc.
    double tangent[2] = {-(base_z - zs) / side, (x1 - c) / side};
    if (rc > 0.0) {
        // Touching circles meet on the line through their centres, so the join lies at distance
        // side along this unit vector. In the example above u is about (0.881, -0.474) and the
        // join about (2.614, 0.526).
        const double u[2] = {(x1 - c) / a, d1 / a};
        set2(at, c + side * u[0], zs + side * u[1]);
        set2(tangent, -u[1], u[0]);
        last = tool_piece_arc_new(x1, base_z, 1.0, 0.0, at[0], at[1], tangent[0], tangent[1], x1,
                                  z1, rc, last, pool, &widest);
    }
    const double v[2] = {(x2 - c) / b, d2 / b};
    // Without a top corner b equals side, so this is (x2, ztop) up to rounding, and the top line
    // can start from it directly.
    const double side_end[2] = {c + side * v[0], zs + side * v[1]};
    last = tool_piece_arc_new(at[0], at[1], tangent[0], tangent[1], side_end[0], side_end[1], -v[1],
                              v[0], c, zs, side, last, pool, &widest);
    set2(at, side_end[0], side_end[1]);
    if (rt > 0.0) {
        last = tool_piece_arc_new(at[0], at[1], -v[1], v[0], x2, ztop, -1.0, 0.0, x2, z2, rt, last,
                                  pool, &widest);
        set2(at, x2, ztop);
    }
    last = tool_piece_line_new(at[0], at[1], -1.0, 0.0, 0.0, ztop, last, pool, &widest);
    profile->end_piece = tool_piece_end_new(ztop, last, pool);

    profile->largest_radius = widest;
    // Adds the turns for omitted corners, where the side arc meets the bottom or top line at an
    // angle.
    tool_profile_corners_fill(profile, pool);
    status_set(0, "arc-sided profile built", __LINE__, __FILE__);
    return profile;
}

tool_profile* tool_profile_build_straight(const tool_shape* shape, const node_pool* pool) {
    tool_profile* first = tool_profile_straight(shape, 0.0, pool);
    return shank_stack(shape, first, pool);
}

tool_profile* tool_profile_build_arc_sided(const tool_shape* shape, const node_pool* pool) {
    tool_profile* first = tool_profile_arc_sided(shape, 0.0, pool);
    if (first == nullptr) return nullptr;  // the refusal stays in the status word
    return shank_stack(shape, first, pool);
}

tool_profile* tool_profile_build(tool_shape* shape, const node_pool* pool) {
    switch (shape->kind) {
        case TOOL_SHAPE_ARC_SIDED:
            return tool_profile_build_arc_sided(shape, pool);
        case TOOL_SHAPE_STRAIGHT:
            return tool_profile_build_straight(shape, pool);
        default:
            return tool_profile_build_general(shape, pool);
    }
}

// Frees the pieces of this one part only. The profile record and next_part remain, so a caller has
// to walk the parts itself.
std::int32_t tool_profile_pieces_free(tool_profile* profile) {
    tool_profile_piece* piece = profile->first_piece;
    while (piece != nullptr) {
        // Read before the free, because the piece may not be touched afterwards.
        tool_profile_piece* next = piece->next;
        pool_free(piece, __LINE__, __FILE__);
        piece = next;
    }
    // With the pointers cleared, a second call finds an empty chain and frees nothing twice.
    profile->first_piece = nullptr;
    profile->end_piece = nullptr;
    status_set(0, "profile pieces freed", __LINE__, __FILE__);
    return 1;
}
