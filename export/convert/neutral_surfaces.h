// Evaluators of surfaces that exist as neutral entities: the surfaces of converted kernel faces
// (ruled, revolved, translational, on a frame, B-spline, offset) and the kernel's own surfaces.
// An evaluator is made per surface, fills the position and the derivatives and normals that a
// request mask asks for (services/shared/surface_services.h) at (u, v), and is freed. Surfaces
// built on neutral curves hold curve evaluators (neutral_curves.h); curve parameters run as
// t = t0 + u span, so curve derivatives are scaled by the span's powers.
#pragma once

#include <cstdint>

#include "curves/curves.h"
#include "export/neutral/neutral.h"
#include "services/shared/surface_services.h"

struct surface_evaluator {
    std::int32_t class_number;
    void* data;         // the class's record below, owned by the evaluator
    double u_range[2];  // the surface entity's parameter ranges (zero when it has none)
    double v_range[2];
};

// The records of the surfaces built on neutral curves.
struct ruled_surface_data {  // classes 160 and 210: v runs from the first curve to the second
    curve_evaluator* first;
    curve_evaluator* second;
};
struct translation_surface_data {  // class 200: the curve moved along v D
    curve_evaluator* curve;
    double direction[3];
};
struct revolution_surface_data {  // class 190: the curve turned by v radians about the axis
    curve_evaluator* curve;
    double axis_point[3];
    double axis[3];  // unit
};
// The cone and the sphere of a kernel face are surfaces of revolution too, evaluated alike:
// - class 170 (cone or cylinder): its line (nattr_sub_entities 1, the generator in the
//   half-plane of turn angle 0, from the face's last to its first slant value) turned about the
//   axis through nattr_points 3 in the direction nattr_points 4 (right-handed, any length). u
//   runs along the line from 0 to 1, v is the turn angle in radians. Running down the slant,
//   the generator keeps the surface's normal (S_u x S_v) the kernel's: the edges of this class
//   keep their senses;
// - class 180 (sphere): its arc (nattr_sub_entities 1, the meridian in the half-plane of turn
//   angle 0, whose angle is the latitude) turned about the axis through nattr_points 2 in the
//   direction nattr_points 1. u is the arc's own angle (the latitude), v the turn angle. The
//   exchange turns the normal inwards, and the edges of this class are turned round with it.
// So a face whose parameter box is stored (slant or latitude, turn angle) is sampled over the
// kernel surface's own (turn angle, slant or latitude) box.
struct offset_surface_data {  // class 650: the base surface moved along its unit normal
    surface_evaluator* base;
    double distance;
};
struct neutral_kernel_surface {  // the kernel classes: evaluated by the kernel
    std::int32_t tag;
};

// A new evaluator of the surface: the class is read from class_entity (160 is taken as 210; a
// surface entity with an offset distance, nattr_scalar, makes an offset surface, 650); for the
// classes other than 650 and the kernel classes a face entity (710) stands for its geometry.
// Null for a class without an evaluator (catalogue message 31502 names it), data that cannot be
// read or a failed allocation.
surface_evaluator* neutral_surface_evaluator_new(const neutral_entity* surface,
                                                 const neutral_entity* class_entity);
// S and the asked quantities at uv; 0, or 1 when the evaluator's class has no evaluation
// (nothing written).
std::int32_t neutral_surface_evaluate(surface_evaluator* evaluator, std::int32_t mask,
                                      const double uv[2], surface_eval_result* out);
void neutral_surface_evaluator_free(surface_evaluator* evaluator);

// The derivative orders a request needs of what carries the u and the v direction.
std::int32_t surface_u_order(std::int32_t mask);
std::int32_t surface_v_order(std::int32_t mask);

// The per-class builders, each reading the surface entity (kernel classes: the class entity).
ruled_surface_data* ruled_surface_data_new(const neutral_entity* surface,
                                           std::int32_t class_number);
revolution_surface_data* revolution_surface_data_new(const neutral_entity* surface);
revolution_surface_data* line_surface_data_new(const neutral_entity* surface);
revolution_surface_data* arc_surface_data_new(const neutral_entity* surface);
translation_surface_data* translation_surface_data_new(const neutral_entity* surface);
frame_surface_record* frame_surface_data_new(const neutral_entity* surface);
bspline_surface_record* bspline_surface_data_new(const neutral_entity* surface);
offset_surface_data* offset_surface_data_new(const neutral_entity* surface);
neutral_kernel_surface* kernel_surface_data_new(const neutral_entity* class_entity);
void ruled_surface_data_free(ruled_surface_data* data);
void revolution_surface_data_free(revolution_surface_data* data);
void translation_surface_data_free(translation_surface_data* data);
void offset_surface_data_free(offset_surface_data* data);

// The evaluators of the classes.
void translation_surface_evaluate(const translation_surface_data* data, std::int32_t mask,
                                  const double uv[2], surface_eval_result* out);
void kernel_surface_evaluate_scaled(const neutral_kernel_surface* data, const double uv[2],
                                    surface_eval_result* out);
void revolution_surface_evaluate(const revolution_surface_data* data, std::int32_t mask,
                                 const double uv[2], surface_eval_result* out);
void ruled_surface_evaluate(const ruled_surface_data* data, std::int32_t mask, const double uv[2],
                            surface_eval_result* out);
void offset_surface_evaluate(const offset_surface_data* data, std::int32_t mask, const double uv[2],
                             surface_eval_result* out);
