// The element layouts of the attributes that the geometric converters fill and the resolution of
// the drawing reads: curve parameters, conic coefficients, spline data, segments, frames and item
// points. The shared ones (points, angles, radius, integers, flags, texts, members) are in
// export/neutral/neutral_attrs.h.
#pragma once

#include <cstdint>

#include "export/neutral/neutral_attrs.h"

struct neutral_spline_header {  // nattr_spline_header
    std::int16_t order;
    std::int32_t count;  // control points
};
struct neutral_period {  // nattr_periods
    double period;
    std::int16_t periodic;
};
struct neutral_control_point {  // nattr_control_points: homogeneous (x w, y w, z w, w)
    double x, y, z, weight;
};
struct neutral_segment {  // nattr_segment_geometry
    double start_u, start_v, end_u, end_v, value;
};
struct neutral_matrix {  // nattr_matrix: three axes
    double values[9];
};
// What the converters of kernel curves write: a line's point and unit direction, a circle's
// centre and radius, an ellipse's centre and radii (lengths in model units), and for a curve in
// a face's parameter space its sizes and interval.
struct neutral_kernel_line {  // nattr_kernel_line
    double point[3];
    double direction[3];
};
struct neutral_kernel_circle {  // nattr_kernel_circle
    double centre[3];
    double radius;
};
struct neutral_kernel_ellipse {  // nattr_kernel_ellipse
    double centre[3];
    double major, minor;
};
struct neutral_spcurve_header {  // nattr_spcurve_header
    std::int16_t order;
    std::int16_t dimension;  // 2, or 3 with a weight
    std::int16_t count;      // control points
    std::int16_t knots;
};
struct neutral_param_range {  // nattr_param_ranges
    double start, end;
};
struct neutral_two_reals {  // nattr_two_reals: the placement values of a placed model
    double a, b;
};

inline constexpr attribute_descriptor nattr_param_values{NATTR_PARAM_VALUES, sizeof(double)};
inline constexpr attribute_descriptor nattr_conic_coeffs{NATTR_CONIC_COEFFS, sizeof(double)};
inline constexpr attribute_descriptor nattr_kind{NATTR_KIND, sizeof(std::int16_t)};
// Counts and small integers: a text line's length, a spline surface's sizes, a face's items.
inline constexpr attribute_descriptor nattr_counts{NATTR_COUNTS, sizeof(std::int32_t)};
inline constexpr attribute_descriptor nattr_scalar{NATTR_SCALAR, sizeof(double)};
inline constexpr attribute_descriptor nattr_knots{NATTR_KNOTS, sizeof(double)};
inline constexpr attribute_descriptor nattr_spline_header{NATTR_SPLINE_HEADER,
                                                          sizeof(neutral_spline_header)};
inline constexpr attribute_descriptor nattr_periods{NATTR_PERIODS, sizeof(neutral_period)};
inline constexpr attribute_descriptor nattr_control_points{NATTR_CONTROL_POINTS,
                                                           sizeof(neutral_control_point)};
inline constexpr attribute_descriptor nattr_segment_geometry{NATTR_SEGMENT_GEOMETRY,
                                                             sizeof(neutral_segment)};
inline constexpr attribute_descriptor nattr_matrix{NATTR_MATRIX, sizeof(neutral_matrix)};
inline constexpr attribute_descriptor nattr_two_reals{NATTR_TWO_REALS, sizeof(neutral_two_reals)};
inline constexpr attribute_descriptor nattr_item_points{NATTR_ITEM_POINTS, sizeof(neutral_point)};
inline constexpr attribute_descriptor nattr_kernel_point{NATTR_KERNEL_POINT, sizeof(neutral_point)};
inline constexpr attribute_descriptor nattr_kernel_line{NATTR_KERNEL_LINE,
                                                        sizeof(neutral_kernel_line)};
inline constexpr attribute_descriptor nattr_kernel_circle{NATTR_KERNEL_CIRCLE,
                                                          sizeof(neutral_kernel_circle)};
inline constexpr attribute_descriptor nattr_kernel_ellipse{NATTR_KERNEL_ELLIPSE,
                                                           sizeof(neutral_kernel_ellipse)};
inline constexpr attribute_descriptor nattr_spcurve_header{NATTR_SPCURVE_HEADER,
                                                           sizeof(neutral_spcurve_header)};
inline constexpr attribute_descriptor nattr_param_ranges{NATTR_PARAM_RANGES,
                                                         sizeof(neutral_param_range)};
// The neutral surface a curve in its parameter space lies on.
inline constexpr attribute_descriptor nattr_geometry_ref{NATTR_GEOMETRY_REF,
                                                         sizeof(neutral_entity*)};

// ---- What the steps after a conversion add (the owner links and the related entity:
// drawing_attrs.h) ------------------------------------------------------ A segment record: the
// curve the entity is drawn along, the range on it and three words (for a record read from the
// model its first kind word, flag and second kind word; for a gap record the entity's colour, line
// style and width).
struct neutral_segment_record {  // nattr_segments
    neutral_entity* curve;
    double start, end;
    std::int16_t w1, w2, w3;
};
struct neutral_user_int {  // nattr_user_ints
    const char* name;
    std::int32_t value;
};
struct neutral_user_real {  // nattr_user_reals
    const char* name;
    double value;
};
struct neutral_user_record {  // nattr_user_records
    const char* name;
    std::int32_t a, b;
    const char* c;
    const char* d;
};
struct neutral_user_text {  // nattr_user_texts
    const char* name;
};
struct neutral_user_pair {  // nattr_user_pairs
    const char* first;
    const char* second;
};

inline constexpr attribute_descriptor nattr_segments{NATTR_SEGMENTS,
                                                     sizeof(neutral_segment_record)};
inline constexpr attribute_descriptor nattr_segment_owners{NATTR_SEGMENT_OWNERS,
                                                           sizeof(neutral_entity*)};
inline constexpr attribute_descriptor nattr_user_ints{NATTR_USER_INTS, sizeof(neutral_user_int)};
inline constexpr attribute_descriptor nattr_user_reals{NATTR_USER_REALS, sizeof(neutral_user_real)};
inline constexpr attribute_descriptor nattr_user_records{NATTR_USER_RECORDS,
                                                         sizeof(neutral_user_record)};
inline constexpr attribute_descriptor nattr_user_texts{NATTR_USER_TEXTS, sizeof(neutral_user_text)};
inline constexpr attribute_descriptor nattr_user_pairs{NATTR_USER_PAIRS, sizeof(neutral_user_pair)};
