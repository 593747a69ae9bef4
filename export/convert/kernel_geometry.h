// The converters of the surfaces of a solid's faces and of its kernel B-curves: the analytic
// surfaces as records (plane 2960, cylinder 2760, cone 2770, sphere 2780, torus 2920), B-spline
// and approximated surfaces as spline surfaces (2990), surfaces derived from a basis curve as
// records naming its converted curve (extrusion 2800, revolution 2790) and B-curves as splines
// (2690). Element layouts: solid_attrs.h.
//
// Each converter hands the entity it makes to *out and files it in the list; a kernel error is
// reported with its text and returned; when the store refuses an attribute the entity is taken
// out of its list and *out cleared. A surface's geometry tag is signed: negative when the face
// uses the geometry reversed.
//
// The conversion context is the neutral entity of the solid being converted (its companion,
// whose nattr_solid_ident keeps the largest approximation tolerance used); null for none.
#pragma once

#include <cstdint>

#include "export/neutral/neutral.h"

// ---- Analytic surfaces -------------------------------------------------------------------------
// A surface whose reference direction vanishes (a zero radius): nothing is made.
constexpr std::int32_t SURFACE_DEGENERATE = -23;
std::int32_t kernel_plane_convert(std::int32_t face, std::int32_t geometry, std::int32_t list_index,
                                  neutral_entity** out);
std::int32_t kernel_cylinder_convert(std::int32_t face, std::int32_t geometry,
                                     std::int32_t list_index, neutral_entity** out);
std::int32_t kernel_cone_convert(std::int32_t face, std::int32_t geometry, std::int32_t list_index,
                                 neutral_entity** out);
std::int32_t kernel_sphere_convert(std::int32_t face, std::int32_t geometry,
                                   std::int32_t list_index, neutral_entity** out);
std::int32_t kernel_torus_convert(std::int32_t face, std::int32_t geometry, std::int32_t list_index,
                                  neutral_entity** out);

// ---- B-curves ----------------------------------------------------------------------------------
// Class 2690 from a kernel curve of kind 3005 (its own data) or 3004 and 3009 (the kernel's
// approximation within the curve tolerance, relaxed when the kernel cannot meet it); the item is
// the edge or curve, geometry its curve (the same tag for a free curve). Any other kind makes
// nothing and answers 0.
std::int32_t kernel_bcurve_convert(neutral_entity* context, std::int32_t item,
                                   std::int32_t geometry, std::int32_t list_index,
                                   neutral_entity** out);

// Raises the tolerance the context's nattr_solid_ident keeps to the tolerance given when that is
// larger; nothing without a context or without that attribute.
void solid_tolerance_raise(neutral_entity* context, double tolerance);

// ---- Spline and derived surfaces ---------------------------------------------------------------
// Class 2990 with the kernel's own data of a B-spline surface, or the face approximated at the
// fixed tolerance for any other kind; sizes, knots as the kernel holds them, mark 2.
std::int32_t kernel_bsurface_direct_convert(std::int32_t face, std::int32_t geometry,
                                            std::int32_t list_index, neutral_entity** out);
// Class 2990 as an open spline surface: a B-spline surface's own data, any other kind the face
// approximated within the surface tolerance, relaxed when the kernel cannot meet it.
std::int32_t kernel_bsurface_convert(neutral_entity* context, std::int32_t face,
                                     std::int32_t geometry, std::int32_t list_index,
                                     neutral_entity** out);
// Class 2800 (an extrusion, kind 4009) and class 2790 (a revolution, kind 4010) naming the
// neutral entity of their converted basis curve. A basis of a kind without a converter makes
// nothing and answers 0.
std::int32_t kernel_surface_4009_convert(neutral_entity* context, std::int32_t face,
                                         std::int32_t geometry, std::int32_t list_index,
                                         neutral_entity** out);
std::int32_t kernel_surface_4010_convert(neutral_entity* context, std::int32_t face,
                                         std::int32_t geometry, std::int32_t list_index,
                                         neutral_entity** out);
// The first and last knot in each direction of a kernel B-spline surface; the kernel's status.
std::int32_t kernel_bsurface_ranges(std::int32_t geometry, double u_range[2], double v_range[2]);
