// Questions asked of a built tool profile: its radius at a height, the surface normal at a point
// near the (possibly enlarged) tool surface, and the point where the tool touches a surface of a
// given normal. Each walks the piece chain of one profile from the bottom.
#include "motion/tool/tool.h"

#include <algorithm>
#include <cmath>

namespace {

// Above this ratio of |n| to |v| |rho| the given direction fixes the normal by itself.
constexpr double DIRECTION_THRESHOLD = 1.0e-6;

// Resets the status word to 0 on each success, so a code left by an earlier refusal cannot be read
// as this query's result.
std::int32_t answered(const char* what, std::int32_t line) {
    status_set(0, what, line, __FILE__);
    return 1;
}

void set3(double* to, double x, double y, double z) {
    to[0] = x;
    to[1] = y;
    to[2] = z;
}

// The contact point for a normal whose part along the unit axis is along and whose part across
// it is across (length across_length), relative to the tip; the axis is the tool frame's z axis
// for tool_contact_offset.
void contact_point(const tool_profile* profile, const double normal[3], const double axis[3],
                   double along, const double across[3], double across_length, double out[3]) {
    const double tol = tool_tolerances_get().length;
    set3(out, 0.0, 0.0, 0.0);
    // A normal parallel to the axis has no direction across it. It is settled here, which also
    // keeps across_length out of the divisions below.
    if (std::fabs(across_length) <= tol) {
        if (along > 0.0) return;  // the tip touches
        const tool_profile_piece* end = profile->end_piece;
        if (end != nullptr && end->kind == TOOL_PIECE_END) {
            for (int i = 0; i < 3; ++i) out[i] = end->start[1] * axis[i];
        } else {
            // The output stays at the tip, and the callers still return 1; only the note records
            // the case.
            status_note("open top touched from above", __LINE__, __FILE__);
        }
        return;
    }
    // The inward normal of a piece with tangent (tr, tz) is (-tz, tr), so along can be compared
    // directly with tr. This needs a unit normal.
    const tool_profile_piece* piece = profile->end_piece;
    if (piece != nullptr && piece->kind == TOOL_PIECE_LINE && piece->end_tangent[0] > along + tol) {
        status_note("contact beyond the open top", __LINE__, __FILE__);
    } else {
        // Along the chain tr falls from 1 on a flat bottom through 0 on a vertical side, so the
        // walk stops at the first piece whose end tangent has come down to along.
        piece = profile->first_piece;
        while (piece->next != nullptr && along < piece->end_tangent[0] - tol) piece = piece->next;
    }
    // The centre lies opposite to across because the normal points into the tool; from there the
    // contact is one radius back along the normal. A ball of radius 5 with normal (0.6, 0, 0.8)
    // gives (0, 0, 5) - 5 * (0.6, 0, 0.8) = (-3, 0, 1). A corner of radius 0 gives the corner
    // point itself.
    if (piece->kind == TOOL_PIECE_ARC) {
        const double scale = piece->centre[0] / across_length;
        for (int i = 0; i < 3; ++i)
            out[i] = -scale * across[i] + piece->centre[1] * axis[i] - piece->radius * normal[i];
    } else {
        // The normal is the same all along a line, so its start stands for the whole contact.
        const double scale = piece->start[0] / across_length;
        for (int i = 0; i < 3; ++i) out[i] = -scale * across[i] + piece->start[1] * axis[i];
    }
}

}  // namespace

std::int32_t tool_radius_at_height(const tool_profile* profile, double z, double* r_out) {
    const double tol2 = tool_tolerances_get().value;
    if (z < -tol2) {
        status_set(TOOL_HEIGHT_OUTSIDE, "below the tip", __LINE__, __FILE__);
        return 0;
    }
    // Among pieces that start at the same height the last one wins. At z = 0 a flat tool passes
    // its bottom line and corner and reaches the side, so a horizontal line is left behind before
    // the division by its zero tz below.
    const tool_profile_piece* piece = profile->first_piece;
    while (piece->next != nullptr && !(piece->next->start[1] - tol2 > z)) piece = piece->next;
    if (piece->kind == TOOL_PIECE_END) {
        status_set(TOOL_HEIGHT_OUTSIDE, "at or above the closed top", __LINE__, __FILE__);
        return 0;
    }
    // The positive root takes the outer half of the circle. With centre (-15, 10) and radius 20, z
    // = 5 gives -15 + sqrt(400 - 25), about 4.365.
    if (piece->kind == TOOL_PIECE_ARC) {
        // Heights within the tolerance past the arc's top or bottom count as on it.
        const double dz = z - piece->centre[1];
        *r_out =
            piece->centre[0] + std::sqrt(std::max(0.0, piece->radius * piece->radius - dz * dz));
    } else {
        *r_out = piece->start[0] +
                 (z - piece->start[1]) / piece->start_tangent[1] * piece->start_tangent[0];
    }
    return answered("radius at height", __LINE__);
}

// Tries the axis, then the direction, then the pieces of the enlarged profile, and falls back to a
// horizontal normal, so it returns 1 on every path.
std::int32_t tool_surface_normal(const tool_profile* profile, const double point[3],
                                 double direction[3], double t, double normal_out[3]) {
    const tool_tolerance_set tolerances = tool_tolerances_get();
    const double tol = tolerances.length, tol2 = tolerances.value;
    const double x = point[0], y = point[1], z = point[2];
    const double rho_square = x * x + y * y;
    // Returns before the division by rho, and before the direction can be negated.
    if (std::fabs(rho_square) <= tolerances.squared_length) {
        set3(normal_out, 0.0, 0.0, 1.0);
        return answered("normal on the axis", __LINE__);
    }
    const double rho = std::sqrt(rho_square);
    const double ux = x / rho, uy = y / rho;

    if (direction != nullptr) {
        double* v = direction;
        const double v_square = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        const double s = std::sqrt(v_square * rho_square);
        if (v_square > tolerances.squared_length && std::fabs(s) > tol2) {
            // An upward direction makes the radial part of n point to the axis. The caller's array
            // stays negated even if the ratio test below then rejects the direction.
            if (v[2] < 0.0) set3(v, -v[0], -v[1], -v[2]);
            // In the meridian plane through the point, perpendicular to the direction.
            const double n[3] = {-v[2] * x, -v[2] * y, v[0] * x + v[1] * y};
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // The ratio nears 0 when the direction runs around the axis, at right angles to the
            // meridian plane, and then says nothing about the slope of the profile.
            if (length / s > DIRECTION_THRESHOLD) {
                set3(normal_out, n[0] / length, n[1] / length, n[2] / length);
                return answered("normal from the direction", __LINE__);
            }
        }
    }

    // Enlarging by t moves each point by t along the outward normal (tz, -tr). Arcs keep their
    // centre, and a corner at (5, 0) between a flat bottom and a vertical side becomes an arc
    // ending at (5 + t, 0).
    const tool_profile_piece* piece = profile->first_piece;
    double r0 = piece->start[0] + t * piece->start_tangent[1];
    for (; piece != nullptr && piece->next != nullptr; piece = piece->next) {
        const tool_profile_piece* next = piece->next;
        const double r1 = next->start[0] + t * piece->end_tangent[1];
        const double z1 = next->start[1] - t * piece->end_tangent[0];
        const double lo = std::min(r0, r1);
        // An arc can bulge past both of its ends, so its upper limit comes from the widest point.
        const double hi = piece->kind == TOOL_PIECE_ARC
                              ? piece->widest_point[0] + t * piece->widest_tangent[1]
                              : std::max(r0, r1);
        if (z1 + tol >= z && lo - tol <= rho && rho <= hi + tol) {
            if (piece->kind != TOOL_PIECE_ARC) {
                set3(normal_out, -piece->start_tangent[1] * ux, -piece->start_tangent[1] * uy,
                     piece->start_tangent[0]);
                return answered("normal of a line", __LINE__);
            }
            const double n[3] = {(piece->centre[0] - rho) * ux, (piece->centre[0] - rho) * uy,
                                 piece->centre[1] - z};
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // A point on the arc's centre, such as a corner with t = 0, gives no direction, so the
            // search goes on.
            if (length > tol2) {
                set3(normal_out, n[0] / length, n[1] / length, n[2] / length);
                return answered("normal of an arc", __LINE__);
            }
        }
        // The end of this enlarged piece serves as the start of the next, which holds where the
        // pieces join tangentially.
        r0 = r1;
    }
    // The loop never tests the last piece, so points beside an open top line end here: (3, 4, 10)
    // on a flat tool gives (-0.6, -0.8, 0).
    set3(normal_out, -ux, -uy, 0.0);
    return answered("normal beside the tool", __LINE__);
}

std::int32_t tool_contact_offset(const tool_profile* profile, const double normal[3],
                                 double point_out[3]) {
    const double axis[3] = {0.0, 0.0, 1.0};
    const double across[3] = {normal[0], normal[1], 0.0};
    contact_point(profile, normal, axis, normal[2], across, std::hypot(normal[0], normal[1]),
                  point_out);
    return answered("contact offset", __LINE__);
}

std::int32_t tool_contact_offset_axis(const tool_profile* profile, const double normal[3],
                                      const double axis[3], double point_out[3]) {
    const double along = normal[0] * axis[0] + normal[1] * axis[1] + normal[2] * axis[2];
    // Removing along * axis leaves a vector at right angles to the axis only if the axis has unit
    // length.
    const double across[3] = {normal[0] - along * axis[0], normal[1] - along * axis[1],
                              normal[2] - along * axis[2]};
    const double length =
        std::sqrt(across[0] * across[0] + across[1] * across[1] + across[2] * across[2]);
    contact_point(profile, normal, axis, along, across, length, point_out);
    return answered("contact offset along the axis", __LINE__);
}
