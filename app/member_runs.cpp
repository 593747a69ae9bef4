// The member runs of a cut annotation (member_runs.h). A run reads, in a valid annotation,
// segment, bend, segment, ..., segment, with an end member allowed at either end; the validation
// walks each run with the run cursor, removes members out of place (into the working set, where
// the caller deletes them) and puts a generated bend between two segments that meet.
#include "app/member_runs.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "runtime/heap.h"
#include "runtime/helpers.h"
#include "services/shared/section_geometry.h"
#include "graphics/display/viewing.h"
#include "kernel_if/kernel_if.h"
#include "app/nodes.h"
#include "services/shared/model_services.h"

namespace {

// Holds the edit state of one cut annotation and does the work on its one or two runs: loading,
// ordering, checking and storing them. A run keeps members and partners in parallel arrays, so
// each insertion, removal and exchange moves both together. Runs are numbered from 1 and places
// from 0, while rows of the stored member list count from 1. The state and the cursor are single
// shared objects, so a load or reset must come before the routines that read them, and
// edit_state_store writes the result back to the annotation.
constinit edit_state_record state{};
constinit run_cursor_record cursor{};

// Runs are numbered 1 and 2 over a zero-based array. With this numbering 3 - run names the other
// run, which member_insert relies on.
member_run& run_of(std::int32_t run) {
    assert((run == 1 || run == 2) && "an annotation has two runs at most");
    return state.runs[run - 1];
}

// A member without a stored record reads as all zero words, so its kind comes back as 0.
std::int32_t kind_of(entity_tag member) {
    std::int32_t words[MEMBER_RECORD_WORDS] = {};
    member_record_get(member, words);
    return words[MEMBER_RECORD_KIND];
}

// The run the cursor walks.
member_run& walked() {
    return run_of(cursor.run);
}
// True at the run's last occupied place. An end member is accepted only there once the walk has
// begun, and the answer changes as removals shorten the run.
bool at_last_place() {
    return cursor.index == walked().count - 1;
}

// Steps over an end member at the cursor.
void run_skip_end() {
    if (cursor.index < walked().count && kind_of(walked().members[cursor.index]) == MEMBER_KIND_END)
        ++cursor.index;
}

// From the cursor to the first segment member (the cursor past it): an end member at the run's
// end is stepped over, any other end member and a bend before the segment are removed. 0 when
// the run holds no segment from the cursor on.
bool run_first_segment(message_code* code) {
    // After a removal the cursor stays put, because the next member has moved into its place; only
    // accepted members advance it. The loop still ends, since each pass either advances the cursor
    // or shortens the run.
    while (cursor.index < walked().count) {
        const std::int32_t kind = kind_of(walked().members[cursor.index]);
        if (kind == MEMBER_KIND_SEGMENT) {
            ++cursor.index;
            return true;
        }
        if (kind == MEMBER_KIND_END && at_last_place()) {
            // The flag outlives the failed search: run_continue reads it to tell whether an end
            // member followed the bend it has to take out.
            cursor.end_seen = 1;
            ++cursor.index;
        } else if (kind == MEMBER_KIND_END || kind == MEMBER_KIND_BEND) {
            member_remove(cursor.index, cursor.run);
            *code = CUT_END_MEMBER_REMOVED;
        } else {
            ++cursor.index;
        }
    }
    return false;
}

// The rest of a run after its first segment.
void run_continue(message_code* code) {
    // At the top of each pass the member before the cursor is a segment, or something stepped
    // over, so a bend here must still find its following segment and a segment here meets its
    // neighbour without a bend.
    while (cursor.index < walked().count) {
        const std::int32_t kind = kind_of(walked().members[cursor.index]);
        if (kind == MEMBER_KIND_BEND) {
            // The bend's place is kept because the search moves the cursor on. Removals during the
            // search lie behind that place, so the index stays right. With segment, bend, bend,
            // segment the bend at 1 is kept, the one at 2 is removed, and the segment that slides
            // into 2 leaves the cursor at 3.
            const std::int32_t bend = cursor.index++;
            if (!run_first_segment(code)) {
                member_remove(bend, cursor.run);
                if (cursor.end_seen != 0) *code = CUT_END_MEMBER_REMOVED;
                return;
            }
        } else if (kind == MEMBER_KIND_SEGMENT) {
            // The generated bend takes the cursor's place and pushes the segment one further, so
            // two steps pass both. Segment, segment with the cursor at 1 becomes segment, bend,
            // segment with the cursor at 3, the end of the run.
            bend_member_insert();
            cursor.index += 2;
        } else if (kind == MEMBER_KIND_END && at_last_place()) {
            cursor.end_seen = 1;
            ++cursor.index;
        } else if (kind == MEMBER_KIND_END) {
            member_remove(cursor.index, cursor.run);
            *code = CUT_END_MEMBER_REMOVED;
        } else {
            ++cursor.index;
        }
    }
}

// Keys are compared within the length tolerance, its bound included, since label points placed on
// the same spot seldom give exactly equal reals.
bool keys_tie(double a, double b) {
    return std::fabs(a - b) <= std::fabs(tolerance_table_get(TOLERANCE_LENGTH_KIND));
}

// Key, member and partner move as one; leaving one behind would pair a member with another
// member's stroke or position.
void places_swap(double* keys, entity_tag* members, entity_tag* partners, std::int32_t i,
                 std::int32_t j) {
    std::swap(keys[i], keys[j]);
    std::swap(members[i], members[j]);
    std::swap(partners[i], partners[j]);
}

}  // namespace

edit_state_record& edit_state() {
    return state;
}
run_cursor_record& run_cursor() {
    return cursor;
}

// Empties both runs by their counts alone; the arrays keep old tags, which is harmless to readers
// bounded by the count. Axes, normal and anchor are not set here, so a caller starting a new
// annotation has to fill them in afterwards.
void edit_state_reset(const std::int32_t* kind) {
    state.run_count = 1;
    state.runs[0].count = state.runs[1].count = 0;
    state.kind = *kind;
    state.annotation = 0;
    entity_tag object = 0;
    active_view_object_get(&object);
    state.view_object = object;
    if (object != 0) {
        entity_tag refs[FIXED_REFS_MOST] = {};
        entity_refs_get(&object, refs);
        state.view_entity = refs[0];
    }
    state.view_object = 0;
}

// Opens the second run without touching its count, which edit_state_reset has set to 0. Members
// added to the last run go there from now on.
void edit_runs_two() {
    state.run_count = 2;
}

// Puts the pair before the member now at the index; an index equal to the count appends.
void member_insert(std::int32_t index, std::int32_t run, entity_tag member, entity_tag partner) {
    member_run& r = run_of(run);
    // The limit covers both runs together. The other run's count is read whatever run_count says,
    // so the limit also holds during validation, when run_count is lowered to the run being
    // walked.
    const std::int32_t other = run_of(3 - run).count;
    if (r.count >= RUN_PLACES || r.count + other >= RUN_MEMBERS_MOST)
        report_error(__FILE__, __LINE__, "a cut annotation takes at most %d members",
                     RUN_MEMBERS_MOST);
    assert(index >= 0 && index <= r.count && "a place of the run or just past it");
    // Shifted from the back so that no pair is overwritten before it has been copied.
    for (std::int32_t k = r.count; k > index; --k) {
        r.members[k] = r.members[k - 1];
        r.partners[k] = r.partners[k - 1];
    }
    r.members[index] = member;
    r.partners[index] = partner;
    ++r.count;
}

// Takes the member out of its run only; the entity itself is not deleted here. Later members move
// down one place, so a caller walking forwards must not advance after a removal.
void member_remove(std::int32_t index, std::int32_t run) {
    member_run& r = run_of(run);
    assert(index >= 0 && index < r.count && "a place of the run");
    // This has to come before the shift, which puts the next member into the slot whose address is
    // passed.
    set_member_add_wrap(&r.members[index]);
    for (std::int32_t k = index; k + 1 < r.count; ++k) {
        r.members[k] = r.members[k + 1];
        r.partners[k] = r.partners[k + 1];
    }
    --r.count;
    // The vacated place is cleared so that no tag lies beyond the count.
    r.members[r.count] = r.partners[r.count] = 0;
}

void members_generated_remove(std::int32_t kind) {
    for (std::int32_t run = 1; run <= (state.run_count == 2 ? 2 : 1); ++run) {
        member_run& r = run_of(run);
        // Walked from the back, so a removal shifts only members that have already been looked at.
        for (std::int32_t k = r.count - 1; k >= 0; --k) {
            std::int32_t words[MEMBER_RECORD_WORDS] = {};
            member_record_get(r.members[k], words);
            if (words[MEMBER_RECORD_ORIGIN] == MEMBER_ORIGIN_GENERATED &&
                (kind == MEMBER_KIND_ANY || words[MEMBER_RECORD_KIND] == kind))
                member_remove(k, run);
        }
    }
}

// Undoes the latest addition: the last pair of the second run if it has one, otherwise that of the
// first. Unlike member_remove it does not put the member into the working set. When the second run
// becomes empty, the annotation falls back to one run.
void member_drop_last() {
    member_run& second = run_of(2);
    if (state.run_count == 2 && second.count > 0) {
        --second.count;
        second.members[second.count] = second.partners[second.count] = 0;
        if (second.count == 0) state.run_count = 1;
        return;
    }
    state.run_count = 1;
    member_run& first = run_of(1);
    if (first.count > 0) {
        --first.count;
        first.members[first.count] = first.partners[first.count] = 0;
    }
}

void point_entity_position_get(const entity_tag* point_entity, double out[3]) {
    entity_tag targets[ATTACHMENT_TARGETS] = {}, links[2] = {};
    double record[ATTACHMENT_DOUBLES] = {};
    std::int32_t count = 0, link_count = 0;
    class25_sub37_record_get(point_entity, targets, &count, record, &link_count, links);
    // The position is the record's base point plus its offset: a record starting 3, 4, 0, 0.5,
    // 0.25, 0 gives (3.5, 4.25, 0).
    for (int c = 0; c < 3; ++c) out[c] = record[c] + record[3 + c];
}

void anchor_from_record(const entity_tag* point_entity) {
    point_entity_position_get(point_entity, state.anchor);
}

std::int32_t members_flagged() {
    for (std::int32_t run = 1; run <= state.run_count; ++run) {
        const member_run& r = run_of(run);
        for (std::int32_t k = 0; k < r.count; ++k) {
            std::int32_t words[MEMBER_RECORD_WORDS] = {};
            member_record_get(r.members[k], words);
            if (words[MEMBER_RECORD_FLAG] != 0) return 1;
        }
    }
    return 0;
}

// Looks through both runs whatever run_count is. When the partner is in neither, index and run are
// left as they were, so the caller has to preset them to recognise a miss.
void partner_find(entity_tag partner, std::int32_t* index, std::int32_t* run) {
    for (std::int32_t r = 1; r <= 2; ++r) {
        const member_run& in = run_of(r);
        for (std::int32_t k = 0; k < in.count; ++k)
            if (in.partners[k] == partner) {
                *index = k;
                *run = r;
                return;
            }
    }
}

// The first member that is not a leading end member. An end member standing alone is still
// returned, and an empty run gives 0.
void first_line_member(std::int32_t run, entity_tag* out) {
    const member_run& r = run_of(run);
    *out = 0;
    if (r.count == 0) return;
    *out = r.members[0];
    if (r.count > 1 && kind_of(*out) == MEMBER_KIND_END) *out = r.members[1];
}

// Looks at the first *count members only, cut down to what the run holds. For segment, bend,
// segment, end a count of 4 steps back over the end member to place 2, while a count of 2 gives
// the bend at place 1.
void last_line_member(const std::int32_t* count, std::int32_t run, entity_tag* out) {
    const member_run& r = run_of(run);
    const std::int32_t n = std::min(*count, r.count);
    *out = 0;
    if (n <= 0) return;
    *out = r.members[n - 1];
    if (n > 1 && kind_of(*out) == MEMBER_KIND_END) *out = r.members[n - 2];
}

// Counts the segments of both runs only for kind 3 with two runs, otherwise those of the first
// run. Exactly RUN_SEGMENTS_MOST segments still give 0.
std::int32_t segments_too_many() {
    std::int32_t segments = 0;
    const std::int32_t runs = state.kind == 3 && state.run_count == 2 ? 2 : 1;
    for (std::int32_t run = 1; run <= runs; ++run) {
        const member_run& r = run_of(run);
        for (std::int32_t k = 0; k < r.count; ++k)
            if (kind_of(r.members[k]) == MEMBER_KIND_SEGMENT) ++segments;
    }
    return segments > RUN_SEGMENTS_MOST ? 1 : 0;
}

// Each partner gets a node with an empty pair and is then queued for update; members without a
// partner are passed over.
void partners_attach_nodes() {
    const std::int32_t empty_pair[2] = {0, 0};
    for (std::int32_t run = 1; run <= (state.run_count == 2 ? 2 : 1); ++run) {
        const member_run& r = run_of(run);
        for (std::int32_t k = 0; k < r.count; ++k) {
            const entity_tag partner = r.partners[k];
            if (partner == 0) continue;
            entity_node_attach_pair(&partner, empty_pair);
            update_queue_add(&partner);
        }
    }
}

// Returns 0 as soon as a run proves to have no segment, and the runs after it are not looked at. A
// result of 1 can still come with a code, set when members were removed. Removals and generated
// bends made before a failure stay in the edit state.
std::int32_t member_runs_validate(message_code* code) {
    const std::int32_t runs = state.run_count;
    cursor.saved_run_count = runs;
    std::int32_t result = 1;
    for (std::int32_t run = 1; run <= runs; ++run) {
        cursor.run = run;
        cursor.index = 0;
        cursor.end_seen = 0;
        state.run_count = run;  // removals and generated members go to the run walked
        // Only an annotation with a single run may begin with an end member. With two runs a
        // leading end member is left to run_first_segment, which removes it when other members
        // follow.
        if (runs == 1) run_skip_end();
        if (!run_first_segment(code)) {
            *code = CUT_BENDS_ONLY;
            result = 0;
            break;
        }
        run_continue(code);
    }
    // Reached after a failure too, because the loop is left by break; otherwise run_count would
    // stay at the run that failed.
    state.run_count = cursor.saved_run_count;
    return result;
}

// Ascending exchange sort over three parallel arrays. The order of equal keys is not kept: keys 2,
// 2, 1 exchange the first and last places, which turns the two equal members round. That is why
// run_ends_fix has to follow where an end member may tie with its neighbour.
void sort_by_key(const std::int32_t* count, double* keys, entity_tag* members,
                 entity_tag* partners) {
    for (std::int32_t i = 0; i < *count; ++i)
        for (std::int32_t j = i + 1; j < *count; ++j)
            if (keys[j] < keys[i]) places_swap(keys, members, partners, i, j);
}

// After sorting, an end member that ties with the outermost member is moved outside it, at the
// front and at the back. With just two tied members, one of them an end member, both checks handle
// the same pair and the end member finishes last.
void run_ends_fix(std::int32_t count, double* keys, entity_tag* members, entity_tag* partners) {
    if (count < 2) return;
    if (kind_of(members[1]) == MEMBER_KIND_END && keys_tie(keys[0], keys[1]))
        places_swap(keys, members, partners, 0, 1);
    if (kind_of(members[count - 2]) == MEMBER_KIND_END &&
        keys_tie(keys[count - 2], keys[count - 1]))
        places_swap(keys, members, partners, count - 2, count - 1);
}

// ---- Loading and storing ---------------------------------------------------------------------

namespace {

// The annotation's member list: a reference list, its rows counted from 1.
std::int32_t member_list_count(const entity_tag* annotation) {
    const attribute_key key = access_keys::MEMBERS;
    return attr_value_count(annotation, &key);
}

// Reads count rows starting at row first and finds each partner through the member's forward link.
// A count of 0 leaves an empty run, which is how the absent second run is loaded.
void run_read(const entity_tag* annotation, std::int32_t first, std::int32_t count,
              member_run& run) {
    run.count = 0;
    if (count <= 0) return;
    std::int32_t ok = 0;
    entity_list_range_get(annotation, &first, &count, run.members, &ok);
    const std::int32_t forward = 1;
    for (std::int32_t k = 0; k < count; ++k) {
        run.partners[k] = 0;
        entity_link_follow(&run.members[k], &run.partners[k], &forward);
    }
    run.count = count;
}

}  // namespace

// The stored start value is the length of the first run. With 8 members and a start of 5 the runs
// hold 5 and 3; a start of 0, or one not below the total, means a single run holding everything.
void member_runs_get(const entity_tag* annotation, std::int32_t* first_out,
                     std::int32_t* second_out) {
    const std::int32_t n = member_list_count(annotation);
    const std::int32_t start = param_field_int(PARAM_MEMBER_START, *annotation);
    const bool two = start > 0 && start < n;
    *first_out = two ? start : n;
    *second_out = two ? n - start : 0;
}

// Existing rows are overwritten and further ones appended, so first may be at most one past the
// present end for members to land on their intended rows.
void member_positions_store(const entity_tag* annotation, const entity_tag* members,
                            std::int32_t count, std::int32_t first) {
    const attribute_key key = access_keys::MEMBERS, inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t row = first + k;
        // The count is read again for each member because an append lengthens the list.
        if (row <= member_list_count(annotation))
            attr_put_refs(annotation, &key, &inverse, &row, &one, &members[k]);
        else
            entity_ref_row_append(annotation, &members[k]);
    }
}

// Fills the shared state from the stored annotation, replacing what was being edited. The kind is
// read first, since only a stepped annotation gets a second run and an anchor; for other kinds the
// anchor keeps its earlier value.
void edit_state_load(const entity_tag* annotation) {
    state.kind = param_field_int(PARAM_CUT_FORM, *annotation);
    state.annotation = *annotation;
    const std::int32_t n = member_list_count(annotation);
    state.run_count = 1;
    std::int32_t first = n, second = 0;
    if (state.kind == CUT_FORM_STEPPED) member_runs_get(annotation, &first, &second);
    if (second != 0) state.run_count = 2;
    run_read(annotation, 1, first, state.runs[0]);
    run_read(annotation, first + 1, second, state.runs[1]);

    // The six reals are the x axis followed by the y axis. The array belongs to the caller and is
    // freed once copied; the normal is not stored with it and is set to the z axis.
    double* axes = param_field_reals(PARAM_FRAME_AXES, *annotation);
    std::copy(axes, axes + 3, state.x_axis);
    std::copy(axes + 3, axes + 6, state.y_axis);
    mem_free(axes);
    const double up[3] = {0.0, 0.0, 1.0};
    std::copy(up, up + 3, state.normal);

    if (state.kind == CUT_FORM_STEPPED) {
        entity_tag point = member_point_entity_get(*annotation, 1);
        entity_tag targets[ATTACHMENT_TARGETS] = {}, links[2] = {};
        double record[ATTACHMENT_DOUBLES] = {};
        std::int32_t count = 0, link_count = 0;
        if (point != 0) {
            class25_sub37_record_get(&point, targets, &count, record, &link_count, links);
            // The anchor's point entity is refreshed before its position is read, unless status
            // bit 2 is set on it or on its second link.
            const bool marked = entity_status_bit2(point) != 0 ||
                                (link_count > 1 && links[1] != 0 && entity_status_bit2(links[1]));
            if (!marked) point_entity_refresh(point);
        }
        point_entity_position_get(&point, state.anchor);
    }

    state.view_binding = static_cast<std::int32_t>(annotation_view_binding_get(*annotation));
    entity_tag view_entity = 0;
    entity_ref_attr_get(annotation, &view_entity);
    state.view_entity = view_entity;
    entity_tag object = 0, active_entity = 0;
    active_view_object_get(&object);
    if (object != 0) {
        entity_tag refs[FIXED_REFS_MOST] = {};
        entity_refs_get(&object, refs);
        active_entity = refs[0];
    }
    state.view_object = 0;
    // The view object is looked up only when the annotation's view entity differs from the one the
    // active view's object references; otherwise it stays 0.
    if (view_entity != 0 && view_entity != active_entity) {
        std::int32_t found = 0;
        entity_ref_attr_get_flag(&view_entity, &state.view_object, &found);
        if (found == 0) state.view_object = 0;
    }
}

// Writes the first run from row 1 and the second directly after it, the layout member_runs_get
// splits again by the start value.
void edit_state_store(const entity_tag* annotation) {
    const member_run& first = run_of(1);
    const std::int32_t second = state.run_count == 2 ? run_of(2).count : 0;
    member_positions_store(annotation, first.members, first.count, 1);
    if (second > 0) member_positions_store(annotation, run_of(2).members, second, first.count + 1);
    // Rows beyond the runs held members that left them.
    const attribute_key key = access_keys::MEMBERS;
    // Deleted from the last row down, so the numbers of the rows still to go do not change.
    for (std::int32_t row = member_list_count(annotation); row > first.count + second; --row)
        attr_delete_ref_row_keep(annotation, &key, &row);
    // A single run is stored as start 0. A second run that is empty stores the full length, which
    // also reads back as one run.
    const std::int32_t start = state.run_count == 1 ? 0 : first.count;
    set_param_field(PARAM_MEMBER_START, *annotation, &start);
}

// ---- Orders by place --------------------------------------------------------------------------

void member_label_point(entity_tag member, double out[3]) {
    const entity_tag point = member_point_entity_get(member, 1);
    if (point == 0) {
        std::fill(out, out + 3, 0.0);
        return;
    }
    point_entity_position_get(&point, out);
}

namespace {

void label_point_in_view(entity_tag member, double out[3]) {
    double point[3];
    member_label_point(member, point);
    point_to_view(point, out, static_cast<entity_tag>(state.view_binding));
}

void places_exchange(member_run& run, std::int32_t i, std::int32_t j) {
    std::swap(run.members[i], run.members[j]);
    std::swap(run.partners[i], run.partners[j]);
}

bool has_kind(const member_run& run, std::int32_t kind) {
    for (std::int32_t k = 0; k < run.count; ++k)
        if (kind_of(run.members[k]) == kind) return true;
    return false;
}

}  // namespace

// Checks and orders an annotation of at most three members, which must include a bend and a
// segment. It works on the first run only, and the order of steps matters: presence is checked
// first, then a stray end member removed, then places exchanged. More than three members give 0
// without setting a code.
std::int32_t kind4_members_validate(const entity_tag* annotation, message_code* code) {
    member_run& run = run_of(1);
    if (run.count > 3) return 0;
    if (!has_kind(run, MEMBER_KIND_BEND)) {
        *code = CUT_MEMBER_LIMIT;
        return 0;
    }
    if (!has_kind(run, MEMBER_KIND_SEGMENT)) {
        *code = CUT_BENDS_ONLY;
        return 0;
    }
    if (run.count == 3) {
        entity_tag end = 0, bend_partner = 0;
        for (std::int32_t k = 0; k < run.count; ++k) {
            const std::int32_t kind = kind_of(run.members[k]);
            if (kind == MEMBER_KIND_END && end == 0) end = run.members[k];
            if (kind == MEMBER_KIND_BEND && bend_partner == 0) bend_partner = run.partners[k];
        }
        // The end member's label must not lie on the line through the ends of the bend's partner.
        // The label is carried into the view first, because the partner is drawn there.
        if (end != 0 && bend_partner != 0) {
            double label[3], start[3], finish[3];
            label_point_in_view(end, label);
            curve_end_points_get(&bend_partner, start, finish);
            const double distance = point_line_distance(start, finish, label), zero = 0.0;
            std::int32_t on = 0;
            const std::int32_t kind = TOLERANCE_LENGTH_KIND;
            within_tolerance(&distance, &zero, &kind, &on);
            if (on != 0) {
                *code = CUT_MEMBER_SEGMENTS;
                return 0;
            }
        }
    }
    // A bend and a segment are known to be present, so an end member at the second place means
    // three members with the end between the other two. Taking it out leaves a pair for the checks
    // below.
    if (run.count >= 2 && kind_of(run.members[1]) == MEMBER_KIND_END) {
        if (kind_of(run.members[0]) == MEMBER_KIND_SEGMENT) *code = CUT_END_MEMBER_REMOVED;
        member_remove(1, 1);
    }
    // Brings the segment next to the end member: end, bend, segment becomes end, segment, bend,
    // and segment, bend, end becomes bend, segment, end.
    if (run.count == 3) {
        const std::int32_t k0 = kind_of(run.members[0]), k1 = kind_of(run.members[1]),
                           k2 = kind_of(run.members[2]);
        if (k0 == MEMBER_KIND_END && k1 == MEMBER_KIND_BEND && k2 == MEMBER_KIND_SEGMENT)
            places_exchange(run, 1, 2);
        else if (k2 == MEMBER_KIND_END && k1 == MEMBER_KIND_BEND && k0 == MEMBER_KIND_SEGMENT)
            places_exchange(run, 0, 1);
    }
    if (run.count < 3 && run.count >= 2) {
        double a[3], b[3];
        member_label_point(run.members[0], a);
        member_label_point(run.members[1], b);
        std::int32_t coincide = 0;
        geometry_op_three(a, b, &coincide);
        // With both labels on one spot their positions give no order, so the side of the frame
        // origin along the x axis decides. Origin (-2, 0, 0) on axis (1, 0, 0) gives -2 and the
        // segment is put first; a positive value puts the bend first, and 0 leaves the order
        // alone.
        if (coincide != 0) {
            double* origin = param_field_reals(PARAM_FRAME_ORIGIN, *annotation);
            double* x_axis = param_field_reals(PARAM_FRAME_X_AXIS, *annotation);
            const double sign =
                origin[0] * x_axis[0] + origin[1] * x_axis[1] + origin[2] * x_axis[2];
            mem_free(origin);
            mem_free(x_axis);
            const std::int32_t leading = kind_of(run.members[0]);
            if ((sign < 0.0 && leading == MEMBER_KIND_BEND) ||
                (sign > 0.0 && leading == MEMBER_KIND_SEGMENT))
                places_exchange(run, 0, 1);
        }
    }
    return 1;
}

// Of segments whose labels coincide within tolerance the earliest in the run stays. Runs are
// compared only within themselves, so equal segments in different runs both remain.
void segments_dedupe() {
    for (std::int32_t r = 1; r <= state.run_count; ++r) {
        member_run& run = run_of(r);
        for (std::int32_t i = 0; i < run.count; ++i) {
            if (kind_of(run.members[i]) != MEMBER_KIND_SEGMENT) continue;
            double own[3];
            member_label_point(run.members[i], own);
            // Counting down to just above i means a removal shifts only places already compared,
            // and the segment at i never moves.
            for (std::int32_t j = run.count - 1; j > i; --j) {
                if (kind_of(run.members[j]) != MEMBER_KIND_SEGMENT) continue;
                double other[3];
                member_label_point(run.members[j], other);
                std::int32_t coincide = 0;
                point_within_tolerance_of(own, other, &coincide);
                if (coincide != 0) member_remove(j, r);
            }
        }
    }
}

// Turns the annotation's x axis onto (1, 0, 0), so that a label's first coordinate is its position
// along that axis. With x axis (0, 1, 0) a label seen at (3, 7, 0) gets key 7. The anchor is not
// subtracted, as a common offset would not change the order.
void run1_sort_along_axis() {
    const double x_axis[3] = {1.0, 0.0, 0.0}, up[3] = {0.0, 0.0, 1.0};
    double angle = 0.0, turn[9];
    vector_angle_about_axis(state.x_axis, x_axis, up, &angle);
    mat3_rotation_axis_angle(up, &angle, turn);
    member_run& run = run_of(1);
    double keys[RUN_PLACES];
    for (std::int32_t k = 0; k < run.count; ++k) {
        double seen[3], turned[3];
        label_point_in_view(run.members[k], seen);
        mat3_mul_vec(seen, turn, turned);
        keys[k] = turned[0];
    }
    sort_by_key(&run.count, keys, run.members, run.partners);
    run_ends_fix(run.count, keys, run.members, run.partners);
}

// Sorts by distance from the anchor in the plane, which points_rotate_into_frame leaves in each
// point's first component. The count may not exceed RUN_PLACES, the size of the local arrays. Ties
// are not settled here, since run_ends_fix is not called.
void run_sort_by_points(const std::int32_t* count, entity_tag* members, entity_tag* partners) {
    double points[3 * RUN_PLACES], turned[3 * RUN_PLACES], keys[RUN_PLACES];
    for (std::int32_t k = 0; k < *count; ++k) member_label_point(members[k], points + 3 * k);
    points_rotate_into_frame(*count, points, turned);
    for (std::int32_t k = 0; k < *count; ++k) keys[k] = turned[3 * k];
    sort_by_key(count, keys, members, partners);
}

// A bend's partner whose two ends coincide has no extent left to show, so it is made again from
// the member's label point. Partners with distinct ends are left as they are.
void bend_members_refresh() {
    for (std::int32_t r = 1; r <= state.run_count; ++r) {
        const member_run& run = run_of(r);
        for (std::int32_t k = 1; k < run.count; ++k) {
            if (kind_of(run.members[k]) != MEMBER_KIND_BEND || run.partners[k] == 0) continue;
            double start[3], end[3];
            curve_end_points_get(&run.partners[k], start, end);
            std::int32_t closed = 0;
            point_within_tolerance_of(start, end, &closed);
            if (closed != 0) member_geometry_update(run.members[k]);
        }
    }
}
