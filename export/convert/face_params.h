// Parameter ranges of converted kernel faces: the parameter box and periods of a neutral surface,
// the end parameters of a neutral curve, and the alignment that moves the parameter-space curves
// of a face's edges by whole periods over the surface's parameter box. Parameter-space curves are
// points (class 20, x = u, y = v), segment entities (class 70: start u, start v, end u, end v)
// and splines (class 90, control points x = u, y = v). A direction that is not periodic has the
// period FACE_NO_PERIOD.
#pragma once

#include <cstdint>

#include "export/neutral/neutral.h"

constexpr double FACE_NO_PERIOD = 1e10;

// Bounds of a curve set: min u, max u, min v, max v; a new set starts empty.
struct param_bounds {
    double values[4] = {FACE_NO_PERIOD, -FACE_NO_PERIOD, FACE_NO_PERIOD, -FACE_NO_PERIOD};
};

// Shifts the parameter-space curves of every edge of the face (class 710); the OR of the store
// statuses (an edge that cannot be read is left as it is).
std::int32_t face_params_align(neutral_entity* face);
// Widens the bounds by every curve of the edge (class 720), or by one curve.
std::int32_t curve_set_param_bounds(const neutral_entity* edge, param_bounds* bounds);
std::int32_t curve_param_bounds(const neutral_entity* curve, param_bounds* bounds);
// Adds the shift to coordinate 0 (u) or 1 (v) of every curve of the edge, or of one curve.
std::int32_t curve_set_shift(std::int32_t coordinate, neutral_entity* edge, double shift);
std::int32_t curve_shift(std::int32_t coordinate, neutral_entity* curve, double shift);

// Periodicity of a surface by its neutral class (u then v), and of a basis curve.
std::int32_t curve_period_info(const neutral_entity* surface, std::int32_t flags[2],
                               double periods[2]);
std::int32_t curve_period_of_basis(const neutral_entity* curve, std::int32_t* flag, double* period);
// The parameter box {u low, u high, v low, v high} by the surface's class, with its closed word;
// and the box the alignment uses (some classes take a direction from their own parameters).
std::int32_t surface_param_box(const neutral_entity* surface, double box[4], std::int32_t* closed);
std::int32_t surface_param_range_get(const neutral_entity* surface, double box[4]);
// The end parameters of the surface's first basis curve, and of a neutral curve.
std::int32_t surface_basis_end_params(const neutral_entity* surface, double* start, double* end);
std::int32_t curve_end_params(const neutral_entity* curve, double* start, double* end);
// A conic's two stored parameters as end parameters (start within one turn, the span kept).
void conic_end_params(double first, double second, double* start, double* end);
