// The member runs of a cut annotation while it is made or changed: the module's one edit state
// (the annotation's runs of members with their partners, its frame and view), the run operations
// (insert, remove, find, sort) and the validation that brings a run into the order segment, bend,
// segment, ... with end members only at its ends.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "runtime/report.h"

// The four words every member entity carries.
constexpr std::int32_t MEMBER_RECORD_WORDS = 4;
constexpr std::int32_t MEMBER_RECORD_KIND = 0;
constexpr std::int32_t MEMBER_RECORD_RUN = 1;
constexpr std::int32_t MEMBER_RECORD_ORIGIN = 2;
constexpr std::int32_t MEMBER_RECORD_FLAG = 3;
// Member kinds; origins.
constexpr std::int32_t MEMBER_KIND_END = 1;
constexpr std::int32_t MEMBER_KIND_SEGMENT = 2;
constexpr std::int32_t MEMBER_KIND_BEND = 3;
constexpr std::int32_t MEMBER_KIND_ANY = 4;  // for the removal of generated members
constexpr std::int32_t MEMBER_ORIGIN_USER = 1;
constexpr std::int32_t MEMBER_ORIGIN_GENERATED = 2;

// Rows an entity's fixed references take at most (the room entity_refs_get fills).
constexpr std::int32_t FIXED_REFS_MOST = 8;

// Places of a run, members of both runs together, and segment members beyond which an annotation
// takes no more.
constexpr std::int32_t RUN_PLACES = 100;
constexpr std::int32_t RUN_MEMBERS_MOST = 99;
constexpr std::int32_t RUN_SEGMENTS_MOST = 48;

struct member_run {
    entity_tag members[RUN_PLACES];
    entity_tag partners[RUN_PLACES];  // the line or arc that draws each member
    std::int32_t count;
};

struct edit_state_record {
    std::int32_t kind;  // the annotation's record kind
    entity_tag annotation;
    std::int32_t run_count;  // 1 or 2; while the cursor walks, the run being walked
    member_run runs[2];
    double x_axis[3], y_axis[3], normal[3];
    double anchor[3];
    entity_tag view_entity, view_object;
    std::int32_t view_binding;
};
edit_state_record& edit_state();

// The walk of the validation: the run walked, the saved run count, the place (from 0) and
// whether the run's end member was seen.
struct run_cursor_record {
    std::int32_t run;
    std::int32_t saved_run_count;
    std::int32_t index;
    std::int32_t end_seen;
};
run_cursor_record& run_cursor();

// Run 1 alone and both empty, the kind set, no annotation; the view entity is the one the active
// view object references (the view object word itself is left 0).
void edit_state_reset(const std::int32_t* kind);
void edit_runs_two();
// Places from 0; runs 1 and 2. A full run refuses the member (internal error).
void member_insert(std::int32_t index, std::int32_t run, entity_tag member, entity_tag partner);
// The member goes to the current working set (where the caller deletes it) and leaves the run.
void member_remove(std::int32_t index, std::int32_t run);
// Removes the generated members of the kind (any kind for MEMBER_KIND_ANY), last first.
void members_generated_remove(std::int32_t kind);
void member_drop_last();
std::int32_t members_flagged();
// The anchor point from the annotation's point entity: the base point plus the offset of its
// attachment record.
void anchor_from_record(const entity_tag* point_entity);
// The first member, in run 1 then run 2, whose partner is the tag; the outputs stay as they
// were when none is.
void partner_find(entity_tag partner, std::int32_t* index, std::int32_t* run);
// The first (last) member of a run, or the one next inwards when that is an end member.
void first_line_member(std::int32_t run, entity_tag* out);
void last_line_member(const std::int32_t* count, std::int32_t run, entity_tag* out);
std::int32_t segments_too_many();

// Every partner of the runs gets an entity node with an empty pair and waits in the update queue
// to be drawn again.
void partners_attach_nodes();

// Brings the runs into order; codes CUT_BENDS_ONLY (a run without segment: the validation stops
// there, result 0) and CUT_END_MEMBER_REMOVED are left in code. Result 1 when every run had a
// segment member.
std::int32_t member_runs_validate(message_code* code);

// Orders places by ascending key (keys, members and partners move together).
void sort_by_key(const std::int32_t* count, double* keys, entity_tag* members,
                 entity_tag* partners);
// An end member that ties with its inner neighbour (within the length tolerance) goes to the
// outer place, at both ends of a run of two or more.
void run_ends_fix(std::int32_t count, double* keys, entity_tag* members, entity_tag* partners);

// The member's four words (the annotation update keeps them on the member entity).
void member_record_get(entity_tag member, std::int32_t out[MEMBER_RECORD_WORDS]);
void member_record_put(entity_tag member, const std::int32_t words[MEMBER_RECORD_WORDS]);
// A generated bend member between the segment at the cursor and the one before it, at the
// cursor's place.
void bend_member_insert();

// ---- Loading and storing the runs, and the orders that depend on where members are ----------
// The runs of the annotation (its record kind, members with their partners, frame, anchor point
// and view) into the edit state; the edit state's runs back into the annotation's member list,
// run 2 after run 1, with the member start at the count of run 1 (0 with one run). Rows the runs
// no longer fill leave the list.
void edit_state_load(const entity_tag* annotation);
void edit_state_store(const entity_tag* annotation);
// The two run lengths of the annotation's member list: run 1 up to its member start (all members
// when the start is 0), run 2 the rest.
void member_runs_get(const entity_tag* annotation, std::int32_t* first_out,
                     std::int32_t* second_out);
// The members at list positions from first on (from 1), over the rows there or appended.
void member_positions_store(const entity_tag* annotation, const entity_tag* members,
                            std::int32_t count, std::int32_t first);
// The position of a point entity: the base point plus the offset of its attachment record.
void point_entity_position_get(const entity_tag* point_entity, double out[3]);
// The label point of a member: the position of its point entity (the origin when it has none).
void member_label_point(entity_tag member, double out[3]);

// Run 1 of a kind-4 annotation brought into order: refused (result 0) with more than three
// members, without a bend (CUT_MEMBER_LIMIT) or segment (CUT_BENDS_ONLY), or with three members
// whose end member lies on the bend's line (CUT_MEMBER_SEGMENTS); an end member in second place
// is removed (CUT_END_MEMBER_REMOVED after a segment), and the bend and segment are put in the
// order their places ask. Result 1 when the run is in order.
std::int32_t kind4_members_validate(const entity_tag* annotation, message_code* code);
// Removes every later segment member of a run whose label point is that of an earlier one.
void segments_dedupe();
// Run 1 ordered along the frame's x axis by its members' label points seen in the view, end
// members that tie with their neighbours kept outside.
void run1_sort_along_axis();
// The members ordered by the first component of their label points turned into the frame.
void run_sort_by_points(const std::int32_t* count, entity_tag* members, entity_tag* partners);
// Every bend member after a run's first place whose partner curve has closed up (its ends
// coincide) is made again.
void bend_members_refresh();

// ---- Of the annotation update and the member geometry ----------------------------------------
// The point entity of a member (or of an annotation: its own point entity) of the given number
// (0 when it has none), and a member given its first one (0 takes it away).
entity_tag member_point_entity_get(entity_tag member, std::int32_t which);
void member_point_set(entity_tag member, entity_tag point_entity);
// The view binding the annotation is drawn through (0 when it has none), and the annotation given
// one (0 takes it away).
entity_tag annotation_view_binding_get(entity_tag annotation);
void annotation_view_binding_set(entity_tag annotation, entity_tag binding);
// A point into the annotation's view coordinates (z 0): with a view object in the edit state
// through that object's system and the binding, else into the view of the slot that shows the
// binding; a binding of 0, or one no slot shows, keeps the point's x and y.
void point_to_view(const double point[3], double out[3], entity_tag binding);
// A point of the annotation's view (as point_to_view gives it) back to where point entities
// keep it: with a view object in the edit state back through that object's system and the
// binding into the model; else from the binding's slot into the view entity's slot (a view entity
// that no slot shows: into the model).
void point_from_view(const double point[3], entity_tag view_entity, entity_tag binding,
                     double out[3]);
// A point of the binding's window (its lower and upper corners, say) into the annotation's view:
// with a view object in the edit state less the binding's translation, turned out of the
// binding's frame and into the object's system; else from the binding's slot into the edit
// state's view entity's slot, times the current view's scale value.
void window_point_to_view(entity_tag binding, const double point[3], double out[3]);
// Points (three reals each) turned into the module's frame about its normal.
void points_rotate_into_frame(std::int32_t count, const double* points, double* out);
// Makes a member's geometry again from its point entity and partner: a line partner as a line
// member's, any other as a bend's arc.
void member_geometry_update(entity_tag member);
// A member entity (class 200) with the four words, in the container of the tag (the current
// frame's for 0).
entity_tag member_create(const std::int32_t record[MEMBER_RECORD_WORDS], entity_tag tag);
// Brings a point entity's position up to date with what it hangs on.
void point_entity_refresh(entity_tag point_entity);
