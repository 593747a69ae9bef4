// Member strokes fitted where they meet, on real line entities: which end of each line moves to
// the crossing, ties taking the end point, and parallel lines left alone.
#include "app/member_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "access/access.h"
#include "app/cut_annotations.h"
#include "app/member_ends.h"
#include "app/member_runs.h"
#include "archive/archive_test_support.h"
#include "curves/curves.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/records.h"
#include "entitydb/properties.h"
#include "entitydb/session.h"
#include "runtime/heap.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using Line = std::array<double, 4>;  // x0, y0, x1, y1

class MemberGeometry : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("members.mdl").c_str());
        set_current_container_quiet(entity_container_id(model.tag));
    }
    void TearDown() override { archive_testing::session_models_unload(); }
    static entity_tag line(const Line& l) {
        const double a[3] = {l[0], l[1], 0}, b[3] = {l[2], l[3], 0};
        entity_tag out = 0;
        line_entity_create(a, b, &out);
        return out;
    }
    static void expect_line(entity_tag tag, const Line& want) {
        double ends[6];
        (void)line_endpoints_get(&tag, ends);
        const double got[4] = {ends[0], ends[1], ends[3], ends[4]};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], want[static_cast<std::size_t>(k)], 1e-12) << k;
    }
    // A new cut annotation with its record.
    entity_tag annotation_new() const {
        const entity_tag made =
            entity_create_in_container(model.tag, CLASS_PARAMETRIC_CURVE.value, 0, 0);
        param_record_create(made);
        return made;
    }
    // The edit state of the kind for the annotation, its normal (0, 0, 1) and its anchor at the
    // origin (an edit takes the anchor from its annotation; a case before may have moved it).
    static void edit_start(std::int32_t kind, entity_tag annotation) {
        edit_state_reset(&kind);
        edit_state().annotation = annotation;
        const double up[3] = {0, 0, 1};
        std::copy(up, up + 3, edit_state().normal);
        std::fill(edit_state().anchor, edit_state().anchor + 3, 0.0);
    }
    // A point entity at (x, y): a member's label point.
    entity_tag point_at(double x, double y) const {
        const entity_tag point = entitydb_test::make(model, CLASS_NOTE.value, 37);
        entitydb_test::append_reals(point, annotation_keys::attachment_record(),
                                    {x, y, 0, 0, 0, 0, 0, 0, 0, 0});
        return point;
    }
    // A member of the kind (a line of its own) with its label point at (x, y).
    entity_tag member_at(std::int32_t kind, double x, double y) const {
        const entity_tag member = line({0, 0, 1, 1});
        const std::int32_t words[MEMBER_RECORD_WORDS] = {kind, 1, 1, 0};
        member_record_put(member, words);
        member_point_set(member, point_at(x, y));
        return member;
    }
    static void arcs_drawn() {
        // Arcs carry display properties, as the program's start-up makes them.
        entity_type_flag_word_set(
            CLASS_ARC.value, entity_type_flag_word(CLASS_ARC.value) | TYPE_FLAG_PROPERTY_CLASS);
    }

    testsupport::TempDir dir{"members."};
    entitydb_test::Model model{};
};

TEST_F(MemberGeometry, TwoLinesMeetAtTheirCrossing) {
    struct Case {
        const char* what;
        Line first, second, first_after, second_after;
    };
    const Case cases[] = {
        {"the upper end of line 2 and the near end of line 1",
         {0, 0, 4, 0},
         {5, -1, 5, 3},
         {0, 0, 5, 0},
         {5, -1, 5, 0}},
        {"line 2 level: its end point moves",
         {0, 0, 0, 4},
         {2, 1, 6, 1},
         {0, 1, 0, 4},
         {2, 1, 0, 1}},
        {"parallel lines stay", {0, 0, 4, 0}, {0, 2, 4, 2}, {0, 0, 4, 0}, {0, 2, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag first = line(c.first), second = line(c.second);
        two_lines_meet(&first, &second);
        expect_line(first, c.first_after);
        expect_line(second, c.second_after);
    }
}

// Two uprights and a slanted line between: y = 2 + (x - 1) / 3 crosses x 0 at 5/3 and x 6 at
// 11/3.
TEST_F(MemberGeometry, ACornerFitRunsTheMiddleLineBetweenItsCrossings) {
    struct Case {
        const char* what;
        std::array<double, 3> axis;
        Line first, last, first_after, last_after;
    };
    const double low = 5.0 / 3, high = 11.0 / 3;
    const Case cases[] = {
        {"along x, ties: the end points",
         {1, 0, 0},
         {0, 0, 0, 5},
         {6, 0, 6, 5},
         {0, 0, 0, low},
         {6, 0, 6, high}},
        {"along y: the higher end of line 1, the lower of line 3",
         {0, 1, 0},
         {0, 5, 0, 0},
         {6, 0, 6, 5},
         {0, low, 0, 0},
         {6, high, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag first = line(c.first), middle = line({1, 2, 4, 3}), last = line(c.last);
        corner_fit(&first, &middle, &last, c.axis.data());
        expect_line(first, c.first_after);
        expect_line(last, c.last_after);
        expect_line(middle, {0, low, 6, high});
    }
    // A middle line parallel to line 1 changes nothing.
    const entity_tag first = line({0, 0, 4, 0}), middle = line({0, 2, 4, 2}),
                     last = line({6, 0, 6, 5});
    const double axis[3] = {1, 0, 0};
    corner_fit(&first, &middle, &last, axis);
    expect_line(first, {0, 0, 4, 0});
    expect_line(middle, {0, 2, 4, 2});
    expect_line(last, {6, 0, 6, 5});
}

// The frame axes follow the direction while the y axis points along the reference direction
// (0, 1, 0), and are turned round otherwise; the normal is the edit state's (0, 0, 1).
TEST_F(MemberGeometry, TheFrameAxesTurnTowardTheReferenceDirection) {
    const entity_tag annotation = annotation_new();
    const double reference[3] = {0, 1, 0};
    (void)set_param_field(PARAM_REFERENCE_DIRECTION, annotation, reference);
    edit_start(CUT_FORM_LOW_PLANE, annotation);
    struct Case {
        std::array<double, 3> direction, x_axis, y_axis;
    };
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}},  // y along -x: at right angles, so turned round
        {{0.6, -0.8, 0}, {0.6, -0.8, 0}, {0.8, 0.6, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction[0]);
        frame_axes_from_direction(c.direction.data());
        double* x = param_field_reals(PARAM_FRAME_X_AXIS, annotation);
        double* y = param_field_reals(PARAM_FRAME_Y_AXIS, annotation);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(x[k], c.x_axis[static_cast<std::size_t>(k)], 1e-12) << k;
            EXPECT_NEAR(y[k], c.y_axis[static_cast<std::size_t>(k)], 1e-12) << k;
        }
        mem_free(x);
        mem_free(y);
    }
}

// A member's stroke pulled onto the anchor (1, 0); the member's label point is the origin (it
// has no point entity).
TEST_F(MemberGeometry, AnEndLineIsPulledOntoTheAnchor) {
    const std::int32_t kind = CUT_FORM_LOW_PLANE;
    edit_state_reset(&kind);
    const double anchor[3] = {1, 0, 0};
    std::copy(anchor, anchor + 3, edit_state().anchor);
    const entity_tag member = line({9, 9, 9, 8});
    struct Case {
        const char* what;
        Line before, after;
    };
    const Case cases[] = {
        {"the nearer end moves", {3, 0, 7, 0}, {1, 0, 7, 0}},
        {"the far end nearer: it moves", {7, 0, 3, 0}, {7, 0, 1, 0}},
        // Between the ends the end's distance is the label point's: 1 from the start, below the
        // start's own 4, so the end moves although it is farther.
        {"the anchor between the ends", {-1, 0, 5, 0}, {-1, 0, 1, 0}},
        {"an end on the anchor: nothing", {1, 0, 5, 0}, {1, 0, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag partner = line(c.before);
        end_line_trim(&partner, &member);
        expect_line(partner, c.after);
    }
}

// The corners of run 1: two-member steps of a kind-1 run of five along x; a kind-4 run of three
// whose first member is an end, fitted along y (lines 2, 1, 0), and in member mode 3 meeting.
TEST_F(MemberGeometry, TheCornersOfRunOneAreFittedByKind) {
    const entity_tag annotation = annotation_new();
    edit_start(CUT_FORM_LOW_PLANE, annotation);
    const std::int32_t kind = CUT_FORM_LOW_PLANE;
    member_run& run = edit_state().runs[0];
    const std::vector<Line> strokes = {
        {9, 9, 9, 8}, {0, 0, 0, 5}, {1, 2, 4, 3}, {6, 0, 6, 5}, {9, 9, 9, 7}};
    run.count = static_cast<std::int32_t>(strokes.size());
    for (std::size_t k = 0; k < strokes.size(); ++k) {
        run.partners[k] = line(strokes[k]);
        run.members[k] = line({0, 0, 1, 1});
    }
    (void)set_param_field(PARAM_CUT_FORM, annotation, &kind);
    corner_lines_trim(&annotation);
    expect_line(run.partners[1], {0, 0, 0, 5.0 / 3});
    expect_line(run.partners[2], {0, 5.0 / 3, 6, 11.0 / 3});
    expect_line(run.partners[3], {6, 0, 6, 11.0 / 3});

    // Kind 4 with an end member first: corner_fit(2, 1, 0) along y.
    const std::int32_t l_kind = CUT_FORM_L;
    (void)set_param_field(PARAM_CUT_FORM, annotation, &l_kind);
    run.count = 3;
    run.partners[0] = line({6, 0, 6, 5});
    run.partners[1] = line({1, 2, 4, 3});
    run.partners[2] = line({0, 5, 0, 0});
    const std::int32_t end_words[MEMBER_RECORD_WORDS] = {MEMBER_KIND_END, 1, 1, 0};
    member_record_put(run.members[0], end_words);
    corner_lines_trim(&annotation);
    expect_line(run.partners[2], {0, 5.0 / 3, 0, 0});
    expect_line(run.partners[1], {0, 5.0 / 3, 6, 11.0 / 3});
    expect_line(run.partners[0], {6, 11.0 / 3, 6, 5});

    // Member mode 3: lines 1 and 2 meet.
    const std::int32_t mode = 3;
    (void)set_param_field(PARAM_MEMBER_MODE, annotation, &mode);
    run.partners[1] = line({0, 0, 4, 0});
    run.partners[2] = line({5, -1, 5, 3});
    corner_lines_trim(&annotation);
    expect_line(run.partners[1], {0, 0, 5, 0});
    expect_line(run.partners[2], {5, -1, 5, 0});
}

// One run of an end, two segments and an end, the anchor at the origin, the frame origin
// direction (1, 0, 0) and the reference direction (0, 1, 0): the segment whose direction runs
// further along x decides the side, and the frame axes follow it.
TEST_F(MemberGeometry, TheArrowSideFollowsTheMemberFurtherAlongTheOrigin) {
    const entity_tag annotation = annotation_new();
    const double origin[3] = {1, 0, 0}, reference[3] = {0, 1, 0};
    (void)set_param_field(PARAM_FRAME_ORIGIN, annotation, origin);
    (void)set_param_field(PARAM_REFERENCE_DIRECTION, annotation, reference);
    struct Case {
        std::array<double, 2> first, second;
        std::int32_t side;
        std::array<double, 3> x_axis;
    };
    const Case cases[] = {
        {{3, 4}, {0, 5}, 1, {0.6, 0.8, 0}},    // the first runs further along x
        {{0, 5}, {-3, 4}, 2, {0.6, -0.8, 0}},  // the second: its direction turned round
        {{3, 4}, {3, 4}, 1, {0.6, 0.8, 0}},    // a tie keeps side 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        edit_start(CUT_FORM_LOW_PLANE, annotation);
        member_run& run = edit_state().runs[0];
        run.count = 4;
        run.members[0] = member_at(MEMBER_KIND_END, 0, 0);
        run.members[1] = member_at(MEMBER_KIND_SEGMENT, c.first[0], c.first[1]);
        run.members[2] = member_at(MEMBER_KIND_SEGMENT, c.second[0], c.second[1]);
        run.members[3] = member_at(MEMBER_KIND_END, 0, 0);
        std::int32_t side = 0;
        arrow_side_choose(&side);
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(param_field_int(PARAM_MEMBER_INDEX, annotation), c.side);
        double* x = param_field_reals(PARAM_FRAME_X_AXIS, annotation);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(x[k], c.x_axis[static_cast<std::size_t>(k)], 1e-12);
        mem_free(x);
    }
}

// A bend's arc of radius 2 about the anchor at the origin between two segment lines: the lines
// end on its circle and it runs between their directions the shorter way.
TEST_F(MemberGeometry, ABendArcJoinsItsSegmentLinesTheShorterWay) {
    const entity_tag annotation = annotation_new();
    arcs_drawn();
    const double pi = 3.14159265358979323846, r = std::sqrt(0.5);
    struct Case {
        const char* what;
        Line first, second, first_after, second_after;
        std::array<double, 2> interval;
    };
    const Case cases[] = {
        {"a quarter turn", {5, 0, 9, 0}, {0, 6, 0, 9}, {5, 0, 2, 0}, {0, 9, 0, 2}, {0, pi / 2}},
        {"the other way round: from the second direction",
         {0, 6, 0, 9},
         {5, 0, 9, 0},
         {0, 6, 0, 2},
         {9, 0, 2, 0},
         {0, pi / 2}},
        {"across angle zero: a full turn added",
         {3, -3, 4, -4},
         {3, 3, 4, 4},
         {3, -3, 2 * r, -2 * r},
         {4, 4, 2 * r, 2 * r},
         {7 * pi / 4, 9 * pi / 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit_start(CUT_FORM_STEPPED, annotation);
        const double block[6] = {0, 1, 0, 0, 0, 2};
        entity_tag arc = 0;
        const entity_tag no_frame = 0;
        arc_entity_create(block, &no_frame, &arc);
        const entity_tag first = line(c.first), second = line(c.second);
        bend_arc_fit(&first, &second, &arc);
        expect_line(first, c.first_after);
        expect_line(second, c.second_after);
        double interval[2];
        (void)arc_interval_get(&arc, interval);
        EXPECT_NEAR(interval[0], c.interval[0], 1e-12);
        EXPECT_NEAR(interval[1], c.interval[1], 1e-12);
    }
}

// One run of an end, a segment, a bend, a segment and an end about the anchor at the origin:
// the bend's arc is fitted between the two segment lines. Then the bend check: segments a
// quarter turn apart pass, segments almost opposite are refused with 730025.
TEST_F(MemberGeometry, TheRunsBendsAreFittedAndTheirTurnsChecked) {
    arcs_drawn();
    const entity_tag annotation = annotation_new();
    edit_start(CUT_FORM_STEPPED, annotation);
    const double block[6] = {0, 1, 0, 0, 0, 2};
    entity_tag arc = 0;
    const entity_tag no_frame = 0;
    arc_entity_create(block, &no_frame, &arc);
    member_run& run = edit_state().runs[0];
    run.count = 5;
    const entity_tag strokes[5] = {line({9, 9, 9, 8}), line({5, 0, 9, 0}), arc, line({0, 6, 0, 9}),
                                   line({8, 8, 8, 9})};
    std::copy(strokes, strokes + 5, run.partners);
    segment_pairs_trim();
    expect_line(run.partners[1], {5, 0, 2, 0});
    expect_line(run.partners[3], {0, 9, 0, 2});
    double interval[2];
    (void)arc_interval_get(&arc, interval);
    EXPECT_NEAR(interval[1] - interval[0], 3.14159265358979323846 / 2, 1e-12);
    expect_line(run.partners[0], {9, 9, 9, 8});

    struct Case {
        std::array<double, 2> second;
        message_code code;
    };
    for (const Case c : {Case{{0, 5}, 0}, Case{{-5, 1}, CUT_MEMBER_DIRECTION}}) {
        SCOPED_TRACE(c.code);
        const entity_tag members[3] = {
            member_at(MEMBER_KIND_SEGMENT, 5, 0),
            member_at(MEMBER_KIND_BEND, -9, -9),  // a bend is not checked
            member_at(MEMBER_KIND_SEGMENT, c.second[0], c.second[1])};
        const std::int32_t count = 3;
        EXPECT_EQ(testsupport::raised(
                      [&] { bend_angles_check(&annotation, &count, members, run.partners); }),
                  c.code);
    }
}

// The arrows of a stepped cut with members towards (5, 0) and (0, 5) from the anchor at the
// origin and y axis (0, 1, 0): the y axis turned by the angle from the second to the first,
// sense 1 swapping them, negated with two runs.
TEST_F(MemberGeometry, TheRadialArrowDirectionTurnsTheYAxis) {
    const entity_tag annotation = annotation_new();
    struct Case {
        std::int32_t sense;
        bool two_runs;
        std::array<double, 3> direction;
    };
    const Case cases[] = {
        {2, false, {1, 0, 0}},
        {1, false, {-1, 0, 0}},
        {2, true, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sense * 10 + (c.two_runs ? 1 : 0));
        edit_start(CUT_FORM_STEPPED, annotation);
        edit_state_record& state = edit_state();
        const double y[3] = {0, 1, 0};
        std::copy(y, y + 3, state.y_axis);
        const auto segment = [&](double x, double yy) {
            return member_at(MEMBER_KIND_SEGMENT, x, yy);
        };
        if (c.two_runs) {
            state.run_count = 2;
            state.runs[0].count = 1;
            state.runs[0].members[0] = segment(5, 0);
            state.runs[1].count = 1;
            state.runs[1].members[0] = segment(0, 5);
        } else {
            state.runs[0].count = 2;
            state.runs[0].members[0] = segment(5, 0);
            state.runs[0].members[1] = segment(0, 5);
        }
        double direction[3];
        radial_arrow_direction(&c.sense, direction);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(direction[k], c.direction[static_cast<std::size_t>(k)], 1e-12) << k;
    }
}

// A segment next to an end stroke of a run is trimmed onto the stroke: which of its ends moves
// follows its direction along the x axis and the end; an end already on the crossing takes the
// crossing with the run's other stroke; mode 3 shifts the moved end along the x axis; strokes
// that do not meet the segment are reported.
TEST_F(MemberGeometry, TheSegmentBesideAnEndStrokeIsTrimmedOntoIt) {
    // Run 1: a stroke across x 0, the segment, a stroke across x 10.
    struct Case {
        const char* what;
        Line segment;
        std::int32_t end, mode;
        double x_axis;  // along x, or against it
        Line after;
        std::array<double, 2> crossing;
    };
    const Case cases[] = {
        {"end 1, along x: the start moves", {2, 0, 8, 0}, 1, 1, 1, {0, 0, 8, 0}, {0, 0}},
        {"end 1, against x: the end moves", {8, 0, 2, 0}, 1, 1, 1, {8, 0, 0, 0}, {0, 0}},
        {"end 2, along x: the end moves", {2, 0, 8, 0}, 2, 1, 1, {2, 0, 10, 0}, {10, 0}},
        {"end 2, against x: the start moves", {8, 0, 2, 0}, 2, 1, 1, {10, 0, 2, 0}, {10, 0}},
        {"the end that stays is on the crossing: the other stroke's crossing",
         {0, 0, 8, 0},
         1,
         1,
         -1,
         {0, 0, 10, 0},
         {10, 0}},
        {"mode 3: the moved end goes on backwards for end 1",
         {2, 0, 8, 0},
         1,
         3,
         1,
         {-0.5, 0, 8, 0},
         {0, 0}},
        {"mode 3: and forwards for end 2", {2, 0, 8, 0}, 2, 3, 1, {2, 0, 10.5, 0}, {10, 0}},
    };
    double arrows[PARAM_ARROW_REALS] = {};
    arrows[ARROW_TRIM_SHIFT] = 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int32_t kind = 1;
        edit_state_reset(&kind);
        member_run& run = edit_state().runs[0];
        run.partners[0] = line({0, -1, 0, 1});
        run.partners[1] = line(c.segment);
        run.partners[2] = line({10, -1, 10, 1});
        run.count = 3;
        const double x_axis[3] = {c.x_axis, 0, 0};
        const std::int32_t one = 1;
        double crossing[3] = {7, 7, 7};
        segment_end_trim(&run.count, &one, &c.end, arrows, x_axis, &c.mode, crossing);
        expect_line(run.partners[1], c.after);
        EXPECT_NEAR(crossing[0], c.crossing[0], 1e-12);
        EXPECT_NEAR(crossing[1], c.crossing[1], 1e-12);
    }
}

TEST_F(MemberGeometry, AStrokeThatDoesNotMeetItsSegmentIsReported) {
    const std::int32_t kind = 1;
    edit_state_reset(&kind);
    member_run& run = edit_state().runs[0];
    run.partners[0] = line({0, 1, 5, 1});  // parallel to the segment
    run.partners[1] = line({2, 0, 8, 0});
    run.partners[2] = line({10, 2, 15, 2});
    run.count = 3;
    const double x_axis[3] = {1, 0, 0};
    const double arrows[PARAM_ARROW_REALS] = {};
    const std::int32_t one = 1, mode = 1;
    double crossing[3];
    for (const std::int32_t end : {1, 2}) {
        SCOPED_TRACE(end);
        EXPECT_EQ(testsupport::raised([&] {
                      segment_end_trim(&run.count, &one, &end, arrows, x_axis, &mode, crossing);
                  }),
                  CUT_MEMBER_REFUSED);
        expect_line(run.partners[1], {2, 0, 8, 0});  // left as it was
    }
}

}  // namespace
