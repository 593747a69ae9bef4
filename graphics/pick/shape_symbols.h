// The building blocks of the shape symbols (class 86, shape_symbols.cpp): arcs, straight pieces,
// stroke symbols and polylines drawn in a symbol's own frame at its origin and size through the
// display pipeline. A frame is nine doubles, the symbol's three unit axes one after another; a
// point (x, y, z) of the symbol lies at origin + x axis 1 + y axis 2 + z axis 3, and its arcs lie
// in the plane of axes 1 and 2 about axis 3. A test reports hit 1 when any of its parts showed in
// the window, point_out then the window end of the last part that showed (left as it was
// otherwise).
#pragma once

#include <cstdint>

// The symbol's point (x, y, z) in the model.
void shape_point_placed(const double origin[3], const double frame[9], const double local[3],
                        double out[3]);
// The arc from a0 to a1 of the radius about the symbol's point (x, y, z), in the plane of axes 1
// and 2: *visible_out as the pick test answers it, end_out the arc's window end when it showed.
void shape_arc_test(const double origin[3], const double frame[9], const double local[3],
                    double radius, double a0, double a1, double end_out[3],
                    std::int32_t* visible_out);

// The size of the symbol being drawn: the two outline builders read it.
void shape_symbol_size_set(double size);
double shape_symbol_size_get();

// With the arc flag: the arc from angles[0] to angles[1] of the radius about the centre (a point
// of the model); then the stroke symbol SHAPE_STROKES_ARC_MARK (arc flag set) or
// SHAPE_STROKES_PLAIN_MARK (not set) at the origin in the frame, of the symbol's size. Answers 0.
std::int32_t shape_arc_and_mark_test(const double origin[3], const double frame[9],
                                     const double centre[3], const double* radius,
                                     const double angles[2], const std::int32_t* arc_flag,
                                     double point_out[3], std::int32_t* hit_out);
// out = R frame, R the rotation by the angle (radians) about column k (1 to 3) of the frame taken
// as a matrix by rows (elements k, k + 3 and k + 6). A column out of range leaves the frame as it
// is.
void frame_rotate_about_column(const double* angle, const std::int32_t* column,
                               const double frame[9], double out[9]);
// Four half circles along axis 1: 0 to pi of radius s about -s, pi to 2 pi of radius s about +s,
// 0 to pi of radius s SHAPE_WAVE_SMALL about s SHAPE_WAVE_FAR, pi to 2 pi of radius s
// SHAPE_WAVE_SMALL about s SHAPE_WAVE_SMALL. Answers 0.
std::int32_t shape_wave_test(const double origin[3], const double frame[9], const double* size,
                             double point_out[3], std::int32_t* hit_out);
// A coil: on each side (at -s and +s along axis 1) three half circles of radius s (0 to pi on the
// first side, pi to 2 pi on the second) stacked down axis 3 from s SHAPE_COIL_HEIGHT - s, and a
// straight piece from the last centre down by s SHAPE_COIL_HEIGHT; then, in the frame turned by
// -pi/2 about its column SHAPE_COIL_TURN_COLUMN, a full circle of radius s SHAPE_COIL_RING about
// the origin's image with its second and third coordinates negated, and fifteen more, each moved
// along the turned third axis by s SHAPE_COIL_PITCH and larger by s SHAPE_COIL_GROWTH. Answers 0.
std::int32_t shape_coil_test(const double origin[3], const double frame[9], const double* size,
                             double point_out[3], std::int32_t* hit_out);
// A cylinder: n full circles of the radius about axis 3, the first at height h SHAPE_CYLINDER_TOP
// and the next ones h / (n - 1) lower (one ring for n of 1 or less); then six straight generators
// from the base (height 0) to height h at the angles i SHAPE_CYLINDER_GENERATOR_STEP. Answers 0.
std::int32_t shape_cylinder_test(const double origin[3], const double frame[9],
                                 const double* radius, const double* height,
                                 const std::int32_t* rings, double point_out[3],
                                 std::int32_t* hit_out);
// An eight-sided prism drawn only (nothing reported): outline A of the size moved by (a, a) and by
// (a, -a) in its plane, a the view's scale times SHAPE_PRISM_OFFSET, joined point by point, then
// each outline as one closed eight-point polyline.
void shape_prism_draw(const double* size, const double frame[9], const double origin[3]);
// A capped prism drawn only: outline B of the size moved along axis 3 by +a and by -a, joined
// point by point, each outline's five-point and two-point parts, then four arcs from -pi/4 to pi
// about axis 3, centred at +-a and at +-a SHAPE_CAP_ARC_DISTANCE.
void shape_capped_prism_draw(const double* size, const double frame[9], const double origin[3]);
// The eight points (x, y, 0 each, 24 doubles) of the prism's section: a regular octagon of radius
// size SHAPE_OUTLINE_RADIUS, its first corner at pi/8.
void shape_outline_a_build(double outline[24]);
// The eight points of the capped prism's outline: a five-point gable (up one side, over the ridge,
// down the other), the two ends of its base, and the base's middle.
void shape_outline_b_build(double outline[24]);
// polyline_begin, a move to the first point, a draw to each further one, polyline_end; only the
// move for fewer than two points. (Named apart from the shared services' styled polyline_draw.)
void shape_polyline_draw(const double* points, const std::int32_t* count);

// Proportions of the shapes (of the symbol's size unless said otherwise).
constexpr double SHAPE_WAVE_FAR = 2.5;
constexpr double SHAPE_WAVE_SMALL = 0.5;
constexpr double SHAPE_COIL_HEIGHT = 3.0;
constexpr std::int32_t SHAPE_COIL_TURN_COLUMN = 1;
constexpr double SHAPE_COIL_RING = 0.5;
constexpr double SHAPE_COIL_PITCH = 0.2;
constexpr double SHAPE_COIL_GROWTH = 0.05;
constexpr double SHAPE_CYLINDER_TOP = 1.0;                            // of the height
constexpr double SHAPE_CYLINDER_GENERATOR_STEP = 1.0471975511965976;  // pi / 3
constexpr double SHAPE_PRISM_OFFSET = 0.1;                            // of the view's scale
constexpr double SHAPE_CAP_ARC_DISTANCE = 0.5;
constexpr double SHAPE_OUTLINE_RADIUS = 0.5;
constexpr double SHAPE_GABLE_WIDTH = 0.5, SHAPE_GABLE_HEIGHT = 0.6, SHAPE_GABLE_RIDGE = 0.3;
// The stroke lists of the two marks: words as pick_test_stroke_symbol reads them.
extern const std::int32_t SHAPE_STROKES_ARC_MARK[];
extern const std::int32_t SHAPE_STROKES_PLAIN_MARK[];
