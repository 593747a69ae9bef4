// Fitting a view slot to what it shows (view_fitting.cpp): the extents of the entities visible in
// the slot are collected under the slot's own matrix and the slot's window and translation are set
// from the box; annotation texts, whose size on the paper depends on the view's scale, are
// measured again until the box stops growing; perspective views also get their eye and depth
// planes fitted. Included through graphics/display/display.h.
//
// A box is six doubles (x min, x max, y min, y max, z min, z max); the fitting's empty box holds
// +1e20 in every minimum and -1e20 in every maximum.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

constexpr double VIEW_FIT_EMPTY = 1.0e20;
void box_init_empty(double box[6]);

// ---- Walks -----------------------------------------------------------------------------------
// The mode word of a walk: its low two bits choose how much of the slot's matrix is used (3 the
// whole matrix; 1 without the perspective row; 0 and 2 also without the translation), and the
// word is then the flags of view_depth_fit.
constexpr std::int32_t DEPTH_FIT_SHIFTED = 1;         // the box already holds the view translation
constexpr std::int32_t DEPTH_FIT_EYE_TEST = 2;        // with 1: test the box against the eye
constexpr std::int32_t DEPTH_FIT_UNSHIFTED = 4;       // return the box without the translation
constexpr std::int32_t DEPTH_FIT_CENTRED = 8;         // centre the box during the perspective steps
constexpr std::int32_t DEPTH_FIT_PERSPECTIVE = 0x10;  // scale the box by the perspective
constexpr std::int32_t DEPTH_FIT_DEPTH = 0x20;        // depth planes (the depth widening)
// The modes of the fitting and of the extent queries.
constexpr std::int32_t VIEW_FIT_MODE_PLAIN = 44;
constexpr std::int32_t VIEW_FIT_MODE_WHOLE = 19;
constexpr std::int32_t VIEW_FIT_MODE_QUERY = 60;
// Walk types: 1 leaves annotations out (noting each), 2 and above walk annotations alone and ask
// the mark query, 2 without collecting extents; 0 and below walk everything.
constexpr std::int32_t VIEW_WALK_ALL = 0;
constexpr std::int32_t VIEW_WALK_NO_ANNOTATIONS = 1;
constexpr std::int32_t VIEW_WALK_MARKS = 2;
// The result flags of a walk.
constexpr std::int32_t VIEW_WALK_FOUND = 1;       // the box holds at least one point
constexpr std::int32_t VIEW_WALK_MARKED = 2;      // an annotation was met by a marking walk
constexpr std::int32_t VIEW_WALK_REFIT = 4;       // and the mark query answered 1
constexpr std::int32_t VIEW_WALK_ANNOTATION = 8;  // an annotation was met and left out

// The slot's matrix (16 doubles by rows) as the mode's low two bits take it.
void view_extent_matrix_get(std::int32_t slot, std::int32_t mode, double matrix_out[16]);
// Collects the extents of the entities the slot shows into a box of its own (filter: only the
// entities whose first reference is the filter entity, 0 for all), fits its depth by the mode and
// merges it into box. The result flags go to *flags_out.
struct view_extent_walk_request {
    std::int32_t slot;
    std::int32_t mode;
    std::int32_t type;
    entity_tag filter;
    std::int32_t* flags_out;
    double* box;  // 6 doubles, merged into
};
void view_extent_walk(view_extent_walk_request request);

// ---- Fitting ---------------------------------------------------------------------------------
// Fits the slot to its extents (type 1, or 2 with a filter entity) and zooms in by the factor; a
// slot that shows nothing takes the default box at factor 1. Answers the flags of the walk; the
// annotation rounds it ran are kept for view_fit_text_rounds.
std::int32_t view_fit_to_extents(std::int32_t slot, std::int32_t type, entity_tag filter,
                                 double factor);
std::int32_t view_fit_to_extents_ref(const std::int32_t* slot, const std::int32_t* type,
                                     const entity_tag* filter, const double* factor);
std::int32_t view_fit_default(std::int32_t slot, double factor);
std::int32_t view_fit_default_ref(const std::int32_t* slot, const double* factor);
std::int32_t view_fit_text_rounds();
// The extent queries (mode 60): found 1 when the walk set any flag but VIEW_WALK_ANNOTATION; the
// shifted form moves the box by the view translation; the filtered form walks only with a filter.
void view_extent_get(std::int32_t slot, std::int32_t type, std::int32_t* found_out, double box[6]);
void view_extent_get_shifted(const std::int32_t* slot, const std::int32_t* type,
                             std::int32_t* found_out, double box[6]);
void view_extent_get_filtered(std::int32_t slot, std::int32_t type, entity_tag filter,
                              std::int32_t* found_out, double box[6]);
// Measures the annotations of the slot into box with the layout suspended: changed 1 when an
// annotation was met, refit 1 when one is marked to be laid out again.
void view_extent_text_walk(std::int32_t slot, double box[6], std::int32_t type,
                           std::int32_t* changed_out, std::int32_t* refit_out);
// 1 while view_extent_text_walk measures.
std::int32_t view_extent_text_walk_active();

// ---- Boxes -----------------------------------------------------------------------------------
void box_merge(const double from[6], double into[6]);
// 1 when both ends of every range of b lie strictly within a's range widened by the tolerance.
std::int32_t box_within(const double a[6], const double b[6]);
// Sign below 0 moves every range back by v, else forward.
void box_shift(std::int32_t sign, const double v[3], double box[6]);
void box_shift_by_view_translation(std::int32_t slot, std::int32_t sign, double box[6]);
// The range about 0: v = the larger magnitude (mode 1), the smaller (mode -1), half the width
// (other modes); the range becomes -v to v.
constexpr std::int32_t RANGE_LARGER = 1;
constexpr std::int32_t RANGE_SMALLER = -1;
void range_symmetric(std::int32_t mode, double* lo, double* hi);
// Each of the x and y ranges keeps its middle and has its half-width divided by the factor.
void box_scale_about_centre(double box[6], double factor);
// The current view box moved by the slot's rotation of the current view's origin.
void view_box_default(std::int32_t slot, double box[6]);
// Zooms the box by the factor and sets the slot from it (flag: the box holds found extents).
void view_apply_box(std::int32_t slot, double box[6], double factor, std::int32_t flag);

// ---- Depth and perspective ---------------------------------------------------------------------
// Fits the box's depth (and for a perspective view its eye) by the flags; the eye factor and
// whether it changed. 1, or 0 when the box lies in front of the eye's front bound.
std::int32_t view_depth_fit(std::int32_t slot, std::int32_t flags, double box[6], double* eye_out,
                            std::int32_t* changed_out);
std::int32_t view_depth_fit_ref(const std::int32_t* slot, const std::int32_t* flags, double box[6],
                                double* eye_out, std::int32_t* changed_out);
// Coordinates beyond the coordinate limit are taken from the current view box or mirrored from
// their partner, and ranges narrower than the smallest width are widened about their centres.
void box_clamp_huge(double box[6]);
std::int32_t view_perspective_fit(std::int32_t slot, std::int32_t flags, double size, double box[6],
                                  double* eye_out, std::int32_t* changed_out);
std::int32_t perspective_box_fit(double box[6], double row_length);
std::int32_t perspective_box_scale(double box[6], double scale);
void perspective_range_divide(double first, double second, double* hi, double* lo);
void view_eye_refit(std::int32_t slot, double eye, double size, double box[6], double* eye_out);
void view_eye_window_update(std::int32_t slot, const double box[6]);
void view_depth_planes_set(std::int32_t slot, double eye, double size, double box[6],
                           double* eye_out);
// The far and near depth planes that enclose what the slot shows.
void view_depth_range_get(const std::int32_t* slot, double* far_out, double* near_out);
// Without device viewing a window far off its centre is centred on the origin; the centre it had.
void view_window_recentre(std::int32_t slot, double* x_out, double* y_out);
// The constants of the perspective fitting: the eye constant k (eye factor = k / |row four|) and
// the front bound no box depth may come nearer the eye than.
constexpr double VIEW_EYE_CONSTANT = 1.0;
constexpr double VIEW_EYE_FRONT_BOUND = 1.0e-6;
