// Record states of cut annotations and the record's bulk read and write (cut_record_state.h).
#include "app/cut_record_state.h"

#include <algorithm>

#include "app/member_runs.h"
#include "runtime/heap.h"

namespace {

constexpr std::int32_t RECORD_STATES = 5;
// Old state by row, new state by column.
constexpr std::int32_t STATE_COMBINED[RECORD_STATES][RECORD_STATES] = {
    {0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}, {0, 2, 2, 4, 4}, {0, 3, 4, 3, 4}, {0, 4, 4, 4, 4}};

std::int32_t saved_run_count = 1;

bool state_known(std::int32_t state) {
    return state >= 0 && state < RECORD_STATES;
}

}  // namespace

std::int32_t record_state_combine(std::int32_t old_state, std::int32_t new_state) {
    if (!state_known(old_state) || !state_known(new_state)) return RECORD_STATE_NOT_VALID;
    return STATE_COMBINED[old_state][new_state];
}

void annotation_state_merge(entity_tag annotation, std::int32_t new_state) {
    const std::int32_t combined =
        record_state_combine(param_field_int(PARAM_RECORD_STATE, annotation), new_state);
    (void)set_param_field(PARAM_RECORD_STATE, annotation, &combined);
}

void annotation_record_read(const entity_tag* annotation, std::int32_t ints[PARAM_RECORD_INTS],
                            double reals[PARAM_RECORD_REALS]) {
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
