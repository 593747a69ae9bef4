// The analytic surface records over one-face sheets made by the kernel: what each kind's record
// holds (centre and lengths in model units, unit reference directions from the surface's own
// points, the face's parameter box, the kernel tag, the length factor where the kind keeps it),
// when a face uses its surface reversed, and what a face without a parameter box gives with and
// without the kernel-repair option.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "export/convert/converter_attrs.h"
#include "export/convert/kernel_geometry.h"
#include "export/convert/kernel_sheet_testing.h"

namespace {

using kernel_sheet::LIST;
using kernel_sheet::S;
using kernel_sheet::Sheet;
using kernel_sheet::sheet_on;
using neutral_fixture::class_of;
using neutral_fixture::count;
using neutral_fixture::get;
using neutral_fixture::list_of;

// Makes surfaces in the kernel, puts a one-face sheet on each, converts the face and compares the
// neutral entity with the numbers the surface was made from. Lengths are expected multiplied by S,
// while angles and directions are not. Converters get the face and the geometry tag separately:
// the face serves for the parameter box, the tag for the surface and, by its sign, the reversed
// flag. The later tests use this separation to pass a tag of chosen sign or a face that does not
// exist.
void expect_unit(const double* v, const char* what) {
    EXPECT_NEAR(std::hypot(v[0], v[1], v[2]), 1.0, 1e-12) << what;
}

using KernelAnalytic = kernel_sheet::Conversion;

TEST_F(KernelAnalytic, EachKindRecordsItsSurfaceInModelUnits) {
    const double centre[3] = {1, 2, 3}, axis[3] = {0, 0, 1};
    std::int32_t plane = 0, cylinder = 0, cone = 0, sphere = 0, torus = 0, error = 0;
    kernel_entry_063(centre, axis, &plane, &error);
    const double radius = 2.0, half_angle = 0.25, major = 5.0, minor = 1.5;
    kernel_entry_041(centre, axis, &radius, &cylinder, &error);
    kernel_entry_037(centre, axis, &radius, &half_angle, &cone, &error);
    kernel_entry_076(centre, &radius, &sphere, &error);
    kernel_entry_080(centre, axis, &major, &minor, &torus, &error);
    ASSERT_EQ(error, 0);

    struct Case {
        std::int32_t surface;
        std::int32_t (*convert)(std::int32_t, std::int32_t, std::int32_t, neutral_entity**);
        std::int32_t class_number;
        bool scale;
    } const cases[] = {
        {plane, kernel_plane_convert, 2960, false}, {cylinder, kernel_cylinder_convert, 2760, true},
        {cone, kernel_cone_convert, 2770, true},    {sphere, kernel_sphere_convert, 2780, true},
        {torus, kernel_torus_convert, 2920, false},
    };
    for (const Case& c : cases) {
        // Four different bounds, u from 0.25 to 1.5 and v from 0.1 to 0.5, so that swapped
        // directions or ends would show.
        const Sheet sheet = sheet_on(c.surface, 0.25, 1.5, 0.1, 0.5);
        neutral_entity* made = nullptr;
        ASSERT_EQ(c.convert(sheet.face, sheet.geometry, LIST, &made), 0) << c.class_number;
        EXPECT_EQ(class_of(made), c.class_number);
        EXPECT_EQ(list_of(made), LIST);
        // The sign of a geometry tag only tells how the face uses the surface; the converter
        // records the tag without it.
        EXPECT_EQ(get<std::int32_t>(made, nattr_kernel_tag, 1), std::abs(sheet.geometry));
        const auto u = get<neutral_param_range>(made, nattr_param_ranges, 1);
        const auto v = get<neutral_param_range>(made, nattr_param_ranges, 2);
        EXPECT_NEAR(u.start, 0.25, 1e-12) << c.class_number;
        EXPECT_NEAR(u.end, 1.5, 1e-12);
        EXPECT_NEAR(v.start, 0.1, 1e-12);
        EXPECT_NEAR(v.end, 0.5, 1e-12);
        // Plane and torus lengths are multiplied by S as well, but their entities do not keep the
        // factor.
        EXPECT_EQ(count(made, nattr_scale), c.scale ? 1 : 0) << c.class_number;
        if (c.scale) {
            EXPECT_EQ(get<double>(made, nattr_scale, 1), S);
        }
    }

    // The records themselves, read back from each kind's entity.
    neutral_entity* made = nullptr;
    Sheet sheet = sheet_on(plane, -1, 1, -1, 1);
    ASSERT_EQ(kernel_plane_convert(sheet.face, sheet.geometry, LIST, &made), 0);
    const auto p = get<neutral_plane>(made, nattr_plane, 1);
    // Exact comparison is right here, because the converter forms the value by the same single
    // multiplication.
    EXPECT_EQ(p.point[2], 3.0 * S);
    EXPECT_NEAR(p.normal[2], 1.0, 1e-15);
    // The plane converter does not normalise this vector: it is the surface point at (1, 0) less
    // the centre, both before scaling. Its unit length therefore rests on one step in u being one
    // kernel unit long.
    expect_unit(p.reference, "plane reference");
    EXPECT_NEAR(p.reference[2], 0.0, 1e-15);

    sheet = sheet_on(cylinder, 0, 1, 0, 1);
    ASSERT_EQ(kernel_cylinder_convert(sheet.face, sheet.geometry, LIST, &made), 0);
    const auto cy = get<neutral_cylinder>(made, nattr_cylinder, 1);
    EXPECT_EQ(cy.centre[0], 1.0 * S);
    EXPECT_EQ(cy.radius, radius * S);
    expect_unit(cy.reference, "cylinder reference");
    EXPECT_NEAR(cy.reference[2], 0.0, 1e-15) << "across the axis";

    sheet = sheet_on(cone, 0, 1, 0, 1);
    ASSERT_EQ(kernel_cone_convert(sheet.face, sheet.geometry, LIST, &made), 0);
    const auto co = get<neutral_cone>(made, nattr_cone, 1);
    EXPECT_EQ(co.radius, radius * S);
    EXPECT_EQ(co.half_angle, half_angle) << "an angle is not scaled";
    expect_unit(co.reference, "cone reference");
    // The cone is sampled at (0, 1), away from its centre along the axis, so this is 0 only
    // because the converter takes the part along the axis out before it normalises.
    EXPECT_NEAR(co.reference[2], 0.0, 1e-15);

    sheet = sheet_on(sphere, 0, 1, 0, 1);
    ASSERT_EQ(kernel_sphere_convert(sheet.face, sheet.geometry, LIST, &made), 0);
    const auto sp = get<neutral_sphere>(made, nattr_sphere, 1);
    EXPECT_EQ(sp.radius, radius * S);
    expect_unit(sp.pole, "sphere pole");
    expect_unit(sp.reference, "sphere reference");
    // The pole comes from the point at (0, pi/2) and the reference from (0, 0), a quarter turn
    // apart as seen from the centre, so their dot product must vanish.
    EXPECT_NEAR(
        sp.pole[0] * sp.reference[0] + sp.pole[1] * sp.reference[1] + sp.pole[2] * sp.reference[2],
        0.0, 1e-12)
        << "the pole stands on the reference direction";

    sheet = sheet_on(torus, 0, 1, 0, 1);
    ASSERT_EQ(kernel_torus_convert(sheet.face, sheet.geometry, LIST, &made), 0);
    const auto to = get<neutral_torus>(made, nattr_torus, 1);
    EXPECT_EQ(to.major, major * S);
    // Both torus values are lengths and are scaled, unlike the cone's second value, which is an
    // angle.
    EXPECT_EQ(to.minor, minor * S);
    expect_unit(to.reference, "torus reference");
}

TEST_F(KernelAnalytic, TheReversedFlagFollowsTheFaceAndTheSurfaceFrame) {
    // A plane made on a point and normal has a right-handed frame; a point mirror turns the
    // frame left-handed. A face uses its surface reversed when its geometry tag is negative.
    const double origin[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    std::int32_t right = 0, left = 0, mirror = 0, error = 0;
    kernel_entry_063(origin, normal, &right, &error);
    kernel_entry_063(origin, normal, &left, &error);
    // Maps (x, y, z) to (-x, -y, -z). Its determinant is -1, which is what changes the handedness
    // of the frame.
    const double point_mirror[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    kernel_entry_050(point_mirror, &mirror, &error);
    kernel_entry_003(&left, &mirror, &error);
    ASSERT_EQ(error, 0);
    std::int32_t kind = 0, orientation = -1;
    double c[3], a[3], r1, r2;
    kernel_geometry_frame_get(&left, &kind, c, a, &r1, &r2, &orientation, &error);
    ASSERT_EQ(orientation, 0) << "the mirrored plane's frame is left-handed";

    // The flag is 1 when exactly one of the two holds, a left-handed frame or a negative tag. With
    // both, as in the last case, they cancel and the flag is 0.
    struct Case {
        std::int32_t plane;
        std::int32_t sign;
        std::int16_t reversed;
    } const cases[] = {
        {right, +1, 0},
        {right, -1, 1},
        {left, +1, 1},
        {left, -1, 0},
    };
    for (const Case& c : cases) {
        const Sheet sheet = sheet_on(c.plane, 0, 1, 0, 1);
        // Drops whatever sign the sheet's own tag has before setting the one under test.
        const std::int32_t geometry = c.sign * std::abs(sheet.geometry);
        neutral_entity* made = nullptr;
        ASSERT_EQ(kernel_plane_convert(sheet.face, geometry, LIST, &made), 0);
        EXPECT_EQ(get<std::int16_t>(made, nattr_reversed, 1), c.reversed)
            << (c.plane == right ? "right" : "left") << " frame, sign " << c.sign;
    }
}

TEST_F(KernelAnalytic, AFaceWithoutParameterBoxNeedsTheRepairOptionOff) {
    const double origin[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, radius = 1.0;
    std::int32_t cylinder = 0, error = 0;
    kernel_entry_041(origin, axis, &radius, &cylinder, &error);
    const std::int32_t no_face = 987654;

    neutral_entity* made = nullptr;
    ASSERT_EQ(kernel_cylinder_convert(no_face, cylinder, LIST, &made), 0);
    ASSERT_NE(made, nullptr) << "the box is not needed without the repair option";
    const auto u = get<neutral_param_range>(made, nattr_param_ranges, 1);
    EXPECT_EQ(u.start, 0.0) << "no interval the kernel did not give";
    EXPECT_EQ(u.end, 0.0);

    kernel_repair_option_set(0);
    // Starts as a non-null dummy that is never dereferenced, so the null checked below proves that
    // the converter cleared it.
    made = reinterpret_cast<neutral_entity*>(0x1);
    EXPECT_EQ(kernel_cylinder_convert(no_face, cylinder, LIST, &made), KERNEL_BAD_TAG);
    EXPECT_EQ(made, nullptr);
    // The one cylinder is from the first conversion; the refused one returned before any entity
    // was made.
    EXPECT_EQ(neutral_fixture::list_of_class(LIST, 2760).size(), 1u);
}

TEST_F(KernelAnalytic, AGeometryTheKernelDoesNotKnowMakesNothing) {
    neutral_entity* made = reinterpret_cast<neutral_entity*>(0x1);
    // The surface's frame is asked for first and its error ends the conversion, so the face tag 0
    // is never looked up.
    EXPECT_EQ(kernel_sphere_convert(0, 987654, LIST, &made), KERNEL_BAD_TAG);
    EXPECT_EQ(made, nullptr);
}

}  // namespace
