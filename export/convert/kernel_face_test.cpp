// Kernel faces converted on the real kernel: a model of a block, a standing cylinder and a
// B-spline sheet made by the model builder, each face (a compound entity of subtype 2) turned
// into a face entity with its surface entity and its edges.
#include "export/convert/kernel_face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "access/compound.h"
#include "export/convert/built_model_testing.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/converter_making.h"
#include "export/convert/face_attrs.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/neutral_surfaces.h"
#include "export/convert/options.h"
#include "export/convert/solid_attrs.h"
#include "export/front/catalogue.h"
#include "services/model_data/face_readers.h"

namespace {

using namespace neutral_fixture;

constexpr std::int32_t LIST = 1;
constexpr const char* BODIES =
    "box      1 1  0 0 0  40 30 20\n"
    "cylinder 2 3  70 15 0  0 0 1  10 25\n"
    "sheet    3 5  3 3 3 3  100 0 0  120 0 0  140 0 0  100 20 0  120 20 10  140 20 0  100 40 0 "
    " 120 40 0  140 40 0  0 0 0 1 1 1  0 0 0 1 1 1\n";

class KernelFaces : public BuiltModelConversion {
protected:
    KernelFaces() : BuiltModelConversion("kernelfaces.") {}
    void SetUp() override {
        open(BODIES, "faces.mdl");
        tolerance_init(model_current());  // as the front end does for every model
        output_route_observer_set(fixture::route_keep);
        fixture::routed().clear();
    }
    void TearDown() override {
        output_route_observer_set(nullptr);
        BuiltModelConversion::TearDown();
    }

    // The model's compound entities of one kind of member, in the walk's order.
    static std::vector<entity_tag> members(bool faces) {
        std::vector<entity_tag> found;
        entity_tag entity = 0;
        for (model_entity_next(&entity, MODEL_KIND_COMPOUND); entity != 0;
             model_entity_next(&entity, MODEL_KIND_COMPOUND))
            if (faces ? class70_is_class_member(entity) : class70_is_kind_member(entity))
                found.push_back(entity);
        return found;
    }

    static std::size_t messages(const char* start) {
        return static_cast<std::size_t>(
            std::count_if(fixture::routed().begin(), fixture::routed().end(),
                          [&](const auto& r) { return r.line.starts_with(start); }));
    }

    // The surface point of the face entity's geometry at (u, v), by the surface's evaluator.
    static neutral_point evaluated(neutral_entity* face, double u, double v) {
        neutral_entity* geometry = get<neutral_entity*>(face, nattr_geometry_ref, 1);
        surface_evaluator* evaluator = neutral_surface_evaluator_new(face, geometry);
        EXPECT_NE(evaluator, nullptr);
        if (evaluator == nullptr) return {};
        surface_eval_result result{};
        const double uv[2] = {u, v};
        EXPECT_EQ(neutral_surface_evaluate(evaluator, 0, uv, &result), 0);
        neutral_surface_evaluator_free(evaluator);
        return {result.vectors[0][0], result.vectors[0][1], result.vectors[0][2]};
    }
};

// Every face of the three bodies: a face entity filed with its records and its surface entity,
// marked as owned and recording the face; the block's and the cylinder's planes as class 220
// with the corners of the face's box, the curved faces as B-spline surfaces (class 430) whose
// points at the box's corners are the face's corners within the export tolerance; the edges of
// each face hang on it.
TEST_F(KernelFaces, EveryFaceBecomesAFaceEntityWithItsSurfaceAndEdges) {
    const std::vector<entity_tag> faces = members(true);
    ASSERT_EQ(faces.size(), 10u);
    const double tolerance = export_tolerance();
    int planes = 0, splines = 0;
    for (const entity_tag face : faces) {
        neutral_entity* made = nullptr;
        ASSERT_EQ(convert_kernel_face(face, LIST, &made), 0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(class_of(made), 710);
        EXPECT_EQ(list_of(made), LIST);
        const auto info = get<neutral_kernel_info>(made, nattr_kernel_info, 1);
        EXPECT_GE(info.value, 1);
        EXPECT_EQ(info.second, 1) << "one loop";
        EXPECT_EQ(info.zero, 0);
        EXPECT_EQ(info.substitute, 0);
        ASSERT_EQ(count(made, nattr_periods), 2);
        ASSERT_EQ(count(made, nattr_points), 4);
        const auto ranges = elements<neutral_param_range>(made, nattr_param_ranges);
        ASSERT_EQ(ranges.size(), 2u);
        double box[4];
        ASSERT_EQ(face_box_get(&face, box), 0);
        EXPECT_EQ(ranges[0].start, box[0]);
        EXPECT_EQ(ranges[1].end, box[3]);
        EXPECT_EQ(get<neutral_face_info>(made, nattr_face_info, 1).value, info.value);
        EXPECT_EQ(get<neutral_face_words>(made, nattr_face_words, 1).second,
                  model_entity_class(&face));
        EXPECT_GE(count(made, nattr_edge_refs), 1);

        neutral_entity* geometry = get<neutral_entity*>(made, nattr_geometry_ref, 1);
        ASSERT_NE(geometry, nullptr);
        std::int32_t mark = 0;
        ASSERT_EQ(neutral_entity_get_mark(geometry, &mark), NEUTRAL_OK);
        EXPECT_EQ(mark, 2);
        const auto* source = static_cast<const neutral_source_record*>(geometry->record);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->model_entity, static_cast<std::int32_t>(face));
        EXPECT_EQ(source->class_code, 71);
        EXPECT_EQ(source->subtype, model_entity_class(&face));

        const auto corners = elements<neutral_point>(made, nattr_points);
        if (class_of(geometry) == 220) {
            ++planes;
            const auto points = elements<neutral_point>(geometry, nattr_points);
            ASSERT_EQ(points.size(), 5u);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(points[k + 1].x, corners[k].x);
                EXPECT_EQ(points[k + 1].z, corners[k].z);
            }
            const auto span = get<neutral_span_box>(geometry, nattr_span_box, 1);
            EXPECT_EQ(span.u_low, box[0]);
            EXPECT_EQ(span.v_high, box[3]);
            EXPECT_EQ(get<double>(geometry, nattr_scale, 1), 1.0);
            continue;
        }
        ASSERT_EQ(class_of(geometry), 430);
        ++splines;
        for (int k = 0; k < 4; ++k) {
            const neutral_point at = evaluated(made, box[k % 2], box[2 + k / 2]);
            EXPECT_NEAR(at.x, corners[k].x, tolerance);
            EXPECT_NEAR(at.y, corners[k].y, tolerance);
            EXPECT_NEAR(at.z, corners[k].z, tolerance);
        }
    }
    EXPECT_EQ(planes, 8);
    EXPECT_EQ(splines, 2);
    EXPECT_EQ(messages("A face was approximated"), 0u);
}

// The cylinder's side as a B-spline surface keeps to the cylinder: every point of a grid over
// the face's box lies within the export tolerance of radius 10 about the axis, and the surface
// is periodic round the axis.
TEST_F(KernelFaces, ACylindersSideKeepsToItsRadius) {
    for (const entity_tag face : members(true)) {
        double corners[12];
        ASSERT_EQ(face_corners_get(&face, corners), 0);
        if (model_entity_class(&face) != FACE_FAMILY_BSPLINE || corners[0] > 90.0) continue;
        neutral_entity* made = nullptr;
        ASSERT_EQ(convert_kernel_face(face, LIST, &made), 0);
        const auto periods = elements<neutral_period>(made, nattr_periods);
        EXPECT_EQ(periods[0].periodic, 1);
        EXPECT_NEAR(periods[0].period, 2 * PI, 1e-12);
        const auto ranges = elements<neutral_param_range>(made, nattr_param_ranges);
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 4; ++j) {
                const double u = ranges[0].start + (ranges[0].end - ranges[0].start) * i / 8;
                const double v = ranges[1].start + (ranges[1].end - ranges[1].start) * j / 4;
                const neutral_point at = evaluated(made, u, v);
                EXPECT_NEAR(std::hypot(at.x - 70.0, at.y - 15.0), 10.0, export_tolerance());
                EXPECT_GE(at.z, -1e-9);
                EXPECT_LE(at.z, 25.0 + 1e-9);
            }
        return;
    }
    FAIL() << "no cylinder side";
}

// What the converter refuses or leaves: an entity whose model class is 70 (an edge) gives 3 and
// makes nothing; with the option that writes every face as a general B-spline surface a plane is
// read through the face's B-spline surface reader, which has no data for it: the face entity is
// filed without a surface and the conversion reports the failed read.
TEST_F(KernelFaces, RefusedFacesUncheckedFacesAndTheGeneralOption) {
    const entity_tag edge = members(false).front();
    neutral_entity* made = nullptr;
    EXPECT_EQ(convert_kernel_face(edge, LIST, &made), 3);
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(list_of_class(LIST, 710).empty());

    const entity_tag plane = members(true).front();
    ASSERT_EQ(model_entity_class(&plane), FACE_FAMILY_PLANE);
    (void)conversion_option_j_set(0);
    made = nullptr;
    EXPECT_EQ(convert_kernel_face(plane, LIST, &made), convert::READ_FAILED);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(list_of(made), LIST);
    EXPECT_EQ(get<neutral_entity*>(made, nattr_geometry_ref, 1), nullptr);
    EXPECT_EQ(count(made, nattr_param_ranges), 2);
    EXPECT_EQ(messages("The face"), 0u);
}

}  // namespace
