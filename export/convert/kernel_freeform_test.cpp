// Spline surfaces of solids' faces over sheets made by the kernel: a B-spline face written as an
// open spline surface and as the kernel holds it, a torus face approximated within the surface
// tolerance with the solid's tolerance raised, a tolerance the kernel can never meet ending the
// search with its status and no entity, the knot ranges of a B-spline surface, and derived
// surfaces refused for other kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "export/convert/converter_attrs.h"
#include "export/convert/kernel_geometry.h"
#include "export/convert/kernel_sheet_testing.h"
#include "export/params/param_names.h"
#include "services/kernel/kernel_testing.h"

namespace {

using neutral_fixture::class_of;
using neutral_fixture::count;
using neutral_fixture::elements;
using neutral_fixture::get;
using neutral_fixture::list_of;

using kernel_sheet::bspline_sheet;
using kernel_sheet::companion;
using kernel_sheet::LIST;
using kernel_sheet::S;
using kernel_sheet::set_parameter;
using kernel_sheet::Sheet;
using kernel_sheet::sheet_on;
using kernel_sheet::tolerance_of;
using kernel_sheet::torus_sheet;

using KernelFreeform = kernel_sheet::Conversion;

// Reads the sheet's B-spline data straight from the kernel and uses them as the reference for the
// converted record, so the expectations hold whatever net the helper builds.
TEST_F(KernelFreeform, ABSplineFaceBecomesAnOpenSplineSurfaceInModelUnits) {
    const Sheet sheet = bspline_sheet();
    std::int32_t controls = 0, dimension = 0, uo = 0, vo = 0, nu = 0, nv = 0, uk = 0, vk = 0,
                 codes = 0, code_count = 0, error = 0;
    // The sign of a geometry tag carries the sense of the face, not its identity, so kernel calls
    // get the magnitude while the converter is given the signed value.
    const std::int32_t g = std::abs(sheet.geometry);
    kernel_bsurface_data(&g, &controls, &dimension, &uo, &vo, &nu, &nv, &uk, &vk, &codes,
                         &code_count, &error);
    ASSERT_EQ(error, 0);
    std::vector<double> kernel_points(static_cast<std::size_t>(nu * nv * dimension));
    const std::int32_t first = 1, n = nu * nv * dimension;
    kernel_list_reals_get(&controls, &first, &n, kernel_points.data(), &error);

    neutral_entity* solid = companion();
    neutral_entity* made = nullptr;
    // A B-spline geometry goes through surface_data and not the tolerance search, so nothing in
    // this call can relax a tolerance or touch the solid.
    ASSERT_EQ(kernel_bsurface_convert(solid, sheet.face, sheet.geometry, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2990);
    EXPECT_EQ(list_of(made), LIST);
    const auto surface = get<neutral_bsurface>(made, nattr_bsurface, 1);
    EXPECT_EQ(surface.dimension, dimension);
    EXPECT_EQ(surface.u_degree, uo - 1);
    EXPECT_EQ(surface.v_degree, vo - 1);
    EXPECT_EQ(surface.u_count, nu);
    EXPECT_EQ(surface.v_count, nv);
    // With no periodic direction, no points or rows are repeated at the end, which is why the
    // counts above equal the kernel's own.
    EXPECT_EQ(surface.u_periodic, 0);
    EXPECT_EQ(surface.u_knots[0], 0.0);
    // An open direction has order + count knots, so the last one sits at count + order - 1: 4
    // points of order 4 give 8 knots and index 7.
    EXPECT_EQ(surface.u_knots[nu + uo - 1], 1.0) << "normalised";
    EXPECT_EQ(surface.v_knots[nv + vo - 1], 1.0);
    // Rows of constant v, u fastest, in model units.
    const std::int32_t last = nu * nv - 1;
    // The output stride is the surface's dimension, so the literal 3 holds only for a polynomial
    // sheet. On a 4 by 4 net last is 15 and offset 47 is the z of the far corner; offset 3 below
    // is the x of the second point in the first row.
    EXPECT_EQ(surface.points[3 * last + 2], kernel_points[dimension * last + 2] * S);
    EXPECT_EQ(surface.points[3 * 1 + 0], kernel_points[dimension * 1 + 0] * S);
    // The surface's own orientation stays 1 for a B-spline, which leaves the sign of the tag alone
    // to decide the flag.
    EXPECT_EQ(get<std::int16_t>(made, nattr_reversed, 1), sheet.geometry < 0 ? 1 : 0);
    EXPECT_EQ(tolerance_of(solid), 0.0) << "a B-spline surface is not approximated";
    EXPECT_TRUE(fixture::routed().empty());

    double u_range[2] = {}, v_range[2] = {};
    // This function hands its argument to the kernel without taking the magnitude, so it needs the
    // positive tag.
    ASSERT_EQ(kernel_bsurface_ranges(g, u_range, v_range), 0);
    const std::vector<double> u_knots(static_cast<std::size_t>(nu + uo));
    std::vector<double> held(static_cast<std::size_t>(nu + uo));
    const std::int32_t held_count = nu + uo;
    kernel_list_reals_get(&uk, &first, &held_count, held.data(), &error);
    // The ranges come from the knots as held, not from the normalised ones, so they are compared
    // with the kernel's first and last knot and not with 0 and 1.
    EXPECT_EQ(u_range[0], held.front());
    EXPECT_EQ(u_range[1], held.back());
}

// Checks that the records of the direct form agree with each other: counts against header, knots
// against order and count, and the span box against the knots.
TEST_F(KernelFreeform, TheDirectFormKeepsTheKernelsDataAndIsOwned) {
    const Sheet sheet = bspline_sheet();
    neutral_entity* made = nullptr;
    // The negated tag shows that the sign is stripped for the kernel calls but kept in the stored
    // tag.
    ASSERT_EQ(kernel_bsurface_direct_convert(sheet.face, -sheet.geometry, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2990);
    EXPECT_EQ(get<std::int32_t>(made, nattr_kernel_tag, 1), -sheet.geometry) << "signed";
    const auto counts = elements<std::int32_t>(made, nattr_counts);
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts[0], 3);
    // Weights are examined only at dimension 4, so a surface of dimension 3 is polynomial without
    // looking at its points.
    EXPECT_EQ(counts[3], 0) << "polynomial";
    const auto header = get<neutral_surface_header>(made, nattr_surface_header, 1);
    EXPECT_EQ(header.u_count, counts[1]);
    EXPECT_EQ(header.v_count, counts[2]);
    EXPECT_EQ(count(made, nattr_control_points), counts[1] * counts[2]);
    const auto u_knots = elements<double>(made, nattr_knots_u);
    ASSERT_EQ(u_knots.size(), static_cast<std::size_t>(header.u_count + header.u_order));
    // The box runs from 0 to the number of places where the knot value changes, so repeated knots
    // add nothing: 0 0 0 0 0.5 1 1 1 1 gives 2.
    std::int32_t steps = 0;
    for (std::size_t i = 1; i < u_knots.size(); ++i) steps += u_knots[i] != u_knots[i - 1];
    EXPECT_EQ(get<neutral_span_box>(made, nattr_span_box, 1).u_high, steps);
    EXPECT_EQ(get<neutral_period>(made, nattr_periods, 1).periodic, 0);
    EXPECT_EQ(count(made, nattr_param_ranges), 2);
    EXPECT_EQ(made->flags & NEUTRAL_FLAG_MARKS, 2) << "reached only through its face";
}

// The first attempt succeeds, so the tolerance asked for is also the one used, and the solid takes
// over exactly that value once the entity is made.
TEST_F(KernelFreeform, AnApproximatedFaceRaisesTheSolidsTolerance) {
    const Sheet sheet = torus_sheet(1);
    // The parameter has to be set before the conversion, because the search takes its starting
    // tolerance during the call.
    set_parameter(PARAM_SURFACE_TOLERANCE, "0.001");
    neutral_entity* solid = companion();
    neutral_entity* made = nullptr;
    ASSERT_EQ(kernel_bsurface_convert(solid, sheet.face, sheet.geometry, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2990);
    EXPECT_DOUBLE_EQ(tolerance_of(solid), 0.001);
    EXPECT_TRUE(fixture::routed().empty()) << "the kernel met the tolerance asked";
}

TEST_F(KernelFreeform, ATolerenceTheKernelNeverMeetsEndsWithoutEntity) {
    const Sheet sheet = torus_sheet(3);
    set_parameter(PARAM_SURFACE_TOLERANCE, "1e-20");
    neutral_entity* solid = companion();
    // A non-null start value proves that the converter clears the output itself, even when it
    // fails.
    neutral_entity* made = reinterpret_cast<neutral_entity*>(0x1);
    EXPECT_EQ(kernel_bsurface_convert(solid, sheet.face, sheet.geometry, LIST, &made),
              KERNEL_TOLERANCE_NOT_MET);
    EXPECT_EQ(made, nullptr);
    // The solid's tolerance is raised only after an entity was made, so a failed search leaves it
    // as it was.
    EXPECT_EQ(tolerance_of(solid), 0.0);
    ASSERT_FALSE(fixture::routed().empty());
    EXPECT_NE(fixture::routed()[0].line.find("relaxed to 1e-16"), std::string::npos)
        << fixture::routed()[0].line;
}

TEST_F(KernelFreeform, ATightToleranceIsRelaxedUntilTheKernelMeetsIt) {
    // The kernel cannot approximate this torus face within 1e-12 but can within 1e-10.
    const Sheet sheet = torus_sheet(3);
    set_parameter(PARAM_SURFACE_TOLERANCE, "1e-12");
    neutral_entity* solid = companion();
    neutral_entity* made = nullptr;
    ASSERT_EQ(kernel_bsurface_convert(solid, sheet.face, sheet.geometry, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2990);
    // The strict lower bound shows that a retry took place, and the upper one that the search
    // stopped by the first tolerance known to work. The exact step is left open, so the test does
    // not depend on how the search spaces its attempts.
    EXPECT_GT(tolerance_of(solid), 1e-12);
    EXPECT_LE(tolerance_of(solid), 1e-10);
    ASSERT_EQ(fixture::routed().size(), 1u);
    EXPECT_NE(fixture::routed()[0].line.find("A face of a solid: the tolerance 1e-12 was relaxed"),
              std::string::npos)
        << fixture::routed()[0].line;
}

// The kernel rejects the plane when asked for its derived-surface lists, before a basis or an
// entity exists. Both converters pass that status on.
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

// The null context works here because the shared code forwards it only to the B-curve converter,
// and the bases are a line and a circle.
TEST_F(KernelFreeform, DerivedSurfacesNameTheirConvertedBasisCurve) {
    // An extrusion of a line along y and a revolution of a circle about z, each bounded to a
    // sheet of one face.
    const double origin[3] = {1, 0, 0}, along[3] = {0, 0, 1}, y[3] = {0, 1, 0};
    std::int32_t line = 0, circle = 0, error = 0;
    kernel_entry_059(origin, along, &line, &error);
    // The circle lies in the xz plane and spans x from 2 to 4, so it stays clear of the z axis it
    // is turned about.
    const double centre[3] = {3, 0, 0}, normal[3] = {0, 1, 0}, radius = 1.0;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    ASSERT_EQ(error, 0);
    const std::int32_t extrusion = kernel_testing_extrusion(line, y);
    // The axis point lies at z = 1 and not at the origin, since a zero coordinate would look the
    // same with or without the length factor.
    const double axis_point[3] = {0, 0, 1}, z[3] = {0, 0, 1};
    const std::int32_t revolution = kernel_testing_revolution(circle, axis_point, z);
    ASSERT_NE(extrusion, 0);
    ASSERT_NE(revolution, 0);

    const Sheet extruded = sheet_on(extrusion, 0, 2, 0, 3);
    neutral_entity* made = nullptr;
    ASSERT_EQ(kernel_surface_4009_convert(nullptr, extruded.face, extruded.geometry, LIST, &made),
              0);
    EXPECT_EQ(class_of(made), 2800);
    EXPECT_EQ(list_of(made), LIST);
    const auto derived = get<neutral_derived_surface>(made, nattr_derived_surface, 1);
    ASSERT_NE(derived.basis, nullptr);
    EXPECT_EQ(class_of(derived.basis), 2630) << "the line's own converter";
    EXPECT_EQ(list_of(derived.basis), LIST);
    // Unlike the axis point of a revolution, the three values of an extrusion are a direction and
    // are copied without the length factor.
    EXPECT_NEAR(derived.values[1], 1.0, 1e-15) << "the direction as the kernel gives it";
    EXPECT_EQ(get<std::int16_t>(made, nattr_reversed, 1), extruded.geometry < 0 ? 1 : 0);
    EXPECT_EQ(count(made, nattr_param_ranges), 0) << "an extrusion keeps no box";

    const Sheet swept = sheet_on(revolution, 0, 1, 0, 2);
    // Passing the negated tag turns the sense round, so the reversed flag expected below is the
    // opposite of the extrusion's: a positive sheet tag now gives 1.
    ASSERT_EQ(kernel_surface_4010_convert(nullptr, swept.face, -swept.geometry, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2790);
    const auto revolved = get<neutral_swept_surface>(made, nattr_swept_surface, 1);
    ASSERT_NE(revolved.basis, nullptr);
    EXPECT_EQ(class_of(revolved.basis), 2650) << "the circle's own converter";
    EXPECT_EQ(revolved.point[2], 1.0 * S) << "the axis point in model units";
    EXPECT_NEAR(revolved.vector[2], 1.0, 1e-15);
    EXPECT_EQ(get<std::int16_t>(made, nattr_reversed, 1), swept.geometry < 0 ? 0 : 1);
    // A revolution stores the magnitude of the tag, whereas the direct spline form stores it
    // signed.
    EXPECT_EQ(get<std::int32_t>(made, nattr_kernel_tag, 1), std::abs(swept.geometry));
    const auto u = get<neutral_param_range>(made, nattr_param_ranges, 1);
    // The range is the face's parameter box, so u ends at the 1 given to sheet_on; v, bounded at
    // 2, runs along the basis circle.
    EXPECT_NEAR(u.end, 1.0, 1e-12);
    // The basis is listed as a sub-entity only when the repair option is on, the same condition
    // that sends it through the model.
    EXPECT_EQ(count(made, nattr_sub_entities), 0) << "only through the model";
}

// An unsupported basis is not an error: the status is 0 and the output null, so a caller has to
// test the pointer as well as the status.
TEST_F(KernelFreeform, ADerivedSurfaceOnABasisWithoutConverterMakesNothing) {
    // A bounded piece of a circle has no converter of its own as a basis.
    const double centre[3] = {3, 0, 0}, normal[3] = {0, 1, 0}, radius = 1.0, t0 = 0, t1 = 1;
    std::int32_t circle = 0, arc = 0, error = 0;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    // The arc is a curve kind of its own to the kernel, so it falls to the default case of the
    // basis switch although the circle beneath it has a converter.
    kernel_entry_081(&circle, &t0, &t1, &arc, &error);
    const double y[3] = {0, 1, 0};
    const std::int32_t extrusion = kernel_testing_extrusion(arc, y);
    ASSERT_NE(extrusion, 0);
    const Sheet sheet = sheet_on(extrusion, 0, 1, 0, 1);
    neutral_entity* made = reinterpret_cast<neutral_entity*>(0x1);
    EXPECT_EQ(kernel_surface_4009_convert(nullptr, sheet.face, sheet.geometry, LIST, &made), 0);
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(neutral_fixture::list_of_class(LIST, 2800).empty());
}

}  // namespace
