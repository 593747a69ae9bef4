// The record state a cut annotation keeps after a rebuild, as a table of old and new states and
// merged into a real annotation; the record read and written whole; the run count kept aside.
#include "app/cut_record_state.h"

#include <gtest/gtest.h>

#include <array>

#include "app/cut_annotations.h"
#include "app/member_runs.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"

namespace {

TEST(CutRecordState, OldAndNewStatesCombineByTheTable) {
    // Old state by row, new by column: 0 absorbs, 1 is neutral, 2 and 3 give 4.
    const std::int32_t table[5][5] = {
        {0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}, {0, 2, 2, 4, 4}, {0, 3, 4, 3, 4}, {0, 4, 4, 4, 4}};
    for (std::int32_t old_state = 0; old_state < 5; ++old_state)
        for (std::int32_t new_state = 0; new_state < 5; ++new_state)
            EXPECT_EQ(record_state_combine(old_state, new_state), table[old_state][new_state])
                << old_state << " " << new_state;
    EXPECT_EQ(record_state_combine(5, 1), RECORD_STATE_NOT_VALID) << "no state of the table";
    EXPECT_EQ(record_state_combine(1, -1), RECORD_STATE_NOT_VALID);
}

TEST(CutRecordState, TheRecordIsMergedReadAndWrittenWhole) {
    const entitydb_test::Model model = entitydb_test::model_current("record_state");
    const entity_tag annotation = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
    param_record_create(annotation);
    const std::int32_t members_changed = RECORD_STATE_MEMBERS_CHANGED;
    (void)set_param_field(PARAM_RECORD_STATE, annotation, &members_changed);
    annotation_state_merge(annotation, RECORD_STATE_SELF_CHANGED);
    EXPECT_EQ(param_field_int(PARAM_RECORD_STATE, annotation), RECORD_STATE_BOTH_CHANGED);

    std::array<std::int32_t, PARAM_RECORD_INTS> ints{};
    std::array<double, PARAM_RECORD_REALS> reals{};
    for (std::size_t k = 0; k < ints.size(); ++k) ints[k] = static_cast<std::int32_t>(k + 1);
    for (std::size_t k = 0; k < reals.size(); ++k) reals[k] = 0.5 * static_cast<double>(k + 1);
    annotation_record_write(&annotation, ints.data(), reals.data());
    std::array<std::int32_t, PARAM_RECORD_INTS> ints_read{};
    std::array<double, PARAM_RECORD_REALS> reals_read{};
    annotation_record_read(&annotation, ints_read.data(), reals_read.data());
    EXPECT_EQ(ints_read, ints);
    for (std::size_t k = 0; k < reals.size(); ++k) {
        const bool cached = k >= PARAM_CACHED_FIRST && k < PARAM_CACHED_FIRST + PARAM_CACHED_COUNT;
        EXPECT_EQ(reals_read[k], cached ? 0.0 : reals[k]) << k;
    }
}

TEST(CutRecordState, TheRunCountIsKeptAsideAndBroughtBack) {
    const std::int32_t kind = 3;
    edit_state_reset(&kind);
    run_count_set(2);
    run_count_save();
    run_count_set(1);
    EXPECT_EQ(edit_state().run_count, 1);
    run_count_restore();
    EXPECT_EQ(edit_state().run_count, 2);
    edit_state_reset(&kind);
}

}  // namespace
