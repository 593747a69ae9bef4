// The member runs of a cut annotation on real member entities: the validation table (end
// members kept at the ends and removed inside, generated bends between segments, runs of bends
// and ends refused), removals into the working set, removal of generated members, and sorts that
// keep members and partners paired.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/cut_annotations.h"
#include "app/member_runs.h"
#include "app/nodes.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/worksets.h"
#include "services/shared/model_services.h"
#include "testsupport/raised.h"

namespace {

class MemberRuns : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("runs");
        set_select(1);
        set_restart();
        const std::int32_t kind = 1;
        edit_state_reset(&kind);
    }

    // A member of the kind ('E' end, 'S' segment, 'B' bend) entered by the user, with a partner.
    void add(std::int32_t run, char letter) {
        const entity_tag member = entitydb_test::make(model, CLASS_MEMBER_CURVE.value);
        const entity_tag partner = entitydb_test::make(model, CLASS_LINE.value);
        const std::int32_t kind = letter == 'E'   ? MEMBER_KIND_END
                                  : letter == 'S' ? MEMBER_KIND_SEGMENT
                                                  : MEMBER_KIND_BEND;
        const std::int32_t words[MEMBER_RECORD_WORDS] = {kind, run, MEMBER_ORIGIN_USER, 0};
        member_record_put(member, words);
        member_insert(edit_state().runs[run - 1].count, run, member, partner);
    }
    void runs(const std::string& first, const std::string& second = "") {
        for (const char c : first) add(1, c);
        if (!second.empty()) {
            edit_runs_two();
            for (const char c : second) add(2, c);
        }
    }
    // A run as letters, generated members in lower case.
    static std::string letters(std::int32_t run) {
        std::string out;
        const member_run& r = edit_state().runs[run - 1];
        for (std::int32_t k = 0; k < r.count; ++k) {
            std::int32_t words[MEMBER_RECORD_WORDS];
            member_record_get(r.members[k], words);
            char c = words[MEMBER_RECORD_KIND] == MEMBER_KIND_END       ? 'E'
                     : words[MEMBER_RECORD_KIND] == MEMBER_KIND_SEGMENT ? 'S'
                                                                        : 'B';
            if (words[MEMBER_RECORD_ORIGIN] == MEMBER_ORIGIN_GENERATED)
                c = static_cast<char>(c + 32);
            out += c;
        }
        return out;
    }

    entitydb_test::Model model;
};

TEST_F(MemberRuns, ValidationBringsRunsIntoOrder) {
    struct Case {
        const char* first;
        const char* second;
        std::int32_t result;
        message_code code;
        const char* first_after;
        const char* second_after;
    };
    const Case cases[] = {
        {"ES", "", 1, 0, "ES", ""},
        {"SBSE", "", 1, 0, "SBSE", ""},
        {"SEBS", "", 1, CUT_END_MEMBER_REMOVED, "SBS", ""},
        {"BSBS", "", 1, CUT_END_MEMBER_REMOVED, "SBS", ""},
        {"SS", "", 1, 0, "SbS", ""},
        {"ESSSE", "", 1, 0, "ESbSbSE", ""},
        {"SBE", "", 1, CUT_END_MEMBER_REMOVED, "SE", ""},
        {"EBE", "", 0, CUT_BENDS_ONLY, "EE", ""},
        // Two runs: each end member may stand at the run's end only; the first run's leading
        // end member is not stepped over.
        {"SS", "SBS", 1, 0, "SbS", "SBS"},
        {"ES", "S", 1, CUT_END_MEMBER_REMOVED, "S", "S"},
        // A run of bends and ends stops the validation there: the second run is not touched.
        {"BE", "SS", 0, CUT_BENDS_ONLY, "E", "SS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " | " + c.second);
        const std::int32_t kind = 3;
        edit_state_reset(&kind);
        runs(c.first, c.second);
        const std::int32_t run_count = edit_state().run_count;
        message_code code = 0;
        EXPECT_EQ(member_runs_validate(&code), c.result);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(letters(1), c.first_after);
        EXPECT_EQ(letters(2), c.second_after);
        EXPECT_EQ(edit_state().run_count, run_count) << "the run count comes back";
    }
}

TEST_F(MemberRuns, RemovedMembersGoToTheWorkingSetAndPartnersStayPaired) {
    runs("ESBSE");
    const member_run& r = edit_state().runs[0];
    const entity_tag removed = r.members[2], partner_after = r.partners[3];
    member_remove(2, 1);
    EXPECT_EQ(letters(1), "ESSE");
    EXPECT_NE(set_member_find(removed), 0);
    EXPECT_EQ(r.partners[2], partner_after);

    std::int32_t index = -1, run = -1;
    partner_find(partner_after, &index, &run);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(run, 1);
    partner_find(removed, &index, &run);  // no member has it as partner: unchanged
    EXPECT_EQ(index, 2);

    entity_tag first = 0, last = 0;
    first_line_member(1, &first);
    last_line_member(&r.count, 1, &last);
    EXPECT_EQ(first, r.members[1]) << "past the end member";
    EXPECT_EQ(last, r.members[2]);

    // Generated bends go again, the user's members stay.
    message_code code = 0;
    EXPECT_EQ(member_runs_validate(&code), 1);
    EXPECT_EQ(letters(1), "ESbSE");
    members_generated_remove(MEMBER_KIND_BEND);
    EXPECT_EQ(letters(1), "ESSE");
    members_generated_remove(MEMBER_KIND_ANY);
    EXPECT_EQ(letters(1), "ESSE");

    EXPECT_EQ(members_flagged(), 0);
    std::int32_t words[MEMBER_RECORD_WORDS];
    member_record_get(r.members[3], words);
    words[MEMBER_RECORD_FLAG] = 1;
    member_record_put(r.members[3], words);
    EXPECT_EQ(members_flagged(), 1);

    member_drop_last();
    EXPECT_EQ(letters(1), "ESS");
}

TEST_F(MemberRuns, SortingKeepsMembersAndPartnersPairedAndEndMembersOutside) {
    runs("SESES");
    member_run& r = edit_state().runs[0];
    const std::vector<entity_tag> members(r.members, r.members + r.count);
    const std::vector<entity_tag> partners(r.partners, r.partners + r.count);
    // The second end member ties with the last segment; the first with the first segment.
    double keys[5] = {4.0, 1.0, 1.0, 9.0, 9.0};
    sort_by_key(&r.count, keys, r.members, r.partners);
    for (std::int32_t k = 0; k + 1 < r.count; ++k) EXPECT_LE(keys[k], keys[k + 1]);
    for (std::int32_t k = 0; k < r.count; ++k) {
        const auto at = std::find(members.begin(), members.end(), r.members[k]) - members.begin();
        EXPECT_EQ(r.partners[k], partners[static_cast<std::size_t>(at)]) << "place " << k;
    }
    run_ends_fix(r.count, keys, r.members, r.partners);
    EXPECT_EQ(letters(1), "ESSSE");
}

TEST_F(MemberRuns, PartnersOfBothRunsGetNodesAndWaitToBeDrawnAgain) {
    init_module_600000_once();
    update_queue_init();
    runs("SBS", "ES");
    std::uint8_t empty = 0;
    const std::int32_t before = node_table_empty(&empty);
    partners_attach_nodes();
    EXPECT_EQ(node_table_empty(&empty), before + 5);
    EXPECT_EQ(empty, 0);
    for (std::int32_t run = 1; run <= 2; ++run) {
        const member_run& r = edit_state().runs[run - 1];
        for (std::int32_t k = 0; k < r.count; ++k) {
            EXPECT_TRUE(update_queue_holds(r.partners[k])) << run << " " << k;
            EXPECT_FALSE(update_queue_holds(r.members[k]));
        }
    }
    EXPECT_EQ(update_queue_count(), 5);
}

TEST_F(MemberRuns, TheAnchorIsThePointEntitysBasePointPlusItsOffset) {
    const entity_tag point = entitydb_test::make(model, CLASS_NOTE.value, 37);
    entitydb_test::append_reals(point, annotation_keys::attachment_record(),
                                {1, 2, 3, 0.5, -4, 0.25, 9, 9, 9, 9});
    anchor_from_record(&point);
    EXPECT_EQ(edit_state().anchor[0], 1.5);
    EXPECT_EQ(edit_state().anchor[1], -2.0);
    EXPECT_EQ(edit_state().anchor[2], 3.25);
}

TEST_F(MemberRuns, ARunTakesNoMoreThanTheAnnotationsMembers) {
    for (std::int32_t k = 0; k < RUN_SEGMENTS_MOST; ++k) add(1, 'S');
    EXPECT_EQ(segments_too_many(), 0);
    for (std::int32_t k = RUN_SEGMENTS_MOST; k < RUN_MEMBERS_MOST; ++k) add(1, 'S');
    EXPECT_EQ(segments_too_many(), 1);
    EXPECT_NE(testsupport::raised([&] { add(1, 'S'); }), 0);
    EXPECT_EQ(edit_state().runs[0].count, RUN_MEMBERS_MOST);
}

}  // namespace
