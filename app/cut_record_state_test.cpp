// The record state a cut annotation keeps after a rebuild, as a table of old and new states and
// merged into a real annotation; the record read and written whole; the run count kept aside.
#include "app/cut_record_state.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <vector>

#include "access/access.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/cut_view.h"
#include "app/member_runs.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "graphics/display/display.h"
#include "graphics/text_views/text_views.h"
#include "testsupport/raised.h"
#include "kernel_if/kernel_if.h"
#include "services/objstore/unit_kinds.h"

namespace {

TEST(CutRecordState, OldAndNewStatesCombineByTheTable) {
    // Old state by row, new by column: 0 absorbs, 1 is neutral, 2 and 3 give 4.
    const std::int32_t table[5][5] = {
        {0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}, {0, 2, 2, 4, 4}, {0, 3, 4, 3, 4}, {0, 4, 4, 4, 4}};
    // The loop covers all 25 pairs, so a change to one cell of the table is reported with its old
    // and new state.
    for (std::int32_t old_state = 0; old_state < 5; ++old_state)
        for (std::int32_t new_state = 0; new_state < 5; ++new_state)
            EXPECT_EQ(record_state_combine(old_state, new_state), table[old_state][new_state])
                << old_state << " " << new_state;
    // 5 is the first value past the table and -1 the last one before it. One is tried as the old
    // state and the other as the new state, so both arguments have their range test exercised.
    EXPECT_EQ(record_state_combine(5, 1), RECORD_STATE_NOT_VALID) << "no state of the table";
    EXPECT_EQ(record_state_combine(1, -1), RECORD_STATE_NOT_VALID);
}

TEST(CutRecordState, TheRecordIsMergedReadAndWrittenWhole) {
    const entitydb_test::Model model = entitydb_test::model_current("record_state");
    const entity_tag annotation = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
    param_record_create(annotation);
    const std::int32_t members_changed = RECORD_STATE_MEMBERS_CHANGED;
    (void)set_param_field(PARAM_RECORD_STATE, annotation, &members_changed);
    // The record holds 2 and is merged with 3. Neither of them is the expected 4, so the check
    // fails if the merge just keeps one side.
    annotation_state_merge(annotation, RECORD_STATE_SELF_CHANGED);
    EXPECT_EQ(param_field_int(PARAM_RECORD_STATE, annotation), RECORD_STATE_BOTH_CHANGED);

    std::array<std::int32_t, PARAM_RECORD_INTS> ints{};
    std::array<double, PARAM_RECORD_REALS> reals{};
    // Each element gets its own nonzero value, so a skipped or shifted element shows up. The reals
    // are multiples of 0.5, which doubles hold exactly, so they can be compared for equality.
    for (std::size_t k = 0; k < ints.size(); ++k) ints[k] = static_cast<std::int32_t>(k + 1);
    for (std::size_t k = 0; k < reals.size(); ++k) reals[k] = 0.5 * static_cast<double>(k + 1);
    annotation_record_write(&annotation, ints.data(), reals.data());
    std::array<std::int32_t, PARAM_RECORD_INTS> ints_read{};
    std::array<double, PARAM_RECORD_REALS> reals_read{};
    annotation_record_read(&annotation, ints_read.data(), reals_read.data());
    EXPECT_EQ(ints_read, ints);
    for (std::size_t k = 0; k < reals.size(); ++k) {
        // Nonzero values were written to the cached reals too, yet they must come back as 0.0,
        // because writing the reals clears them. Reals outside that range must come back
        // unchanged.
        const bool cached = k >= PARAM_CACHED_FIRST && k < PARAM_CACHED_FIRST + PARAM_CACHED_COUNT;
        EXPECT_EQ(reals_read[k], cached ? 0.0 : reals[k]) << k;
    }
}

TEST(CutRecordState, TheRunCountIsKeptAsideAndBroughtBack) {
    const std::int32_t kind = 3;
    edit_state_reset(&kind);
    run_count_set(2);
    run_count_save();
    // The count is changed between the save and the restore, so the restore has something to undo.
    run_count_set(1);
    EXPECT_EQ(edit_state().run_count, 1);
    run_count_restore();
    EXPECT_EQ(edit_state().run_count, 2);
    edit_state_reset(&kind);
}

// The view's box: x from -10 to 10, y from -5 to 5. Only the members of the kind the cut checks
// count: a line of it outside the box gives 730029.
TEST(CutRecordState, MemberLinesOutsideTheViewBoxAreReported) {
    const entitydb_test::Model model = entitydb_test::model_current("member_lines");
    container_unit_kind_set(model.id, MODEL_UNIT_MILLIMETRE);  // lengths need no factor
    // The length factor is state shared with other tests, so it is kept here and put back at the
    // end.
    const double kept_factor = display_pipeline_state().length_factor;
    display_pipeline_state().length_factor = 1.0;
    // Low and high values stand in pairs by axis here. The box in member_lines_check is laid out
    // differently: its depth limits are at indices 2 and 5.
    const double window[6] = {-10, 10, -5, 5, 0, 0};
    current_view_box_set(1, window);
    const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
    const auto annotation_of = [&](std::int32_t kind, bool referred) {
        const entity_tag annotation = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
        param_record_create(annotation);
        (void)set_param_field(PARAM_CUT_FORM, annotation, &kind);
        // An annotation without this reference has no view to be checked against, which the last
        // case needs.
        if (referred) {
            const attribute_key key = attribute_key_of_slot(KEY_SLOT_OWNER);
            const attribute_key inverse = attribute_key_inverse(key);
            const std::int32_t one = 1;
            std::int32_t first = 0;
            entity_tag target = view;
            attr_append_refs(&annotation, &key, &inverse, &one, &target, &first);
        }
        return annotation;
    };
    // A member of the kind drawn by a line from (x0, y0) to (x1, y1).
    const auto run_of = [&](std::int32_t kind, const std::vector<std::array<double, 5>>& members) {
        // The edit state is shared by the cases, so it is reset before it is filled. Otherwise
        // members of the previous case would be checked again.
        edit_state_reset(&kind);
        member_run& run = edit_state().runs[0];
        for (const auto& m : members) {
            // The member kind travels as the first of five doubles and is turned back into an
            // integer here.
            const std::int32_t words[MEMBER_RECORD_WORDS] = {static_cast<std::int32_t>(m[0]), 1,
                                                             MEMBER_ORIGIN_USER, 0};
            const entity_tag member = entitydb_test::make(model, CLASS_MEMBER_CURVE.value);
            member_record_put(member, words);
            const double a[3] = {m[1], m[2], 0}, b[3] = {m[3], m[4], 0};
            entity_tag line = 0;
            line_entity_create(a, b, &line);
            // Member and line must share an index: the check reads the kind from the member and
            // the end points from the partner at the same position.
            run.members[run.count] = member;
            run.partners[run.count] = line;
            ++run.count;
        }
    };
    const double S = MEMBER_KIND_SEGMENT, B = MEMBER_KIND_BEND;
    // The first case has a segment at x 20 to 30, outside the box, which a plain cut must ignore.
    // In the second, the turn from x = 8 to 12 crosses the border x = 10 at its middle, and a
    // partial overlap counts as a hit. In the third, y from 6 to 9 lies wholly above 5.
    const struct {
        const char* what;
        std::int32_t kind;
        bool referred;
        std::vector<std::array<double, 5>> members;
        message_code code;
    } cases[] = {
        {"a plain cut's turn inside", CUT_FORM_LOW_PLANE, true,
         {{S, 20, 0, 30, 0}, {B, 0, 0, 0, 1}}, 0},
        {"a plain cut's turn crossing the border", CUT_FORM_LOW_PLANE_B, true,
         {{B, 8, 0, 12, 0}}, 0},
        {"a plain cut's turn outside", CUT_FORM_LOW_PLANE, true,
         {{B, 0, 0, 0, 1}, {B, 0, 6, 0, 9}}, CUT_LINE_MISSES_VIEW},
        {"an L cut's segment outside", CUT_FORM_L, true,
         {{B, 20, 0, 30, 0}, {S, 11, 0, 12, 0}}, CUT_LINE_MISSES_VIEW},
        {"no reference entity: no check", CUT_FORM_LOW_PLANE, false,
         {{B, 0, 6, 0, 9}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag annotation = annotation_of(c.kind, c.referred);
        run_of(c.kind, c.members);
        // It starts at 0 for each case because the check writes it just on a miss, so an earlier
        // miss would otherwise carry over.
        message_code code = 0;
        member_lines_check(&annotation, &code);
        EXPECT_EQ(code, c.code);
    }
    const std::int32_t kind = 1;
    edit_state_reset(&kind);
    const double none[6] = {};
    current_view_box_set(0, none);
    display_pipeline_state().length_factor = kept_factor;
}

// The annotation and the partners of both runs' members hold ranges of sense 1 under its view
// entity once they are set, and none once they are released.
TEST(CutRecordState, RangesOfTheAnnotationAndItsMembersAreSetAndReleased) {
    const entitydb_test::Model model = entitydb_test::model_current("member_ranges");
    // Annotations and members carry display properties, as the program's start-up makes them.
    const std::int32_t drawn[2] = {CLASS_PARAMETRIC_CURVE.value, CLASS_LINE.value};
    std::uint32_t kept[2];
    for (int k = 0; k < 2; ++k) {
        // The flag words belong to the entity types and outlive this test, so the old words are
        // kept and written back at the end.
        kept[k] = entity_type_flag_word(drawn[k]);
        entity_type_flag_word_set(drawn[k], kept[k] | TYPE_FLAG_PROPERTY_CLASS);
    }
    const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
    const entity_tag annotation = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_OWNER);
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    entity_tag target = view;
    attr_append_refs(&annotation, &key, &inverse, &one, &target, &first);
    const std::int32_t kind = CUT_FORM_STEPPED;
    edit_state_reset(&kind);
    // The state needs its second run before the loop below inserts a member into run 2.
    edit_runs_two();
    // The annotation holds a range itself, so it is expected beside the partners.
    std::vector<entity_tag> expected{annotation};
    for (const std::int32_t run : {1, 2}) {
        const entity_tag member = entitydb_test::make(model, CLASS_MEMBER_CURVE.value);
        const double a[3] = {0, 0, 0}, b[3] = {1, double(run), 0};
        entity_tag partner = 0;
        line_entity_create(a, b, &partner);
        member_insert(0, run, member, partner);
        // The partner is expected and not the member, since the range is put on the line that
        // draws the member.
        expected.push_back(partner);
    }
    ASSERT_EQ(testsupport::raised([&] { annotation_members_range_set(&annotation); }), 0);
    std::vector<entity_tag> holders = view_range_holders(view, 1);
    // The order of the holders is not part of what is tested, so both lists are sorted before they
    // are compared.
    std::sort(holders.begin(), holders.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(holders, expected);
    ASSERT_EQ(testsupport::raised([&] { annotation_members_range_release(&annotation); }), 0);
    EXPECT_TRUE(view_range_holders(view, 1).empty());
    edit_state_reset(&kind);
    for (int k = 0; k < 2; ++k) entity_type_flag_word_set(drawn[k], kept[k]);
}

}  // namespace
