// Record states of cut annotations and the record's bulk read and write (cut_record_state.h).
#include "app/cut_record_state.h"

#include <algorithm>

#include "access/access.h"
#include "app/cut_body.h"
#include "app/member_runs.h"
#include "access/accessors.h"
#include "access/ranges.h"
#include "graphics/display/sheets.h"
#include "graphics/pick/pick.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "services/shared/model_services.h"

namespace {

// It is both the side of the table below and the exclusive limit that state_known tests, so a
// state that passes the test is a valid index for row and column.
constexpr std::int32_t RECORD_STATES = 5;
// Old state by row, new state by column.
constexpr std::int32_t STATE_COMBINED[RECORD_STATES][RECORD_STATES] = {
    {0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}, {0, 2, 2, 4, 4}, {0, 3, 4, 3, 4}, {0, 4, 4, 4, 4}};

// One value is kept, so a second save overwrites the first and saves do not nest. A restore with
// no save before it sets one run.
std::int32_t saved_run_count = 1;

constexpr std::int32_t MEMBER_RANGE_SENSE = 1;

// The annotation and then every member of the edit state's runs, each given to the step. A
// member is drawn by its partner, which carries its ranges (the member entity itself cannot).
template <typename Step>
void annotation_and_members(entity_tag annotation, Step step) {
    step(annotation);
    const edit_state_record& state = edit_state();
    // run_count_set stores whatever it is given, so the walk stops after two runs even when the
    // count is larger. A member whose partner is 0 gets no step at all.
    for (std::int32_t r = 0; r < state.run_count && r < 2; ++r)
        for (std::int32_t k = 0; k < state.runs[r].count; ++k)
            if (state.runs[r].partners[k] != 0) step(state.runs[r].partners[k]);
}

bool state_known(std::int32_t state) {
    return state >= 0 && state < RECORD_STATES;
}

}  // namespace

std::int32_t record_state_combine(std::int32_t old_state, std::int32_t new_state) {
    // This test must come before the lookup, because either state is used as an index without a
    // further check.
    if (!state_known(old_state) || !state_known(new_state)) return RECORD_STATE_NOT_VALID;
    return STATE_COMBINED[old_state][new_state];
}

// The merge goes through the stored record, so its effect lasts: once the state is 0, later merges
// leave it at 0 whatever the new state is.
void annotation_state_merge(entity_tag annotation, std::int32_t new_state) {
    const std::int32_t combined =
        record_state_combine(param_field_int(PARAM_RECORD_STATE, annotation), new_state);
    (void)set_param_field(PARAM_RECORD_STATE, annotation, &combined);
}

void annotation_record_read(const entity_tag* annotation, std::int32_t ints[PARAM_RECORD_INTS],
                            double reals[PARAM_RECORD_REALS]) {
    // Each field read hands over a heap block that belongs to this function. It is freed as soon
    // as its values are in the caller's array.
    std::int32_t* stored_ints = param_field_ints(*annotation);
    std::copy(stored_ints, stored_ints + PARAM_RECORD_INTS, ints);
    mem_free(stored_ints);
    double* stored_reals = param_field_reals(PARAM_ALL_REALS, *annotation);
    std::copy(stored_reals, stored_reals + PARAM_RECORD_REALS, reals);
    mem_free(stored_reals);
}

void annotation_record_write(const entity_tag* annotation,
                             const std::int32_t ints[PARAM_RECORD_INTS],
                             const double reals[PARAM_RECORD_REALS]) {
    (void)set_param_field(PARAM_ALL_INTS, *annotation, ints);
    (void)set_param_field(PARAM_ALL_REALS, *annotation, reals);
}

void member_record_get_ref(const entity_tag* member, std::int32_t* out) {
    member_record_get(*member, out);
}

void run_count_set(std::int32_t count) {
    edit_state().run_count = count;
}

void run_count_save() {
    saved_run_count = edit_state().run_count;
}

void run_count_restore() {
    edit_state().run_count = saved_run_count;
}

void member_lines_check(const entity_tag* annotation, message_code* code) {
    entity_tag reference = 0;
    (void)entity_ref_attr_get(annotation, &reference);
    if (reference == 0) return;
    const std::int32_t kind = param_field_int(PARAM_CUT_FORM, *annotation);
    // The bend kind chosen here matters just for the two low plane forms, since the next line
    // returns for any form other than those and the L cut.
    const std::int32_t checked = kind == CUT_FORM_L ? MEMBER_KIND_SEGMENT : MEMBER_KIND_BEND;
    if (kind != CUT_FORM_L && kind != CUT_FORM_LOW_PLANE && kind != CUT_FORM_LOW_PLANE_B) return;
    double box[6], factor = 1.0;
    const std::int32_t mode = 2;
    member_extent_ref(&mode, &reference, box);
    length_unit_factor(&reference, &factor);
    for (double& value : box) value *= factor;
    // The lines lie in the view's plane: the box holds them whatever its depth.
    box[2] = std::min(box[2], -1.0);
    // With the line above, the depth range covers at least -1 to 1, so lines placed at depth 0
    // cannot miss the box through their depth.
    box[5] = std::max(box[5], 1.0);
    const member_run& run = edit_state().runs[0];
    for (std::int32_t k = 0; k < run.count; ++k) {
        std::int32_t words[MEMBER_RECORD_WORDS];
        member_record_get(run.members[k], words);
        if (words[MEMBER_RECORD_KIND] != checked) continue;
        double ends[6] = {};
        (void)line_endpoints_get(&run.partners[k], ends);
        // The line is written as start + t * along, with t = 0 at its first end and t = 1 at its
        // second, which is what the test on t below relies on.
        const double start[3] = {ends[0], ends[1], 0.0};
        const double along[3] = {ends[3] - ends[0], ends[4] - ends[1], 0.0};
        double t[2];
        // The stretch inside the box must overlap 0 to 1. A line from y = 6 to y = 9 meets a top
        // edge of 5 at t = (5 - 6) / 3 = -1/3, before its start, so it misses.
        const bool meets = segment_box_clip(start, along, box, t) != 0 && t[1] >= 0.0 && t[0] <= 1.0;
        // The code is written on a miss and left alone otherwise, so the caller must set it
        // beforehand. A later line that meets the box does not clear an earlier miss.
        if (!meets) *code = CUT_LINE_MISSES_VIEW;
    }
}

void annotation_members_range_set(const entity_tag* annotation) {
    entity_tag view = 0;
    (void)entity_ref_attr_get(annotation, &view);
    annotation_and_members(*annotation, [&](entity_tag entity) {
        range_op_ref(entity, MEMBER_RANGE_SENSE, view);
        step_done_hook();
    });
}

void annotation_members_range_release(const entity_tag* annotation) {
    entity_tag view = 0;
    (void)entity_ref_attr_get(annotation, &view);
    annotation_and_members(*annotation, [&](entity_tag entity) {
        // The hook runs just for entities where the clear reports a range, while the set above
        // runs it after each entity.
        if (range_clear_dispatch(entity, MEMBER_RANGE_SENSE, view) != 0) step_done_hook();
    });
}
