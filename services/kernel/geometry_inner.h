// Geometry helpers shared by the kernel's curve, surface, spline and extent sources.
#pragma once

#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Vec.hxx>

#include <vector>

#include "services/kernel/table_inner.h"

// A point from three doubles of an input.
inline gp_Pnt point_from(const double* xyz) {
    return gp_Pnt(xyz[0], xyz[1], xyz[2]);
}

// Three doubles of an output from a vector or point.
inline void put3(double* out, const gp_XYZ& xyz) {
    out[0] = xyz.X();
    out[1] = xyz.Y();
    out[2] = xyz.Z();
}

// ---- Curves (curves.cpp)
// --------------------------------------------------------------------------- The curve's own
// parameter range (infinite bounds as Open CASCADE gives them).
void curve_range(const Curve& curve, double* t0, double* t1);
// 13701 periodic, 13736 closed, 0 open.
std::int32_t curve_closure(const Curve& curve);
// The point at t and up to three derivatives into d[0..derivatives-1].
void curve_evaluate(const Curve& curve, double t, int derivatives, gp_Pnt* point, gp_Vec d[3]);
// The parameter in [t0, t1] of the point of the curve nearest to p.
double curve_parameter_of(const Curve& curve, const gp_Pnt& p, double t0, double t1);
// The range of an edge along its curve; false for an edge without one.
bool edge_range(const TopoRef& edge, const Curve& curve, double* t0, double* t1);

// ---- Surfaces (surfaces.cpp)
// ------------------------------------------------------------------------- A sheet body of one
// face over a surface's parameter ranges, 0 when the ranges leave the surface or are empty.
kernel_tag sheet_of_surface(const Surface& surface, double u0, double u1, double v0, double v1);
// True when all four parameter bounds of the surface are finite.
bool surface_is_bounded(const Geom_Surface& surface);

// ---- Splines (splines.cpp)
// --------------------------------------------------------------------------- A B-spline curve from
// the data of entry 29; an error word when the data cannot make one.
std::int32_t bspline_from_data(std::int32_t dimension, std::int32_t order, std::int32_t count,
                               const double* controls, const double* knots, bool periodic,
                               Handle(Geom_BSplineCurve) * out);
// Where the data of a B-spline surface go (kernel_bsurface_data and the face approximations).
struct BSurfaceOutputs {
    std::int32_t* controls;
    std::int32_t* dimension;
    std::int32_t* u_order;
    std::int32_t* v_order;
    std::int32_t* u_count;
    std::int32_t* v_count;
    std::int32_t* u_knots;
    std::int32_t* v_knots;
    std::int32_t* codes;
    std::int32_t* code_count;
};
void bsurface_answer(const Geom_BSplineSurface& spline, const BSurfaceOutputs& out);
// The flat knot vector of a B-spline as the spline data give it: order + count values, or for
// a periodic curve count + 1 values over one period.
std::vector<double> flat_knots(const Geom_BSplineCurve& curve);

// ---- Extents (extent.cpp) ----------------------------------------------------------------------
// A body's entity itself, or a bounded curve or surface made into an edge or face; null with
// *code set (22 for unbounded geometry) when there is none.
TopoDS_Shape bounded_shape_of(kernel_tag tag, std::int32_t* code);
// The tag of the vertex, edge or face of a body that a shape found in it is; 0 for none.
kernel_tag body_entity_of(const TopoRef& ref, const TopoDS_Shape& support);

// ---- Sweeps (sweeps.cpp)
// The edges of a body joined end to end into a wire, in whatever order the body holds them, the
// wire holding them in the order it runs; a null wire when they do not join.
TopoDS_Wire profile_wire(const Body& body);
