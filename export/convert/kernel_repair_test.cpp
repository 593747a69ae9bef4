// Revolutions of solids' faces under the kernel-repair option, in a model opened through the
// model-data services: the basis curve goes through a model entity made for an edge along it and
// deleted again, and lands where the kernel's curve runs, as it does without the option; a face
// whose parameter box the kernel cannot give ends the repair route with the kernel's status. And
// the model entity for an edge itself: filed under the edge's tag, linked to its curve, gone
// with that curve when deleted; none for a tag that names no edge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "entitydb/handles.h"
#include "entitydb/entity_classes.h"
#include "entitydb/records.h"
#include "export/convert/built_model_testing.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/kernel_curves.h"
#include "export/convert/kernel_geometry.h"
#include "export/convert/kernel_making.h"
#include "export/convert/kernel_sheet_testing.h"
#include "export/convert/neutral_curves.h"
#include "export/convert/neutral_fixture_testing.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_testing.h"
#include "services/model_data/model_groups.h"
#include "services/shared/model_services.h"
#include "occurrence/occurrence.h"

namespace {

using neutral_fixture::class_of;
using neutral_fixture::count;
using neutral_fixture::get;
using neutral_fixture::list_of_class;

using kernel_sheet::LIST;
using kernel_sheet::Sheet;
using kernel_sheet::sheet_on;

constexpr std::int32_t NO_FACE = 987654;

class KernelRepair : public BuiltModelConversion {
protected:
    KernelRepair() : BuiltModelConversion("repair.") {}
    void SetUp() override { open("box 1 1  0 0 0  4 3 2\n", "repair.mdl"); }

    // A probe entity of the model: handles are given out in order, so the entities made between
    // two probes have the handles between theirs. Frames (class 55) are the model's shared
    // planes, found or made for arcs and kept.
    static entity_tag probe() { return make(3); }
    static bool any_live_between(entity_tag first, entity_tag last) {
        for (entity_tag h = first + 1; h < last; ++h)
            if (handle_is_live(h) != 0 &&
                entity_record_type(handle_to_object(h)) != CLASS_FRAME.value)
                return true;
        return false;
    }
};

// A cubic B-spline curve in the xz plane from (2, 0, 0) to (3, 0, 2), a line through (2, 0, 0)
// in that plane, and a circle of radius 0.5 about (3, 0, 1) in it: bases of revolutions about z.
std::int32_t spline_basis() {
    const double controls[12] = {2, 0, 0, 3, 0, 0.5, 2.5, 0, 1.5, 3, 0, 2};
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const std::int32_t dimension = 3, order = 4, n = 4, periodic = 0, marker = 0;
    std::int32_t curve = 0, error = 0;
    kernel_entry_029(&dimension, &order, &n, controls, knots, &periodic, &marker, &curve, &error);
    EXPECT_EQ(error, 0);
    return curve;
}
std::int32_t line_basis() {
    const double point[3] = {2, 0, 0}, direction[3] = {0.6, 0, 0.8};
    std::int32_t line = 0, error = 0;
    kernel_entry_059(point, direction, &line, &error);
    EXPECT_EQ(error, 0);
    return line;
}
std::int32_t circle_basis() {
    const double centre[3] = {3, 0, 1}, normal[3] = {0, 1, 0}, radius = 0.5;
    std::int32_t circle = 0, error = 0;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    EXPECT_EQ(error, 0);
    return circle;
}
std::int32_t revolution_of(std::int32_t basis) {
    const double origin[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    const std::int32_t surface = kernel_testing_revolution(basis, origin, z);
    EXPECT_NE(surface, 0);
    return surface;
}

// The largest distance (kernel units) from points of the neutral curve to the kernel's curve,
// the curve's points taken in model units (s of them to a kernel unit).
double distance_from(const neutral_entity* neutral, std::int32_t curve, double s) {
    curve_evaluator* evaluator = neutral_curve_evaluator_new(neutral);
    EXPECT_NE(evaluator, nullptr) << "class " << class_of(neutral);
    if (evaluator == nullptr) return INFINITY;
    double worst = 0.0;
    for (int k = 0; k <= 8; ++k) {
        curve_eval_result at{};
        neutral_curve_evaluate(evaluator, 0, evaluator->start + evaluator->span * k / 8.0, &at);
        const double point[3] = {at.values[0] / s, at.values[1] / s, at.values[2] / s};
        double t = 0.0, on[3] = {};
        std::int32_t error = 0;
        const std::int32_t none = 0;
        kernel_entry_107(&curve, point, &t, &error);
        kernel_curve_evaluate(&curve, &t, &none, on, &error);
        EXPECT_EQ(error, 0);
        worst = std::max(worst, std::hypot(point[0] - on[0], point[1] - on[1], point[2] - on[2]));
    }
    neutral_curve_evaluator_free(evaluator);
    return worst;
}

TEST_F(KernelRepair, TheBasisGoesThroughATemporaryModelEntityAndKeepsItsGeometry) {
    struct Case {
        const char* what;
        std::int32_t basis;
        std::int32_t model_class;  // the class of the basis converted through the model
    };
    // The line has no ends of its own: the edge runs over the range the face uses of it.
    const Case cases[] = {
        {"spline", spline_basis(), 90}, {"line", line_basis(), 30}, {"circle", circle_basis(), 50}};
    const double s = convert::kernel_length_factor();
    for (const Case& c : cases) {
        const Sheet sheet = sheet_on(revolution_of(c.basis), 0, 1.5, 0, 1);
        neutral_entity* plain = nullptr;
        kernel_repair_option_clear(0);
        ASSERT_EQ(kernel_surface_4010_convert(nullptr, sheet.face, sheet.geometry, LIST, &plain), 0)
            << c.what;
        const entity_tag before = probe();
        kernel_repair_option_set(0);
        neutral_entity* repaired = nullptr;
        ASSERT_EQ(kernel_surface_4010_convert(nullptr, sheet.face, sheet.geometry, LIST, &repaired),
                  0)
            << c.what;
        const entity_tag after = probe();
        EXPECT_GT(after, before + 1) << c.what << ": model entities were made";
        EXPECT_FALSE(any_live_between(before, after)) << c.what << ": and deleted again";

        ASSERT_EQ(class_of(repaired), 2790) << c.what;
        const auto record = get<neutral_swept_surface>(repaired, nattr_swept_surface, 1);
        ASSERT_NE(record.basis, nullptr) << c.what;
        EXPECT_EQ(class_of(record.basis), c.model_class) << c.what;
        ASSERT_EQ(count(repaired, nattr_sub_entities), 1) << c.what;
        EXPECT_EQ(get<neutral_entity*>(repaired, nattr_sub_entities, 1), record.basis) << c.what;
        EXPECT_EQ(count(plain, nattr_sub_entities), 0) << c.what;
        if (c.model_class == 50) {
            // An arc lies in the plane of its frame, which the drawing applies later: its radius
            // and sweep show the circle.
            EXPECT_NEAR(get<double>(record.basis, nattr_radius, 1), 0.5 * s, 1e-12);
            const double start = get<double>(record.basis, nattr_params, 1);
            EXPECT_NEAR(get<double>(record.basis, nattr_params, 2) - start, 2 * M_PI, 1e-9);
        } else {
            EXPECT_LT(distance_from(record.basis, c.basis, s), 1e-6) << c.what;
        }

        // Both routes give the same surface record around their bases.
        const auto plain_record = get<neutral_swept_surface>(plain, nattr_swept_surface, 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(record.point[k], plain_record.point[k]) << c.what;
            EXPECT_EQ(record.vector[k], plain_record.vector[k]) << c.what;
        }
        EXPECT_EQ(get<std::int16_t>(repaired, nattr_reversed, 1),
                  get<std::int16_t>(plain, nattr_reversed, 1))
            << c.what;
    }
}

TEST_F(KernelRepair, AParameterBoxTheKernelCannotGiveEndsTheRepairRoute) {
    const std::int32_t surface = revolution_of(spline_basis());
    neutral_entity* made = nullptr;
    kernel_repair_option_clear(0);
    ASSERT_EQ(kernel_surface_4010_convert(nullptr, NO_FACE, surface, LIST, &made), 0);
    ASSERT_NE(made, nullptr) << "the box is not needed without the repair option";
    const auto u = get<neutral_param_range>(made, nattr_param_ranges, 1);
    EXPECT_EQ(u.start, 0.0);
    EXPECT_EQ(u.end, 0.0);

    const std::size_t surfaces = list_of_class(LIST, 2790).size();
    const std::size_t splines = list_of_class(LIST, 90).size();
    kernel_repair_option_set(0);
    made = reinterpret_cast<neutral_entity*>(0x1);
    EXPECT_EQ(kernel_surface_4010_convert(nullptr, NO_FACE, surface, LIST, &made), KERNEL_BAD_TAG);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(list_of_class(LIST, 2790).size(), surfaces);
    EXPECT_EQ(list_of_class(LIST, 90).size(), splines) << "no basis either";
}

TEST_F(KernelRepair, AnEdgeStandsInTheModelUntilItsEntityIsDeleted) {
    const std::int32_t line = line_basis(), no_body = 0;
    const double start[3] = {2, 0, 0}, end[3] = {2.6, 0, 0.8};
    std::int32_t count = 0, edges = 0, bodies = 0, body_list = 0, edge = 0, error = 0;
    kernel_entry_223(&no_body, &line, start, end, &count, &edges, &bodies, &body_list, &error);
    const std::int32_t first = 1, one = 1;
    kernel_list_tags_get(&edges, &first, &one, &edge, &error);
    ASSERT_EQ(error, 0);

    entity_tag standing = 0, indexed = 0, curve = 0;
    std::int32_t status = -1;
    model_entity_from_edge(&edge, &standing, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(standing, 0u);
    entity_of_kernel_tag(&edge, &indexed);
    EXPECT_EQ(indexed, standing);
    compound_link_get(&standing, &curve, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(entity_record_type(handle_to_object(curve)), 3) << "a line of the model";

    model_entity_from_edge_delete(&standing);
    entity_of_kernel_tag(&edge, &indexed);
    EXPECT_EQ(indexed, 0u);
    EXPECT_EQ(handle_is_live(standing), 0);
    EXPECT_EQ(handle_is_live(curve), 0);

    // A surface and a dead tag make nothing.
    const double origin[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    std::int32_t plane = 0;
    kernel_entry_063(origin, z, &plane, &error);
    const std::pair<std::int32_t, std::int32_t> refused[] = {{plane, KERNEL_WRONG_KIND},
                                                             {NO_FACE, KERNEL_BAD_TAG}};
    for (const auto& [tag, code] : refused) {
        const entity_tag before = probe();
        model_entity_from_edge(&tag, &standing, &status);
        EXPECT_EQ(status, code);
        EXPECT_EQ(standing, 0u);
        EXPECT_FALSE(any_live_between(before, probe()));
    }
}

// A body's line or circle item that no model entity stands for converts through one made for it
// and deleted again (the route lines, circles and ellipses take under the repair option); the
// neutral curve lies on the kernel's.
TEST_F(KernelRepair, AnItemNoModelEntityStandsForConvertsThroughATemporaryOne) {
    const struct {
        std::int32_t curve;
        double start[3], end[3];
        std::int16_t neutral_class;
    } cases[] = {{line_basis(), {2, 0, 0}, {2.6, 0, 0.8}, 30},
                 {circle_basis(), {3.5, 0, 1}, {3.5, 0, 1}, 50}};
    for (const auto& c : cases) {
        const std::int32_t no_body = 0, first = 1, one = 1;
        std::int32_t count = 0, edges = 0, bodies = 0, body_list = 0, edge = 0, error = 0;
        kernel_entry_223(&no_body, &c.curve, c.start, c.end, &count, &edges, &bodies, &body_list,
                         &error);
        kernel_list_tags_get(&edges, &first, &one, &edge, &error);
        ASSERT_EQ(error, 0);
        const entity_tag before = probe();
        neutral_entity* made = nullptr;
        ASSERT_EQ(kernel_edge_model_convert(edge, LIST, &made), 0) << "class " << c.neutral_class;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(class_of(made), c.neutral_class);
        if (c.neutral_class == 50)  // an arc lies in its frame's plane: its radius shows it
            EXPECT_NEAR(get<double>(made, nattr_radius, 1), 0.5 * convert::kernel_length_factor(),
                        1e-12);
        else
            EXPECT_LT(distance_from(made, c.curve, convert::kernel_length_factor()), 1e-6);
        EXPECT_FALSE(any_live_between(before, probe())) << "the temporary entity is deleted";
        entity_tag indexed = 0;
        entity_of_kernel_tag(&edge, &indexed);
        EXPECT_EQ(indexed, 0u);
    }
}

}  // namespace
