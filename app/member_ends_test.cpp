// A segment next to an end stroke of a run is trimmed onto the stroke: which of its ends moves
// follows its direction along the x axis and the end; an end already on the crossing takes the
// crossing with the run's other stroke; mode 3 shifts the moved end along the x axis; strokes
// that do not meet the segment are reported.
#include "app/member_ends.h"

#include <gtest/gtest.h>

#include <array>

#include "app/cut_annotations.h"
#include "app/member_runs.h"
#include "archive/archive_test_support.h"
#include "curves/curves.h"
#include "entitydb/container_test_support.h"
#include "entitydb/session.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using Line = std::array<double, 4>;  // x0, y0, x1, y1

class MemberEnds : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("member_ends.mdl").c_str());
        set_current_container_quiet(entity_container_id(model.tag));
    }
    void TearDown() override { archive_testing::session_models_unload(); }
    static entity_tag line(const Line& l) {
        const double a[3] = {l[0], l[1], 0}, b[3] = {l[2], l[3], 0};
        entity_tag out = 0;
        line_entity_create(a, b, &out);
        return out;
    }
    static Line line_of(entity_tag tag) {
        double ends[6];
        (void)line_endpoints_get(&tag, ends);
        return {ends[0], ends[1], ends[3], ends[4]};
    }
    testsupport::TempDir dir{"member_ends."};
    entitydb_test::Model model{};
};

TEST_F(MemberEnds, TheSegmentBesideAnEndStrokeIsTrimmedOntoIt) {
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
        const Line got = line_of(run.partners[1]);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.after[k], 1e-12) << k;
        EXPECT_NEAR(crossing[0], c.crossing[0], 1e-12);
        EXPECT_NEAR(crossing[1], c.crossing[1], 1e-12);
    }
}

TEST_F(MemberEnds, AStrokeThatDoesNotMeetItsSegmentIsReported) {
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
        const Line got = line_of(run.partners[1]);
        EXPECT_EQ(got, (Line{2, 0, 8, 0})) << "the segment is left as it was";
    }
}

}  // namespace
