// The cut plane frame of a stepped cut and the placement of member faces into it, on real
// member lines.
#include "app/section_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "access/access.h"
#include "app/cut_annotations.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/session.h"
#include "testsupport/files.h"

namespace {

using P = std::array<double, 3>;

constexpr double EPS = 1e-9;

class SectionFrame : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("frame.mdl").c_str());
        set_current_container_quiet(entity_container_id(model.tag));
        annotation = entity_create_in_container(model.tag, CLASS_PARAMETRIC_CURVE.value, 0, 0);
        param_record_create(annotation);
    }
    void TearDown() override { archive_testing::session_models_unload(); }

    static entity_tag line(const P& a, const P& b) {
        entity_tag out = 0;
        line_entity_create(a.data(), b.data(), &out);
        return out;
    }
    static void expect_point(const double* got, const P& want, const char* what) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[static_cast<std::size_t>(k)], EPS) << what << " " << k;
    }

    testsupport::TempDir dir{"section_frame."};
    entitydb_test::Model model{};
    entity_tag annotation = 0;
};

// The view axes of a view looking down z: first axis point (1, 0, 0); the reference point is the
// origin, so the cut runs from the axis point toward it.
const double AXES[VIEW_AXES_REALS] = {1, 0, 0, 0, 1, 0, 0, 0, 2};

TEST_F(SectionFrame, TheFrameRunsFromTheAxisPointToTheReferencePoint) {
    double first[3], second[3], frame[CUT_PLANE_FRAME_REALS];
    cut_plane_frame(&annotation, AXES, first, second, frame);
    expect_point(first, {0, 0, 0}, "reference point");
    expect_point(second, {1, 0, 0}, "axis point");
    expect_point(frame + CUT_FRAME_ORIGIN, {0, 0, 0}, "origin");
    expect_point(frame + CUT_FRAME_CUT, {-1, 0, 0}, "cut direction");
    expect_point(frame + CUT_FRAME_ACROSS, {0, -1, 0}, "across");
    expect_point(frame + CUT_FRAME_NORMAL, {0, 0, 1}, "normal, made unit");

    // An axis point on the reference point: the annotation's stored origin direction is the cut.
    const double on_reference[VIEW_AXES_REALS] = {0, 0, 0, 0, 1, 0, 0, 0, 1};
    const double stored[3] = {0, 1, 0};
    (void)set_param_field(PARAM_FRAME_ORIGIN, annotation, stored);
    cut_plane_frame(&annotation, on_reference, first, second, frame);
    expect_point(frame + CUT_FRAME_CUT, {0, 1, 0}, "stored direction");
    expect_point(frame + CUT_FRAME_ACROSS, {-1, 0, 0}, "across the stored direction");
}

TEST_F(SectionFrame, EachMembersFaceIsTurnedIntoTheCutPlane) {
    double first[3], second[3], frame[CUT_PLANE_FRAME_REALS];
    cut_plane_frame(&annotation, AXES, first, second, frame);
    struct Case {
        const char* what;
        P a, b;  // the member's line, at depth 3
        std::int32_t second_run;
        P far_to, near_to;  // where its far and near ends are drawn
    };
    const Case cases[] = {
        {"a slanted member from the reference point",
         {0, 0, 3},
         {4, 3, 3},
         0,
         {-5, 0, 3},
         {0, 0, 3}},
        {"the same line stored the other way round",
         {4, 3, 3},
         {0, 0, 3},
         0,
         {-5, 0, 3},
         {0, 0, 3}},
        {"in the second run it goes the other way", {0, 0, 3}, {4, 3, 3}, 1, {5, 0, 3}, {0, 0, 3}},
        {"a member beside the reference point is shifted into the plane",
         {1, 1, 3},
         {5, 1, 3},
         0,
         {-5, 0, 3},
         {-1, 0, 3}},
        {"a member already along the cut stays", {-1, 0, 0}, {-6, 0, 0}, 0, {-6, 0, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag member = line(c.a, c.b);
        double matrix[FACE_MATRIX_REALS];
        member_face_transform({frame, member, c.second_run, first, second, annotation, 0, matrix});
        const bool a_far = std::hypot(c.a[0], c.a[1]) > std::hypot(c.b[0], c.b[1]);
        double far[3], near[3];
        face_point_place(matrix, (a_far ? c.a : c.b).data(), far);
        face_point_place(matrix, (a_far ? c.b : c.a).data(), near);
        expect_point(far, c.far_to, "far end");
        expect_point(near, c.near_to, "near end");
        // A point off the member's line keeps its distance from it and its depth: the
        // placement is rigid.
        const P off{c.a[0], c.a[1], c.a[2] + 2};
        double placed[3];
        face_point_place(matrix, off.data(), placed);
        double from_a[3];
        face_point_place(matrix, c.a.data(), from_a);
        EXPECT_NEAR(placed[2] - from_a[2], 2.0, EPS);
        EXPECT_NEAR(std::hypot(placed[0] - from_a[0], placed[1] - from_a[1]), 0.0, EPS);
    }
}

}  // namespace
