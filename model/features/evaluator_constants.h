// The fixed constants of the evaluators that show a feature's values in the model: angle and
// length factors, the tolerances below which a vector counts as zero, and the screen size of
// placed handles. One table for the room, read by the evaluators and by their tests alike.
#pragma once

#include <numbers>

namespace evaluator_constants {

// Stored angles are in degrees; the evaluators work in radians.
inline constexpr double k_angle = std::numbers::pi / 180.0;

// The offset frame shows its second value as a width centred on its origin: half on each side.
inline constexpr double c_half = 0.5;
// Below this length the side direction of the offset frame (normal x direction) counts as zero,
// and the view's first axis is taken instead. Far below any modelled length in millimetres.
inline constexpr double tol_frame = 1.0e-9;

// The frame a pair of value links gives: below this length a direction counts as missing, and
// two directions whose cross product is shorter count as parallel (no frame).
inline constexpr double tol_value_frame = 1.0e-9;

// The legs of the extreme angle: a fixed length in model units, long enough to read on a part of
// a few millimetres and short enough to stay near its face.
inline constexpr double L_fixed = 10.0;
// The centre of a box or of a parameter range is k_mid times the sum of its ends.
inline constexpr double k_mid = 0.5;
// The centre value is shown along the diagonal of the view's first two axes: sqrt(c_diag) * k_mid
// scales X + Y (of length sqrt 2) to unit length, so the item is as long as its value.
inline constexpr double c_diag = 2.0;
// Normalisation tolerances of the body-entity evaluators: a shorter vector is used as it is.
inline constexpr double tol_extreme_angle = 1.0e-9;
inline constexpr double tol_normal_offset_a = 1.0e-9;
inline constexpr double tol_normal_offset_b = 1.0e-9;
inline constexpr double tol_edge_pair = 1.0e-9;

// The point-and-direction bodies place their items about the point along the second direction:
// an item of value v runs from v * c1 to v * c2 (centred on the point, as long as its value), the
// depth from d * c1 to d * c2. The diagonal of body_def_3 runs sqrt(c3) * v * c2 along D - S, of
// length v. Each class has its own row.
struct point_direction_constants {
    double c1;
    double c2;
    double c3;   // body_def_3 only
    double tol;  // normalisation tolerance
};
inline constexpr point_direction_constants body_def_1_constants{-0.5, 0.5, 0.0, 1.0e-9};
inline constexpr point_direction_constants body_def_2_constants{-0.5, 0.5, 0.0, 1.0e-9};
inline constexpr point_direction_constants body_def_3_constants{-0.5, 0.5, 2.0, 1.0e-9};
inline constexpr point_direction_constants body_def_4_constants{-0.5, 0.5, 0.0, 1.0e-9};
inline constexpr point_direction_constants body_def_5_constants{-0.5, 0.5, 0.0, 1.0e-9};
// Below this |tan a| the angle of body_def_1 has no finite leg (a of 0 or 180 degrees).
inline constexpr double tol_tangent = 1.0e-12;

// The size of a handle on the screen: an offset of handle_size / scale model units looks the same
// whatever the view's scale (the handles of solid features have the same size).
inline constexpr double handle_size = 20.0;

// The placed-frame bodies (body_def_6, a hole with a cone; body_def_7, a hole with a step). Their
// first value is a diameter, shown about the axis: k_half takes it to a radius and the cone's
// angle to its half angle; the rim's offset k_side is that radius. An angle's leg runs
// e / sin(g * k_half + k_tilt), which vanishes at a flat cone (g = 0): that item keeps its value.
struct placed_frame_constants {
    double k_screen;  // the part of a handle's size an item stands off the body
    double k_half;
    double k_tilt;
    double k_face;  // a direction whose component along the view's normal reaches this faces the
                    // viewer
    double k_diag;
    double k_a, k_b;  // body_def_6's item 4: its offset along n + w is (sqrt(k_diag) k_a + k_b) f
    double k_side;
    double tol;
};
inline constexpr placed_frame_constants body_def_6_constants{1.0, 0.5, 0.0, 0.0,   2.0,
                                                             0.5, 0.0, 0.5, 1.0e-9};
inline constexpr placed_frame_constants body_def_7_constants{1.0, 0.5, 0.0, 0.0,   2.0,
                                                             0.5, 0.0, 0.5, 1.0e-9};

// The point-and-axis bodies (body_def_8 to body_def_15): a diameter is shown about the axis
// (k_r, k_a, k and k_off take it to a radius), handles stand h * k_gap (h * k_hs) off the body,
// a corner value's diagonal runs sqrt(k_diag) * e * k_off along N - W (as long as e). A tip angle
// below the class tolerance is shown as a flat bottom (180 degrees); the same tolerance bounds
// the squared length of N x D under which the view runs along the axis.
struct axis_body_constants {
    double k_ang = std::numbers::pi / 180.0;  // a stored angle (degrees) into radians
    double k_r = 0.5;                         // diameter to radius
    double k_a = 0.5;                         // body_def_9: half a length on each side
    double k_b = 0.5;                         // body_def_9: the corner's place along the radius
    double k_c = 2.0;     // body_def_9: the corner's diagonal factor (its square root is used)
    double k = 0.5;       // body_def_10 and _11: half a size on each side
    double k_hs = 1.0;    // body_def_8: the handles' offset in handle sizes
    double k_off = 0.5;   // body_def_8: half a size
    double k_diag = 2.0;  // body_def_8: the corner's diagonal factor
    double k_gap = 1.0;   // holes: the handles' offset in handle sizes
    double k_ext = 1.0;   // body_def_12: the cone angle's legs beyond the rim, in handle offsets
    double k_side = 1.0;  // body_def_15: the length stands on the rim
    double tol_len = 1.0e-9;
    double tol_side = 0.0;  // a direction whose part along the view's normal reaches this faces it
    double tol_view = 1.0e-12;
    double tol_tip = 1.0e-6;  // tol_12, tol_13, tol_14 of the holes
    double tol_p = 1.0e-9;
};
inline constexpr axis_body_constants body_def_8_constants{};
inline constexpr axis_body_constants body_def_9_constants{};
inline constexpr axis_body_constants body_def_10_constants{};
inline constexpr axis_body_constants body_def_11_constants{};
// A hole's cone and tip angles are stored whole (a drill's 118 degrees); its formulas take the
// half angle, so their factor is half the others': the flat bottom's 180 degrees is a right angle.
inline constexpr axis_body_constants hole_constants() {
    axis_body_constants k{};
    k.k_ang = std::numbers::pi / 360.0;
    return k;
}
inline constexpr axis_body_constants body_def_12_constants = hole_constants();
inline constexpr axis_body_constants body_def_13_constants = hole_constants();
inline constexpr axis_body_constants body_def_14_constants = hole_constants();
inline constexpr axis_body_constants body_def_15_constants{};
// A height of 0 or below is shown as this small height; a tip without angle as a flat bottom.
inline constexpr double small_height = 1.0e-7;
inline constexpr double flat_tip_degrees = 180.0;

// The profile-driven features: the swept lengths stand one and two handles (k_1, k_2) to the
// side of the profile's extreme point; a turned angle's second leg is k_3 times the radius; a
// value closer to 0 than tol_a is shown as 0.0001 so that its handle keeps a direction.
inline constexpr double k_g = 1.0;
inline constexpr double k_1 = 1.0;
inline constexpr double k_2 = 2.0;
inline constexpr double k_3 = 1.0;
inline constexpr double tol_g = 1.0e-9;
inline constexpr double tol_a = 1.0e-9;
inline constexpr double small_sweep = 0.0001;
// The primitive bodies of the services: a diameter is shown as a radius each side (k_service_a,
// the frustum's k_p and k_n), the frustum's length on its larger rim (k_s), its angle's leg one
// unit long (k_u); the cylinder is turned to the eye (k_e the part of its length the eye must
// exceed, k_r its radius, k_s_c its length on the rim); the box's sizes stand off their edges by
// k_o of the next size, its visible corner chosen against the eye at k_v of each size.
inline constexpr double k_service_a = 0.5;
inline constexpr double k_p = 0.5;
inline constexpr double k_n = -0.5;
inline constexpr double k_s = 0.5;
inline constexpr double k_u = 1.0;
inline constexpr double tol_f = 1.0e-9;
inline constexpr double k_e = 0.0;
inline constexpr double k_r_c = 0.5;
inline constexpr double k_s_c = 1.0;
inline constexpr double tol_c = 1.0e-9;
inline constexpr double k_v = 0.5;
inline constexpr double k_o = 0.1;
inline constexpr double tol_v = 1.0e-9;
inline constexpr double tol_b = 1.0e-9;
// The best score of an extreme search before any curve is seen.
inline constexpr double no_score = -1.0e20;

}  // namespace evaluator_constants
