#include "services/model_data/face_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <vector>

#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_geometry.h"
#include "services/model_data/model_data_test_support.h"
#include "services/model_data/model_surfaces.h"
#include "startup/startup.h"
#include "testsupport/files.h"

namespace {

// A block (40 x 30 x 20 at the origin), a standing cylinder (radius 10, height 25, on the axis
// through (70, 15)) and a shallow B-spline sheet.
constexpr const char* BODIES =
    "box      1 1  0 0 0  40 30 20\n"
    "cylinder 2 3  70 15 0  0 0 1  10 25\n"
    "sheet    3 5  3 3 3 3  100 0 0  120 0 0  140 0 0  100 20 0  120 20 10  140 20 0  100 40 0 "
    " 120 40 0  140 40 0  0 0 0 1 1 1  0 0 0 1 1 1\n";

class FaceReaders : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        ASSERT_NE(model_data_test::built_model_open(BODIES, dir.file("faces.mdl")), 0);
    }
    void TearDown() override { input_model_close(); }

    // The compound entities the model's walk of kind 70 meets, in its order.
    static std::vector<entity_tag> compound_walk() {
        std::vector<entity_tag> met;
        entity_tag entity = 0;
        for (model_entity_next(&entity, CLASS_COMPOUND.value); entity != 0;
             model_entity_next(&entity, CLASS_COMPOUND.value))
            met.push_back(entity);
        return met;
    }
    static std::vector<entity_tag> faces() {
        std::vector<entity_tag> found;
        for (const entity_tag e : compound_walk())
            if (class70_is_class_member(e)) found.push_back(e);
        return found;
    }

    testsupport::TempDir dir{"facereaders."};
};

// The faces of a built model: the walk of compound entities meets the three bodies and every face
// and edge of them (before, the builder left them held open and the walk passed them over), and
// each face answers its surface family as its model class: the block's six planes and the
// cylinder's two ends are planes, the cylinder's side a line turned about its axis and the sheet
// a B-spline form. Edges and groups keep class 70.
TEST_F(FaceReaders, TheWalkMeetsEveryFaceWhichAnswersItsSurfaceFamily) {
    const std::vector<entity_tag> met = compound_walk();
    std::map<std::int32_t, int> classes;
    int groups = 0, edges = 0;
    for (const entity_tag e : met) {
        if (class70_is_group(e)) ++groups;
        if (class70_is_kind_member(e)) ++edges;
        if (class70_is_class_member(e)) ++classes[model_entity_class(&e)];
        if (!class70_is_class_member(e)) {
            EXPECT_EQ(model_entity_class(&e), 70);
        }
    }
    EXPECT_EQ(groups, 3);
    EXPECT_EQ(edges, 12 + 3 + 4) << "block, cylinder (two circles and a seam), sheet";
    EXPECT_EQ(classes,
              (std::map<std::int32_t, int>{
                  {FACE_FAMILY_PLANE, 8}, {FACE_FAMILY_CONE, 1}, {FACE_FAMILY_BSPLINE, 1}}));
}

// What the readers say of the faces: numbers among the body's faces, one loop each, the box and
// its corners on the surface, the cylinder side periodic in u over a full turn; an edge stands
// for no face and gets no answer.
TEST_F(FaceReaders, TheFacesValuesBoxCornersAndPeriods) {
    std::set<std::int32_t> block_numbers;
    int checked = 0;
    for (const entity_tag face : faces()) {
        std::int32_t value = -1, substitute = -1, loops = -1, sense = -1;
        ASSERT_EQ(face_value_get(&face, &value, &substitute, nullptr, nullptr), 0);
        EXPECT_EQ(substitute, 0);
        ASSERT_EQ(face_second_value_get(&face, &loops), 0);
        EXPECT_EQ(loops, 1);
        ASSERT_EQ(face_sense_get(&face, &sense), 0);
        EXPECT_TRUE(sense == 0 || sense == 1);
        double box[4], corners[12], period[2];
        std::int16_t flag[2];
        ASSERT_EQ(face_box_get(&face, box), 0);
        ASSERT_EQ(face_corners_get(&face, corners), 0);
        ASSERT_EQ(face_periods_get(&face, period, flag), 0);
        for (int k = 0; k < 4; ++k) {
            double at[3];
            ASSERT_EQ(face_point_get(&face, box[k % 2], box[2 + k / 2], at), 0);
            for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(corners[3 * k + c], at[c]);
        }
        std::int32_t count = -1;
        ASSERT_EQ(face_sub_entity_count(&face, &count), 0);
        EXPECT_EQ(count, model_entity_class(&face) == FACE_FAMILY_CONE ? 1 : 0);
        face_family_record record{};
        EXPECT_EQ(face_family_record_get(&face, FACE_FAMILY_REVOLVED, &record), MODEL_SURFACE_NONE);

        const bool block = corners[0] <= 40.0 && corners[1] <= 30.0;
        if (block) {
            block_numbers.insert(value);
            // Every corner of a block face is a corner of the block.
            for (int k = 0; k < 12; ++k) {
                const double extent = k % 3 == 0 ? 40.0 : k % 3 == 1 ? 30.0 : 20.0;
                EXPECT_TRUE(std::abs(corners[k]) < 1e-9 || std::abs(corners[k] - extent) < 1e-9)
                    << corners[k];
            }
            EXPECT_EQ(flag[0] + flag[1], 0);
        }
        if (model_entity_class(&face) == FACE_FAMILY_CONE) {
            // The cylinder's side: around its axis in u, up its height in v.
            EXPECT_EQ(flag[0], 1);
            EXPECT_NEAR(period[0], 2 * std::numbers::pi, 1e-12);
            EXPECT_EQ(flag[1], 0);
            EXPECT_NEAR(std::hypot(corners[0] - 70.0, corners[1] - 15.0), 10.0, 1e-9);
            EXPECT_NEAR(box[3] - box[2], 25.0, 1e-9);
        }
        ++checked;
    }
    EXPECT_EQ(checked, 10);
    EXPECT_EQ(block_numbers, (std::set<std::int32_t>{1, 2, 3, 4, 5, 6}));

    for (const entity_tag e : compound_walk()) {
        if (!class70_is_kind_member(e)) continue;
        double box[4] = {7, 7, 7, 7};
        EXPECT_EQ(face_box_get(&e, box), MODEL_SURFACE_NONE);
        EXPECT_EQ(box[0], 7.0) << "untouched";
        EXPECT_EQ(face_family_class(&e), 0);
        EXPECT_EQ(face_kernel_tag(&e), 0);
        break;
    }
}

// A plane's base point is its origin and its check passes unless it is to be taken as a general
// B-spline surface; a curved face's B-spline form (the cylinder's side has one too, for the
// general option) keeps within the tolerance: its sizes and data agree, its knots rise, and a
// data read with other sizes is refused.
TEST_F(FaceReaders, BasePointsChecksAndBSplineForms) {
    int curved = 0;
    for (const entity_tag face : faces()) {
        const std::int32_t family = model_entity_class(&face);
        double base[3], scale = 0.0;
        ASSERT_EQ(face_base_get(&face, base, &scale), 0);
        EXPECT_EQ(scale, 1.0);
        EXPECT_EQ(face_surface_check(&face, 1e-3, 0, 1, 0), 0);
        EXPECT_EQ(face_surface_check(&face, 1e-3, 1, 1, 0), 0) << "a plane as a B-spline too";
        if (family == FACE_FAMILY_PLANE) continue;
        ++curved;
        std::int32_t nu = 0, nv = 0, ku = 0, kv = 0;
        ASSERT_EQ(face_bspline_sizes_get(&face, 1e-3, &nu, &nv, &ku, &kv), 0);
        ASSERT_GE(nu, ku);
        ASSERT_GE(nv, kv);
        std::vector<double> u_knots(static_cast<std::size_t>(nu + ku)),
            v_knots(static_cast<std::size_t>(nv + kv)),
            poles(4 * static_cast<std::size_t>(nu * nv));
        std::int32_t u_form = -1, v_form = -1;
        ASSERT_EQ(face_bspline_data_get(&face, 1e-3, nu, nv, ku, kv, &u_form, &v_form,
                                        u_knots.data(), v_knots.data(), poles.data()),
                  0);
        EXPECT_TRUE(std::is_sorted(u_knots.begin(), u_knots.end()));
        EXPECT_TRUE(std::is_sorted(v_knots.begin(), v_knots.end()));
        for (std::size_t k = 3; k < poles.size(); k += 4) EXPECT_GT(poles[k], 0.0) << "weight";
        EXPECT_EQ(face_bspline_data_get(&face, 1e-3, nu + 1, nv, ku, kv, &u_form, &v_form,
                                        u_knots.data(), v_knots.data(), poles.data()),
                  MODEL_SURFACE_NONE);
    }
    EXPECT_EQ(curved, 2);
}

// The cylinder's side as a line turned about its axis: its record in model units (the generator
// down the side from the face's top at turn angle 0, the axis the face's u turns about, radius 10
// at both ends, half angle 0, the face's box), and its generator a line of the model from the
// first point to the second, made anew by each read for the caller to delete; a face of another
// family has no record of this one.
TEST_F(FaceReaders, ACylindersSideIsItsGeneratorTurnedAboutItsAxis) {
    int checked = 0;
    for (const entity_tag face : faces()) {
        face_family_record record{};
        if (model_entity_class(&face) != FACE_FAMILY_CONE) {
            EXPECT_EQ(face_family_record_get(&face, FACE_FAMILY_CONE, &record), MODEL_SURFACE_NONE);
            continue;
        }
        ASSERT_EQ(face_family_record_get(&face, FACE_FAMILY_CONE, &record), 0);
        double box[4], top[3], bottom[3];
        ASSERT_EQ(face_box_get(&face, box), 0);
        ASSERT_EQ(face_point_get(&face, 0.0, box[3], top), 0);
        ASSERT_EQ(face_point_get(&face, 0.0, box[2], bottom), 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(record.points[0][c], top[c], 1e-9);
            EXPECT_NEAR(record.points[1][c], bottom[c], 1e-9);
        }
        EXPECT_NEAR(record.points[2][0], 70.0, 1e-9);
        EXPECT_NEAR(record.points[2][1], 15.0, 1e-9);
        // Turning the generator's top by a quarter about the axis gives the face's point there.
        double quarter[3];
        ASSERT_EQ(face_point_get(&face, std::numbers::pi / 2, box[3], quarter), 0);
        const double* axis = record.points[3];
        const double radial[3] = {top[0] - 70.0, top[1] - 15.0, 0.0};
        const double turned[3] = {axis[1] * radial[2] - axis[2] * radial[1],
                                  axis[2] * radial[0] - axis[0] * radial[2],
                                  axis[0] * radial[1] - axis[1] * radial[0]};
        EXPECT_NEAR(70.0 + turned[0], quarter[0], 1e-9);
        EXPECT_NEAR(15.0 + turned[1], quarter[1], 1e-9);
        EXPECT_NEAR(record.radii[0], 10.0, 1e-9);
        EXPECT_NEAR(record.radii[1], 10.0, 1e-9);
        EXPECT_EQ(record.params[0], 0.0) << "a cylinder's half angle";
        EXPECT_EQ(record.params[1], box[0]);
        EXPECT_EQ(record.params[2], box[1]);
        EXPECT_EQ(record.param_values[0], box[2]);
        EXPECT_EQ(record.param_values[1], box[3]);

        entity_tag first = 0, second = 0;
        ASSERT_EQ(face_sub_entity_get(&face, 1, &first), 0);
        ASSERT_EQ(face_sub_entity_get(&face, 1, &second), 0);
        EXPECT_NE(first, second) << "made anew";
        double start[3], end[3];
        ASSERT_EQ(model_line_get(&first, start, end), 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(start[c], top[c], 1e-9);
            EXPECT_NEAR(end[c], bottom[c], 1e-9);
        }
        model_entity_delete(&first);
        model_entity_delete(&second);
        entity_tag none = 0;
        EXPECT_EQ(face_sub_entity_get(&face, 2, &none), MODEL_SURFACE_NONE);
        EXPECT_EQ(none, 0u);
        ++checked;
    }
    EXPECT_EQ(checked, 1);
}

}  // namespace
