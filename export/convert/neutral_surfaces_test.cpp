// Evaluators of neutral surfaces: translational, ruled, revolved and offset surfaces against closed
// forms with their degenerate fall-backs, the B-spline surface's derivatives against difference
// quotients, what a mask leaves alone, and classes without an evaluator.
#include "export/convert/neutral_surfaces.h"

#include <gtest/gtest.h>

#include <cmath>

#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/solid_attrs.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

using neutral_fixture::entity_in;
using neutral_fixture::PI;
using neutral_fixture::put;

constexpr std::int32_t ALL = 0x7FF;
constexpr double EPS = 1e-12;

neutral_entity* line_of(neutral_point a, neutral_point b) {
    neutral_entity* line = entity_in(1, 30);
    put<neutral_point>(line, nattr_points, {a, b});
    return line;
}

neutral_entity* point_of(neutral_point p) {
    neutral_entity* point = entity_in(1, 20);
    put<neutral_point>(point, nattr_points, {p});
    return point;
}

neutral_entity* surface_on(std::int32_t class_number,
                           std::initializer_list<neutral_entity*> curves) {
    neutral_entity* surface = entity_in(1, class_number);
    put<neutral_entity*>(surface, nattr_sub_entities, curves);
    return surface;
}

// A plane through the origin spanned by x and y (class 220, scale 1).
neutral_entity* plane() {
    neutral_entity* surface = entity_in(1, 220);
    put<neutral_matrix>(surface, nattr_matrix, {{{1, 0, 0, 0, 1, 0, 0, 0, 1}}});
    put<neutral_point>(surface, nattr_points, {{0, 0, 0}});
    put<double>(surface, nattr_scale, {1.0});
    return surface;
}

surface_eval_result evaluate(const neutral_entity* surface, std::int32_t mask, double u, double v,
                             const neutral_entity* class_entity = nullptr) {
    surface_evaluator* evaluator =
        neutral_surface_evaluator_new(surface, class_entity != nullptr ? class_entity : surface);
    surface_eval_result out{};
    EXPECT_NE(evaluator, nullptr);
    if (evaluator == nullptr) return out;
    const double uv[2] = {u, v};
    EXPECT_EQ(neutral_surface_evaluate(evaluator, mask, uv, &out), 0);
    neutral_surface_evaluator_free(evaluator);
    return out;
}

void expect_vec(const surface_eval_result& r, std::int32_t slot, double x, double y, double z,
                double tolerance = EPS) {
    EXPECT_NEAR(r.vectors[slot][0], x, tolerance) << "slot " << slot;
    EXPECT_NEAR(r.vectors[slot][1], y, tolerance) << "slot " << slot;
    EXPECT_NEAR(r.vectors[slot][2], z, tolerance) << "slot " << slot;
}

class NeutralSurfaces : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));  // curve evaluators come from the heap
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
    }
};

TEST_F(NeutralSurfaces, TranslationalSurfaceAndWhatTheMaskWrites) {
    neutral_entity* surface = surface_on(200, {line_of({0, 0, 0}, {1, 0, 0})});
    put<neutral_point>(surface, nattr_points, {{0, 0, 2}});
    const surface_eval_result r = evaluate(surface, ALL, 0.5, 1.0);
    expect_vec(r, SURFACE_S, 0.5, 0, 2);
    expect_vec(r, SURFACE_SU, 1, 0, 0);
    expect_vec(r, SURFACE_SV, 0, 0, 2);
    expect_vec(r, SURFACE_NORMAL, 0, -1, 0);
    expect_vec(r, SURFACE_RAW_NORMAL, 0, -2, 0);

    // Mask 0 writes S only: every other slot keeps what the caller left there.
    surface_evaluator* evaluator = neutral_surface_evaluator_new(surface, surface);
    ASSERT_NE(evaluator, nullptr);
    surface_eval_result marked{};
    for (auto& vector : marked.vectors) vector[0] = vector[1] = vector[2] = 7.0;
    const double uv[2] = {0.25, 0.5};
    ASSERT_EQ(neutral_surface_evaluate(evaluator, 0, uv, &marked), 0);
    neutral_surface_evaluator_free(evaluator);
    expect_vec(marked, SURFACE_S, 0.25, 0, 1);
    for (std::int32_t slot = SURFACE_SU; slot < SURFACE_SLOTS; ++slot)
        expect_vec(marked, slot, 7, 7, 7);

    // A direction along the curve's tangent leaves no normal.
    neutral_entity* flat = surface_on(200, {line_of({0, 0, 0}, {1, 0, 0})});
    put<neutral_point>(flat, nattr_points, {{3, 0, 0}});
    expect_vec(evaluate(flat, ALL, 0.5, 0.5), SURFACE_NORMAL, 0, 0, 0);
}

TEST_F(NeutralSurfaces, RuledSurfacesWithTheirSensesAndFallBacks) {
    // Two parallel unit lines one apart: a flat strip with a constant normal and no twist.
    neutral_entity* strip =
        surface_on(210, {line_of({0, 0, 0}, {1, 0, 0}), line_of({0, 1, 0}, {1, 1, 0})});
    for (double u : {0.0, 0.3, 1.0}) {
        const surface_eval_result r = evaluate(strip, ALL, u, 0.6);
        expect_vec(r, SURFACE_S, u, 0.6, 0);
        expect_vec(r, SURFACE_NORMAL, 0, 0, 1);
        expect_vec(r, SURFACE_SUV, 0, 0, 0);
    }

    // Class 160 with sense 0: the first curve's frame faces the surface's direction and the
    // second's faces away, so only the second curve is reversed.
    neutral_entity* frame_up = entity_in(1, 550);
    put<neutral_matrix>(frame_up, nattr_matrix, {{{1, 0, 0, 0, 1, 0, 0, 0, 1}}});
    neutral_entity* frame_down = entity_in(1, 550);
    put<neutral_matrix>(frame_down, nattr_matrix, {{{1, 0, 0, 0, -1, 0, 0, 0, -1}}});
    neutral_entity* first = line_of({0, 0, 0}, {1, 0, 0});
    neutral_entity* second = line_of({0, 1, 0}, {1, 1, 0});
    put<neutral_entity*>(first, nattr_related, {frame_up});
    put<neutral_entity*>(second, nattr_related, {frame_down});
    neutral_entity* sensed = surface_on(160, {first, second});
    put<std::int16_t>(sensed, nattr_flag, {0});
    put<neutral_point>(sensed, nattr_points, {{0, 0, 0}, {0, 0, 1}});
    expect_vec(evaluate(sensed, 0, 0.0, 0.0), SURFACE_S, 0, 0, 0);  // first curve kept
    expect_vec(evaluate(sensed, 0, 0.0, 1.0), SURFACE_S, 1, 1, 0);  // second reversed

    // A cone: the first curve is its apex, so at v = 0 the normal comes from the second curve's
    // tangent and the ruling.
    neutral_entity* cone = surface_on(210, {point_of({0, 0, 1}), line_of({-1, 0, 0}, {1, 0, 0})});
    const surface_eval_result apex = evaluate(cone, ALL, 0.5, 0.0);
    expect_vec(apex, SURFACE_S, 0, 0, 1);
    expect_vec(apex, SURFACE_NORMAL, 0, 1, 0);  // (2, 0, 0) x (0, 0, -1), made unit
}

TEST_F(NeutralSurfaces, SurfacesOfRevolutionWithNormalsOnTheAxis) {
    neutral_entity* turned = surface_on(190, {point_of({1, 0, 0})});
    put<neutral_point>(turned, nattr_points, {{0, 0, 0}, {0, 0, 1}});
    const surface_eval_result r = evaluate(turned, ALL, 0.3, PI / 2);
    expect_vec(r, SURFACE_S, 0, 1, 0);
    expect_vec(r, SURFACE_SV, -1, 0, 0);
    expect_vec(r, SURFACE_SVV, 0, -1, 0);

    // A line from the axis outwards, turned: at its start the point lies on the axis and the
    // normal is the axis side of its tangent; a line along the axis gives the axis itself.
    neutral_entity* disc = surface_on(190, {line_of({0, 0, 0}, {1, 0, 0})});
    put<neutral_point>(disc, nattr_points, {{0, 0, 0}, {0, 0, 1}});
    expect_vec(evaluate(disc, ALL, 0.0, 0.0), SURFACE_NORMAL, 0, 1, 0);
    neutral_entity* along = surface_on(190, {line_of({0, 0, 0}, {0, 0, 1})});
    put<neutral_point>(along, nattr_points, {{0, 0, 0}, {0, 0, 1}});
    expect_vec(evaluate(along, ALL, 0.2, 1.0), SURFACE_NORMAL, 0, 0, 1);
}

// The partial derivative (i times by the kernel's u, j times by its v) of a kernel surface at
// (u, v), from the kernel's own evaluation.
std::vector<double> kernel_partials(std::int32_t surface, double u, double v) {
    const std::int32_t order = 3, mode = 0;
    std::vector<double> out(16 * 3);
    double second[3];
    std::int32_t error = 0;
    kernel_surface_evaluate(&surface, &u, &v, &order, &order, &mode, out.data(), second, &error);
    EXPECT_EQ(error, 0);
    return out;
}

TEST_F(NeutralSurfaces, ConeAndSphereOfAKernelFaceAreTheKernelsOwn) {
    // A cone and a sphere of the kernel, written as a face converter writes them: the line or
    // arc in the half-plane of turn angle 0 and the axis. The evaluator at (a, b) is the kernel
    // surface at (turn angle b, slant or latitude a): every derivative of the mask is the
    // kernel's, with the parameters exchanged and the slant run over the line from 0 to 1.
    const double origin[3] = {1, 2, 3}, tilted[3] = {0, 0.6, 0.8};
    const double radius = 2.0, half_angle = 0.3, sphere_radius = 1.5;
    std::int32_t cone = 0, sphere = 0, error = 0;
    kernel_entry_037(origin, tilted, &radius, &half_angle, &cone, &error);
    kernel_entry_076(origin, &sphere_radius, &sphere, &error);
    ASSERT_EQ(error, 0);
    std::int32_t kind = 0, orientation = 0;
    double centre[3], axis[3], first = 0, second = 0;
    kernel_entry_199(&sphere, &kind, centre, axis, &first, &second, &orientation, &error);
    ASSERT_EQ(error, 0);
    auto at = [](std::int32_t surface, double u, double v) {
        const std::vector<double> p = kernel_partials(surface, u, v);
        return neutral_point{p[0], p[1], p[2]};
    };

    const double slant[2] = {-0.5, 1.5};
    neutral_entity* cone_surface =
        surface_on(170, {line_of(at(cone, 0, slant[0]), at(cone, 0, slant[1]))});
    put<neutral_point>(cone_surface, nattr_points,
                       {{0, 0, 0}, {0, 0, 0}, {1, 2, 3}, {0, 1.2, 1.6}});

    // The meridian's frame: its first axis towards the turn angle 0, its second the sphere's.
    const neutral_point equator = at(sphere, 0, 0);
    double e1[3] = {equator.x - centre[0], equator.y - centre[1], equator.z - centre[2]};
    for (double& c : e1) c /= sphere_radius;
    const double e3[3] = {e1[1] * axis[2] - e1[2] * axis[1], e1[2] * axis[0] - e1[0] * axis[2],
                          e1[0] * axis[1] - e1[1] * axis[0]};
    auto along = [&](const double* e) {
        return e[0] * centre[0] + e[1] * centre[1] + e[2] * centre[2];
    };
    neutral_entity* arc = entity_in(1, 50);
    put<neutral_point>(arc, nattr_points, {{along(e1), along(axis), along(e3)}});
    put<double>(arc, nattr_radius, {sphere_radius});
    put<double>(arc, nattr_params, {-PI / 2, PI / 2});
    put<neutral_matrix>(arc, nattr_matrix,
                        {{{e1[0], e1[1], e1[2], axis[0], axis[1], axis[2], e3[0], e3[1], e3[2]}}});
    neutral_entity* sphere_surface = surface_on(180, {arc});
    put<neutral_point>(sphere_surface, nattr_points,
                       {{axis[0], axis[1], axis[2]}, {centre[0], centre[1], centre[2]}});

    // Each slot and its derivative orders by the evaluator's u and v.
    const std::int32_t slots[10][3] = {
        {SURFACE_S, 0, 0},    {SURFACE_SU, 1, 0},  {SURFACE_SV, 0, 1},   {SURFACE_SUU, 2, 0},
        {SURFACE_SUV, 1, 1},  {SURFACE_SVV, 0, 2}, {SURFACE_SUUU, 3, 0}, {SURFACE_SUUV, 2, 1},
        {SURFACE_SUVV, 1, 2}, {SURFACE_SVVV, 0, 3}};
    struct Case {
        const char* name;
        const neutral_entity* surface;
        std::int32_t kernel;
        double slant_low, slant_span;  // the kernel's v of the evaluator's u
    } const cases[] = {{"cone", cone_surface, cone, slant[0], slant[1] - slant[0]},
                       {"sphere", sphere_surface, sphere, 0.0, 1.0}};
    for (const Case& c : cases)
        for (const auto& [a, b] :
             {std::pair{0.25, 0.4}, std::pair{0.8, 4.0}, std::pair{-0.6, 2.5}}) {
            const surface_eval_result r = evaluate(c.surface, ALL, a, b);
            const std::vector<double> k =
                kernel_partials(c.kernel, b, c.slant_low + a * c.slant_span);
            for (const auto& [slot, by_u, by_v] : slots)
                for (int x = 0; x < 3; ++x)
                    EXPECT_NEAR(r.vectors[slot][x],
                                std::pow(c.slant_span, by_u) * k[3 * (by_v * 4 + by_u) + x], 1e-9)
                        << c.name << " slot " << slot << " at " << a << ", " << b;
        }
    // The sphere's unit normal is the kernel's, turned inwards by the exchange of parameters.
    const surface_eval_result r = evaluate(sphere_surface, SURFACE_WANT_NORMAL, 0.3, 1.0);
    const neutral_point p = at(sphere, 1.0, 0.3);
    expect_vec(r, SURFACE_NORMAL, (centre[0] - p.x) / sphere_radius,
               (centre[1] - p.y) / sphere_radius, (centre[2] - p.z) / sphere_radius, 1e-9);

    // A sphere whose basis is no arc, and a cone without an axis, have no evaluator.
    neutral_entity* wrong = surface_on(180, {line_of({0, 0, 0}, {1, 0, 0})});
    put<neutral_point>(wrong, nattr_points, {{0, 0, 1}, {0, 0, 0}});
    EXPECT_EQ(neutral_surface_evaluator_new(wrong, wrong), nullptr);
    neutral_entity* no_axis = surface_on(170, {line_of({0, 0, 0}, {1, 0, 0})});
    put<neutral_point>(no_axis, nattr_points, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(neutral_surface_evaluator_new(no_axis, no_axis), nullptr);
}

TEST_F(NeutralSurfaces, OffsetOfAPlaneMovesAlongItsNormalAndLeavesThirdDerivatives) {
    neutral_entity* face = entity_in(1, 710);
    neutral_entity* base = plane();
    put<neutral_entity*>(face, nattr_geometry_ref, {base});
    put<double>(face, nattr_scalar, {2.0});
    put<neutral_param_range>(face, nattr_param_ranges, {{0, 1}, {0, 1}});
    surface_evaluator* evaluator = neutral_surface_evaluator_new(face, base);
    ASSERT_NE(evaluator, nullptr);
    EXPECT_EQ(evaluator->class_number, 650);
    for (double u : {0.0, 0.5, 1.0}) {
        surface_eval_result r{};
        r.vectors[SURFACE_SUUU][0] = 5.0;
        const double uv[2] = {u, 0.25};
        ASSERT_EQ(neutral_surface_evaluate(evaluator, ALL, uv, &r), 0);
        expect_vec(r, SURFACE_S, u, 0.25, 2);
        expect_vec(r, SURFACE_SU, 1, 0, 0);
        expect_vec(r, SURFACE_SV, 0, 1, 0);
        expect_vec(r, SURFACE_NORMAL, 0, 0, 1);
        expect_vec(r, SURFACE_SUUU, 5, 0, 0);  // not written for an offset surface
    }
    neutral_surface_evaluator_free(evaluator);
}

TEST_F(NeutralSurfaces, BsplineDerivativesMatchDifferenceQuotients) {
    // A rational biquadratic patch over two u spans: every derivative the evaluator gives is the
    // difference quotient of the order below it.
    neutral_entity* surface = entity_in(1, 430);
    put<neutral_surface_header>(surface, nattr_surface_header, {{3, 3, 4, 3}});
    put<double>(surface, nattr_knots_u, {0, 0, 0, 0.4, 1, 1, 1});
    put<double>(surface, nattr_knots_v, {0, 0, 0, 1, 1, 1});
    std::vector<neutral_control_point> points;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) {
            const double w = 1.0 + 0.3 * ((i + j) % 2);
            const double z = 0.2 * i * j - 0.1 * i * i;
            points.push_back({w * i, w * j, w * z, w});
        }
    ASSERT_EQ(neutral_attr_resize(surface, &nattr_control_points, 12), NEUTRAL_OK);
    for (int k = 0; k < 12; ++k) {
        neutral_control_point* element = nullptr;
        ASSERT_EQ(neutral_attr_element(surface, &nattr_control_points, k + 1, &element),
                  NEUTRAL_OK);
        *element = points[static_cast<std::size_t>(k)];
    }
    put<neutral_period>(surface, nattr_periods, {{1e10, 0}, {1e10, 0}});
    const double h = 1e-6, u = 0.63, v = 0.37;
    const surface_eval_result at = evaluate(surface, ALL, u, v);
    const surface_eval_result du = evaluate(surface, ALL, u + h, v);
    const surface_eval_result dv = evaluate(surface, ALL, u, v + h);
    struct Pair {
        std::int32_t derivative, of;
        const surface_eval_result* moved;
    };
    const Pair pairs[] = {{SURFACE_SU, SURFACE_S, &du},     {SURFACE_SV, SURFACE_S, &dv},
                          {SURFACE_SUU, SURFACE_SU, &du},   {SURFACE_SUV, SURFACE_SU, &dv},
                          {SURFACE_SVV, SURFACE_SV, &dv},   {SURFACE_SUUU, SURFACE_SUU, &du},
                          {SURFACE_SUUV, SURFACE_SUU, &dv}, {SURFACE_SUVV, SURFACE_SUV, &dv},
                          {SURFACE_SVVV, SURFACE_SVV, &dv}};
    for (const Pair& p : pairs)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(at.vectors[p.derivative][c],
                        (p.moved->vectors[p.of][c] - at.vectors[p.of][c]) / h, 1e-4)
                << "slot " << p.derivative << " coordinate " << c;
    // The corners are the corner control points.
    expect_vec(evaluate(surface, 0, 1.0, 1.0), SURFACE_S, 3, 2, 2 * 0.2 * 3 - 0.1 * 9 * 1.0);
}

TEST_F(NeutralSurfaces, ClassesWithoutAnEvaluatorGiveNone) {
    // A geometry class the meshes meet but no evaluator serves: no evaluator, and the run goes on.
    for (std::int32_t class_number : {240, 650, 9999}) {
        neutral_entity* surface = entity_in(1, class_number);
        EXPECT_EQ(neutral_surface_evaluator_new(surface, surface), nullptr) << class_number;
    }
    // A B-spline whose header promises more control points than it holds is refused.
    neutral_entity* short_one = entity_in(1, 430);
    put<neutral_surface_header>(short_one, nattr_surface_header, {{2, 2, 3, 2}});
    put<double>(short_one, nattr_knots_u, {0, 0, 0.5, 1, 1});
    put<double>(short_one, nattr_knots_v, {0, 0, 1, 1});
    put<neutral_control_point>(short_one, nattr_control_points,
                               {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}});
    EXPECT_EQ(neutral_surface_evaluator_new(short_one, short_one), nullptr);
}

}  // namespace
