// Surfaces picked as wireframes or as meshes (surface_meshes.cpp). A surface record is a header of
// words and a block of doubles. As a wireframe a surface of revolution is drawn as parallels
// (circles about the axis) and meridians (the profile turned about the axis) through the display
// pipeline, a visible piece being a hit. As a mesh the surface is sampled into rows of vertices
// with normals and handed in batches of at most MESH_BATCH_ROWS rows to the device's mesh hook
// (empty in this system); it is hit when anything was handed over.
#pragma once

#include <cstdint>

#include "curves/curves.h"

// ---- The surface record
// -------------------------------------------------------------------------- Header words: the
// surface's class (CLASS_REVOLVED_SURFACE, ...), the parallels M and meridians N (both 0: nothing
// to draw), the profile's closure word (SURFACE_CLOSURE_UNASKED: do not ask), the profile's class
// (CLASS_STRAIGHT_PROFILE: two points) and the profile's own record header.
constexpr std::int32_t SURFACE_WORD_SORT = 0;
constexpr std::int32_t SURFACE_WORD_PARALLELS = 1;
constexpr std::int32_t SURFACE_WORD_MERIDIANS = 2;
constexpr std::int32_t SURFACE_WORD_CLOSURE = 3;
constexpr std::int32_t SURFACE_WORD_PROFILE_SORT = 4;
constexpr std::int32_t SURFACE_WORD_PROFILE = 5;
// Then the class of the surface a derived surface (CLASS_DERIVED_SURFACE) takes its form from, and
// the headers of up to four boundary curves (of a control-net surface: the spline records of its
// first and last rows and of its first and last columns of control points).
constexpr std::int32_t SURFACE_WORD_UNDERLYING = SURFACE_WORD_PROFILE + CURVE_HEADER_WORDS;
constexpr std::int32_t SURFACE_WORD_CURVES = SURFACE_WORD_UNDERLYING + 1;
constexpr std::int32_t SURFACE_BOUNDARY_CURVES = 4;
constexpr std::int32_t SURFACE_HEADER_WORDS =
    SURFACE_WORD_CURVES + SURFACE_BOUNDARY_CURVES * CURVE_HEADER_WORDS;
constexpr std::int32_t SURFACE_CLOSURE_UNASKED = 3;
// Doubles: the u range (u0, u1), the v range (start, end), the profile's own interval (p0, p1),
// the axis direction, the axis point and the profile's geometry (a straight profile: its two
// points). The profile is drawn from p0 + (p1 - p0) u0 to p0 + (p1 - p0) u1.
constexpr std::int32_t SURFACE_AT_U_RANGE = 0;
constexpr std::int32_t SURFACE_AT_V_RANGE = 2;
constexpr std::int32_t SURFACE_AT_PROFILE_INTERVAL = 4;
constexpr std::int32_t SURFACE_AT_AXIS = 6;
constexpr std::int32_t SURFACE_AT_AXIS_POINT = 9;
constexpr std::int32_t SURFACE_AT_PROFILE = 12;
// A surface of one radius (CLASS_RADIUS_SURFACE) keeps no profile: its radius sits where a
// profile would start.
constexpr std::int32_t SURFACE_AT_RADIUS = SURFACE_AT_PROFILE;
// A rolling surface (CLASS_ROLLING_SURFACE) keeps its sweep after its radius.
constexpr std::int32_t SURFACE_AT_SWEEP = SURFACE_AT_RADIUS + 1;
// The geometry of the boundary curves, one after another, and for each the part of its parameter
// span that it contributes and its full span (two doubles a curve).
constexpr std::int32_t SURFACE_AT_CURVES = SURFACE_AT_PROFILE + CURVE_GEOMETRY_DOUBLES;
constexpr std::int32_t SURFACE_AT_CURVE_SPANS =
    SURFACE_AT_CURVES + SURFACE_BOUNDARY_CURVES * CURVE_GEOMETRY_DOUBLES;
constexpr std::int32_t SURFACE_GEOMETRY_DOUBLES =
    SURFACE_AT_CURVE_SPANS + 2 * SURFACE_BOUNDARY_CURVES;

// ---- Wireframes
// ---------------------------------------------------------------------------------- The surface of
// revolution as parallels and meridians, the profile's points from the routine (with the profile's
// header and geometry). Hit 1 when a piece showed, point_out the window end of the last visible
// piece. Nothing for M = N = 0. Answers 0.
std::int32_t pick_test_revolved_surface(std::int32_t* header, double* geometry,
                                        curve_record_point_fn profile_point, double point_out[3],
                                        std::int32_t* hit_out);
// The point of a straight profile (the two points of its geometry) at t.
void straight_profile_point_at(std::int32_t* header, double* geometry, const double* t,
                               double* out);
// The points a curve in record form is drawn with, by its class at the second chord factor: a
// line 2, an arc and a conic their chords plus 1, a piecewise curve and a spline their chord
// totals plus 1; classes 1, 4 and 7 leave the count as it is, any other class gives 1.
void curve_point_count_by_kind(std::int32_t* header, double* geometry, std::int32_t* count);

// ---- Meshes
// -------------------------------------------------------------------------------------- Rows in
// the buffers before a batch goes to the device; the next batch starts with the last row of the one
// before.
constexpr std::int32_t MESH_BATCH_ROWS = 18;
// Points of a row and rows of a mesh are bounded before the buffers are sized.
constexpr double MESH_POINTS_MAX = 32767.0;
// The most points of a row in one strip unless set otherwise.
constexpr std::int32_t MESH_STRIP_LIMIT_DEFAULT = 64;

// What the device's mesh hook receives: the row length, the rows, the vertices and the normals
// (three floats each, row by row).
struct surface_mesh_record {
    std::int32_t row_length;
    std::int32_t row_count;
    const float* vertices;
    const float* normals;
};
using surface_mesh_hook_fn = void (*)(const surface_mesh_record& mesh);
// The device's mesh hook (none at start); answers the one it replaces.
surface_mesh_hook_fn surface_mesh_hook_set(surface_mesh_hook_fn hook);

// 1 when surfaces are picked through their mesh (the device's mesh option).
std::int32_t surface_mesh_mode_get();
// The most points of a row in one strip (at least 2).
std::int32_t mesh_strip_limit_get();
void mesh_strip_limit_set(std::int32_t limit);

// The mesh buffer. mesh_begin starts a mesh; each row is mesh_row_begin, then per point
// mesh_normal_set and mesh_vertex_add (points and normals carried through the placements in
// force; status and visible 1), then mesh_row_end, which keeps the first row and hands a full
// buffer of MESH_BATCH_ROWS rows to the device, the last row staying as the first of the next
// batch. mesh_row_repeat_first appends the first row again (a surface closed in v); mesh_emit
// hands what the buffer holds to the device.
void mesh_begin();
void mesh_row_begin();
void mesh_normal_set(const double normal[3]);
void mesh_vertex_add(const double point[3], std::int32_t* status, std::int32_t* visible);
void mesh_row_end();
void mesh_row_repeat_first();
void mesh_emit();
// The same operations under their second entry points, for the callers of other rooms that build
// a mesh of their own.
void mesh_begin_alt();
void mesh_row_begin_alt();
void mesh_normal_set_alt(const double normal[3]);
void mesh_vertex_add_alt(const double point[3], std::int32_t* status, std::int32_t* visible);
void mesh_row_end_alt();
void mesh_row_repeat_first_alt();
void mesh_emit_alt();

// The mesh's size by surface class: points along u and v, the strips u is cut into and the points
// of a strip (nu = strips x strip length). Swept and revolved surfaces: nu the profile's points,
// nv from the profile's distance to the axis and the v span; extruded: nu the profile's, nv 2; a
// surface of one radius: nu and nv from the square root of the radius and the u and v spans;
// between two curves: nu the larger count of boundary curves 1 and 2 (one less for
// CLASS_RULED_SURFACE when the first curve contributes no span), nv 2; a patch of four boundary
// curves: nu the larger count of curves 1 and 3, nv of curves 2 and 4; a spanned patch: the same
// of curves 1 and 2 and of curves 3 and 4, each count scaled by the share of its span the curve
// contributes; a control-net surface: nu the larger chord count of its first and last rows, nv of
// its first and last columns; a rolling surface: nv from the square root of its radius and its
// sweep, nu the larger count of curves 2 and 3; a derived surface as the surface it derives from;
// others keep nu and nv as they come. At least the header's parallels + 2 along u and meridians +
// 2 along v.
void surface_mesh_density(std::int32_t* header, double* geometry, std::int32_t* nu,
                          std::int32_t* nv, std::int32_t* strips, std::int32_t* strip_length);
// Samples the surface strip by strip (strips share their border column) and hands each strip to
// the device in batches; a surface closed in v repeats its first row at the end. Answers 1 when a
// strip had more than one point a row. Sampled, with a derived surface as the surface it derives
// from:
// - surfaces of revolution and swept surfaces: the profile turned about the axis;
// - extruded surfaces: the profile's point at u moved by v along the unit axis (the direction);
// - surfaces between two curves: the straight piece from boundary curve 1 to boundary curve 2,
//   both at their own parameter u, at the fraction of the v range that v has run;
// - patches of four boundary curves: curves 1 (first v) and 3 (last v) at their parameter u
//   blended with curves 2 (first u) and 4 (last u) at their parameter v, less the blend of the
//   corners of curves 1 and 3; spanned patches and control-net surfaces the same of curves 1 and 2
//   (a net's first and last rows) along u and curves 3 and 4 (its first and last columns) along v;
// - surfaces of one radius: the sphere of that radius about the axis point, u its latitude from
//   the equator towards the axis and v its longitude;
// - rolling surfaces: the circle of their radius about boundary curve 1 (the centres) at u, from
//   the direction of curve 2 towards that of curve 3, turned through the sweep as v runs.
// Other classes send nothing.
std::int32_t surface_mesh_send(std::int32_t* header, double* geometry);
// The surface through its mesh: hit 1 when anything was handed to the device. Answers 0.
std::int32_t pick_test_surface_mesh(std::int32_t* header, double* geometry, std::int32_t* hit_out);
