// Curves and surfaces against their closed forms: evaluation at known parameters, derivatives
// against finite differences, frames, parameter boxes and closure codes, the parameter of a
// point, bounded curves, edges' curves, boxes and extreme points.
#include <Geom_Ellipse.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::cylinder_body;
using kernel_testing::KernelTest;
using kernel_testing::related;

// Checks curves and surfaces of the kernel against formulas written out in the tests. curve_cases
// and surface_cases build the entities once through the kernel's entries, each with its formula,
// frame, parameter box and closure codes, and several tests walk through the same tables.
// Positions are compared with the formulas, and derivatives with central differences of the
// kernel's own values one order lower. The later tests use cylinder and box bodies for closed
// faces, normals, edge curves, bounded geometry and extreme points, and end with constructions the
// kernel must refuse. Outputs are often preset to -1 or -7 to show whether a call wrote to them.
class KernelGeometry : public KernelTest {};

using Vec = std::array<double, 3>;
constexpr double PI = M_PI;
constexpr double INFINITE = 2e100;  // the modelling library's infinite bound

// Gives a + s * b, so s = -1 subtracts and any other s moves from a along b.
Vec add(Vec a, Vec b, double s = 1) {
    return {a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]};
}
Vec scale(Vec a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
// Right-handed product: the axis crossed with x gives y, which is how the tests complete a frame.
Vec cross(Vec a, Vec b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double distance(Vec a, Vec b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The point and derivatives of entry 113.
std::array<Vec, 4> curve_at(kernel_tag curve, double t, std::int32_t n = 3) {
    // Slot 0 is the point and slot k the k-th derivative. There is room for n up to 3; slots above
    // n stay zero.
    std::array<Vec, 4> out{};
    std::int32_t error = -1;
    kernel_entry_113(&curve, &t, &n, out[0].data(), &error);
    EXPECT_EQ(error, KERNEL_OK);
    return out;
}

// The partial derivatives S(i, j), i, j up to 2, of entry 114.
std::array<std::array<Vec, 3>, 3> surface_at(kernel_tag surface, double u, double v) {
    // out[i][j] is the derivative taken i times in u and j times in v: [1][0] is Su, [0][1] is Sv
    // and [1][1] the mixed one. The entry writes all nine vectors one after another from the
    // first.
    std::array<std::array<Vec, 3>, 3> out{};
    const std::int32_t two = 2, mode = 0;
    std::int32_t error = -1;
    kernel_entry_114(&surface, &u, &v, &two, &two, &mode, out[0][0].data(), nullptr, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return out;
}

// The comparison is strict, so the tolerance must be above zero even for points that agree
// exactly.
void expect_near(Vec a, Vec b, double tolerance, const std::string& what) {
    EXPECT_LT(distance(a, b), tolerance)
        << what << ": (" << a[0] << ", " << a[1] << ", " << a[2] << ") against (" << b[0] << ", "
        << b[1] << ", " << b[2] << ")";
}

// One curve with what is expected of it. An empty closure list means the curve is open, and t0 and
// t1 are the ends of its own range.
struct CurveCase {
    const char* what;
    kernel_tag tag;
    std::int32_t kind;
    std::function<Vec(double)> closed_form;
    double t0, t1;
    std::vector<std::int32_t> closure;
};

// Registers an ellipse directly, with its x axis along the world's x, so its formula needs no
// frame read back. The library requires a to be at least b.
kernel_tag ellipse_curve(Vec centre, double a, double b) {
    std::int32_t code = 0;
    const gp_Ax2 frame(gp_Pnt(centre[0], centre[1], centre[2]), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
    return curve_register(new Geom_Ellipse(frame, a, b), 0, &code);
}

// Builds a line, a circle and an ellipse. CurveFrames pairs its expected frames with this list by
// position, so a case added or moved here needs the same change there.
std::vector<CurveCase> curve_cases() {
    std::vector<CurveCase> cases;
    // The direction is deliberately not of unit length: (0, 3, 4) has length 5, and the formula
    // below expects (0, 0.6, 0.8), so t has to measure length along the line.
    const double p[3] = {1, 2, 3}, d[3] = {0, 3, 4};
    std::int32_t line = 0, circle = 0, error = 0;
    kernel_entry_059(p, d, &line, &error);
    cases.push_back({"line",
                     line,
                     KERNEL_LINE,
                     [](double t) {
                         return add({1, 2, 3}, {0, 0.6, 0.8}, t);
                     },
                     -INFINITE,
                     INFINITE,
                     {}});
    // The normal has length 2 and must also come back as a unit vector, while the radius is a
    // separate 2.
    const double c[3] = {0, 0, 1}, n[3] = {0, 0, 2}, r = 2;
    kernel_entry_034(c, n, &r, &circle, &error);
    // The circle's own x axis is read from its frame (entry 193).
    std::int32_t kind = 0;
    Vec at{}, normal{}, x_axis{};
    double radius = 0, unused = 0;
    kernel_entry_193(&circle, &kind, at.data(), normal.data(), x_axis.data(), &radius, &unused,
                     &error);
    // Needs a unit normal and x axis, both read from the circle, so that the formula turns the
    // same way as the curve.
    const Vec y_axis = cross(normal, x_axis);
    // The axes are captured by value, since the formula is called after this function has
    // returned.
    cases.push_back(
        {"circle",
         circle,
         KERNEL_CIRCLE,
         [=](double t) {
             return add(add({0, 0, 1}, x_axis, 2 * std::cos(t)), y_axis, 2 * std::sin(t));
         },
         0,
         2 * PI,
         {KERNEL_PERIODIC}});
    cases.push_back({"ellipse",
                     ellipse_curve({1, 1, 0}, 3, 1),
                     KERNEL_ELLIPSE,
                     [](double t) {
                         return Vec{1 + 3 * std::cos(t), 1 + std::sin(t), 0};
                     },
                     0,
                     2 * PI,
                     {KERNEL_PERIODIC}});
    return cases;
}

TEST_F(KernelGeometry, CurvesAgainstTheirClosedForms) {
    // With this step the truncation error of a central difference is of the order of 1e-10 and
    // rounding about 1e-11, both far below the 1e-5 allowed.
    constexpr double h = 1e-5;
    for (const CurveCase& c : curve_cases()) {
        for (const double t : {0.0, 0.3, 1.7, 4.0}) {
            const std::array<Vec, 4> at = curve_at(c.tag, t);
            expect_near(at[0], c.closed_form(t), 1e-12, c.what);
            // Each derivative against the central difference of the one below it.
            for (int k = 1; k <= 3; ++k) {
                // Index k - 1 is the next lower derivative, the point itself for k = 1. A wrong
                // derivative therefore shows at its own order, as long as the one below it is
                // right.
                const Vec ahead = curve_at(c.tag, t + h)[k - 1];
                const Vec behind = curve_at(c.tag, t - h)[k - 1];
                expect_near(at[k], scale(add(ahead, behind, -1), 1 / (2 * h)), 1e-5,
                            std::string(c.what) + " derivative " + std::to_string(k));
            }
        }
        std::int32_t record[3] = {}, count = 0, error = -1;
        const std::int32_t key = 5;
        kernel_entry_102(&c.tag, &key, record, &count, &error);
        EXPECT_EQ(record[2], c.kind) << c.what;

        // A curve has a single parameter range, which goes to the first pair. The second pair is
        // passed because the entry takes two.
        double first[2] = {}, second[2] = {-7, -7};
        kernel_entry_109(&c.tag, first, second, &error);
        EXPECT_DOUBLE_EQ(first[0], c.t0) << c.what;
        EXPECT_DOUBLE_EQ(first[1], c.t1) << c.what;

        double t0 = 0, t1 = 0;
        std::int32_t list = 0, length = -1;
        kernel_entry_097(&c.tag, &t0, &t1, &list, &length, &error);
        ASSERT_EQ(error, KERNEL_OK);
        std::vector<std::int32_t> codes(static_cast<std::size_t>(length));
        const std::int32_t one = 1;
        // An open curve gives a list of length 0, so there is nothing to read. Positions in a list
        // count from 1.
        if (length > 0) kernel_entry_123(&list, &one, &length, codes.data(), &error);
        EXPECT_EQ(codes, c.closure) << c.what;
        kernel_entry_086(&list, &error);

        // The parameter of a point on the curve, and of one beside it.
        for (const double t : {0.25, 2.5}) {
            // Both parameters lie within 0 to 2 pi, so on the closed curves the answer must be the
            // parameter itself and not one a full turn away.
            const Vec on = c.closed_form(t);
            double found = -1;
            kernel_entry_107(&c.tag, on.data(), &found, &error);
            EXPECT_EQ(error, KERNEL_OK);
            EXPECT_NEAR(found, t, 1e-9) << c.what;
        }
    }
}

TEST_F(KernelGeometry, CurveFrames) {
    const std::vector<CurveCase> cases = curve_cases();
    struct Frame {
        Vec point, first, second;
        double a, b;
    };
    // In the order of curve_cases. The meaning of the two vectors changes with the kind: the line
    // gives its direction first, the circle its normal and then its x axis, the ellipse its two
    // axes in the plane.
    const Frame frames[] = {
        {{1, 2, 3}, {0, 0.6, 0.8}, {0, 0, 0}, 0, 0},
        {{0, 0, 1}, {0, 0, 1}, {}, 2, 0},  // the circle's x axis checked below
        {{1, 1, 0}, {1, 0, 0}, {0, 1, 0}, 3, 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::int32_t kind = 0, error = -1;
        Vec point{}, first{}, second{};
        // Preset to -1, so that the zeros expected for the line prove that the entry wrote them.
        double a = -1, b = -1;
        kernel_entry_193(&cases[i].tag, &kind, point.data(), first.data(), second.data(), &a, &b,
                         &error);
        ASSERT_EQ(error, KERNEL_OK);
        EXPECT_EQ(kind, cases[i].kind);
        expect_near(point, frames[i].point, 1e-12, cases[i].what);
        expect_near(first, frames[i].first, 1e-12, cases[i].what);
        EXPECT_DOUBLE_EQ(a, frames[i].a) << cases[i].what;
        EXPECT_DOUBLE_EQ(b, frames[i].b) << cases[i].what;
        // The kernel chooses the circle's x axis itself, so it is checked by its effect: centre +
        // radius * x axis must be the point at t = 0.
        if (cases[i].kind == KERNEL_CIRCLE)  // the x axis points at the curve's start
            expect_near(add(point, second, a), curve_at(cases[i].tag, 0, 0)[0], 1e-12, "circle");
        else
            expect_near(second, frames[i].second, 1e-12, cases[i].what);
    }
}

// One surface with what is expected of it. The formula takes the x and y axes as arguments because
// the constructing entries are given no x direction, so a test has to find it first. First and
// second are the sizes the kind has, such as a radius and an angle, and 0 where it has none.
struct SurfaceCase {
    const char* what;
    kernel_tag tag;
    std::int32_t kind;
    Vec origin, axis;
    double first, second;
    std::function<Vec(double, double, Vec, Vec)> closed_form;  // with the x and y axes
    std::array<double, 4> box;
    std::array<std::int32_t, 4> ends;  // u low, u high, v low, v high
};

std::vector<SurfaceCase> surface_cases() {
    std::vector<SurfaceCase> cases;
    std::int32_t tag = 0, error = 0;
    // The origin is away from zero in all three coordinates, so a surface that lost its position
    // would fail.
    const Vec o{1, -1, 2}, z{0, 0, 1};
    // The angle is in radians. Radius serves the cylinder, cone, sphere and torus alike; minor is
    // the torus's second radius.
    const double radius = 2, angle = 0.5, minor = 0.5;
    kernel_entry_063(o.data(), z.data(), &tag, &error);
    cases.push_back({"plane",
                     tag,
                     KERNEL_PLANE,
                     o,
                     z,
                     0,
                     0,
                     [=](double u, double v, Vec x, Vec y) { return add(add(o, x, u), y, v); },
                     {-INFINITE, INFINITE, -INFINITE, INFINITE},
                     {0, 0, 0, 0}});
    kernel_entry_041(o.data(), z.data(), &radius, &tag, &error);
    // Here u is the angle round the axis and v the height along it, which is why u is periodic and
    // v has infinite bounds.
    cases.push_back({"cylinder",
                     tag,
                     KERNEL_CYLINDER,
                     o,
                     z,
                     radius,
                     0,
                     [=](double u, double v, Vec x, Vec y) {
                         return add(add(add(o, x, radius * std::cos(u)), y, radius * std::sin(u)),
                                    z, v);
                     },
                     {0, 2 * PI, -INFINITE, INFINITE},
                     {KERNEL_PERIODIC, KERNEL_PERIODIC, 0, 0}});
    kernel_entry_037(o.data(), z.data(), &radius, &angle, &tag, &error);
    // v runs along the slant and not along the axis, and the radius is 2 at v = 0. At v = 1.2 the
    // radius is 2 + 1.2 sin 0.5, about 2.575, and the height 1.2 cos 0.5, about 1.053.
    cases.push_back({"cone",
                     tag,
                     KERNEL_CONE,
                     o,
                     z,
                     radius,
                     angle,
                     [=](double u, double v, Vec x, Vec y) {
                         const double r = radius + v * std::sin(angle);
                         return add(add(add(o, x, r * std::cos(u)), y, r * std::sin(u)), z,
                                    v * std::cos(angle));
                     },
                     {0, 2 * PI, -INFINITE, INFINITE},
                     {KERNEL_PERIODIC, KERNEL_PERIODIC, 0, 0}});
    // The entry is given no axis, yet the frame is still expected to stand along z.
    kernel_entry_076(o.data(), &radius, &tag, &error);
    // v is the latitude from -pi/2 to pi/2. The radius of the circle at v shrinks to 0 at both
    // ends, so all u meet in one point there and the ends are marked singular.
    cases.push_back({"sphere",
                     tag,
                     KERNEL_SPHERE,
                     o,
                     z,
                     radius,
                     0,
                     [=](double u, double v, Vec x, Vec y) {
                         const double r = radius * std::cos(v);
                         return add(add(add(o, x, r * std::cos(u)), y, r * std::sin(u)), z,
                                    radius * std::sin(v));
                     },
                     {0, 2 * PI, -PI / 2, PI / 2},
                     {KERNEL_PERIODIC, KERNEL_PERIODIC, KERNEL_SINGULAR_END, KERNEL_SINGULAR_END}});
    kernel_entry_080(o.data(), z.data(), &radius, &minor, &tag, &error);
    // Both directions are full turns: u round the axis and v round the tube, with v = 0 on the
    // outer side, where the radius is 2 + 0.5.
    cases.push_back({"torus",
                     tag,
                     KERNEL_TORUS,
                     o,
                     z,
                     radius,
                     minor,
                     [=](double u, double v, Vec x, Vec y) {
                         const double r = radius + minor * std::cos(v);
                         return add(add(add(o, x, r * std::cos(u)), y, r * std::sin(u)), z,
                                    minor * std::sin(v));
                     },
                     {0, 2 * PI, 0, 2 * PI},
                     {KERNEL_PERIODIC, KERNEL_PERIODIC, KERNEL_PERIODIC, KERNEL_PERIODIC}});
    return cases;
}

TEST_F(KernelGeometry, SurfacesAgainstTheirClosedForms) {
    constexpr double h = 1e-5;
    for (const SurfaceCase& c : surface_cases()) {
        // The frame's x axis: the plane's u direction; for the others the direction from the
        // axis to the point at (0, 0), since the closed form without x leaves only the axis part.
        const auto origin_at = surface_at(c.tag, 0, 0);
        Vec x_axis = origin_at[1][0];
        if (c.kind != KERNEL_PLANE) {
            // Passing zero vectors for x and y leaves the part along the axis. On the sphere at
            // (0, 0) the difference is 2 * x, which the next line brings to unit length.
            const Vec radial = add(origin_at[0][0], c.closed_form(0, 0, {}, {}), -1);
            x_axis = scale(radial, 1 / std::hypot(radial[0], radial[1], radial[2]));
        }
        const Vec y_axis = cross(c.axis, x_axis);
        // The v values stay within the sphere's range even after adding the step, as 1.2 is below
        // pi/2, so one set of parameters serves all five surfaces.
        for (const auto& [u, v] : {std::pair{0.0, 0.0}, {0.7, 0.3}, {2.5, -0.4}, {4.0, 1.2}}) {
            const auto at = surface_at(c.tag, u, v);
            expect_near(at[0][0], c.closed_form(u, v, x_axis, y_axis), 1e-12, c.what);
            // First and second partials against central differences.
            const auto du_plus = surface_at(c.tag, u + h, v),
                       du_minus = surface_at(c.tag, u - h, v);
            const auto dv_plus = surface_at(c.tag, u, v + h),
                       dv_minus = surface_at(c.tag, u, v - h);
            // One over twice the step, 50000 here. It also multiplies rounding errors, so the
            // tolerances below are looser than the 1e-12 used for points.
            const double s = 1 / (2 * h);
            expect_near(at[1][0], scale(add(du_plus[0][0], du_minus[0][0], -1), s), 1e-6,
                        std::string(c.what) + " Su");
            expect_near(at[0][1], scale(add(dv_plus[0][0], dv_minus[0][0], -1), s), 1e-6,
                        std::string(c.what) + " Sv");
            expect_near(at[2][0], scale(add(du_plus[1][0], du_minus[1][0], -1), s), 1e-5,
                        std::string(c.what) + " Suu");
            // The mixed derivative is checked as the change of Su along v. Differencing Sv along u
            // as well would cover the same vector.
            expect_near(at[1][1], scale(add(dv_plus[1][0], dv_minus[1][0], -1), s), 1e-5,
                        std::string(c.what) + " Suv");
            expect_near(at[0][2], scale(add(dv_plus[0][1], dv_minus[0][1], -1), s), 1e-5,
                        std::string(c.what) + " Svv");
        }
    }
}

TEST_F(KernelGeometry, SurfaceFramesBoxesAndClosure) {
    for (const SurfaceCase& c : surface_cases()) {
        std::int32_t kind = 0, orientation = -1, error = -1;
        Vec origin{}, axis{};
        double first = -1, second = -1;
        kernel_entry_199(&c.tag, &kind, origin.data(), axis.data(), &first, &second, &orientation,
                         &error);
        ASSERT_EQ(error, KERNEL_OK) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
        expect_near(origin, c.origin, 1e-12, c.what);
        expect_near(axis, c.axis, 1e-12, c.what);
        EXPECT_DOUBLE_EQ(first, c.first) << c.what;
        EXPECT_DOUBLE_EQ(second, c.second) << c.what;
        EXPECT_EQ(orientation, 1) << c.what;

        double u[2] = {}, v[2] = {};
        kernel_entry_109(&c.tag, u, v, &error);
        // Compared exactly, so the bounds have to be the very doubles 0, 2 pi or 2e100 and not
        // values close to them.
        EXPECT_EQ((std::array<double, 4>{u[0], u[1], v[0], v[1]}), c.box) << c.what;

        std::int32_t u_ends[2] = {}, v_ends[2] = {}, u_list = 0, v_list = 0, u_count = -1,
                     v_count = -1;
        kernel_entry_116(&c.tag, u, v, u_ends, v_ends, &u_list, &u_count, &v_list, &v_count,
                         &error);
        ASSERT_EQ(error, KERNEL_OK);
        EXPECT_EQ((std::array<std::int32_t, 4>{u_ends[0], u_ends[1], v_ends[0], v_ends[1]}), c.ends)
            << c.what;
        // A whole surface lists one code for a periodic direction and none for an open one. A face
        // that goes all the way round lists two, as the next test checks.
        EXPECT_EQ(u_count, c.ends[0] == KERNEL_PERIODIC ? 1 : 0) << c.what;
        EXPECT_EQ(v_count, c.ends[2] == KERNEL_PERIODIC ? 1 : 0) << c.what;
        kernel_entry_086(&u_list, &error);
        kernel_entry_086(&v_list, &error);
    }
}

// A face that goes all the way round a periodic direction must be cut before it is converted.
TEST_F(KernelGeometry, FacesSpanningAClosedDirectionAskForACut) {
    const kernel_tag body = cylinder_body(1, 2);
    std::int32_t cut_faces = 0;
    for (const kernel_tag face : related(body, KERNEL_FACE)) {
        double u[2], v[2];
        std::int32_t u_ends[2], v_ends[2], u_list = 0, v_list = 0, u_count = 0, v_count = 0,
                                           error = -1;
        kernel_entry_116(&face, u, v, u_ends, v_ends, &u_list, &u_count, &v_list, &v_count, &error);
        ASSERT_EQ(error, KERNEL_OK);
        // Two codes occur when the face covers the full turn: the direction is periodic, and a cut
        // is needed as well.
        if (u_count == 2) {
            std::int32_t codes[2] = {};
            const std::int32_t first = 1;
            kernel_entry_123(&u_list, &first, &u_count, codes, &error);
            EXPECT_EQ(codes[0], KERNEL_PERIODIC);
            EXPECT_EQ(codes[1], KERNEL_CUT_NEEDED);
            ++cut_faces;
        }
        kernel_entry_086(&u_list, &error);
        kernel_entry_086(&v_list, &error);
    }
    EXPECT_EQ(cut_faces, 1);  // the side; the flat ends are planes
}

// The normal of a face must point out of the solid whichever way the surface below it faces, so
// its sign is tested at the middle of each face.
TEST_F(KernelGeometry, NormalsFollowTheFaceSense) {
    const kernel_tag body = cylinder_body(1, 2);
    for (const kernel_tag face : related(body, KERNEL_FACE)) {
        double u[2], v[2];
        std::int32_t error = -1;
        kernel_entry_109(&face, u, v, &error);
        // On the side the middle of the box lies halfway up. On a flat end it is away from the
        // rim.
        const double uv[2] = {(u[0] + u[1]) / 2, (v[0] + v[1]) / 2};
        Vec point{}, normal{}, du{}, dv{};
        std::int32_t defined = 0;
        kernel_entry_186(&face, uv, point.data(), normal.data(), &defined, du.data(), dv.data(),
                         &error);
        ASSERT_EQ(error, KERNEL_OK);
        ASSERT_EQ(defined, 1);
        // Outward from the solid: away from the axis on the side, along z at the ends.
        const Vec centre{0, 0, point[2] < 1e-9 ? 0.0 : point[2] > 2 - 1e-9 ? 2.0 : point[2]};
        const Vec outward = add(point, centre, -1);
        // At the ends the last term carries the sign along z. On the bottom a normal of (0, 0, -1)
        // gives -1 * -1 = 1, while on the side this term is 0 and the radial part decides.
        const double along = normal[0] * outward[0] + normal[1] * outward[1] +
                             normal[2] * (point[2] < 1e-9       ? -1
                                          : point[2] > 2 - 1e-9 ? 1
                                                                : 0);
        EXPECT_GT(along, 0) << "face " << face;
    }
}

TEST_F(KernelGeometry, EdgeCurvesAndBoundedCurves) {
    const kernel_tag body = cylinder_body(1, 2);
    std::int32_t circles = 0;
    for (const kernel_tag edge : related(body, KERNEL_EDGE)) {
        const std::int32_t flag = 1;
        std::int32_t curve = 0, kind = 0, sense = 0, error = -1;
        Vec start{}, end{};
        double t0 = -1, t1 = -1;
        kernel_entry_175(&edge, &flag, &curve, &kind, start.data(), &t0, end.data(), &t1, &sense,
                         &error);
        ASSERT_EQ(error, KERNEL_OK);
        EXPECT_EQ(sense, 1);
        // The seam is not a circle and is left out of the checks that follow.
        if (kind != KERNEL_CIRCLE) continue;
        ++circles;
        // A closed edge runs over the whole circle, so start and end are the same point although
        // their parameters differ by 2 pi.
        EXPECT_DOUBLE_EQ(t0, 0);
        EXPECT_DOUBLE_EQ(t1, 2 * PI);
        expect_near(start, end, 1e-12, "a closed edge");

        // Half of it as a curve of its own on the circle.
        std::int32_t half = 0;
        const double a = 0, b = PI;
        // The bounds are parameters on the edge's curve, so 0 to pi is half the circle.
        kernel_entry_081(&edge, &a, &b, &half, &error);
        ASSERT_EQ(error, KERNEL_OK);
        std::int32_t basis = 0, space_curve = -1, surface = -1;
        double u0 = 0, u1 = 0;
        // A bounded curve gives back the curve it lies on and its range there. The half has to
        // rest on the circle itself, not on a copy made into another kind.
        kernel_entry_197(&half, &basis, &u0, &u1, &space_curve, &surface, &error);
        ASSERT_EQ(error, KERNEL_OK);
        std::int32_t record[3] = {}, count = 0;
        const std::int32_t key = 5;
        kernel_entry_102(&half, &key, record, &count, &error);
        EXPECT_EQ(record[2], KERNEL_BOUNDED_CURVE);
        kernel_entry_102(&basis, &key, record, &count, &error);
        EXPECT_EQ(record[2], KERNEL_CIRCLE);
        EXPECT_DOUBLE_EQ(u0, 0);
        EXPECT_DOUBLE_EQ(u1, PI);
        EXPECT_EQ(space_curve, 0);
        // The order matters: the basis is refused while the half that owns it exists, and then the
        // half itself is accepted.
        kernel_entry_086(&basis, &error);
        EXPECT_EQ(error, KERNEL_OWNED);
        kernel_entry_086(&half, &error);
        EXPECT_EQ(error, KERNEL_OK);
    }
    EXPECT_EQ(circles, 2);

    // A line bounded by two parameters through a real list; an interval it cannot have.
    const double p[3] = {0, 0, 0}, d[3] = {1, 0, 0};
    std::int32_t line = 0, list = 0, bounded = -7, error = -1;
    kernel_entry_059(p, d, &line, &error);
    const std::int32_t reals = KERNEL_LIST_REALS, at_end = 0, two = 2, one = 1;
    // The list has to be made and filled before entry 32 can read its bounds. The option code
    // tells how the list is to be understood.
    kernel_entry_060(&reals, &list, &error);
    const double range[2] = {0.5, 1.5};
    kernel_entry_205(&list, &at_end, &two, range, &error);
    const std::int32_t option = KERNEL_BOUND_BY_PARAMETERS;
    kernel_entry_032(&line, &one, &option, &list, &bounded, &error);
    ASSERT_EQ(error, KERNEL_OK);
    double ends[2] = {}, none[2] = {};
    kernel_entry_109(&bounded, ends, none, &error);
    EXPECT_DOUBLE_EQ(ends[0], 0.5);
    EXPECT_DOUBLE_EQ(ends[1], 1.5);
    std::int32_t unbounded = -7;
    const std::int32_t no_options = 0;
    // Without options the line would keep its infinite range, which cannot be bounded. The output
    // keeps -7, so a refusal writes nothing.
    kernel_entry_032(&line, &no_options, nullptr, nullptr, &unbounded, &error);
    EXPECT_EQ(error, KERNEL_CANNOT_BOUND);
    EXPECT_EQ(unbounded, -7);
}

TEST_F(KernelGeometry, SheetsBoundedOnSurfaces) {
    const Vec o{0, 0, 0}, z{0, 0, 1};
    const double radius = 1;
    std::int32_t plane = 0, sphere = 0, error = -1;
    kernel_entry_063(o.data(), z.data(), &plane, &error);
    kernel_entry_076(o.data(), &radius, &sphere, &error);
    // Makes two real lists, the u range first and the v range second, and returns their handles
    // side by side, so that data() can be passed as the entry's array of lists.
    auto ranges = [](double a0, double a1, double b0, double b1) {
        std::array<std::int32_t, 2> lists{};
        const std::int32_t reals = KERNEL_LIST_REALS, at_end = 0, two = 2;
        std::int32_t error = -1;
        const double a[2] = {a0, a1}, b[2] = {b0, b1};
        kernel_entry_060(&reals, &lists[0], &error);
        kernel_entry_205(&lists[0], &at_end, &two, a, &error);
        kernel_entry_060(&reals, &lists[1], &error);
        kernel_entry_205(&lists[1], &at_end, &two, b, &error);
        return lists;
    };
    const std::int32_t no_options = 0;
    std::int32_t sheet = 0;
    const auto square = ranges(-1, 1, -2, 2);
    // For a surface the two ranges are passed with an option count of 0, unlike the line above,
    // whose list comes with an option code.
    kernel_entry_032(&plane, &no_options, nullptr, square.data(), &sheet, &error);
    ASSERT_EQ(error, KERNEL_OK);
    std::int32_t type = 0;
    kernel_entry_095(&sheet, &type, &error);
    EXPECT_EQ(type, KERNEL_SHEET);
    double box[6] = {};
    kernel_entry_094(&sheet, box, &error);
    // The box holds the three lowest coordinates and then the three highest, so [0] is the least x
    // and [4] the greatest y. With u and v swapped they would be -2 and 1.
    EXPECT_NEAR(box[0], -1, 1e-9);
    EXPECT_NEAR(box[4], 2, 1e-9);
    std::int32_t beyond = -7;
    // v up to 2 goes past the pole at pi/2, about 1.571, so the range leaves the sphere and no
    // sheet is made.
    const auto past_the_pole = ranges(0, 1, 0, 2);
    kernel_entry_032(&sphere, &no_options, nullptr, past_the_pole.data(), &beyond, &error);
    EXPECT_EQ(error, KERNEL_CANNOT_BOUND);
    EXPECT_EQ(beyond, -7);
}

TEST_F(KernelGeometry, BoxesAndExtremePoints) {
    const kernel_tag box = box_body(1, 2, 3);
    double extent[6] = {};
    std::int32_t error = -1;
    kernel_entry_094(&box, extent, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const double expected[6] = {0, 0, 0, 1, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(extent[i], expected[i], 1e-9) << i;

    // Direction is the one to go furthest along; second and third settle ties among the points
    // that are equally far.
    struct Case {
        kernel_tag tag;
        Vec direction, second, third, point;
    };
    const double r = 1;
    std::int32_t sphere = 0;
    const Vec centre{0, 0, 0};
    kernel_entry_076(centre.data(), &r, &sphere, &error);
    // Going up ends on the whole top face of the box, so the other directions decide: +x and +y
    // give (1, 2, 3), -x and -y give (0, 0, 3). Along (1, 1, 1) the corner (1, 2, 3) wins alone.
    // On the unit sphere (1, 1, 0) gives that direction at unit length.
    const Case cases[] = {
        {box, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 2, 3}},
        {box, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 3}},
        {box, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {1, 2, 3}},
        {sphere, {1, 1, 0}, {0, 0, 1}, {1, 0, 0}, {M_SQRT1_2, M_SQRT1_2, 0}},
    };
    for (const Case& c : cases) {
        Vec point{};
        std::int32_t on = -1;
        kernel_entry_104(&c.tag, c.direction.data(), c.second.data(), c.third.data(), point.data(),
                         &on, &error);
        ASSERT_EQ(error, KERNEL_OK);
        expect_near(point, c.point, 1e-6, "extreme point");
    }
    const Vec p{0, 0, 0}, d{1, 0, 0};
    std::int32_t line = 0;
    kernel_entry_059(p.data(), d.data(), &line, &error);
    // Preset to -7 to show that the refused call leaves the box as it was.
    double untouched[6] = {-7, -7, -7, -7, -7, -7};
    kernel_entry_094(&line, untouched, &error);
    EXPECT_EQ(error, KERNEL_NOT_APPLICABLE);  // an unbounded line has no box
    EXPECT_EQ(untouched[0], -7);
}

TEST_F(KernelGeometry, RefusedConstructions) {
    const Vec o{0, 0, 0}, zero{0, 0, 0}, z{0, 0, 1};
    // One bad value for each construction: a negative or zero radius, and a cone angle of a right
    // angle, at which the cone would open out flat.
    const double negative = -1, flat = 0, positive = 1, steep = M_PI / 2;
    std::int32_t out = -7, error = 0;
    kernel_entry_034(o.data(), z.data(), &negative, &out, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    // A direction of length zero cannot be brought to unit length, so no line can be made from it.
    kernel_entry_059(o.data(), zero.data(), &out, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    kernel_entry_041(o.data(), z.data(), &flat, &out, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    kernel_entry_037(o.data(), z.data(), &positive, &steep, &out, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    // The larger radius is valid here, so the refusal must come from the negative smaller one.
    kernel_entry_080(o.data(), z.data(), &positive, &negative, &out, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    // All five calls share this output, so one check at the end shows that none of them wrote a
    // tag.
    EXPECT_EQ(out, -7);
}

}  // namespace
