// Spline surfaces of solids' faces over sheets made by the kernel: a B-spline face written as an
// open spline surface and as the kernel holds it, a torus face approximated within the surface
// tolerance with the solid's tolerance raised, a tolerance the kernel can never meet ending the
// search with its status and no entity, the knot ranges of a B-spline surface, and derived
// surfaces refused for other kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/kernel_geometry.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/solid_attrs.h"
#include "export/front/defaults_fixture.h"
#include "export/front/dispatch.h"
#include "export/front/param_names.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

using neutral_fixture::class_of;
using neutral_fixture::count;
using neutral_fixture::elements;
using neutral_fixture::get;
using neutral_fixture::list_of;

constexpr std::int32_t LIST = 1;
constexpr double S = 2.0;

std::int32_t real_list(const std::vector<double>& values) {
    const std::int32_t kind = KERNEL_LIST_REALS, at_end = 0;
    const auto n = static_cast<std::int32_t>(values.size());
    std::int32_t list = 0, error = 0;
    kernel_list_create(&kind, &list, &error);
    kernel_list_reals_add(&list, &at_end, &n, values.data(), &error);
    EXPECT_EQ(error, 0);
    return list;
}

std::int32_t first_face(std::int32_t body) {
    const std::int32_t face_kind = KERNEL_FACE, first = 1, one = 1;
    std::int32_t faces = 0, face_count = 0, face = 0, error = 0;
    kernel_entity_list_of_kind(&body, &face_kind, &faces, &face_count, &error);
    kernel_list_tags_get(&faces, &first, &one, &face, &error);
    EXPECT_EQ(error, 0);
    return face;
}

// A one-face sheet on the surface over the box: its face and the face's signed geometry.
struct Sheet {
    std::int32_t face = 0;
    std::int32_t geometry = 0;
};
Sheet sheet_of_face(std::int32_t face) {
    Sheet sheet{face, 0};
    std::int32_t sense = 0, error = 0;
    kernel_geometry_of(&face, &sheet.geometry, &sense, &error);
    EXPECT_EQ(error, 0);
    if (sense == 0) sheet.geometry = -sheet.geometry;
    return sheet;
}
Sheet sheet_on(std::int32_t surface, double u0, double u1, double v0, double v1) {
    const std::int32_t ranges[2] = {real_list({u0, u1}), real_list({v0, v1})};
    const std::int32_t no_options = 0;
    std::int32_t body = 0, error = 0;
    kernel_entry_032(&surface, &no_options, nullptr, ranges, &body, &error);
    EXPECT_EQ(error, 0);
    return sheet_of_face(first_face(body));
}

// A sheet whose face lies on a cubic B-spline surface fitted to a cylinder's face.
Sheet bspline_sheet() {
    const double origin[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, radius = 1.0;
    std::int32_t cylinder = 0, error = 0;
    kernel_entry_041(origin, axis, &radius, &cylinder, &error);
    const Sheet curved = sheet_on(cylinder, 0, 1.5, 0, 2);
    const std::int32_t degree = 3, option_count = 1, codes[1] = {KERNEL_FIT_TOLERANCE};
    const std::int32_t values[1] = {real_list({1e-3})};
    std::int32_t fitted = 0, pieces = 0, edges = 0, items = 0, kinds = 0;
    kernel_face_fit(&curved.face, &degree, &option_count, codes, values, &fitted, &pieces, &edges,
                    &items, &kinds, &error);
    EXPECT_EQ(error, 0);
    return sheet_of_face(first_face(fitted));
}

void set_parameter(const char* name, const char* text) {
    param_item* item = param_item_find(param_root_table(), name);
    ASSERT_NE(item, nullptr) << name;
    std::int32_t position = 0;
    ASSERT_EQ(param_value_parse(text, item, &position), 0) << name << " = " << text;
}

class KernelFreeform : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
        fixture::routed().clear();
        output_route_observer_set(fixture::route_keep);
        unit_factors_set(1.0, S);
        conversion_options_reset();
    }
    void TearDown() override {
        output_route_observer_set(nullptr);
        EXPECT_EQ(neutral_store_teardown(), 0);
    }

    static neutral_entity* companion() {
        neutral_entity* solid = nullptr;
        EXPECT_EQ(neutral_entity_create(2530, &solid), NEUTRAL_OK);
        EXPECT_EQ(neutral_attr_resize(solid, &nattr_solid_ident, 1), NEUTRAL_OK);
        return solid;
    }
    static double tolerance_of(neutral_entity* solid) {
        return get<neutral_solid_ident>(solid, nattr_solid_ident, 1).tolerance;
    }
};

TEST_F(KernelFreeform, ABSplineFaceBecomesAnOpenSplineSurfaceInModelUnits) {
    const Sheet sheet = bspline_sheet();
    std::int32_t controls = 0, dimension = 0, uo = 0, vo = 0, nu = 0, nv = 0, uk = 0, vk = 0,
                 codes = 0, code_count = 0, error = 0;
    const std::int32_t g = std::abs(sheet.geometry);
    kernel_bsurface_data(&g, &controls, &dimension, &uo, &vo, &nu, &nv, &uk, &vk, &codes,
                         &code_count, &error);
    ASSERT_EQ(error, 0);
    std::vector<double> kernel_points(static_cast<std::size_t>(nu * nv * dimension));
    const std::int32_t first = 1, n = nu * nv * dimension;
    kernel_list_reals_get(&controls, &first, &n, kernel_points.data(), &error);

    neutral_entity* solid = companion();
    neutral_entity* made = nullptr;
    ASSERT_EQ(kernel_bsurface_convert(solid, sheet.face, sheet.geometry, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2990);
    EXPECT_EQ(list_of(made), LIST);
    const auto surface = get<neutral_bsurface>(made, nattr_bsurface, 1);
    EXPECT_EQ(surface.dimension, dimension);
    EXPECT_EQ(surface.u_degree, uo - 1);
    EXPECT_EQ(surface.v_degree, vo - 1);
    EXPECT_EQ(surface.u_count, nu);
    EXPECT_EQ(surface.v_count, nv);
    EXPECT_EQ(surface.u_periodic, 0);
    EXPECT_EQ(surface.u_knots[0], 0.0);
    EXPECT_EQ(surface.u_knots[nu + uo - 1], 1.0) << "normalised";
    EXPECT_EQ(surface.v_knots[nv + vo - 1], 1.0);
    // Rows of constant v, u fastest, in model units.
    const std::int32_t last = nu * nv - 1;
    EXPECT_EQ(surface.points[3 * last + 2], kernel_points[dimension * last + 2] * S);
    EXPECT_EQ(surface.points[3 * 1 + 0], kernel_points[dimension * 1 + 0] * S);
    EXPECT_EQ(get<std::int16_t>(made, nattr_reversed, 1), sheet.geometry < 0 ? 1 : 0);
    EXPECT_EQ(tolerance_of(solid), 0.0) << "a B-spline surface is not approximated";
    EXPECT_TRUE(fixture::routed().empty());

    double u_range[2] = {}, v_range[2] = {};
    ASSERT_EQ(kernel_bsurface_ranges(g, u_range, v_range), 0);
    const std::vector<double> u_knots(static_cast<std::size_t>(nu + uo));
    std::vector<double> held(static_cast<std::size_t>(nu + uo));
    const std::int32_t held_count = nu + uo;
    kernel_list_reals_get(&uk, &first, &held_count, held.data(), &error);
    EXPECT_EQ(u_range[0], held.front());
    EXPECT_EQ(u_range[1], held.back());
}

TEST_F(KernelFreeform, TheDirectFormKeepsTheKernelsDataAndIsOwned) {
    const Sheet sheet = bspline_sheet();
    neutral_entity* made = nullptr;
    ASSERT_EQ(kernel_bsurface_direct_convert(sheet.face, -sheet.geometry, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2990);
    EXPECT_EQ(get<std::int32_t>(made, nattr_kernel_tag, 1), -sheet.geometry) << "signed";
    const auto counts = elements<std::int32_t>(made, nattr_counts);
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts[0], 3);
    EXPECT_EQ(counts[3], 0) << "polynomial";
    const auto header = get<neutral_surface_header>(made, nattr_surface_header, 1);
    EXPECT_EQ(header.u_count, counts[1]);
    EXPECT_EQ(header.v_count, counts[2]);
    EXPECT_EQ(count(made, nattr_control_points), counts[1] * counts[2]);
    const auto u_knots = elements<double>(made, nattr_knots_u);
    ASSERT_EQ(u_knots.size(), static_cast<std::size_t>(header.u_count + header.u_order));
    std::int32_t steps = 0;
    for (std::size_t i = 1; i < u_knots.size(); ++i) steps += u_knots[i] != u_knots[i - 1];
    EXPECT_EQ(get<neutral_span_box>(made, nattr_span_box, 1).u_high, steps);
    EXPECT_EQ(get<neutral_period>(made, nattr_periods, 1).periodic, 0);
    EXPECT_EQ(count(made, nattr_param_ranges), 2);
    EXPECT_EQ(made->flags & NEUTRAL_FLAG_MARKS, 2) << "reached only through its face";
}

TEST_F(KernelFreeform, AnApproximatedFaceRaisesTheSolidsTolerance) {
    const double centre[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, major = 3.0, minor = 1.0;
    std::int32_t torus = 0, error = 0;
    kernel_entry_080(centre, axis, &major, &minor, &torus, &error);
    const Sheet sheet = sheet_on(torus, 0, 1, 0, 1);
    set_parameter(PARAM_SURFACE_TOLERANCE, "0.001");
    neutral_entity* solid = companion();
    neutral_entity* made = nullptr;
    ASSERT_EQ(kernel_bsurface_convert(solid, sheet.face, sheet.geometry, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2990);
    EXPECT_DOUBLE_EQ(tolerance_of(solid), 0.001);
    EXPECT_TRUE(fixture::routed().empty()) << "the kernel met the tolerance asked";
}

TEST_F(KernelFreeform, ATolerenceTheKernelNeverMeetsEndsWithoutEntity) {
    const double centre[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, major = 3.0, minor = 1.0;
    std::int32_t torus = 0, error = 0;
    kernel_entry_080(centre, axis, &major, &minor, &torus, &error);
    const Sheet sheet = sheet_on(torus, 0, 3, 0, 3);
    set_parameter(PARAM_SURFACE_TOLERANCE, "1e-20");
    neutral_entity* solid = companion();
    neutral_entity* made = reinterpret_cast<neutral_entity*>(0x1);
    EXPECT_EQ(kernel_bsurface_convert(solid, sheet.face, sheet.geometry, LIST, &made),
              KERNEL_TOLERANCE_NOT_MET);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(tolerance_of(solid), 0.0);
    ASSERT_FALSE(fixture::routed().empty());
    EXPECT_NE(fixture::routed()[0].line.find("relaxed to 1e-16"), std::string::npos)
        << fixture::routed()[0].line;
}

TEST_F(KernelFreeform, ATightToleranceIsRelaxedUntilTheKernelMeetsIt) {
    // The kernel cannot approximate this torus face within 1e-12 but can within 1e-10.
    const double centre[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, major = 3.0, minor = 1.0;
    std::int32_t torus = 0, error = 0;
    kernel_entry_080(centre, axis, &major, &minor, &torus, &error);
    const Sheet sheet = sheet_on(torus, 0, 3, 0, 3);
    set_parameter(PARAM_SURFACE_TOLERANCE, "1e-12");
    neutral_entity* solid = companion();
    neutral_entity* made = nullptr;
    ASSERT_EQ(kernel_bsurface_convert(solid, sheet.face, sheet.geometry, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2990);
    EXPECT_GT(tolerance_of(solid), 1e-12);
    EXPECT_LE(tolerance_of(solid), 1e-10);
    ASSERT_EQ(fixture::routed().size(), 1u);
    EXPECT_NE(fixture::routed()[0].line.find("A face of a solid: the tolerance 1e-12 was relaxed"),
              std::string::npos)
        << fixture::routed()[0].line;
}

TEST_F(KernelFreeform, DerivedSurfaceConvertersRefuseOtherKinds) {
    const double origin[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    std::int32_t plane = 0, error = 0;
    kernel_entry_063(origin, normal, &plane, &error);
    const Sheet sheet = sheet_on(plane, 0, 1, 0, 1);
    neutral_entity* made = reinterpret_cast<neutral_entity*>(0x1);
    EXPECT_EQ(kernel_surface_4009_convert(nullptr, sheet.face, sheet.geometry, LIST, &made),
              KERNEL_WRONG_KIND);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(kernel_surface_4010_convert(nullptr, sheet.face, sheet.geometry, LIST, &made),
              KERNEL_WRONG_KIND);
    EXPECT_TRUE(neutral_fixture::list_of_class(LIST, 2790).empty());
}

}  // namespace
