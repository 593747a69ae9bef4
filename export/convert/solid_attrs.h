// The element layouts of the attributes that the converters of solids write: the body (class 700)
// with its topology companion (2530), facet set (2550), facet faces (2551) and strips (2552), the
// identity of a solid's companion, the records of the kernel's analytic surfaces, the spline data
// of kernel B-curves and B-spline surfaces, and the records of surfaces derived from a basis curve.
// Lengths are in model units (kernel lengths times the kernel length factor).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "export/neutral/neutral_attrs.h"

// nattr_solid_ident: which model entity and kernel body a solid's companion stands for, and the
// largest tolerance within which the kernel approximated one of its faces or curves (0 while
// every one was written exactly).
struct neutral_solid_ident {
    entity_tag entity;
    std::int32_t body;
    double values[5];  // kept for the solid's other values; the converters leave them alone
    double tolerance;
};

// The analytic surfaces. Directions are unit vectors where the comment says so; the axis and a
// plane's normal are the kernel's.
struct neutral_plane {  // nattr_plane, class 2960
    double point[3];
    double normal[3];
    double reference[3];  // from the point towards the surface point of parameters (1, 0)
};
struct neutral_cylinder {  // nattr_cylinder, class 2760
    double centre[3];
    double axis[3];
    double reference[3];  // unit, towards the surface point of parameters (0, 0)
    double radius;
};
struct neutral_cone {  // nattr_cone, class 2770
    double centre[3];
    double axis[3];
    double reference[3];
    double radius;      // at the centre
    double half_angle;  // radians
};
struct neutral_sphere {  // nattr_sphere, class 2780
    double centre[3];
    double pole[3];       // unit, towards the surface point of parameters (0, pi/2)
    double reference[3];  // unit, towards the surface point of parameters (0, 0)
    double radius;
};
struct neutral_torus {  // nattr_torus, class 2920
    double centre[3];
    double axis[3];
    double reference[3];  // unit, towards the surface point of parameters (0, 0)
    double major, minor;
};

// nattr_bcurve, class 2690: a kernel B-curve as a spline; the arrays lie in the store's arena.
struct neutral_bcurve {
    std::int32_t dimension;  // 3, or 4 with homogeneous poles (x w, y w, z w, w)
    std::int32_t order;
    std::int32_t count;  // poles, those repeated at the end of a periodic curve included
    double* poles;       // count x dimension values
    double* knots;       // order + count values
    std::int32_t periodic;
};

// nattr_bsurface, class 2990: a kernel B-spline surface; the arrays lie in the store's arena.
struct neutral_bsurface {
    std::int32_t dimension;  // 3, or 4 with homogeneous points (x w, y w, z w, w)
    std::int32_t u_degree, v_degree;
    std::int32_t u_count, v_count;  // points, those repeated for periodic directions included
    double* u_knots;                // u_count + u_degree + 1 values
    double* v_knots;
    double* points;  // rows of u_count points, one row per v index, dimension values each
    std::int32_t u_periodic, v_periodic;
};
// nattr_surface_header of the spline surfaces written as the kernel holds them.
struct neutral_surface_header {
    std::int16_t u_order, v_order;
    std::int32_t u_count, v_count;
};
// nattr_span_box: the numbers of distinct knot steps (or a parameter box: u low, u high, v low,
// v high).
struct neutral_span_box {
    double u_low, u_high, v_low, v_high;
};

// Surfaces derived from a basis curve.
struct neutral_derived_surface {  // nattr_derived_surface, class 2800: an extrusion
    neutral_entity* basis;
    double values[3];  // the direction, as the kernel gives it
};
struct neutral_swept_surface {  // nattr_swept_surface, class 2790: a revolution
    neutral_entity* basis;
    double point[3];   // on the axis, model units
    double vector[3];  // the axis direction
};

inline constexpr attribute_descriptor nattr_solid_ident{NATTR_SOLID_IDENT,
                                                        sizeof(neutral_solid_ident)};
inline constexpr attribute_descriptor nattr_plane{NATTR_PLANE, sizeof(neutral_plane)};
inline constexpr attribute_descriptor nattr_cylinder{NATTR_CYLINDER, sizeof(neutral_cylinder)};
inline constexpr attribute_descriptor nattr_cone{NATTR_CONE, sizeof(neutral_cone)};
inline constexpr attribute_descriptor nattr_sphere{NATTR_SPHERE, sizeof(neutral_sphere)};
inline constexpr attribute_descriptor nattr_torus{NATTR_TORUS, sizeof(neutral_torus)};
inline constexpr attribute_descriptor nattr_bcurve{NATTR_BCURVE, sizeof(neutral_bcurve)};
inline constexpr attribute_descriptor nattr_bsurface{NATTR_BSURFACE, sizeof(neutral_bsurface)};
inline constexpr attribute_descriptor nattr_surface_header{NATTR_SURFACE_HEADER,
                                                           sizeof(neutral_surface_header)};
inline constexpr attribute_descriptor nattr_span_box{NATTR_SPAN_BOX, sizeof(neutral_span_box)};
inline constexpr attribute_descriptor nattr_knots_u{NATTR_KNOTS_U, sizeof(double)};
inline constexpr attribute_descriptor nattr_knots_v{NATTR_KNOTS_V, sizeof(double)};
inline constexpr attribute_descriptor nattr_derived_surface{NATTR_DERIVED_SURFACE,
                                                            sizeof(neutral_derived_surface)};
inline constexpr attribute_descriptor nattr_swept_surface{NATTR_SWEPT_SURFACE,
                                                          sizeof(neutral_swept_surface)};
// 1 when a surface's geometry runs against its face, else 0.
inline constexpr attribute_descriptor nattr_reversed{NATTR_REVERSED, sizeof(std::int16_t)};
// The kernel tag of a surface's geometry.
inline constexpr attribute_descriptor nattr_kernel_tag{NATTR_KERNEL_TAG, sizeof(std::int32_t)};
inline constexpr attribute_descriptor nattr_sub_entities{NATTR_SUB_ENTITIES,
                                                         sizeof(neutral_entity*)};

// The body, its companion and its facets. Counts are in nattr_counts (annotation_attrs.h), vertex
// flags in nattr_flag, vertices in nattr_points.
struct neutral_topology {  // nattr_topology: kinds, tags, sub-list groups, entities
    neutral_group* groups[4];
};
inline constexpr attribute_descriptor nattr_companion{NATTR_COMPANION, sizeof(neutral_entity*)};
inline constexpr attribute_descriptor nattr_topology{NATTR_TOPOLOGY, sizeof(neutral_topology)};
// The class-2550 set of a body, or the set a face belongs to.
inline constexpr attribute_descriptor nattr_facet_owner{NATTR_FACET_OWNER, sizeof(neutral_entity*)};
inline constexpr attribute_descriptor nattr_solid_ref{NATTR_SOLID_REF, sizeof(neutral_entity*)};
// Per facet face of a set: the number (from 1) of the shell that holds the face.
inline constexpr attribute_descriptor nattr_facet_face{NATTR_FACET_FACE, sizeof(std::int16_t)};
// The faces of a set; the face of a strip.
inline constexpr attribute_descriptor nattr_facet_faces{NATTR_FACET_FACES, sizeof(neutral_entity*)};
inline constexpr attribute_descriptor nattr_facet_sets{NATTR_FACET_SETS, sizeof(neutral_entity*)};
