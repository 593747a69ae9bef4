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
