// Kernel faces converted on the real kernel: a model of a block, a standing cylinder and a
// B-spline sheet made by the model builder, each face (a compound entity of subtype 2) turned
// into a face entity with its surface entity and its edges.
#include "export/convert/kernel_face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "export/convert/built_model_testing.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/converter_making.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/face_attrs.h"
#include "export/convert/face_params.h"
#include "export/convert/kernel_sheet_testing.h"
#include "export/convert/neutral_curves.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/neutral_surfaces.h"
#include "export/convert/options.h"
#include "export/convert/resolve.h"
#include "export/convert/solid_attrs.h"
#include "export/params/catalogue.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_testing.h"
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
        for (model_entity_next(&entity, CLASS_COMPOUND.value); entity != 0;
             model_entity_next(&entity, CLASS_COMPOUND.value))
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

    // The point of the face's surface at the kernel's (u, v) over the face's box, through the
    // evaluator of the surface entity made for it: the surfaces turned about an axis run along
    // their basis curve by the evaluator's u (a cone's generator down the box's v, a torus's
    // circle up it, a sphere's meridian by the latitude itself) and turn by its v; a translated
    // surface runs along its curve by u; B-spline forms keep the kernel's (u, v).
    static neutral_point at_kernel_params(neutral_entity* face, const double box[4], double u,
                                          double v) {
        const std::int32_t made = class_of(get<neutral_entity*>(face, nattr_geometry_ref, 1));
        const double v_share = (v - box[2]) / (box[3] - box[2]);
        switch (made) {
            case 170:
                return evaluated(face, 1.0 - v_share, u);
            case 180:
                return evaluated(face, v, u);
            case 190:
            case 420:
                return evaluated(face, v_share, u);
            case 200:
                return evaluated(face, (u - box[0]) / (box[1] - box[0]), v);
            default:
                return evaluated(face, u, v);
        }
    }
};

// Every face of the three bodies: a face entity filed with its records and its surface entity,
// marked as owned and recording the face; the block's and the cylinder's planes as class 220
// with the corners of the face's box, the cylinder's side as a line turned about its axis (class
// 170, its box stored slant first) and the sheet as a B-spline surface (class 430), each
// evaluated at the box's corners at the face's corners within the export tolerance; the edges
// of each face hang on it.
TEST_F(KernelFaces, EveryFaceBecomesAFaceEntityWithItsSurfaceAndEdges) {
    const std::vector<entity_tag> faces = members(true);
    ASSERT_EQ(faces.size(), 10u);
    const double tolerance = export_tolerance();
    int planes = 0, splines = 0, turned = 0;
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
        const bool exchanged = model_entity_class(&face) == FACE_FAMILY_CONE;
        EXPECT_EQ(ranges[0].start, exchanged ? box[2] : box[0]);
        EXPECT_EQ(ranges[1].end, exchanged ? box[1] : box[3]);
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
        if (exchanged) {
            ASSERT_EQ(class_of(geometry), 170);
            ++turned;
        } else {
            ASSERT_EQ(class_of(geometry), 430);
            ++splines;
        }
        for (int k = 0; k < 4; ++k) {
            const neutral_point at = at_kernel_params(made, box, box[k % 2], box[2 + k / 2]);
            EXPECT_NEAR(at.x, corners[k].x, tolerance);
            EXPECT_NEAR(at.y, corners[k].y, tolerance);
            EXPECT_NEAR(at.z, corners[k].z, tolerance);
        }
    }
    EXPECT_EQ(planes, 8);
    EXPECT_EQ(turned, 1);
    EXPECT_EQ(splines, 1);
    EXPECT_EQ(messages("A face was approximated"), 0u);
}

// The cylinder's side keeps to the cylinder: every point of a grid over the face's box lies
// within the export tolerance of radius 10 about the axis, and the surface is periodic round the
// axis.
TEST_F(KernelFaces, ACylindersSideKeepsToItsRadius) {
    for (const entity_tag face : members(true)) {
        double corners[12], box[4];
        ASSERT_EQ(face_corners_get(&face, corners), 0);
        ASSERT_EQ(face_box_get(&face, box), 0);
        if (model_entity_class(&face) != FACE_FAMILY_CONE || corners[0] > 90.0) continue;
        neutral_entity* made = nullptr;
        ASSERT_EQ(convert_kernel_face(face, LIST, &made), 0);
        const auto periods = elements<neutral_period>(made, nattr_periods);
        EXPECT_EQ(periods[0].periodic, 1);
        EXPECT_NEAR(periods[0].period, 2 * PI, 1e-12);
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 4; ++j) {
                const double u = box[0] + (box[1] - box[0]) * i / 8;
                const double v = box[2] + (box[3] - box[2]) * j / 4;
                const neutral_point at = at_kernel_params(made, box, u, v);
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

// The face entity of a sheet that the kernel bounds on the surface over the box, made a
// compound group as the model's bodies are.
entity_tag sheet_face(std::int32_t surface, const double box[4]) {
    const std::int32_t ranges[2] = {kernel_sheet::real_list({box[0], box[1]}),
                                    kernel_sheet::real_list({box[2], box[3]})};
    const std::int32_t no_options = 0;
    std::int32_t body = 0, error = 0;
    kernel_entry_032(&surface, &no_options, nullptr, ranges, &body, &error);
    EXPECT_EQ(error, 0);
    entity_tag group = 0, face = 0;
    class70_group_from_body(body, &group);
    std::int32_t count = 0;
    entity_tag* members = nullptr;
    class70_group_members_get(group, 0, &count, &members);
    for (std::int32_t k = 0; k < count; ++k)
        if (class70_is_class_member(members[k])) face = members[k];
    if (members != nullptr) mem_free(members);
    return face;
}

double dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Twice the area that the face's outer loop encloses in the kernel's (u, v), anticlockwise
// positive: each edge's parameter-space curve (which runs with the edge) walked the way its
// coedge's stored sense says.
double outer_loop_area(neutral_entity* face) {
    double area = 0.0;
    for (neutral_entity* edge : elements<neutral_entity*>(face, nattr_edge_refs)) {
        if (get<std::int32_t>(edge, nattr_ints, 1) != 0) continue;  // an inner loop's edge
        const auto senses = elements<std::int16_t>(edge, nattr_reversed);
        const auto curves = elements<neutral_entity*>(edge, nattr_curve_list);
        for (std::size_t i = 0; i < curves.size(); ++i) {
            curve_evaluator* curve = neutral_curve_evaluator_new(curves[i]);
            EXPECT_NE(curve, nullptr);
            if (curve == nullptr) continue;
            constexpr int STEPS = 32;
            double swept = 0.0, last[2] = {};
            for (int k = 0; k <= STEPS; ++k) {
                curve_eval_result at{};
                neutral_curve_evaluate(curve, 0, curve->start + curve->span * k / STEPS, &at);
                if (k > 0) swept += last[0] * at.values[1] - last[1] * at.values[0];
                last[0] = at.values[0];
                last[1] = at.values[1];
            }
            neutral_curve_evaluator_free(curve);
            area += senses[i] == 1 ? swept : -swept;
        }
    }
    return area;
}

// The curved faces of the kernel each become their family: a cylinder and a cone a line turned
// about the axis (170), a sphere its meridian turned (180), a torus its tube's circle turned
// (420), an extrusion of a circle the arc moved along the direction (200); a surface of
// revolution, which turns by u where the revolved family turns by v, stays a B-spline form (430).
// For each: the box stored slant or latitude first for 17 and 18, the periods the surface entity
// gives matching the face's, the evaluator on the kernel's surface at the kernel's parameters,
// the mesh of the face on the surface and through its corners, and the outer loop of its edges
// running anticlockwise about the face's outward normal as the surface entity gives it (after
// the flipped senses of the sphere and the torus).
TEST_F(KernelFaces, CurvedFacesBecomeTheirFamilies) {
    std::int32_t cylinder = 0, cone = 0, sphere = 0, torus = 0, circle = 0, tube = 0, error = 0;
    const double z[3] = {0, 0, 1}, y[3] = {0, 1, 0}, tilted[3] = {0, 0.6, 0.8};
    const double cylinder_at[3] = {200, 0, 0}, cylinder_radius = 5.0;
    kernel_entry_041(cylinder_at, z, &cylinder_radius, &cylinder, &error);
    const double cone_at[3] = {200, 40, 0}, cone_radius = 4.0, half_angle = 0.3;
    kernel_entry_037(cone_at, tilted, &cone_radius, &half_angle, &cone, &error);
    const double sphere_at[3] = {250, 0, 0}, sphere_radius = 6.0;
    kernel_entry_076(sphere_at, &sphere_radius, &sphere, &error);
    const double torus_at[3] = {250, 40, 0}, major = 8.0, minor = 2.0;
    kernel_entry_080(torus_at, z, &major, &minor, &torus, &error);
    const double circle_at[3] = {300, 0, 0}, circle_radius = 3.0;
    kernel_entry_034(circle_at, z, &circle_radius, &circle, &error);
    const double tube_at[3] = {343, 0, 0}, tube_radius = 1.0, axis_at[3] = {340, 0, 0};
    kernel_entry_034(tube_at, y, &tube_radius, &tube, &error);
    ASSERT_EQ(error, 0);
    const std::int32_t extrusion = kernel_testing_extrusion(circle, z);
    const std::int32_t revolution = kernel_testing_revolution(tube, axis_at, z);
    ASSERT_NE(extrusion, 0);
    ASSERT_NE(revolution, 0);

    using Off = std::function<double(const neutral_point&)>;
    const Off off_cylinder = [](const neutral_point& p) {
        return std::abs(std::hypot(p.x - 200, p.y) - 5);
    };
    const Off off_cone = [](const neutral_point& p) {
        const double q[3] = {p.x - 200, p.y - 40, p.z}, d[3] = {0, 0.6, 0.8};
        const double h = dot(q, d);
        const double radial =
            std::hypot(std::hypot(q[0] - h * d[0], q[1] - h * d[1]), q[2] - h * d[2]);
        return std::abs(radial - (4 + h * std::tan(0.3))) * std::cos(0.3);
    };
    const Off off_sphere = [](const neutral_point& p) {
        return std::abs(std::hypot(std::hypot(p.x - 250, p.y), p.z) - 6);
    };
    const Off off_torus = [](const neutral_point& p) {
        return std::abs(std::hypot(std::hypot(p.x - 250, p.y - 40) - 8, p.z) - 2);
    };
    const Off off_extrusion = [](const neutral_point& p) {
        return std::abs(std::hypot(p.x - 300, p.y) - 3);
    };
    const Off off_revolution = [](const neutral_point& p) {
        return std::abs(std::hypot(std::hypot(p.x - 340, p.y) - 3, p.z) - 1);
    };
    struct Case {
        const char* name;
        std::int32_t surface;
        double box[4];
        std::int32_t family, made;
        std::int16_t periodic[2];
        const Off* off;
    } const cases[] = {
        {"cylinder", cylinder, {0.5, 2.5, 1, 6}, FACE_FAMILY_CONE, 170, {1, 0}, &off_cylinder},
        {"cone", cone, {0.3, 2.3, -1, 3}, FACE_FAMILY_CONE, 170, {1, 0}, &off_cone},
        {"sphere", sphere, {0.2, 2.0, -0.6, 0.8}, FACE_FAMILY_SPHERE, 180, {1, 0}, &off_sphere},
        {"torus", torus, {0, 1.5, 0.5, 2.0}, FACE_FAMILY_REVOLVED, 420, {1, 1}, &off_torus},
        {"extrusion",
         extrusion,
         {0.5, 2, 0, 4},
         FACE_FAMILY_TRANSLATED,
         200,
         {1, 0},
         &off_extrusion},
        {"revolution", revolution, {0, 1, 0, 2}, FACE_FAMILY_BSPLINE, 430, {1, 1}, &off_revolution},
    };
    const double tolerance = export_tolerance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const entity_tag face = sheet_face(c.surface, c.box);
        ASSERT_NE(face, 0u);
        EXPECT_EQ(model_entity_class(&face), c.family);
        double box[4];
        ASSERT_EQ(face_box_get(&face, box), 0);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], c.box[k], 1e-9);

        neutral_entity* made = nullptr;
        ASSERT_EQ(convert_kernel_face(face, LIST, &made), 0);
        neutral_entity* geometry = get<neutral_entity*>(made, nattr_geometry_ref, 1);
        ASSERT_NE(geometry, nullptr);
        ASSERT_EQ(class_of(geometry), c.made);
        std::int32_t basis_count = 0;
        (void)neutral_attr_count(geometry, &nattr_sub_entities, &basis_count);
        EXPECT_EQ(basis_count, c.made == 430 ? 0 : 1);

        // The box: slant or latitude first for the cone and the sphere families.
        const auto ranges = elements<neutral_param_range>(made, nattr_param_ranges);
        ASSERT_EQ(ranges.size(), 2u);
        const bool exchanged = c.family == FACE_FAMILY_CONE || c.family == FACE_FAMILY_SPHERE;
        EXPECT_EQ(ranges[0].start, exchanged ? box[2] : box[0]);
        EXPECT_EQ(ranges[0].end, exchanged ? box[3] : box[1]);
        EXPECT_EQ(ranges[1].start, exchanged ? box[0] : box[2]);
        EXPECT_EQ(ranges[1].end, exchanged ? box[1] : box[3]);

        // The periods: the face's, and those its surface entity gives the alignment of its
        // edges' parameter curves, with the box the alignment uses.
        const auto periods = elements<neutral_period>(made, nattr_periods);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(periods[k].periodic, c.periodic[k]) << k;
            if (c.periodic[k] != 0) {
                EXPECT_NEAR(periods[k].period, 2 * PI, 1e-12) << k;
            }
        }
        if (c.made != 430) {
            std::int32_t flags[2] = {};
            double family_periods[2] = {};
            ASSERT_EQ(curve_period_info(geometry, flags, family_periods), 0);
            double aligned[4] = {};
            ASSERT_EQ(surface_param_range_get(geometry, aligned), 0);
            for (int k = 0; k < 2; ++k) {
                EXPECT_EQ(flags[k], c.periodic[k]) << k;
                if (flags[k] != 0) {
                    EXPECT_NEAR(family_periods[k], 2 * PI, 1e-12) << k;
                }
            }
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(aligned[k], box[k], 1e-9) << k;
        }

        // The evaluator at the kernel's parameters is the kernel's point there.
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4; ++j) {
                const double u = box[0] + (box[1] - box[0]) * i / 4;
                const double v = box[2] + (box[3] - box[2]) * j / 4;
                double expected[3];
                ASSERT_EQ(face_point_get(&face, u, v, expected), 0);
                const neutral_point at = at_kernel_params(made, box, u, v);
                EXPECT_NEAR(at.x, expected[0], tolerance) << u << ", " << v;
                EXPECT_NEAR(at.y, expected[1], tolerance) << u << ", " << v;
                EXPECT_NEAR(at.z, expected[2], tolerance) << u << ", " << v;
            }

        // The face's mesh lies on the surface and reaches the face's corners.
        neutral_entity* mesh = nullptr;
        ASSERT_EQ(resolve_kernel_face(made, 0, 0, IDENTITY, 2, &mesh), 0);
        ASSERT_NE(mesh, nullptr);
        const auto points = elements<neutral_point>(mesh, nattr_points);
        ASSERT_GE(points.size(), 4u);
        for (const neutral_point& p : points) EXPECT_LT((*c.off)(p), tolerance);
        for (const neutral_point& corner : elements<neutral_point>(made, nattr_points)) {
            double nearest = 1e30;
            for (const neutral_point& p : points)
                nearest = std::min(nearest, std::hypot(std::hypot(p.x - corner.x, p.y - corner.y),
                                                       p.z - corner.z));
            EXPECT_LT(nearest, tolerance);
        }

        // The outer loop runs anticlockwise in the surface entity's own (u, v) (about its
        // normal S_u x S_v), turned when the face runs against its surface: the cone's and the
        // extrusion's parameters turn the same way as the kernel's, the sphere's and the torus's
        // the other way, and their edges' senses are flipped.
        const double turn = c.made == 180 || c.made == 420 ? -1.0 : 1.0;
        const double sense =
            get<neutral_kernel_info>(made, nattr_kernel_info, 1).sense == 1 ? 1 : -1;
        EXPECT_GT(turn * sense * outer_loop_area(made), 0.0);

        // Every edge's model-space curve lies on the surface, whatever plane its arcs are in.
        for (neutral_entity* edge : elements<neutral_entity*>(made, nattr_edge_refs))
            for (neutral_entity* curve : elements<neutral_entity*>(edge, nattr_target_refs)) {
                if (curve == nullptr) continue;
                curve_evaluator* along = neutral_curve_evaluator_new(curve);
                ASSERT_NE(along, nullptr) << class_of(curve);
                for (int k = 0; k <= 8; ++k) {
                    curve_eval_result at{};
                    neutral_curve_evaluate(along, 0, along->start + along->span * k / 8, &at);
                    const neutral_point p{at.values[0], at.values[1], at.values[2]};
                    EXPECT_LT((*c.off)(p), tolerance) << "class " << class_of(curve) << " at " << k;
                }
                neutral_curve_evaluator_free(along);
            }
    }
}

}  // namespace
