// The surface readers of the model-data services: the kernel surface of the face a model entity
// stands for, and the B-spline data of a kernel surface read in pieces (sizes, knots from a first
// index, a run of control points, the form row and the parameter range). Surfaces are named by
// their kernel tags; each reader answers 0 or the kernel's status (outputs untouched on failure).
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"
#include "services/model_data/model_data.h"

// The entity stands for no kernel face or surface.

// The first count reals of a kernel list; nothing is read while *error is already set, and a
// failed read leaves its error there.
std::vector<double> kernel_list_values(std::int32_t list, std::int32_t count, std::int32_t* error);

// A spline entity of the current model from kernel spline rows: count control points of
// dimension values each (x, y, z, or x, y; then the weight when rational), their coordinates
// multiplied by scale, and count + order knots.
entity_tag kernel_rows_spline(const std::vector<double>& controls, std::int32_t dimension,
                              bool rational, std::int32_t order, std::int32_t count,
                              const std::vector<double>& knots, double scale);

// The kernel surface of the kernel face (or the kernel surface itself) whose tag the entity's
// first data word holds.
std::int32_t face_surface_get(const entity_tag* entity, std::int32_t* surface);

// The counts of control points and the orders in u and v.
std::int32_t bspline_surface_size_get(const std::int32_t* surface, std::int32_t* u_count,
                                      std::int32_t* v_count, std::int32_t* u_order,
                                      std::int32_t* v_order);
// count knots of one direction (1 u, 2 v) from knot first (from 1) on, over the open knot
// vector (order + count knots; a periodic direction continued past its period).
std::int32_t bspline_surface_knots_get(const std::int32_t* surface, const std::int32_t* direction,
                                       const std::int32_t* first, const std::int32_t* count,
                                       double* knots);
// count control points from point first (from 1; rows of constant v, u fastest) on, each
// homogeneous (x w, y w, z w, w).
std::int32_t bspline_surface_poles_get(const std::int32_t* surface, const std::int32_t* first,
                                       const std::int32_t* count, double* poles);
// The surface's form row of five integers: the orders, the counts (u then v) packed as
// (u order, v order, u count, v count), and in the fifth the closure bits: 4 when u is closed or
// periodic, 8 when v is.
constexpr std::int32_t SURFACE_FORM_U_CLOSED = 4;
constexpr std::int32_t SURFACE_FORM_V_CLOSED = 8;
std::int32_t bspline_surface_form_row_get(const std::int32_t* surface, std::int32_t row[5]);
// The parameter range: u low, u high, v low, v high.
std::int32_t bspline_surface_range_get(const std::int32_t* surface, double range[4]);

// The B-spline of a kernel face (its tag) within a tolerance: a B-spline face's own surface over
// its parameter box, any other face's surface approximated over the surface's own parameters
// (largest distance below the tolerance). Open knot vectors, the forms 1 when a direction is
// closed or periodic, homogeneous control points in rows of constant v, u fastest. 0 or the
// kernel's status (out untouched).
struct face_bspline {
    std::int32_t u_order = 0, v_order = 0, u_count = 0, v_count = 0;
    std::int32_t u_form = 0, v_form = 0;
    std::vector<double> u_knots, v_knots, poles;
};
std::int32_t face_bspline_get(std::int32_t face, double tolerance, face_bspline* out);
