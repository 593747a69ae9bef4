// The face readers of the model-data services: what the kernel face converter reads of a model
// entity that stands for a face of a kernel body (a compound entity whose first data word holds
// the face's kernel tag). The answers come from the kernel: the face's surface family, its
// values, sense and periods, its parameter box and corner points, the surface's base point,
// points on it and its B-spline form. Each reader takes the face by address, answers through its
// out-parameters and returns 0, MODEL_SURFACE_NONE (outputs untouched) when the entity stands for
// no face with a surface, or the kernel's status.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Surface families of a face as the converters know them: the classes of the ruled (16), swept
// (17, 18), revolved (19) and translational (20) surfaces, surfaces given only as B-splines
// (21), planes (22), B-spline surfaces the model describes (43) and surfaces on a frame (66).
constexpr std::int32_t FACE_FAMILY_RULED = 16;
constexpr std::int32_t FACE_FAMILY_CONE = 17;
constexpr std::int32_t FACE_FAMILY_SPHERE = 18;
constexpr std::int32_t FACE_FAMILY_REVOLVED = 19;
constexpr std::int32_t FACE_FAMILY_TRANSLATED = 20;
constexpr std::int32_t FACE_FAMILY_PLANE = 22;
constexpr std::int32_t FACE_FAMILY_BSPLINE = 43;
constexpr std::int32_t FACE_FAMILY_FRAME = 66;

// The kernel face the entity stands for, 0 when it stands for none (or for a face without a
// surface).
std::int32_t face_kernel_tag(const entity_tag* face);

// The family of the face's surface: a plane is a plane (22); a cylinder or a cone is a line
// turned about its axis (17), a sphere an arc turned about its axis (18), a torus a circle
// turned about its axis (19, kind 4005), an extrusion a curve moved along its direction (20).
// Every other surface of this kernel (surfaces of revolution, offset and B-spline surfaces) is
// described to the drawing by its B-spline form (43): a surface of revolution turns by its u
// and runs along its curve by v, the revolved family the other way round, and the face's
// parameter-space curves come in the kernel's order. 0 for an entity that stands for no face
// with a surface.
std::int32_t face_family_class(const entity_tag* face);

// The face's value (its number among its body's faces, from 1) and whether a substitute record
// stands for its surface (*substitute 1, with the record's class and its value); faces of this
// kernel have none (*substitute 0, class and value untouched).
std::int32_t face_value_get(const entity_tag* face, std::int32_t* value, std::int32_t* substitute,
                            std::int32_t* substitute_class, double* substitute_value);
// The face's second value: the number of its loops.
std::int32_t face_second_value_get(const entity_tag* face, std::int32_t* value);
// The face's sense: 1 when it runs with its surface, 0 against it.
std::int32_t face_sense_get(const entity_tag* face, std::int32_t* sense);

// Whether the face's surface can be described within the tolerance: 0 when it can. With general
// set (the surface taken as a general B-spline surface) or for a B-spline family the surface's
// B-spline form must keep within the tolerance; otherwise the surface has to be there. mode and
// the last word are the caller's and change nothing.
std::int32_t face_surface_check(const entity_tag* face, double tolerance, std::int32_t general,
                                std::int32_t mode, std::int32_t reserved);

// The periods of the face's surface, u then v: the flag 1 and the period for a periodic
// direction, flag 0 and period 0 for another.
std::int32_t face_periods_get(const entity_tag* face, double period[2], std::int16_t flag[2]);
// The face's parameter box: u low, u high, v low, v high.
std::int32_t face_box_get(const entity_tag* face, double box[4]);
// The surface points at the four corners of the box: (u low, v low), (u high, v low),
// (u low, v high), (u high, v high), 3 doubles each.
std::int32_t face_corners_get(const entity_tag* face, double corners[12]);
// The surface point at (u, v).
std::int32_t face_point_get(const entity_tag* face, double u, double v, double point[3]);
// The surface's base point (a plane's origin; another surface's point at the low corner of the
// face's box) and its scale (model units per kernel unit).
std::int32_t face_base_get(const entity_tag* face, double point[3], double* scale);

// The basis curves of the face's surface as model entities: their number, and number index
// (from 1). Families 17 to 20 have one, in the half-plane of turn angle 0 where the surface
// turns: a cone's or cylinder's generator from the face's high to its low v (a line), a sphere's
// meridian over the face's latitudes (an arc whose angle is the latitude), a torus's circle
// round its tube over the face's v (an arc whose angle is v); an extrusion's curve over the
// face's u. Each read makes the entity in the current model; the caller deletes it
// (model_entity_delete) once it has converted it. Other families have none.
std::int32_t face_sub_entity_count(const entity_tag* face, std::int32_t* count);
std::int32_t face_sub_entity_get(const entity_tag* face, std::int32_t index, entity_tag* entity);

// The record of a face of the families 16 to 20 and 66 (the fields the family uses; the rest
// zero), MODEL_SURFACE_NONE for a face of another family. Positions and radii are in model
// units, parameters as the face's box gives them (the kernel's u, v); the axis is the one the
// face's u turns about right-handed (a unit vector):
// - 17 (cylinder, cone): points the generator's ends at the face's high and low v, the axis
//   point and the axis; radii the distances of the two ends from the axis; params the half
//   angle (0 for a cylinder) and the face's u range; param_values its v range;
// - 18 (sphere): points the axis and the centre; radii[0] the radius; params the face's u range;
// - 19 (torus): points the centre and the axis; params the face's u range; ranges[0] its v range;
//   radii the major and minor radius; kind 4005;
// - 20 (extrusion): points[0] the surface's move for one unit of v (its unit direction); ranges
//   the face's v range, then its u range.
// This kernel describes no surface in families 16 and 66.
struct face_family_record {
    double points[4][3];     // axis point and direction, or the points of the family
    double radii[2];         // radius, or major and minor radius
    double params[3];        // the family's shape parameters
    double param_values[2];  // the family's parameter values
    double ranges[2][2];     // the family's parameter ranges
    std::int32_t kind;       // the kernel surface kind
    std::int32_t counts[2];  // the two values of a surface on a frame
    char texts[2][33];       // its two texts
    double matrix[9];        // its frame, by rows
    double point[3];         // its point
    std::int32_t sense;      // its sense
};
std::int32_t face_family_record_get(const entity_tag* face, std::int32_t family,
                                    face_family_record* record);

// The sizes of the face's surface as a B-spline within the tolerance (control points and orders
// in u and v), and its data: the forms (1 closed or periodic), u knots (u count + u order), v knots
// and the homogeneous control points (x w, y w, z w, w) in rows of constant v, u fastest, into
// arrays the caller sized from the sizes (a data read whose sizes differ from the arrays' is
// refused with MODEL_SURFACE_NONE).
std::int32_t face_bspline_sizes_get(const entity_tag* face, double tolerance, std::int32_t* nu,
                                    std::int32_t* nv, std::int32_t* ku, std::int32_t* kv);
std::int32_t face_bspline_data_get(const entity_tag* face, double tolerance, std::int32_t nu,
                                   std::int32_t nv, std::int32_t ku, std::int32_t kv,
                                   std::int32_t* u_form, std::int32_t* v_form, double* u_knots,
                                   double* v_knots, double* poles);
