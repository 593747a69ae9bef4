// Oriented boxes of curves: a box that encloses a curve between two parameters, given as a centre
// and three half-axis vectors turned to the curve rather than to the model axes. The cutting body
// asks it how far an arc member reaches. The curve comes as a curve record (its header and
// geometry, curve_record_load); every argument is by address, as in the curve library.
#pragma once

#include <cstdint>

// Twelve reals: the centre, then three half axes. The box is the set of centre + x1 a1 + x2 a2 +
// x3 a3 with every xi in [-1, 1]; half axes a kind does not use are zero.
constexpr std::int32_t CURVE_BOX_REALS = 12;

// The box of the curve over range (t0, t1). The status is the box's dimension: 1 for a line, 2
// for an arc, a conic and the classes without geometry (1, 2, 4, 7: the box is not written), the
// number of half axes of nonzero length for piecewise curves and splines. Answers 0.
std::int32_t curve_box_evaluate(std::int32_t* header, double* geometry, const double* range,
                                double* box, std::int32_t* status);

// The boxes by class.
void line_box_evaluate(const double* geometry, const double* range, double* box);
void arc_box_evaluate(const double* geometry, const double* range, double* box);
void conic_box_evaluate(const std::int32_t* header, const double* geometry, const double* range,
                        double* box);
void piecewise_box_evaluate(std::int32_t* header, double* geometry, const double* range,
                            double* box, std::int32_t* status);
void spline_box_evaluate(std::int32_t* header, double* geometry, const double* range, double* box,
                         std::int32_t* status);

// Widens extents (min, max for each of the three axes) by (point - origin) . axis, the box
// record holding the origin where the centre goes and the axes.
void box_point_project(const double* point, const double* box, double* extents);
// A box given by a corner and its full edges becomes centre and half axes.
void box_centre_from_corner(double* box);
// The first axis of a piecewise curve's box: from the point at t0 to the first of the point at
// t1 and the inner Bezier points that differs from it; (1, 0, 0) when none does. The point at t0
// is written to origin.
void piecewise_box_first_axis(std::int32_t* header, double* geometry, const double* range,
                              double* origin, double* axis);
