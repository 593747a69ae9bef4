// The ends of a cut annotation's section line on real members in a view: lines carried past the
// border of the view's window, end strokes and arrows made again at both ends (a generated end
// member where a run has none, reused the next time), member mode 3's strokes on the other side
// with the arrow point on the line, and a stepped cut's strokes across its radial lines.
#include "app/member_ends.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "access/access.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/member_partners.h"
#include "app/member_runs.h"
#include "archive/archive_test_support.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/text_views/text_views.h"
#include "runtime/heap.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using Line = std::array<double, 4>;  // x0, y0, x1, y1 in the view
constexpr double EPS = 1e-9;
const double HALF_PI = std::acos(0.0);

class MemberArrows : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        drawing = entitydb_test::model(dir.file("arrows.mdl").c_str());
        set_current_container_quiet(entity_container_id(drawing.tag));
        // Partners and annotations carry display properties, as the program's start-up makes them.
        for (std::size_t k = 0; k < DRAWN.size(); ++k) {
            kept_flags[k] = entity_type_flag_word(DRAWN[k].value);
            entity_type_flag_word_set(DRAWN[k].value, kept_flags[k] | TYPE_FLAG_PROPERTY_CLASS);
        }
        view = entitydb_test::make(drawing, CLASS_VIEW.value, 0);
        annotation = entitydb_test::make(drawing, CLASS_PARAMETRIC_CURVE.value, 0);
        param_record_create(annotation);
        kept_factor = display_pipeline_state().length_factor;
        display_pipeline_state().length_factor = 1.0;
        // The view's window: x from -10 to 10, y from -5 to 5.
        const double window[6] = {-10, 10, -5, 5, 0, 0};
        current_view_box_set(1, window);
        arrows_set(2, 1, 0.5);
        start(CUT_FORM_LOW_PLANE, 1);
    }
    void TearDown() override {
        const double none[6] = {};
        current_view_box_set(0, none);
        display_pipeline_state().length_factor = kept_factor;
        edit_state().annotation = 0;
        for (std::size_t k = 0; k < DRAWN.size(); ++k)
            entity_type_flag_word_set(DRAWN[k].value, kept_flags[k]);
        archive_testing::session_models_unload();
    }
    // An edit state of the kind on the annotation drawn in the view: x axis (1, 0), y axis
    // (0, 1), the anchor at the origin.
    void start(std::int32_t kind, std::int32_t mode) {
        (void)set_param_field(PARAM_CUT_FORM, annotation, &kind);
        (void)set_param_field(PARAM_MEMBER_MODE, annotation, &mode);
        edit_state_reset(&kind);
        edit_state_record& state = edit_state();
        state.annotation = annotation;
        state.view_entity = view;
        state.view_binding = static_cast<std::int32_t>(view);
        const double x_axis[3] = {1, 0, 0}, y_axis[3] = {0, 1, 0}, normal[3] = {0, 0, 1};
        std::copy(x_axis, x_axis + 3, state.x_axis);
        std::copy(y_axis, y_axis + 3, state.y_axis);
        std::copy(normal, normal + 3, state.normal);
        std::fill(state.anchor, state.anchor + 3, 0.0);
    }
    // The arrow block's reach past the view, stroke length and trim shift.
    void arrows_set(double beyond, double stroke, double shift) const {
        double block[PARAM_ARROW_REALS] = {};
        block[ARROW_BEYOND_VIEW] = beyond;
        block[ARROW_STROKE] = stroke;
        block[ARROW_TRIM_SHIFT] = shift;
        (void)set_param_field(PARAM_ARROW_BLOCK, annotation, block);
    }
    std::array<double, PARAM_ARROW_REALS> arrows() const {
        double* stored = param_field_reals(PARAM_ARROW_BLOCK, annotation);
        std::array<double, PARAM_ARROW_REALS> out{};
        std::copy(stored, stored + PARAM_ARROW_REALS, out.begin());
        mem_free(stored);
        return out;
    }
    // A member of the kind appended to the run, its label point at (x, y) and its stroke the
    // line.
    entity_tag member(std::int32_t run, std::int32_t kind, double x, double y, const Line& l) {
        const std::int32_t record[MEMBER_RECORD_WORDS] = {kind, run, MEMBER_ORIGIN_USER, 0};
        entity_tag made = 0;
        EXPECT_EQ(testsupport::raised([&] {
                      made = member_create(record, annotation);
                      const double at[3] = {x, y, 0};
                      member_point_set(made, point_entity_create(at, annotation));
                      const double ends[6] = {l[0], l[1], 0, l[2], l[3], 0};
                      const entity_tag partner = line_partner_create(made, ends);
                      member_insert(edit_state().runs[run - 1].count, run, made, partner);
                  }),
                  0);
        return made;
    }
    static Line line_of(entity_tag partner) {
        double ends[6] = {};
        (void)line_endpoints_get(&partner, ends);
        return {ends[0], ends[1], ends[3], ends[4]};
    }
    static void expect_line(entity_tag partner, const Line& want) {
        const Line got = line_of(partner);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], EPS) << k;
    }
    static std::int32_t kind_of(entity_tag m) {
        std::int32_t words[MEMBER_RECORD_WORDS];
        member_record_get(m, words);
        return words[MEMBER_RECORD_KIND];
    }

    static constexpr std::array<model_class, 2> DRAWN{CLASS_LINE, CLASS_PARAMETRIC_CURVE};
    std::array<std::uint32_t, 2> kept_flags{};
    double kept_factor = 1.0;
    testsupport::TempDir dir{"member_arrows."};
    entitydb_test::Model drawing{};
    entity_tag view = 0, annotation = 0;
};

// Every result lies on the line it extends (or on the anchor), at the distance 2 past the
// window's border point.
TEST_F(MemberArrows, ALineIsCarriedPastTheBorderOfTheView) {
    const double r = std::sqrt(0.5);
    struct Case {
        const char* what;
        std::int32_t kind, end, side, member_kind;
        Line line, after;
    };
    const Case cases[] = {
        {"end 2, side 2: the end beyond x 10 along x", CUT_FORM_LOW_PLANE, 2, 2,
         MEMBER_KIND_SEGMENT, {2, 0, 8, 0}, {2, 0, 12, 0}},
        {"end 1, side 1: the start beyond x -10 against x", CUT_FORM_LOW_PLANE, 1, 1,
         MEMBER_KIND_SEGMENT, {2, 0, 8, 0}, {-12, 0, 8, 0}},
        {"a slanted line leaves through the top", CUT_FORM_LOW_PLANE_B, 2, 2,
         MEMBER_KIND_SEGMENT, {0, 0, 1, 1}, {0, 0, 7, 5}},
        {"an L cut's bend: back inside across y", CUT_FORM_L, 1, 2, MEMBER_KIND_BEND,
         {3, -1, 3, 1}, {3, -1, 3, 3}},
        {"stepped: the far end past the border, the near end the anchor", CUT_FORM_STEPPED, 2, 2,
         MEMBER_KIND_SEGMENT, {1, 1, 2, 2}, {0, 0, 5 + 2 * r, 5 + 2 * r}},
        {"stepped, the far end first", CUT_FORM_STEPPED, 2, 1, MEMBER_KIND_SEGMENT,
         {2, 2, 1, 1}, {5 + 2 * r, 5 + 2 * r, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.kind, 1);
        double line[6] = {c.line[0], c.line[1], 0, c.line[2], c.line[3], 0};
        const double distance = 2;
        ASSERT_EQ(testsupport::raised([&] {
                      line_extend_past_view(line, &c.end, &c.side, &distance, &c.member_kind);
                  }),
                  0);
        const double got[4] = {line[0], line[1], line[3], line[4]};
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.after[k], EPS) << k;
        EXPECT_EQ(line[2], 0.0);
        EXPECT_EQ(line[5], 0.0);
    }
}

TEST_F(MemberArrows, ALineWithoutDirectionOrOutsideTheViewIsReported) {
    const std::int32_t end = 2, side = 2, kind = MEMBER_KIND_SEGMENT;
    const double distance = 2;
    double point[6] = {3, 3, 0, 3, 3, 0};
    EXPECT_EQ(testsupport::raised(
                  [&] { line_extend_past_view(point, &end, &side, &distance, &kind); }),
              CUT_MEMBER_UNUSABLE);
    double outside[6] = {0, 20, 0, 1, 20, 0};
    EXPECT_EQ(testsupport::raised(
                  [&] { line_extend_past_view(outside, &end, &side, &distance, &kind); }),
              CUT_LINE_MISSES_VIEW);
    EXPECT_EQ(outside[1], 20.0);
    EXPECT_EQ(outside[3], 1.0);
}

// A run of one segment gets an end member at each end, past the window by 2 with strokes of
// length 1 across it; the next update reuses them and changes nothing.
TEST_F(MemberArrows, EndStrokesAreGeneratedOnceAndTheArrowsFollowThem) {
    const entity_tag segment = member(1, MEMBER_KIND_SEGMENT, 5, 0, {2, 0, 8, 0});
    const std::int32_t sense = 1;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(testsupport::raised([&] { arrows_update(&annotation, &sense); }), 0);
        const member_run& run = edit_state().runs[0];
        ASSERT_EQ(run.count, 3);
        EXPECT_EQ(run.members[1], segment);
        expect_line(run.partners[1], {-12, 0, 12, 0});
        for (const std::int32_t place : {0, 2}) {
            SCOPED_TRACE(place);
            std::int32_t words[MEMBER_RECORD_WORDS];
            member_record_get(run.members[place], words);
            EXPECT_EQ(words[MEMBER_RECORD_KIND], MEMBER_KIND_END);
            EXPECT_EQ(words[MEMBER_RECORD_RUN], 1);
            EXPECT_EQ(words[MEMBER_RECORD_ORIGIN], MEMBER_ORIGIN_GENERATED);
            const double x = place == 0 ? -12 : 12;
            expect_line(run.partners[place], {x, 1, x, 0});
            double label[3];
            member_label_point(run.members[place], label);
            EXPECT_NEAR(label[0], x, EPS);
            EXPECT_NEAR(label[1], 1, EPS);
        }
        const auto block = arrows();
        EXPECT_NEAR(block[ARROW_POINT_1], -12, EPS);
        EXPECT_NEAR(block[ARROW_POINT_1 + 1], 1, EPS);
        EXPECT_NEAR(block[ARROW_POINT_2], 12, EPS);
        EXPECT_NEAR(block[ARROW_POINT_2 + 1], 1, EPS);
        EXPECT_NEAR(block[ARROW_ANGLE_1], HALF_PI, EPS);
        EXPECT_NEAR(block[ARROW_ANGLE_2], HALF_PI, EPS);
        EXPECT_EQ(block[ARROW_BEYOND_VIEW], 2.0);
    }
}

// Existing end members keep their places: the segment is trimmed onto their lines and their
// strokes start there.
TEST_F(MemberArrows, ExistingEndMembersTrimTheSegmentAndCarryTheArrows) {
    const entity_tag first = member(1, MEMBER_KIND_END, 0, 0, {0, -1, 0, 1});
    member(1, MEMBER_KIND_SEGMENT, 5, 0, {2, 0, 8, 0});
    const entity_tag last = member(1, MEMBER_KIND_END, 10, 0, {10, -1, 10, 1});
    const std::int32_t sense = 1;
    ASSERT_EQ(testsupport::raised([&] { arrows_update(&annotation, &sense); }), 0);
    const member_run& run = edit_state().runs[0];
    ASSERT_EQ(run.count, 3);
    EXPECT_EQ(run.members[0], first);
    EXPECT_EQ(run.members[2], last);
    expect_line(run.partners[1], {0, 0, 10, 0});
    expect_line(run.partners[0], {0, 1, 0, 0});
    expect_line(run.partners[2], {10, 1, 10, 0});
    const auto block = arrows();
    EXPECT_NEAR(block[ARROW_POINT_1], 0, EPS);
    EXPECT_NEAR(block[ARROW_POINT_1 + 1], 1, EPS);
    EXPECT_NEAR(block[ARROW_POINT_2], 10, EPS);
    EXPECT_NEAR(block[ARROW_POINT_2 + 1], 1, EPS);
}

// Mode 3: the strokes run to the other side (towards -y), the segment's ends go on by the trim
// shift 0.5, and the arrow points lie on the section line.
TEST_F(MemberArrows, ModeThreePutsTheArrowPointOnTheLine) {
    start(CUT_FORM_LOW_PLANE, MEMBER_MODE_STROKES_INSIDE);
    member(1, MEMBER_KIND_SEGMENT, 5, 0, {2, 0, 8, 0});
    const std::int32_t sense = 1;
    ASSERT_EQ(testsupport::raised([&] { arrows_update(&annotation, &sense); }), 0);
    const member_run& run = edit_state().runs[0];
    ASSERT_EQ(run.count, 3);
    expect_line(run.partners[0], {-12, -1, -12, 0});
    expect_line(run.partners[1], {-12.5, 0, 12.5, 0});
    expect_line(run.partners[2], {12, -1, 12, 0});
    const auto block = arrows();
    EXPECT_NEAR(block[ARROW_POINT_1], -12, EPS);
    EXPECT_NEAR(block[ARROW_POINT_1 + 1], 0, EPS);
    EXPECT_NEAR(block[ARROW_POINT_2], 12, EPS);
    EXPECT_NEAR(block[ARROW_POINT_2 + 1], 0, EPS);
}

// A stepped cut with the anchor at the origin and one radial line along x: the stroke at the
// outer end runs across the line along the direction (0, 1), from the line's end carried past the
// view; at the inner end of a single run it starts at the anchor. Made again, the generated end
// members are reused.
TEST_F(MemberArrows, ASteppedCutsStrokesRunAcrossItsRadialLines) {
    start(CUT_FORM_STEPPED, 1);
    const entity_tag line = member(1, MEMBER_KIND_SEGMENT, 3, 0, {1, 0, 4, 0});
    const double up[3] = {0, 1, 0};
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(testsupport::raised([&] {
                      radial_end_update(&annotation, 1, up, 2);
                      radial_end_update(&annotation, 1, up, 1);
                  }),
                  0);
        const member_run& run = edit_state().runs[0];
        ASSERT_EQ(run.count, 3);
        EXPECT_EQ(run.members[1], line);
        EXPECT_EQ(kind_of(run.members[0]), MEMBER_KIND_END);
        EXPECT_EQ(kind_of(run.members[2]), MEMBER_KIND_END);
        expect_line(run.partners[1], {0, 0, 12, 0});
        expect_line(run.partners[0], {0, 0, 0, 1});
        expect_line(run.partners[2], {12, 0, 12, 1});
        const auto block = arrows();
        EXPECT_NEAR(block[ARROW_POINT_1], 0, EPS);
        EXPECT_NEAR(block[ARROW_POINT_1 + 1], 1, EPS);
        EXPECT_NEAR(block[ARROW_POINT_2], 12, EPS);
        EXPECT_NEAR(block[ARROW_POINT_2 + 1], 1, EPS);
        EXPECT_NEAR(block[ARROW_ANGLE_2], HALF_PI, EPS);
    }
}

TEST_F(MemberArrows, ASteppedCutInModeThreeFlipsItsStrokes) {
    start(CUT_FORM_STEPPED, MEMBER_MODE_STROKES_INSIDE);
    member(1, MEMBER_KIND_SEGMENT, 3, 0, {1, 0, 4, 0});
    const double up[3] = {0, 1, 0};
    ASSERT_EQ(testsupport::raised([&] { radial_end_update(&annotation, 1, up, 2); }), 0);
    const member_run& run = edit_state().runs[0];
    ASSERT_EQ(run.count, 2);
    expect_line(run.partners[0], {1, 0, 12.5, 0});
    expect_line(run.partners[1], {12, -1, 12, 0});
    const auto block = arrows();
    EXPECT_NEAR(block[ARROW_POINT_2], 12, EPS);
    EXPECT_NEAR(block[ARROW_POINT_2 + 1], 0, EPS);
}

}  // namespace
