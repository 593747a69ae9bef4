// Faces as B-spline surfaces: approximations measured by sampling against the kernel's own
// surfaces, fits of a degree with their patches and edges, the size measure, and the data of
// derived and offset surfaces.
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::cylinder_body;
using kernel_testing::face_of_kind;
using kernel_testing::KernelTest;
using kernel_testing::list_reals;
using kernel_testing::list_tags;
using kernel_testing::related;

// Checks the conversion of faces to B-spline surfaces by measuring the results instead of
// comparing stored numbers. A kernel call fills handles and counts, SplineData turns them back
// into a modelling-library surface, and largest_distance samples that surface against the one the
// face lies on. For fits by degree, fit builds the option lists, makes the call and reads the
// result lists, so the tests can compare patches, edges and errors. The remaining tests check the
// size measure and the data of periodic, derived and offset surfaces, with refused calls beside
// accepted ones.
class KernelFitting : public KernelTest {};

// A surface made again from the B-spline data of kernel_bsurface_data's outputs.
struct SplineData {
    // Controls, u_knots, v_knots and codes are handles of kernel lists, to be read with list_reals
    // or list_tags; the others are plain numbers. They start at 0, which lets a test show that a
    // refused call made no list.
    std::int32_t controls = 0, dimension = 0, u_order = 0, v_order = 0, u_count = 0, v_count = 0,
                 u_knots = 0, v_knots = 0, codes = 0, code_count = 0;

    // Needs the outputs of a successful call, since it reads the lists through their handles. The
    // constructor gets no periodic flags, so the data are taken as non-periodic in both
    // directions.
    Handle(Geom_BSplineSurface) surface() const {
        const std::vector<double> values = list_reals(controls);
        // The library's arrays count from 1 while the kernel's lists count from 0, hence the
        // shifts by one below.
        TColgp_Array2OfPnt poles(1, u_count, 1, v_count);
        TColStd_Array2OfReal weights(1, u_count, 1, v_count);
        for (int j = 0; j < v_count; ++j)
            for (int i = 0; i < u_count; ++i) {
                // Controls run along u first, then v, with dimension numbers apiece. With u_count
                // 4 and dimension 4, the control at i = 1, j = 2 starts at (2 * 4 + 1) * 4 = 36.
                const double* c = &values[static_cast<std::size_t>((j * u_count + i) * dimension)];
                poles(i + 1, j + 1) = gp_Pnt(c[0], c[1], c[2]);
                // A fourth number is the weight; with dimension 3 the weight is 1. The first three
                // numbers go into the pole as they stand, with no division by the weight.
                weights(i + 1, j + 1) = dimension == 4 ? c[3] : 1.0;
            }
        // Turns a flat knot list into distinct values and how often they repeat: 0, 0, 0, 1, 1, 1
        // becomes knots 0, 1 with multiplicities 3, 3. The library's constructor wants this form.
        auto compress = [](const std::vector<double>& flat, std::vector<double>* knots,
                           std::vector<int>* mults) {
            for (const double k : flat) {
                // The comparison is exact, so repeats must be the same double. Two knots a
                // rounding error apart would become two knots of multiplicity 1.
                if (!knots->empty() && knots->back() == k) {
                    ++mults->back();
                } else {
                    knots->push_back(k);
                    mults->push_back(1);
                }
            }
        };
        std::vector<double> uk, vk;
        std::vector<int> um, vm;
        compress(list_reals(u_knots), &uk, &um);
        compress(list_reals(v_knots), &vk, &vm);
        // These arrays get their size when they are made, so the knots have to be compressed
        // first.
        TColStd_Array1OfReal u_values(1, static_cast<int>(uk.size())),
            v_values(1, static_cast<int>(vk.size()));
        TColStd_Array1OfInteger u_mults(1, static_cast<int>(um.size())),
            v_mults(1, static_cast<int>(vm.size()));
        for (std::size_t i = 0; i < uk.size(); ++i) {
            u_values(static_cast<int>(i) + 1) = uk[i];
            u_mults(static_cast<int>(i) + 1) = um[i];
        }
        for (std::size_t i = 0; i < vk.size(); ++i) {
            v_values(static_cast<int>(i) + 1) = vk[i];
            v_mults(static_cast<int>(i) + 1) = vm[i];
        }
        // The degree is the order less one. The constructor raises an exception when poles,
        // multiplicities and degree do not agree, so inconsistent kernel data fail here and not
        // later in the measuring.
        return new Geom_BSplineSurface(poles, weights, u_values, v_values, u_mults, v_mults,
                                       u_order - 1, v_order - 1);
    }
};

// The largest distance of the spline's points over the face's parameter box from the face's
// surface as the kernel holds it.
double largest_distance(kernel_tag face, const Geom_BSplineSurface& spline) {
    std::int32_t code = 0;
    const Surface* surface = surface_or_face_surface(face, &code);
    double u[2], v[2];
    std::int32_t error = -1;
    // Fills u and v with the low and high ends of the face's parameter box; both the samples and
    // the search range below come from it.
    kernel_entry_109(&face, u, v, &error);
    double largest = 0;
    // Sixteen steps a way give 17 x 17 = 289 samples, the borders of the box included. The result
    // is the largest distance among these samples, so a peak between them can go unseen.
    constexpr int n = 16;
    // Feet are looked for a little beyond the box (within the surface's own bounds).
    double su0 = 0, su1 = 0, sv0 = 0, sv1 = 0;
    surface->surface->Bounds(su0, su1, sv0, sv1);
    GeomAPI_ProjectPointOnSurf on;
    // The margin lets a sample on the border find a foot that falls just outside the box. For u
    // from 0 to 2 on a torus, whose own bounds are 0 and 2 pi, feet are looked for from 0 to 3.
    on.Init(surface->surface, std::max(su0, u[0] - 1), std::min(su1, u[1] + 1),
            std::max(sv0, v[0] - 1), std::min(sv1, v[1] + 1));
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            // The spline is evaluated at the face's own parameters, so it must cover the same box.
            // The distance is taken to the nearest foot, so a different spacing of the parameters
            // inside the box does not count as an error.
            on.Perform(spline.Value(u[0] + (u[1] - u[0]) * i / n, v[0] + (v[1] - v[0]) * j / n));
            // A projection without a foot counts as 1e9, so it fails the caller's bound instead of
            // passing as a distance of zero.
            largest = std::max(largest, on.NbPoints() > 0 ? on.LowerDistance() : 1e9);
        }
    return largest;
}

// A piece of a torus of radii 3 and 1, with u from 0 to 2 and v from 0.5 to 3. Both ranges are
// shorter than a full turn, so the face closes in neither direction. It is registered as a body,
// and the tag of that body's face is returned.
kernel_tag torus_face() {
    const Handle(Geom_Surface) torus = new Geom_ToroidalSurface(gp_Ax3(), 3, 1);
    return related(body_register(BRepBuilderAPI_MakeFace(torus, 0, 2, 0.5, 3, 1e-7).Face()),
                   KERNEL_FACE)[0];
}

// A B-spline face and a cylinder face (and a torus piece) approximated within each tolerance.
TEST_F(KernelFitting, ApproximationsKeepWithinTheTolerance) {
    struct Case {
        const char* what;
        // A function rather than a tag, so the body is built when its case runs, inside the loop.
        std::function<kernel_tag()> face;
        double tolerance;
    };
    // The same cylinder is asked for at 1e-3 and at 1e-7, which shows that the tolerance given is
    // really followed.
    const Case cases[] = {
        {"B-spline", [] { return related(kernel_testing::bspline_sheet_body(), KERNEL_FACE)[0]; },
         1e-6},
        {"cylinder, coarse", [] { return face_of_kind(cylinder_body(1, 2), KERNEL_CYLINDER); },
         1e-3},
        {"cylinder, fine", [] { return face_of_kind(cylinder_body(1, 2), KERNEL_CYLINDER); }, 1e-7},
        {"torus", torus_face, 1e-5},
    };
    for (const Case& c : cases) {
        const kernel_tag face = c.face();
        SplineData data;
        std::int32_t error = -1;
        kernel_face_bspline_approximate(&face, &c.tolerance, &data.controls, &data.dimension,
                                        &data.u_order, &data.v_order, &data.u_count, &data.v_count,
                                        &data.u_knots, &data.v_knots, &data.codes, &data.code_count,
                                        &error);
        // Stops the test here on failure, because surface() below would otherwise read lists that
        // were not made.
        ASSERT_EQ(error, KERNEL_OK) << c.what;
        // One code for u and one for v, present even when a direction has nothing to mark.
        EXPECT_EQ(data.code_count, 2);
        const double largest = largest_distance(face, *data.surface());
        EXPECT_LT(largest, c.tolerance) << c.what;
    }
    // A zero tolerance is refused as an argument, before any list is made: the control handle
    // keeps the 0 it started with.
    const double none = 0;
    const kernel_tag face = face_of_kind(cylinder_body(), KERNEL_CYLINDER);
    SplineData data;
    std::int32_t error = -1;
    kernel_face_bspline_approximate(&face, &none, &data.controls, &data.dimension, &data.u_order,
                                    &data.v_order, &data.u_count, &data.v_count, &data.u_knots,
                                    &data.v_knots, &data.codes, &data.code_count, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(data.controls, 0);
    // A tolerance far below what doubles carry is not met, and nothing is made.
    const double tiny = 1e-300;
    const kernel_tag torus = torus_face();
    // A fresh struct, so that a control handle of 0 afterwards tells about this call and not an
    // earlier one.
    SplineData unmet;
    kernel_face_bspline_approximate(&torus, &tiny, &unmet.controls, &unmet.dimension,
                                    &unmet.u_order, &unmet.v_order, &unmet.u_count, &unmet.v_count,
                                    &unmet.u_knots, &unmet.v_knots, &unmet.codes, &unmet.code_count,
                                    &error);
    EXPECT_EQ(error, KERNEL_TOLERANCE_NOT_MET);
    EXPECT_EQ(unmet.controls, 0);
}

// A periodic direction is marked 13717 (u) or 13718 (v) in the codes of the surface data.
TEST_F(KernelFitting, PeriodicDirectionsAreMarked) {
    // Four poles round the unit circle at quarter turns, repeated at heights 1, 2 and 3. For i = 1
    // to 4 they stand at (0, 1), (-1, 0), (0, -1) and (1, 0).
    TColgp_Array2OfPnt poles(1, 4, 1, 3);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j)
            poles(i, j) = gp_Pnt(std::cos(i * M_PI / 2), std::sin(i * M_PI / 2), j);
    // In a periodic direction the multiplicities without the last one must add up to the number of
    // poles: five single knots give 4. In v, which is not periodic, they add up to poles + degree
    // + 1: 3 + 3 = 3 + 2 + 1.
    TColStd_Array1OfReal u_knots(1, 5), v_knots(1, 2);
    TColStd_Array1OfInteger u_mults(1, 5), v_mults(1, 2);
    for (int i = 1; i <= 5; ++i) {
        u_knots(i) = i - 1;
        u_mults(i) = 1;
    }
    v_knots(1) = 0;
    v_knots(2) = 1;
    v_mults(1) = v_mults(2) = 3;
    const Handle(Geom_BSplineSurface) ring = new Geom_BSplineSurface(
        poles, u_knots, v_knots, u_mults, v_mults, 3, 2, /*UPeriodic=*/true, false);
    const kernel_tag surface = surface_register(ring, 0);
    SplineData data;
    std::int32_t error = -1;
    kernel_bsurface_data(&surface, &data.controls, &data.dimension, &data.u_order, &data.v_order,
                         &data.u_count, &data.v_count, &data.u_knots, &data.v_knots, &data.codes,
                         &data.code_count, &error);
    ASSERT_EQ(error, KERNEL_OK);
    // The u code comes first. The open v direction still has its place in the list, holding 0.
    EXPECT_EQ(list_tags(data.codes), (std::vector<std::int32_t>{KERNEL_U_PERIODIC, 0}));
}

// What one call of kernel_face_fit gave. The three vectors are filled on success and stay empty
// otherwise; entry i of edges, items and kinds belong together.
struct Fit {
    std::int32_t error = -1;
    kernel_tag result = 0;
    std::int32_t pieces = 0;
    std::vector<kernel_tag> edges, items;
    std::vector<std::int32_t> kinds;
};
// Runs one fit and collects its outputs. The codes can be replaced, so a test can leave an option
// out or pass an unknown one.
Fit fit(kernel_tag face, std::int32_t degree, double tolerance,
        std::vector<std::int32_t> codes = {13904, 13905, 13912, 13903, 13902, 13901}) {
    std::vector<std::int32_t> values;
    // Values run parallel to codes. The two tolerances travel as lists of one real, the edge
    // tolerance being a tenth of the other (1e-6 gives 1e-7); other codes get 0.
    for (const std::int32_t code : codes)
        values.push_back(code == KERNEL_FIT_TOLERANCE        ? list_of_reals({tolerance})
                         : code == KERNEL_FIT_EDGE_TOLERANCE ? list_of_reals({tolerance / 10})
                                                             : 0);
    const auto count = static_cast<std::int32_t>(codes.size());
    Fit out;
    std::int32_t edges = 0, items = 0, kinds = 0;
    kernel_face_fit(&face, &degree, &count, codes.data(), values.data(), &out.result, &out.pieces,
                    &edges, &items, &kinds, &out.error);
    // The list handles have a meaning only after success, so a refused fit is returned with its
    // error and empty vectors.
    if (out.error == KERNEL_OK) {
        out.edges = list_tags(edges);
        out.items = list_tags(items);
        out.kinds = list_tags(kinds);
    }
    return out;
}

// A cylinder's side fitted by cubic and sextic patches: fewer patches for the higher degree; a
// piece of a torus fits one sextic patch when the tolerance is loose enough. The fitted sheet
// keeps the face's edges.
TEST_F(KernelFitting, FitsByDegreeWithTheirEdges) {
    const kernel_tag face = face_of_kind(cylinder_body(1, 2), KERNEL_CYLINDER);
    const kernel_tag piece = torus_face();
    const Fit cubic = fit(face, 3, 1e-6), sextic = fit(face, 6, 1e-6), loose = fit(piece, 6, 1e-3);
    for (const Fit* f : {&cubic, &sextic, &loose}) {
        // Only the loose fit was made from the torus piece, so comparing addresses picks the right
        // source face, and below the right tolerance.
        const kernel_tag source = f == &loose ? piece : face;
        ASSERT_EQ(f->error, KERNEL_OK);
        std::int32_t type = 0, error = -1;
        kernel_entry_095(&f->result, &type, &error);
        EXPECT_EQ(type, KERNEL_SHEET);
        const kernel_tag fitted = related(f->result, KERNEL_FACE)[0];
        // Looking the face up by kind must give the same tag as the face list, which shows that
        // the sheet's face really lies on a B-spline.
        EXPECT_EQ(face_of_kind(f->result, KERNEL_BSURFACE), fitted);
        std::int32_t code = 0;
        const Surface* spline = surface_or_face_surface(fitted, &code);
        // Samples are taken over the source face's box, so the fitted spline must keep the
        // parameter range of the face it came from.
        EXPECT_LT(largest_distance(source, *Handle(Geom_BSplineSurface)::DownCast(spline->surface)),
                  f == &loose ? 1e-3 : 1e-6);
        // The sheet's edges, each with the coedge of the face it stems from.
        EXPECT_EQ(f->edges, related(f->result, KERNEL_EDGE));
        EXPECT_EQ(f->items.size(), f->edges.size());
        // Every item is expected to be a coedge; the loop below then checks that it belongs to the
        // source face and not to the new sheet.
        EXPECT_EQ(f->kinds, std::vector<std::int32_t>(f->edges.size(), KERNEL_COEDGE));
        const std::vector<kernel_tag> coedges = related(source, KERNEL_COEDGE);
        for (const kernel_tag item : f->items)
            EXPECT_NE(std::find(coedges.begin(), coedges.end(), item), coedges.end());
        std::int32_t valid = 0;
        const std::int32_t unused = 0;
        kernel_entry_105(&f->result, &valid, &unused, &unused, &error);
        EXPECT_EQ(valid, 1);
    }
    // At the same tolerance of 1e-6 the higher degree needs fewer patches. The cubic count must be
    // above 1, or there would be nothing to save.
    EXPECT_LT(sextic.pieces, cubic.pieces);
    EXPECT_GT(cubic.pieces, 1);
    EXPECT_EQ(loose.pieces, 1);
}

TEST_F(KernelFitting, RefusedFits) {
    const kernel_tag face = face_of_kind(cylinder_body(1, 2), KERNEL_CYLINDER);
    // Degree 4 is refused, while 3 and 6 are accepted above.
    EXPECT_EQ(fit(face, 4, 1e-3).error, KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(fit(face, 3, 1e-3, {13905}).error, KERNEL_BAD_ARGUMENT);  // no tolerance
    // A code the kernel does not know is an error even beside a valid tolerance; it is not
    // skipped.
    EXPECT_EQ(fit(face, 3, 1e-3, {13904, 13999}).error, KERNEL_BAD_ARGUMENT);
    // A body's tag in the face's place gives the error for a wrong kind, not the one for a bad
    // argument.
    EXPECT_EQ(fit(box_body(), 3, 1e-3).error, KERNEL_WRONG_KIND);
    // This tolerance is accepted as an argument, but the fit cannot reach it, hence another error
    // than above.
    EXPECT_EQ(fit(face, 3, 1e-13).error, KERNEL_TOLERANCE_NOT_MET);
}

// The size measure: across a closed edge, along a straight one, over a face's diagonal.
TEST_F(KernelFitting, SizeMeasures) {
    const kernel_tag drum = cylinder_body(1, 2);
    kernel_tag circle = 0, seam = 0;
    // The drum has two closed circles and the last one found is kept. Either will do, since both
    // have radius 1.
    for (const kernel_tag edge : related(drum, KERNEL_EDGE)) {
        std::int32_t kind = 0, error = -1;
        kernel_entry_101(&edge, &kind, &error);
        if (kind == KERNEL_EDGE_CLOSED) circle = edge;
        if (kind == KERNEL_EDGE_SEAM) seam = edge;
    }
    const kernel_tag box = box_body(1, 2, 3);
    const kernel_tag side = face_of_kind(box, KERNEL_PLANE);
    double u[2], v[2];
    std::int32_t error = -1;
    kernel_entry_109(&side, u, v, &error);
    // Parameters on a plane are lengths, so the diagonal of the parameter box is the diagonal of
    // the face. Taking it from the face itself makes it unimportant which of the box's sides was
    // found.
    const double diagonal = std::hypot(u[1] - u[0], v[1] - v[0]);
    struct Case {
        kernel_tag entity;
        std::vector<double> part;
        double measure;
    };
    // Nine tenths of a unit circle is measured by its chord, 2 sin(0.9 pi), about 0.618, and a
    // whole circle gives 0 because its ends meet. The seam of length 2 gives 0.9 * 2 = 1.8.
    const Case cases[] = {
        {circle, {0.9}, 2 * std::sin(0.9 * M_PI)},
        {circle, {}, 0},
        {seam, {0.9}, 1.8},
        {seam, {}, 2},
        {side, {0.9}, 0.9 * diagonal},
    };
    for (const Case& c : cases) {
        // One code for each part given: an empty part makes an empty option list, and the whole
        // entity is measured.
        const std::vector<std::int32_t> codes(c.part.size(), KERNEL_MEASURE_PART);
        const auto count = static_cast<std::int32_t>(codes.size());
        double measure = -1;
        kernel_face_measure(&c.entity, &count, codes.data(), c.part.data(), &measure, &error);
        ASSERT_EQ(error, KERNEL_OK);
        EXPECT_NEAR(measure, c.measure, 1e-12);
    }
    const std::int32_t one = 1, other = 14003;
    const double zero = 0, part = 0.9;
    double measure = -1;
    // A part of zero is refused, and so is an unknown code below. Neither call may write the
    // measure, which is still -1 at the end.
    kernel_face_measure(&circle, &one, &KERNEL_MEASURE_PART, &zero, &measure, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    kernel_face_measure(&circle, &one, &other, &part, &measure, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(measure, -1);
}

// Derived surfaces give their basis curves and frames; offset surfaces their base and offset.
TEST_F(KernelFitting, DerivedAndOffsetSurfaces) {
    // Points from (2.2, 0, 1) to (3, 0, 5). They lie in the plane y = 0, across the direction of
    // extrusion, and clear of the z axis that the revolution turns about.
    TColgp_Array1OfPnt points(1, 5);
    for (int i = 1; i <= 5; ++i) points(i) = gp_Pnt(2 + 0.2 * i, 0, i);
    const Handle(Geom_Curve) basis(GeomAPI_PointsToBSpline(points).Curve());
    const kernel_tag extrusion =
        surface_register(new Geom_SurfaceOfLinearExtrusion(basis, gp_Dir(0, 1, 0)), 0);
    const kernel_tag revolution = surface_register(
        new Geom_SurfaceOfRevolution(basis, gp_Ax1(gp_Pnt(0, 0, 1), gp_Dir(0, 0, 1))), 0);
    const kernel_tag flat = surface_register(new Geom_Plane(gp_Pln()), 0);
    const kernel_tag offset =
        surface_register(new Geom_OffsetSurface(new Geom_Plane(gp_Pln()), 2.5), 0);

    std::int32_t reals = 0, bases = 0, orientation = 0, error = -1;
    kernel_derived_surface_lists(&extrusion, &reals, &bases, &orientation, &error);
    ASSERT_EQ(error, KERNEL_OK);
    // For an extrusion the reals are just its direction.
    EXPECT_EQ(list_reals(reals), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(orientation, 1);
    const std::vector<kernel_tag> basis_tags = list_tags(bases);
    ASSERT_EQ(basis_tags.size(), 1u);
    std::int32_t record[3], count = 0;
    // With key 5 the third number of the record is the entity's kind, here and in the later calls.
    const std::int32_t key = 5;
    kernel_entry_102(&basis_tags[0], &key, record, &count, &error);
    EXPECT_EQ(record[2], KERNEL_BCURVE);
    // The basis is made once and kept with the surface.
    kernel_derived_surface_lists(&extrusion, &reals, &bases, &orientation, &error);
    EXPECT_EQ(list_tags(bases), basis_tags);

    kernel_derived_surface_lists(&revolution, &reals, &bases, &orientation, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::vector<double> frame = list_reals(reals);
    // A revolution gives twelve reals; the first six are the point on the axis, (0, 0, 1), and its
    // direction, (0, 0, 1).
    ASSERT_EQ(frame.size(), 12u);
    EXPECT_EQ(std::vector<double>(frame.begin(), frame.begin() + 6),
              (std::vector<double>{0, 0, 1, 0, 0, 1}));

    // A plane and an offset surface both have no basis curve to give, so they are refused as the
    // wrong kind.
    for (const kernel_tag other : {flat, offset}) {
        kernel_derived_surface_lists(&other, &reals, &bases, &orientation, &error);
        EXPECT_EQ(error, KERNEL_WRONG_KIND);
    }
    std::int32_t base = 0;
    double distance = 0;
    kernel_surface_4008_data(&offset, &base, &distance, &orientation, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(distance, 2.5);
    EXPECT_EQ(orientation, 1);
    // The base comes back as a tag of its own that can be asked for its kind like any other
    // entity.
    kernel_entry_102(&base, &key, record, &count, &error);
    EXPECT_EQ(record[2], KERNEL_PLANE);
    kernel_surface_4008_data(&flat, &base, &distance, &orientation, &error);
    EXPECT_EQ(error, KERNEL_WRONG_KIND);
    // This call takes the bases before the reals, the other way round from
    // kernel_derived_surface_lists.
    kernel_surface_4007_data(&flat, &bases, &reals, &orientation, &error);
    EXPECT_EQ(error, KERNEL_WRONG_KIND);
    // A number that no entity here carries gives the error for a bad tag, which is told apart from
    // a live tag of the wrong kind.
    const kernel_tag dead = 999999;
    kernel_surface_4007_data(&dead, &bases, &reals, &orientation, &error);
    EXPECT_EQ(error, KERNEL_BAD_TAG);
}

}  // namespace
