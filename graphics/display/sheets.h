// Drawing sheets: a sheet (an entity of class 62) lists the drawing views placed on it (class 60),
// with a flag per member (1: shown) and a row per member holding its placement on the sheet. A
// member has a frame: axes, an origin, a window in its own coordinates and a scale. This module
// decides whether a member can be seen on its sheet, fits a member's frame to its contents, keeps
// sheets and their companion views consistent, and holds the small box routines those tests use.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// ---- Boxes --------------------------------------------------------------------------------------
// Region code of a point against a box {x min, y min, x max, y max}: 1 left, else 2 right; plus 4
// below, else plus 8 above; 0 inside or on an edge.
std::int32_t box_region_code(const double point[2], const double box[4]);
// The extent (x min, x max, y min, y max, z min, z max) of the eight corners of the box of two
// points (6 doubles) after the 3x3 matrix (by rows, applied as mat3_mul_vec does).
void box_transform_extent(const double matrix[9], const double box[6], double out[6]);
void box_transform_extent_b(const double* matrix, const double* box, double* out);
// A member's frame fitted around a box: the extent of the box under the matrix gives the new
// placement offset (the extent's centre), the point where the frame origin goes and the new
// window (each side the placement plus the extent limit less the old window's edge, divided by
// the scale). Windows are {x min, y min, x max, y max}.
void frame_fit_window(const double matrix[9], const double box[6], const double frame_window[4],
                      double scale, double placement_out[2], double point_out[3],
                      double window_out[4]);
void frame_fit_window_b(const double* matrix, const double* box, const double* frame_window,
                        const double* scale, double* placement_out, double* point_out,
                        double* window_out);

// ---- Sheets and members -------------------------------------------------------------------------
// A member's kind word (2 primary, 3, 6 and 7 special, 4 and 5 further members; 0 for none), the
// record of its cut annotation (0 for none) and the view slot bound to it (0 for none).
// The kinds are named in entitydb/entity_classes.h.
std::int32_t member_kind_get(entity_tag member);
entity_tag member_cut_record(entity_tag entity);
std::int32_t member_bound_slot(entity_tag entity);
// The sheet's size: height (y) and width (x); 0 and 0 when it has none.
void sheet_size_get(entity_tag sheet, double size_out[2]);
// Deletes the member's row of the sheet (its reference with its placement, and its flag); 1 when
// the sheet listed the member, else 0 (nothing is deleted).
std::int32_t sheet_member_row_drop(entity_tag sheet, entity_tag member);
// The member's flag in the sheet's flag list (the list grown to the member list first): 1 shown.
std::int32_t sheet_member_flag(entity_tag sheet, entity_tag member);
// A member's window {x min, y min, x max, y max} in its own coordinates, its origin and its scale
// (1 when it keeps none or none above 0).
void member_window_get(entity_tag member, double window_out[4]);
void member_origin_get(entity_tag member, double origin_out[3]);
double member_scale_get(entity_tag member);
// The member's two window corners on the sheet (x1, y1, x2, y2): placed by its row's placement,
// relative to its origin, by its scale. A member the sheet does not list is placed at 0, 0.
void frame_corners_map(const entity_tag* sheet, const entity_tag* entity, double out[4]);
// 1 unless both mapped corners lie beyond the same side of the sheet box (0, 0)-(width, height);
// 1 for a sheet that keeps no size (sheets of models written before sizes were kept).
std::int32_t frame_corners_test(entity_tag sheet, const double corners[4]);
// Whether the member's window meets its sheet; the member's window and origin go out.
std::int32_t frame_corners_overlap(const entity_tag* sheet, const entity_tag* entity,
                                   double window_out[4], double origin_out[3]);
// The same, with the mapped corners going out.
std::int32_t frame_corners_overlap_b(const entity_tag* sheet, const entity_tag* entity,
                                     double corners_out[4]);
// Moves the member's placement so that the centre of its mapped window lands on the sheet's centre.
void sheet_member_centre(const entity_tag* sheet, const entity_tag* member);
// Whether the member can be seen on its sheet (the sheet that lists it).
std::uint8_t sheet_entity_visible(entity_tag entity);
std::int32_t sheet_entity_visible_ref(const entity_tag* entity);
// True when the point lies on the sheet: 0 <= x <= width and 0 <= y <= height.
struct sheet_point_request {
    entity_tag sheet;
    const double* point;  // 2 doubles
};
bool sheet_point_inside(sheet_point_request request);
// With no member of kind 2, the first member of kind 4 becomes kind 2; with no such member
// either, the sheet's frame is deleted when it has one.
void sheet_kind_check(entity_tag sheet);
// 1 when a member is visible on the sheet or a member's cut annotation is not valid.
std::uint8_t sheet_has_content(entity_tag sheet);
std::int32_t sheet_has_content_ref(const entity_tag* sheet);
// With a frame, the sheet's frame becomes the content box of its first member of kind 2, else 5,
// else 7; 1 when a member was chosen.
std::uint8_t sheet_frame_update(entity_tag sheet);
// The content box of the member on the sheet (6 doubles: two corners, each minimum first); a
// mode outside 1..2 becomes 2 for members of kind 2 or 0, else 1.
void sheet_content_box(const entity_tag* sheet, const entity_tag* entity, const std::int32_t* mode,
                       double box_out[6]);
// Writes the box and its centre as the sheet's frame.
void sheet_frame_store(const entity_tag* sheet, const entity_tag* entity, const double box[6]);
// Fits the member's window around its contents on its sheet; 1 when the window changed.
std::int32_t sheet_frame_fit(entity_tag entity);
// The member's content box in its frame (6 doubles): the stored boxes of its members that are no
// annotation blocks, less its origin; without any, the current view box.
void member_extent_ref(const std::int32_t* mode, const entity_tag* entity, double box_out[6]);

// ---- A member's own view frame ------------------------------------------------------------------
std::uint8_t member_has_view_frame(std::uint32_t entity);
// Its six doubles (window and depth range); 0 when it has none.
struct member_view_frame_request {
    entity_tag entity;
    double* frame_out;  // 6 doubles
};
std::uint8_t member_view_frame_get(member_view_frame_request request);
// The view frame's window mapped through the member's axes and origin {x min, y min, x max,
// y max}; 0 when it has none.
struct member_view_box_request {
    entity_tag entity;
    double* box_out;  // 4 doubles
};
std::uint8_t member_view_box_get(member_view_box_request request);
// True when the member's view box reaches outside its window on any side.
bool member_outside_frame(entity_tag entity);
// The view frame recomputed from the member's window (created when missing).
void member_view_frame_reset(entity_tag entity);
// Whether the member's frame must be set up again after a fit (by its kind and fixed mark).
std::uint8_t member_frame_needs_setup(entity_tag entity);
// Writes the member's origin, window and scale into the view slot it is bound to.
void member_view_store(entity_tag entity);
// Visits the member's items against its view box: true when the flag is set and its first word
// is 1, when it has no view frame, or when an item is seen in the box.
struct member_clip_request {
    entity_tag entity;
    std::int32_t flag;
};
std::uint8_t member_clip_visit(member_clip_request request);

// ---- Maintenance of sheets and their companion views
// ---------------------------------------------- The companion of a sheet is the class-60 entity
// named after it with "@0" appended; class-60 entities whose names hold the at sign refer to the
// sheet named by the text before it.
constexpr std::int32_t SHEET_NAME_CAPACITY = 132;  // characters of a sheet name that are used
// The next sheet (first for cursor 0) of the class in the container whose state is 3 (or 2 with
// mode 1); 0 at the end.
void sheet_iter_next(std::int32_t mode, std::uint32_t container, std::int32_t class_code,
                     entity_tag* cursor);
std::int32_t sheet_count(std::int32_t mode, std::uint32_t container, std::int32_t class_code);
// 1 with the entity when one of the class is named by the length characters of the name.
std::int32_t sheet_find_by_name(std::int32_t mode, std::uint32_t container, const char* name,
                                std::int32_t length, std::int32_t class_code, entity_tag* out);
// Completes every sheet of the container and gives it its companion.
void sheets_companions_update(std::uint32_t container);
// Links every class-60 entity of kind 1 named after a sheet to it; one whose sheet is missing is
// detached from the display or put into the working set.
void class60_refs_resolve(std::uint32_t container);
// Both maintenance steps on the current container (which 1) or the second one, each guarded.
void sheets_maintain(std::int32_t which);
// 0 unless the name starts with "!": then 1 for the first stored name, 2 for the second, else 0.
std::int32_t sheet_name_check(entity_tag entity);
// The session's view slot bound to the first element of the settings' reference list, searched
// among the list's references.
void display_settings_slot_find(const entity_tag* settings, const entity_tag* list,
                                std::int32_t* slot_out);
