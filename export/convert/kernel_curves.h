// The converters of the kernel points and curves of a solid's topology, the transition test of a
// segment chain and the reversal of a spline's arrays, which the edge converters use. Each
// converter makes its neutral entity (and a circle's or ellipse's frame entity), hands it to
// *out and files it in the list; a kernel error is reported and returned, and an entity the store
// cannot fill is taken out again with *out cleared.
#pragma once

#include <cstdint>

#include "export/neutral/neutral.h"
#include "services/shared/model_services.h"

// The neutral surface of the face whose edges are being converted: the curves in its parameter
// space refer to it (null when none).
void kernel_face_surface_set(neutral_entity* surface);

// Class 2620 from a kernel point.
std::int32_t kernel_point_convert(std::int32_t point, std::int32_t list_index,
                                  neutral_entity** out);
// Class 2630: the line's point and unit direction.
std::int32_t kernel_line_convert(std::int32_t curve, std::int32_t list_index, neutral_entity** out);
// Class 2650 and its frame (class 550): first row from the centre towards the point of parameter
// 0, second row zero, third row the normal.
std::int32_t kernel_circle_convert(std::int32_t curve, std::int32_t list_index,
                                   neutral_entity** out);
// Class 2660 and its frame: first row the major axis, third major x minor.
std::int32_t kernel_ellipse_convert(std::int32_t curve, std::int32_t list_index,
                                    neutral_entity** out);
// Class 90: the kernel's B-spline of the curve within the simple-curve tolerance; a periodic one
// continued into an open spline whose first control points repeat at its end.
std::int32_t kernel_bcurve_simple_convert(std::int32_t curve, std::int32_t list_index,
                                          neutral_entity** out);
// Class 2670 from an item list whose element 1 is the curve and element 3 a real list with its
// interval; the curve refers to the face's surface (kernel_face_surface_set).
std::int32_t kernel_spcurve_convert(std::int32_t item_list, std::int32_t list_index,
                                    neutral_entity** out);
// The conversion of the model entity linked to the compound entity that stands for the kernel
// item (an edge or a curve). Where none stands for it, one is made for the conversion
// (model_entity_from_edge) and deleted after it.
std::int32_t kernel_edge_model_convert(std::int32_t kernel_tag, std::int32_t list_index,
                                       neutral_entity** out);

// The last two segments of a chain of *count segments: *record (8 doubles, see
// segment_transition_record) is that of segment *count (zero when its values are equal); *flag
// is 1 when both segments have a record and they join smoothly. With one segment no flag is set.
// Answers 0.
std::int32_t segment_transition_test(const segment_chain* chain, const std::int32_t* count,
                                     std::int32_t* flag, double* record);

// Knots over [0, 1] are reversed into knots over [0, 1].
constexpr double SPLINE_REVERSAL_CONSTANT = 1.0;
// Reverses a spline's arrays in place: with m = count + order knots, knot i becomes
// SPLINE_REVERSAL_CONSTANT - knot (m + 1 - i) (from 1) and the control points {x, y, z, w} run
// backwards. Works on the caller's arrays of any size.
void spline_arrays_reverse(const std::int32_t* order, const std::int32_t* count, double* knots,
                           double* points);
