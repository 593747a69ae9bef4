// Boxes of picking and of the views (view_boxes.cpp, arc_extents.cpp): a view fitted to a box of
// model space, the perspective eye distance of a view and its repair, the box of the device's
// coordinate range, boxes with ordered pairs, their diagonals and depth, the screen extents of
// circular and elliptic arcs, the conic routines of the conic draw test, the display attributes
// of a view's binding and the named entities.
//
// A box is six doubles, one (min, max) pair per axis: x min, x max, y min, y max, z min, z max.
// Every routine takes its arguments by address unless a parameter is a plain value.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "services/system/counted_string.h"

// ---- Views fitted to boxes -------------------------------------------------------------------
// The view modes of a view slot: planar, and perspective.
constexpr std::int32_t VIEW_MODE_PLANAR = 2;
constexpr std::int32_t VIEW_MODE_PERSPECTIVE = 3;
// The largest eye distance a perspective view takes.
constexpr double PERSPECTIVE_DISTANCE_MAXIMUM = 1.0e8;
// A fitted box is enlarged by this on request; the state words a and b of a fitted perspective
// view become PERSPECTIVE_FITTED_WORD (settled).
constexpr double VIEW_FIT_ENLARGE = 1.1;
constexpr std::int32_t PERSPECTIVE_FITTED_WORD = 2;

// Centres the view on the box (a planar view keeps its depth) and fits its window to the box's x
// and y; a perspective view takes the box's depth range as its mode parameters and has its eye
// distance repaired. Answers 0.
std::int32_t view_fit_to_box(const std::int32_t* view, double box[6], const std::int32_t* enlarge);
// Sets the eye distance of a view with a full matrix: its fourth row becomes minus the third row
// of its rotation over the distance, the distance raised to the smallest one. 1 when set; 0 for a
// view without a full matrix or a distance below 0 or above the maximum (nothing changes).
std::int32_t view_perspective_distance_set(std::int32_t view, double distance);
std::int32_t view_perspective_distance_set_ref(const std::int32_t* view, const double* distance);
// The view's eye distance clamped so that the eye lies beyond its depth parameter; 1 when the
// view's distance had to be repaired. A view without a full matrix gives -1 and 0.
std::int32_t view_perspective_check(std::int32_t view, double* distance_out);
std::int32_t view_perspective_check_ref(const std::int32_t* view, double* distance_out);
void perspective_distance_clamp(std::int32_t view, double distance, double depth,
                                double* distance_out);

// ---- Boxes -----------------------------------------------------------------------------------
// The device's coordinate range (-32000 to 32000 on both axes) in view units, depth -32000 to
// 32000.
void device_extent_box_get(double box[6]);
void device_extent_box_get_ref(double box[6]);
// Puts each pair in order (a pair holding a value that is not a number is swapped as well).
void box_order_pairs(double box[6]);
// Half the box's diagonal (in x and y only unless with_z); the whole ordered diagonal.
double box_half_diagonal(std::int32_t with_z, const double box[6]);
double box_diagonal_size(double box[6]);
// The size measure of a box for the depth fitting: its pairs put in order, and its half diagonal
// over all three axes times BOX_SIZE_FACTOR.
constexpr double BOX_SIZE_FACTOR = 1.0;
double box_size_measure(double box[6]);
// Extends the box's depth to at least its half diagonal (or radius) about the centre depth: 0
// for a positive view with a full matrix, minus its translation z for a negative one, the box's
// middle otherwise (view 0: no view).
void box_depth_extend(std::int32_t view, double radius, double box[6]);
void box_depth_extend_ref(const std::int32_t* view, double box[6]);

// ---- Anchors of labels ---------------------------------------------------------------------------
// The anchor of the entity's label: its name, and p (two points, six doubles): the average of the
// point entities it refers to when there are two or more; else, by the single entity it stands
// for, the point and direction of the first face of a kernel body, face or edge (a nested
// entity: of its own kernel object), or the middle and the end of a curve. p stays 0 when a
// look-up fails. size is the label's height in model units on the current view.
void entity_anchor_point_get(const entity_tag* tag, counted_string* name, double* p, double* size);

// ---- Arcs and conics on the screen -------------------------------------------------------------
// Widens the extent box (under the 4x4 view frame by rows) by a polygon that encloses the arc:
// arc is start angle, end angle, centre (x, y, z) and radius in the arc's plane, axes its
// orientation (three axes one after another). A full circle adds the four corners of its
// square, an arc of up to half a turn 4 points, a longer one 7. Answers 0.
std::int32_t arc_extent_add(const double* view_frame, const double arc[6], const double axes[9],
                            double* box);
// The same for a conic of ellipse form in record form (curves.h): its rectangle for a full turn,
// else a polygon of the intersections of tangents a fixed angle apart. Answers 0.
std::int32_t ellipse_extent_add(const double* view_frame, const std::int32_t* header,
                                const double* geometry, double* box);
// The ellipse polygon's angle step (at most a quarter turn, so that neighbouring tangents meet).
constexpr double ELLIPSE_EXTENT_STEP = 0.7853981633974483;
// The arc polygon's factor of the chord and the angle of its first piece past half a turn.
constexpr double ARC_EXTENT_FACTOR = 0.55;
constexpr double ARC_EXTENT_STEP = 3.141592653589793;

// The view length of the conic over count chords of the parameter step from its start.
void conic_view_length(const std::int32_t* header, const double* geometry,
                       const std::int32_t* count, const double* step, double* length_out);
// Sends the conic to a device that draws rational quadratic curves: split into pieces (more for a
// long ellipse) each with its end points, the meeting point of its end tangents and its weight; a
// piece whose tangents do not meet splits the arc again, and past CONIC_DEVICE_PIECES_MAXIMUM
// nothing is sent (done 0). Otherwise out is the last end point, hit 1 and done 1.
void conic_device_draw(const std::int32_t* header, const double* geometry, double* point_out,
                       std::int32_t* hit, std::int32_t* done);
constexpr std::int32_t CONIC_DEVICE_PIECES_MAXIMUM = 4;
// The sweep from which an ellipse is sent in more than one piece.
constexpr double CONIC_DEVICE_SPLIT_SWEEP = 1.5707963267948966;

// ---- Entities --------------------------------------------------------------------------------
// The display attributes of the view's binding. Answers 0.
std::int32_t view_display_attrs_get(const std::int32_t* view, std::int32_t* status, std::int32_t* a,
                                    std::int32_t* b, std::int32_t* level);
// The eight named entities of the current model into their slots; a slot whose name is not
// found keeps its value. Answers 0.
constexpr std::int32_t NAMED_ENTITY_SLOTS = 8;
std::int32_t named_entities_load(std::int32_t slots[NAMED_ENTITY_SLOTS]);
