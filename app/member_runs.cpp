// The member runs of a cut annotation (member_runs.h). A run reads, in a valid annotation,
// segment, bend, segment, ..., segment, with an end member allowed at either end; the validation
// walks each run with the run cursor, removes members out of place (into the working set, where
// the caller deletes them) and puts a generated bend between two segments that meet.
#include "app/member_runs.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/worksets.h"
#include "graphics/display/viewing.h"
#include "app/nodes.h"
#include "services/shared/model_services.h"

namespace {

constinit edit_state_record state{};
constinit run_cursor_record cursor{};

// Rows an entity's fixed references take at most.
constexpr std::int32_t FIXED_REFS_MOST = 8;

member_run& run_of(std::int32_t run) {
    assert((run == 1 || run == 2) && "an annotation has two runs at most");
    return state.runs[run - 1];
}

std::int32_t kind_of(entity_tag member) {
    std::int32_t words[MEMBER_RECORD_WORDS] = {};
    member_record_get(member, words);
    return words[MEMBER_RECORD_KIND];
}

// The run the cursor walks.
member_run& walked() {
    return run_of(cursor.run);
}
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
    while (cursor.index < walked().count) {
        const std::int32_t kind = kind_of(walked().members[cursor.index]);
        if (kind == MEMBER_KIND_SEGMENT) {
            ++cursor.index;
            return true;
        }
        if (kind == MEMBER_KIND_END && at_last_place()) {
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
    while (cursor.index < walked().count) {
        const std::int32_t kind = kind_of(walked().members[cursor.index]);
        if (kind == MEMBER_KIND_BEND) {
            const std::int32_t bend = cursor.index++;
            if (!run_first_segment(code)) {
                member_remove(bend, cursor.run);
                if (cursor.end_seen != 0) *code = CUT_END_MEMBER_REMOVED;
                return;
            }
        } else if (kind == MEMBER_KIND_SEGMENT) {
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

bool keys_tie(double a, double b) {
    return std::fabs(a - b) <= std::fabs(tolerance_table_get(TOLERANCE_LENGTH_KIND));
}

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

void edit_runs_two() {
    state.run_count = 2;
}

void member_insert(std::int32_t index, std::int32_t run, entity_tag member, entity_tag partner) {
    member_run& r = run_of(run);
    const std::int32_t other = run_of(3 - run).count;
    if (r.count >= RUN_PLACES || r.count + other >= RUN_MEMBERS_MOST)
        report_error(__FILE__, __LINE__, "a cut annotation takes at most %d members",
                     RUN_MEMBERS_MOST);
    assert(index >= 0 && index <= r.count && "a place of the run or just past it");
    for (std::int32_t k = r.count; k > index; --k) {
        r.members[k] = r.members[k - 1];
        r.partners[k] = r.partners[k - 1];
    }
    r.members[index] = member;
    r.partners[index] = partner;
    ++r.count;
}

void member_remove(std::int32_t index, std::int32_t run) {
    member_run& r = run_of(run);
    assert(index >= 0 && index < r.count && "a place of the run");
    set_member_add_wrap(&r.members[index]);
    for (std::int32_t k = index; k + 1 < r.count; ++k) {
        r.members[k] = r.members[k + 1];
        r.partners[k] = r.partners[k + 1];
    }
    --r.count;
    r.members[r.count] = r.partners[r.count] = 0;
}

void members_generated_remove(std::int32_t kind) {
    for (std::int32_t run = 1; run <= (state.run_count == 2 ? 2 : 1); ++run) {
        member_run& r = run_of(run);
        for (std::int32_t k = r.count - 1; k >= 0; --k) {
            std::int32_t words[MEMBER_RECORD_WORDS] = {};
            member_record_get(r.members[k], words);
            if (words[MEMBER_RECORD_ORIGIN] == MEMBER_ORIGIN_GENERATED &&
                (kind == MEMBER_KIND_ANY || words[MEMBER_RECORD_KIND] == kind))
                member_remove(k, run);
        }
    }
}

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

void anchor_from_record(const entity_tag* point_entity) {
    entity_tag targets[ATTACHMENT_TARGETS] = {}, links[2] = {};
    double record[ATTACHMENT_DOUBLES] = {};
    std::int32_t count = 0, link_count = 0;
    class25_sub37_record_get(point_entity, targets, &count, record, &link_count, links);
    for (int c = 0; c < 3; ++c) state.anchor[c] = record[c] + record[3 + c];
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

void first_line_member(std::int32_t run, entity_tag* out) {
    const member_run& r = run_of(run);
    *out = 0;
    if (r.count == 0) return;
    *out = r.members[0];
    if (r.count > 1 && kind_of(*out) == MEMBER_KIND_END) *out = r.members[1];
}

void last_line_member(const std::int32_t* count, std::int32_t run, entity_tag* out) {
    const member_run& r = run_of(run);
    const std::int32_t n = std::min(*count, r.count);
    *out = 0;
    if (n <= 0) return;
    *out = r.members[n - 1];
    if (n > 1 && kind_of(*out) == MEMBER_KIND_END) *out = r.members[n - 2];
}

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

std::int32_t member_runs_validate(message_code* code) {
    const std::int32_t runs = state.run_count;
    cursor.saved_run_count = runs;
    std::int32_t result = 1;
    for (std::int32_t run = 1; run <= runs; ++run) {
        cursor.run = run;
        cursor.index = 0;
        cursor.end_seen = 0;
        state.run_count = run;  // removals and generated members go to the run walked
        if (runs == 1) run_skip_end();
        if (!run_first_segment(code)) {
            *code = CUT_BENDS_ONLY;
            result = 0;
            break;
        }
        run_continue(code);
    }
    state.run_count = cursor.saved_run_count;
    return result;
}

void sort_by_key(const std::int32_t* count, double* keys, entity_tag* members,
                 entity_tag* partners) {
    for (std::int32_t i = 0; i < *count; ++i)
        for (std::int32_t j = i + 1; j < *count; ++j)
            if (keys[j] < keys[i]) places_swap(keys, members, partners, i, j);
}

void run_ends_fix(std::int32_t count, double* keys, entity_tag* members, entity_tag* partners) {
    if (count < 2) return;
    if (kind_of(members[1]) == MEMBER_KIND_END && keys_tie(keys[0], keys[1]))
        places_swap(keys, members, partners, 0, 1);
    if (kind_of(members[count - 2]) == MEMBER_KIND_END &&
        keys_tie(keys[count - 2], keys[count - 1]))
        places_swap(keys, members, partners, count - 2, count - 1);
}
