// The feature services of the body-building definitions: the placement of a feature's value
// handle, and the kernel bodies of the fifteen classes (blocks on a frame, cylinders, and holes
// turned from a profile with a cone tip, a counterbore step or a countersink cone). Points and directions are in kernel lengths; angles
// in radians. A hole runs from its point along its axis.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The handle of a value is a display aid: a batch run shows none, so the point, value and work
// stay as they are. The framed placement gives the through depth: the distance along the
// direction from the point to the far end of the body the first picked entity lies on (0 when
// nothing is picked).
void value_handle_place(std::int32_t mode, double* point, std::uint32_t* point_word,
                        double* direction, double* value, persistent_object* value_object,
                        double* work, double range, std::int32_t relation_flag,
                        std::int32_t* status);
void value_handle_place_framed(std::int32_t mode, double* point, double* direction, double* placed,
                               std::int32_t sense, std::int32_t* status);
// The kernel list of picked entities the framed placement reads (set by the body definitions).
void value_handle_framed_list_set(std::int32_t list);

// ---- The body services: (&P, the service table's arguments, &body, &status). A failed build
// answers the kernel's error word (12 for a size that is not positive).
void body_service_1(const double* p, const double* d3, const double* d6, double a, double b,
                    double angle, double handle, kernel_tag* body, std::int32_t* status);
void body_service_2(const double* p, const double* d3, const double* d6, double a, double b,
                    double c, double d, double handle, kernel_tag* body, std::int32_t* status);
void body_service_3(const double* p, const double* d3, const double* d6, double a, double b,
                    double c, double handle, kernel_tag* body, std::int32_t* status);
void body_service_4(const double* p, const double* d3, const double* d6, double a, double b,
                    double handle, kernel_tag* body, std::int32_t* status);
void body_service_5(const double* p, const double* d3, const double* d6, double a, double b,
                    double handle, kernel_tag* body, std::int32_t* status);
void body_service_6(const double* p, const double* d3, const double* d6, const double* sizes,
                    double e, double f, const double* before, double angle, kernel_tag* body,
                    std::int32_t* status);
void body_service_7(const double* p, const double* d3, double diameter, double depth, double offset,
                    const double* before, double angle, kernel_tag* body, std::int32_t* status);
void body_service_8(const double* p, const double* d3, const double* d6, const double* sizes,
                    double e, const double* before, double angle, kernel_tag* body,
                    std::int32_t* status);
void body_service_9(const double* p, const double* d3, double diameter, double placed,
                    double length, double corner, std::int32_t sense, kernel_tag* body,
                    std::int32_t* status);
void body_service_10(const double* p, const double* d3, double diameter, double placed, double size,
                     std::int32_t sense, kernel_tag* body, std::int32_t* status);
void body_service_11(const double* p, const double* d3, double diameter, double placed,
                     double length, std::int32_t sense, kernel_tag* body, std::int32_t* status);
// Countersunk hole: small and large diameter, depth, cone angle and tip angle.
void body_service_12(const double* p, const double* d3, double small, double large, double depth,
                     double cone_angle, double tip_angle, kernel_tag* body, std::int32_t* status);
// Counterbored hole: small diameter, total depth, large diameter, step depth, tip angle.
void body_service_13(const double* p, const double* d3, double small, double depth, double large,
                     double step, double tip_angle, kernel_tag* body, std::int32_t* status);
// Plain hole: diameter, depth, tip angle (180 degrees or more: a flat bottom).
void body_service_14(const double* p, const double* d3, double diameter, double depth,
                     double tip_angle, kernel_tag* body, std::int32_t* status);
// Cylinder on the point before placement: diameter and length (the rim angle is its display's).
void body_service_15(const double* p, const double* d3, double diameter, double length,
                     const double* before, double angle, kernel_tag* body, std::int32_t* status);
// After a body_def_6 node is set up: nothing further is kept for it in a batch run.
void body_service_6_post(persistent_object* node);

// The profile of a hole of count steps (radii and depths from the point) closed by a cone tip of
// the angle, or flat when the angle is not below a half turn; the body turned from it.
void hole_body_make(const double* p, const double* axis, std::int32_t count, const double* radii,
                    const double* depths, double tip_angle, kernel_tag* body, std::int32_t* status);
