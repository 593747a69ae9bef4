// The reader of the B-spline surface under a kernel face of the model: the face record's first
// word names the face's model entity, whose underlying entity (its frame reference) stands for
// the kernel face or surface. The sizes come first, so that the caller can size its arrays for
// the data. Each answers 0; a face without an underlying entity leaves every output as it was.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The control-point counts and the orders in u and v.
std::int32_t bspline_surface_sizes_get(const entity_tag* face, std::int32_t* nu, std::int32_t* nv,
                                       std::int32_t* ku, std::int32_t* kv);
// The sizes again, the u and v forms (1 closed, else 0), the parameter range (u low, u high, v
// low, v high), nu + ku u knots, nv + kv v knots and nu x nv homogeneous control points (x w,
// y w, z w, w; rows of constant v, u fastest).
std::int32_t bspline_surface_data_get(const entity_tag* face, std::int32_t* nu, std::int32_t* nv,
                                      std::int32_t* ku, std::int32_t* kv, std::int32_t* u_form,
                                      std::int32_t* v_form, double* u_low, double* u_high,
                                      double* v_low, double* v_high, double* u_knots,
                                      double* v_knots, double* poles);
// The forms of a kernel surface from the closure bits of its form row.
std::int32_t bspline_surface_forms_get(const std::int32_t* surface, std::int32_t* u_form,
                                       std::int32_t* v_form);
