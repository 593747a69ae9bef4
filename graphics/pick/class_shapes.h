// The shapes of three classes drawn through the display pipeline (class_shapes.cpp): the axis
// entity of class 196 (its segment with a surface of revolution about it), the two segments of
// class 141 with their reference curves and midpoint marks, and the planar profile of class 140
// (loops of outline points and arc centres). Each reports whether a piece showed and the window
// end of the piece that gives its point.
#pragma once

#include <cstdint>

#include "access/accessor_table.h"
#include "entitydb/entity_tag.h"

// The axis segment from the axis point to its end, then the surface swept by the profile (two
// points) about the axis: six meridians as a wireframe, or its mesh when a surface is wanted and
// both the device's mesh option and the depth-keeping mode are on. Point capture is suspended
// meanwhile. Answers 0.
std::int32_t pick_test_axis_shape(const double profile[6], const double direction[3],
                                  const double point[3], const double end[3],
                                  const std::int32_t* surface_wanted, std::int32_t* visible);

// The class-141 geometry: the first segment (start, end), three doubles not read, the second.
constexpr std::int32_t TWO_SEGMENTS_DOUBLES = 15;
constexpr std::int32_t TWO_SEGMENTS_SECOND = 9;
// The marker of the segments' midpoints.
constexpr std::int32_t TWO_SEGMENTS_MARKER = 1;
// The reference curves (arcs, conics, piecewise curves and splines; others are not tested), the
// first that hits giving the point; then both segments in one polyline, the first visible one
// giving the point unless a curve did, each visible segment reported to point capture for the
// entity (tag); then, unless a display stream is being written, the midpoints that flags[0] and
// flags[1] ask for marked. Answers 0.
std::int32_t pick_test_two_segments(const entity_tag* tag, const std::int32_t flags[2],
                                    const double segments[TWO_SEGMENTS_DOUBLES],
                                    const entity_tag* reference_a, const entity_tag* reference_b,
                                    double point_out[3], std::int32_t* visible);

// A planar profile keeps its plane origin in its first point row, its outline vertices in the
// point rows after it (x, y relative to the origin and a kind word: 0 an outline point, any other
// value the centre of an arc, 1 turning the other way), and an optional loop list: the vertex
// counts of its loops in rows of PROFILE_LOOP_COUNTS and their vertices, loop after loop, in rows
// of PROFILE_LOOP_VERTICES (x, y, kind as for the outline).
constexpr attribute_key PROFILE_LOOP_COUNTS = access_keys::plain_ints(723, 1);
constexpr attribute_key PROFILE_LOOP_VERTICES = access_keys::plain_reals(724, 3);
// Its marks: a kind word each (PROFILE_MARK_KINDS) and its position (x, y in the plane), two
// sizes and an angle (PROFILE_MARK_VALUES).
constexpr attribute_key PROFILE_MARK_KINDS = access_keys::plain_ints(725, 1);
constexpr attribute_key PROFILE_MARK_VALUES = access_keys::plain_reals(726, 5);
// One loop of vertices (x, y, kind rows, count of them) in the plane at the origin: segments
// between outline points (each reported to point capture for the entity) and arcs about the
// centres between them, closed back to its first vertex by a segment or, ending on a centre, an
// arc; first_is_point takes the first vertex as an outline point whatever its kind. A single
// vertex draws nothing. Whether a piece showed, and the window ends of the first and the last
// piece that showed.
struct profile_loop_result {
    std::int32_t visible = 0;
    double first_end[3] = {};
    double last_end[3] = {};
};
profile_loop_result profile_loop_draw(const entity_tag* tag, const double origin[3],
                                      const double* rows, std::int32_t count, bool first_is_point);
// The loops of the loop list: segments between outline points (reported to point capture) and
// arcs about the centres between them, each loop closed back to its first vertex by a segment or,
// when it ends on a centre, an arc. A loop of fewer than 2 vertices, or one reaching past the
// stored vertices, ends the drawing. Answers 0.
std::int32_t pick_test_planar_profile(const entity_tag* tag, double point_out[3],
                                      std::int32_t* visible);
