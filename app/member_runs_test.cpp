// The member runs of a cut annotation on real member entities: the validation table (end
// members kept at the ends and removed inside, generated bends between segments, runs of bends
// and ends refused), removals into the working set, removal of generated members, and sorts that
// keep members and partners paired.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "access/accessor_table.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/member_runs.h"
#include "app/nodes.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/worksets.h"
#include "runtime/heap.h"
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
        // Partners carry display properties, as the program's start-up makes them.
        for (std::size_t k = 0; k < DRAWN.size(); ++k) {
            kept_flags[k] = entity_type_flag_word(DRAWN[k].value);
            entity_type_flag_word_set(DRAWN[k].value, kept_flags[k] | TYPE_FLAG_PROPERTY_CLASS);
        }
    }
    void TearDown() override {
        edit_state().annotation = 0;
        for (std::size_t k = 0; k < DRAWN.size(); ++k)
            entity_type_flag_word_set(DRAWN[k].value, kept_flags[k]);
    }
    static constexpr std::array<model_class, 3> DRAWN{CLASS_LINE, CLASS_ARC,
                                                      CLASS_PARAMETRIC_CURVE};
    std::array<std::uint32_t, 3> kept_flags{};

    // A member of the kind ('E' end, 'S' segment, 'B' bend) entered by the user, with a partner.
    void add(std::int32_t run, char letter) {
        const entity_tag member = entitydb_test::make(model, CLASS_MEMBER_CURVE.value);
        const entity_tag partner = entitydb_test::make(model, CLASS_LINE.value);
        const std::int32_t kind = letter == 'E'   ? MEMBER_KIND_END
                                  : letter == 'S' ? MEMBER_KIND_SEGMENT
                                                  : MEMBER_KIND_BEND;
        const std::int32_t words[MEMBER_RECORD_WORDS] = {kind, run, MEMBER_ORIGIN_USER, 0};
        member_record_put(member, words);
        // The member stands for its partner.
        const attribute_key link = access_keys::FORWARD_LINK, inverse = attribute_key_inverse(link);
        const std::int32_t one = 1;
        std::int32_t row = 0;
        attr_append_refs(&member, &link, &inverse, &one, &partner, &row);
        member_insert(edit_state().runs[run - 1].count, run, member, partner);
    }
    // A point entity at the position (its base point, no offset).
    entity_tag point_at(double x, double y) {
        const entity_tag point = entitydb_test::make(model, CLASS_NOTE.value, 37);
        entitydb_test::append_reals(point, annotation_keys::attachment_record(),
                                    {x, y, 0, 0, 0, 0, 0, 0, 0, 0});
        return point;
    }
    // Label points of run 1's members, place by place.
    void labels(const std::vector<std::array<double, 2>>& points) {
        for (std::size_t k = 0; k < points.size(); ++k)
            member_point_set(edit_state().runs[0].members[k], point_at(points[k][0], points[k][1]));
    }
    std::vector<entity_tag> members_of(std::int32_t run) const {
        const member_run& r = edit_state().runs[run - 1];
        return {r.members, r.members + r.count};
    }
    std::vector<entity_tag> partners_of(std::int32_t run) const {
        const member_run& r = edit_state().runs[run - 1];
        return {r.partners, r.partners + r.count};
    }
    // Runs of members of an annotation drawn in a view (generated bends are made there).
    void runs(const std::string& first, const std::string& second = "") {
        if (edit_state().annotation == 0)
            edit_state().annotation = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
        if (edit_state().view_entity == 0)
            edit_state().view_entity = entitydb_test::make(model, CLASS_VIEW.value);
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
        // The anchor away from the members' label points (none: the origin), so that a
        // generated bend's arc has a radius.
        edit_state().anchor[0] = edit_state().anchor[1] = 5.0;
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

TEST_F(MemberRuns, StoreThenLoadGivesTheSameRuns) {
    const entity_tag annotation = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
    param_record_create(annotation);
    const std::int32_t stepped = CUT_FORM_STEPPED;
    (void)set_param_field(PARAM_CUT_FORM, annotation, &stepped);
    const double axes[6] = {0, 1, 0, -1, 0, 0};
    (void)set_param_field(PARAM_FRAME_AXES, annotation, axes);
    const entity_tag point = point_at(4, 5);
    member_point_set(annotation, point);

    edit_state_reset(&stepped);
    runs("ESBS", "SBSE");
    const auto first = members_of(1), second = members_of(2);
    const auto first_partners = partners_of(1), second_partners = partners_of(2);
    edit_state_store(&annotation);
    EXPECT_EQ(param_field_int(PARAM_MEMBER_START, annotation), 4);

    const std::int32_t other = 1;
    edit_state_reset(&other);
    edit_state_load(&annotation);
    EXPECT_EQ(edit_state().kind, CUT_FORM_STEPPED);
    EXPECT_EQ(edit_state().annotation, annotation);
    EXPECT_EQ(edit_state().run_count, 2);
    EXPECT_EQ(members_of(1), first);
    EXPECT_EQ(members_of(2), second);
    EXPECT_EQ(partners_of(1), first_partners) << "each member with its partner";
    EXPECT_EQ(partners_of(2), second_partners);
    EXPECT_EQ(edit_state().x_axis[1], 1.0);
    EXPECT_EQ(edit_state().y_axis[0], -1.0);
    EXPECT_EQ(edit_state().normal[2], 1.0);
    EXPECT_EQ(edit_state().anchor[0], 4.0) << "the annotation's point entity";
    EXPECT_EQ(edit_state().anchor[1], 5.0);

    // One shorter run: the member start goes to 0 and the rows beyond the run leave the list.
    member_drop_last();
    member_drop_last();
    member_drop_last();
    member_drop_last();
    member_drop_last();
    EXPECT_EQ(edit_state().run_count, 1);
    const auto shorter = members_of(1);
    edit_state_store(&annotation);
    EXPECT_EQ(param_field_int(PARAM_MEMBER_START, annotation), 0);
    edit_state_reset(&other);
    edit_state_load(&annotation);
    EXPECT_EQ(edit_state().run_count, 1);
    EXPECT_EQ(members_of(1), shorter);
    EXPECT_EQ(edit_state().runs[1].count, 0);
}

TEST_F(MemberRuns, AKind4AnnotationIsBroughtIntoOrderOrRefused) {
    const entity_tag annotation = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
    param_record_create(annotation);
    struct Case {
        const char* members;
        std::vector<std::array<double, 2>> points;  // the label points, place by place
        double origin_along_x;                      // frame origin . frame x axis
        std::int32_t result;
        message_code code;
        const char* after;
    };
    const std::vector<std::array<double, 2>> apart = {{0, 3}, {5, 5}, {9, 1}};
    const Case cases[] = {
        {"SBSE", apart, 0, 0, 0, "SBSE"},  // four members: refused without a code
        {"ESE", apart, 0, 0, CUT_MEMBER_LIMIT, "ESE"},
        {"EBE", apart, 0, 0, CUT_BENDS_ONLY, "EBE"},
        {"EBS", apart, 0, 1, 0, "ESB"},
        {"SBE", apart, 0, 1, 0, "BSE"},
        {"SEB", apart, 0, 1, CUT_END_MEMBER_REMOVED, "SB"},
        {"BES", apart, 0, 1, 0, "BS"},
        // The end member's label point on the bend's line (the bend's partner runs from (0, 0)
        // to (1, 0) in the view): refused.
        {"BSE", {{0, 0}, {5, 5}, {7, 0}}, 0, 0, CUT_MEMBER_SEGMENTS, "BSE"},
        // Two members at one label point: the frame origin's side decides the order.
        {"BS", {{2, 2}, {2, 2}}, -1, 1, 0, "SB"},
        {"BS", {{2, 2}, {2, 2}}, 1, 1, 0, "BS"},
        {"SB", {{2, 2}, {2, 2}}, 1, 1, 0, "BS"},
        {"SB", {{2, 2}, {3, 2}}, 1, 1, 0, "SB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        const std::int32_t kind = 4;
        edit_state_reset(&kind);
        runs(c.members);
        labels(c.points);
        // The bends' partners: lines from (0, 0) to (1, 0).
        member_run& r = edit_state().runs[0];
        for (std::int32_t k = 0; k < r.count; ++k) {
            std::int32_t words[MEMBER_RECORD_WORDS];
            member_record_get(r.members[k], words);
            if (words[MEMBER_RECORD_KIND] != MEMBER_KIND_BEND) continue;
            const double ends[6] = {0, 0, 0, 1, 0, 0};
            line_points_set(&r.partners[k], ends);
        }
        const double origin[3] = {c.origin_along_x, 0, 0}, x_axis[3] = {1, 0, 0};
        (void)set_param_field(PARAM_FRAME_ORIGIN, annotation, origin);
        (void)set_param_field(PARAM_FRAME_X_AXIS, annotation, x_axis);
        message_code code = 0;
        EXPECT_EQ(kind4_members_validate(&annotation, &code), c.result);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(letters(1), c.after);
    }
}

TEST_F(MemberRuns, LabelPointsOrderRunsAndSegmentsAtOnePointAreOne) {
    // Along the frame's x axis (the model's y): the keys are the label points' y values (their x
    // values run the other way). The end member that ties with the first segment goes outside.
    runs("SESSE");
    edit_state().x_axis[0] = 0;
    edit_state().x_axis[1] = 1;
    edit_state().x_axis[2] = 0;
    labels({{9, 1}, {8, 1}, {1, 6}, {0, 5}, {-3, 9}});
    const auto before = members_of(1);
    const auto partners = partners_of(1);
    run1_sort_along_axis();
    EXPECT_EQ(members_of(1),
              (std::vector<entity_tag>{before[1], before[0], before[3], before[2], before[4]}));
    EXPECT_EQ(letters(1), "ESSSE");
    for (std::int32_t k = 0; k < 5; ++k) {
        const auto at = std::find(before.begin(), before.end(), members_of(1)[k]) - before.begin();
        EXPECT_EQ(partners_of(1)[k], partners[static_cast<std::size_t>(at)]);
    }

    // By points turned into the frame: the keys are the label points' first components.
    const std::int32_t kind = 1;
    edit_state_reset(&kind);
    runs("SSS");
    labels({{5, 0}, {-2, 4}, {3, 3}});
    const auto unsorted = members_of(1);
    member_run& r = edit_state().runs[0];
    run_sort_by_points(&r.count, r.members, r.partners);
    EXPECT_EQ(members_of(1), (std::vector<entity_tag>{unsorted[1], unsorted[2], unsorted[0]}));

    // Segments at one label point: the later ones go.
    edit_state_reset(&kind);
    runs("SBSBS", "SS");
    labels({{1, 1}, {1, 1}, {1, 1}, {4, 4}, {4, 4}});
    member_point_set(edit_state().runs[1].members[0], point_at(6, 6));
    member_point_set(edit_state().runs[1].members[1], point_at(6, 6));
    const auto kept = members_of(1);
    segments_dedupe();
    EXPECT_EQ(letters(1), "SBBS");
    EXPECT_EQ(members_of(1)[3], kept[4]) << "the segment at (4, 4) after the bend stays";
    EXPECT_EQ(letters(2), "S");
}

// The four words live on the member entity: a new member has them, a put replaces them, an
// entity never given any reads zeros.
TEST_F(MemberRuns, AMembersRecordIsKeptOnItsEntity) {
    const entity_tag annotation = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
    const std::int32_t record[MEMBER_RECORD_WORDS] = {MEMBER_KIND_BEND, 2, MEMBER_ORIGIN_GENERATED,
                                                      1};
    const entity_tag member = member_create(record, annotation);
    EXPECT_EQ(entity_type(member), CLASS_MEMBER_CURVE.value);
    EXPECT_EQ(entity_container_id(member), entity_container_id(annotation));
    std::array<std::int32_t, MEMBER_RECORD_WORDS> words{};
    member_record_get(member, words.data());
    EXPECT_EQ(words, (std::array<std::int32_t, MEMBER_RECORD_WORDS>{3, 2, 2, 1}));
    const std::int32_t changed[MEMBER_RECORD_WORDS] = {MEMBER_KIND_END, 1, MEMBER_ORIGIN_USER, 0};
    member_record_put(member, changed);
    member_record_get(member, words.data());
    EXPECT_EQ(words, (std::array<std::int32_t, MEMBER_RECORD_WORDS>{1, 1, 1, 0}));
    member_record_get(annotation, words.data());
    EXPECT_EQ(words, (std::array<std::int32_t, MEMBER_RECORD_WORDS>{0, 0, 0, 0}));
}

// Label points turned about the anchor (2, 1) onto the x axis: their first component is their
// distance from the anchor, whichever side they lie on.
TEST_F(MemberRuns, PointsTurnedIntoTheFrameGiveTheirDistanceFromTheAnchor) {
    edit_state().anchor[0] = 2;
    edit_state().anchor[1] = 1;
    const double up[3] = {0, 0, 1};
    std::copy(up, up + 3, edit_state().normal);
    const double points[9] = {5, 5, 0, -1, -3, 0, 2, 1, 0};
    double turned[9];
    points_rotate_into_frame(3, points, turned);
    const double distances[3] = {5, 5, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(turned[3 * k], distances[k], 1e-12) << k;
        EXPECT_NEAR(turned[3 * k + 1], 0, 1e-12) << k;
    }
}

}  // namespace
