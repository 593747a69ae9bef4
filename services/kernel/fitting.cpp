// Faces as B-spline surfaces: a face approximated within a tolerance
// (kernel_face_bspline_approximate), fitted by polynomial patches of a given degree into a sheet
// of its own (kernel_face_fit), the size measure that sets the fit's tolerance
// (kernel_face_measure), and the data of derived and offset surfaces
// (kernel_derived_surface_lists, kernel_surface_4007_data, kernel_surface_4008_data).
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert_ApproxSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>

#include <algorithm>
#include <cmath>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"

namespace {

// The most knot spans in each direction, and the highest degree, of an approximation.
constexpr int APPROX_SEGMENTS = 200;
constexpr int APPROX_DEGREE = 14;
// Samples per direction when a surface and its approximation are compared.
constexpr int SAMPLES = 24;

// A face of a body (or a surface standing for itself) with the parameter box it covers.
struct FaceSpan {
    TopoDS_Face face;  // null for a free surface
    Handle(Geom_Surface) surface;
    std::int32_t kind = 0;
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
};

std::int32_t face_span_of(kernel_tag tag, FaceSpan* span) {
    std::int32_t code = KERNEL_OK;
    if (tag_kind(tag) == kobj::face) {
        TopoRef ref{};
        if (!topo_of(tag, &ref, &code)) return code;
        span->face = TopoDS::Face(ref.item().shape);
        const Surface* surface = face_surface_of(tag, &code);
        if (surface == nullptr) return code;
        span->surface = surface->surface;
        span->kind = surface->kind;
        BRepTools::UVBounds(span->face, span->u0, span->u1, span->v0, span->v1);
        return KERNEL_OK;
    }
    const Surface* surface = surface_of(tag, &code);
    if (surface == nullptr) return code;
    if (!surface_is_bounded(*surface->surface)) return KERNEL_CANNOT_BOUND;
    span->surface = surface->surface;
    span->kind = surface->kind;
    surface->surface->Bounds(span->u0, span->u1, span->v0, span->v1);
    return KERNEL_OK;
}

// The largest distance between a surface and its spline over a grid of the box.
double deviation(const FaceSpan& span, const Geom_BSplineSurface& spline) {
    double largest = 0;
    for (int i = 0; i <= SAMPLES; ++i)
        for (int j = 0; j <= SAMPLES; ++j) {
            const double u = span.u0 + (span.u1 - span.u0) * (i + 0.5 * (j % 2)) / (SAMPLES + 0.5);
            const double v = span.v0 + (span.v1 - span.v0) * (j + 0.5 * (i % 2)) / (SAMPLES + 0.5);
            largest = std::max(largest, span.surface->Value(u, v).Distance(spline.Value(u, v)));
        }
    return largest;
}

// A polynomial spline of degree at most `degree` over the face's box, following the surface's own
// parameters (so that curves in its parameter space stay where they were); null when none keeps
// within the tolerance.
Handle(Geom_BSplineSurface) polynomial_fit(const FaceSpan& span, double tolerance, int degree) {
    // No fit in doubles gets nearer than this, and the approximation breaks down when asked to.
    constexpr double NEAREST_FIT = 1e-15;
    if (!(tolerance >= NEAREST_FIT)) return nullptr;
    const Handle(Geom_Surface) part =
        new Geom_RectangularTrimmedSurface(span.surface, span.u0, span.u1, span.v0, span.v1);
    GeomConvert_ApproxSurface approximation(part, tolerance, GeomAbs_C1, GeomAbs_C1, degree, degree,
                                            APPROX_SEGMENTS, 1);
    if (!approximation.HasResult() || approximation.MaxError() > tolerance) return nullptr;
    const Handle(Geom_BSplineSurface) spline = approximation.Surface();
    return deviation(span, *spline) <= tolerance ? spline : nullptr;
}

// The spline of a face within a tolerance: its own surface's piece for a B-spline, otherwise a
// polynomial approximation.
std::int32_t spline_of_face(const FaceSpan& span, double tolerance,
                            Handle(Geom_BSplineSurface) * out) {
    if (!(tolerance > 0)) return KERNEL_BAD_ARGUMENT;
    if (span.kind == KERNEL_BSURFACE) {
        const Handle(Geom_BSplineSurface) piece =
            Handle(Geom_BSplineSurface)::DownCast(span.surface->Copy());
        if (!piece->IsUPeriodic() && !piece->IsVPeriodic())
            piece->Segment(span.u0, span.u1, span.v0, span.v1);
        *out = piece;
        return KERNEL_OK;
    }
    *out = polynomial_fit(span, tolerance, APPROX_DEGREE);
    return out->IsNull() ? KERNEL_TOLERANCE_NOT_MET : KERNEL_OK;
}

// The number of polynomial patches of a spline: its knot spans in u times those in v.
std::int32_t patches_of(const Geom_BSplineSurface& spline) {
    return (spline.NbUKnots() - 1) * (spline.NbVKnots() - 1);
}

// The fit options: 13904 the tolerance of the surface (a real list, required), 13903 the
// tolerance of its edges (default the same); 13901, 13902, 13905 and 13912 ask nothing more of
// this kernel, whose fits are always polynomial.
std::int32_t fit_options(std::int32_t count, const std::int32_t* codes, const std::int32_t* values,
                         double* surface_tolerance, double* edge_tolerance) {
    if (count < 0 || (count > 0 && (codes == nullptr || values == nullptr)))
        return KERNEL_BAD_ARGUMENT;
    *surface_tolerance = 0;
    *edge_tolerance = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        switch (codes[i]) {
            case KERNEL_FIT_TOLERANCE:
            case KERNEL_FIT_EDGE_TOLERANCE: {
                std::int32_t code = KERNEL_OK;
                const List* list = list_of(values[i], &code);
                if (list == nullptr) return code;
                if (list->kind != KERNEL_LIST_REALS || list->reals.empty())
                    return KERNEL_BAD_ARGUMENT;
                (codes[i] == KERNEL_FIT_TOLERANCE ? *surface_tolerance : *edge_tolerance) =
                    list->reals[0];
                break;
            }
            case KERNEL_APPROX_POLYNOMIAL:
            case KERNEL_APPROX_FORM:
            case 13905:
            case 13912:
                break;
            default:
                return KERNEL_BAD_ARGUMENT;
        }
    }
    if (!(*surface_tolerance > 0)) return KERNEL_BAD_ARGUMENT;
    if (!(*edge_tolerance > 0)) *edge_tolerance = *surface_tolerance;
    return KERNEL_OK;
}

// A copy of the face on the fitted spline: its edges keep their curves, and their curves in the
// parameter space carry over, the spline following the surface's parameters. The spline lies
// where the face is (the kernel's surfaces carry the face's place).
TopoDS_Face face_on(const TopoDS_Face& face, const Handle(Geom_BSplineSurface) & spline,
                    double tolerance, BRepBuilderAPI_Copy* copy) {
    copy->Perform(face, /*copyGeom=*/Standard_True, /*copyMesh=*/Standard_False);
    const TopoDS_Face fitted = TopoDS::Face(copy->Shape());
    const TopoDS_Face forward = TopoDS::Face(fitted.Oriented(TopAbs_FORWARD));
    struct OnFace {
        TopoDS_Edge edge;                    // forward
        Handle(Geom2d_Curve) first, second;  // second: the other side of a seam
        double f = 0, l = 0;
    };
    std::vector<OnFace> kept;
    TopTools_IndexedMapOfShape seen;
    for (TopExp_Explorer it(forward, TopAbs_EDGE); it.More(); it.Next()) {
        if (seen.Contains(it.Current())) continue;
        seen.Add(it.Current());
        OnFace on;
        on.edge = TopoDS::Edge(it.Current().Oriented(TopAbs_FORWARD));
        on.first = BRep_Tool::CurveOnSurface(on.edge, forward, on.f, on.l);
        if (BRep_Tool::IsClosed(on.edge, forward))
            on.second =
                BRep_Tool::CurveOnSurface(TopoDS::Edge(on.edge.Reversed()), forward, on.f, on.l);
        if (!on.first.IsNull()) kept.push_back(on);
    }
    BRep_Builder builder;
    builder.UpdateFace(fitted, spline, TopLoc_Location(), tolerance);
    for (const OnFace& on : kept) {
        if (on.second.IsNull())
            builder.UpdateEdge(on.edge, on.first, forward, tolerance);
        else
            builder.UpdateEdge(on.edge, on.first, on.second, forward, tolerance);
        builder.Range(on.edge, forward, on.f, on.l);
    }
    return fitted;
}

// The measure of an edge, curve or face under option 14002 (the part f, 1 without it): the
// distance between its points at the parts (1 - f) / 2 and (1 + f) / 2 of its parameter range
// (of a face: of both ranges). A closed edge thus measures across its width.
std::int32_t measure_of(kernel_tag tag, double part, double* measure) {
    std::int32_t code = KERNEL_OK;
    const double a = (1 - part) / 2, b = (1 + part) / 2;
    const kobj kind = tag_kind(tag);
    if (kind == kobj::face || kind == kobj::surface) {
        FaceSpan span;
        code = face_span_of(tag, &span);
        if (code != KERNEL_OK) return code;
        const gp_Pnt p = span.surface->Value(span.u0 + (span.u1 - span.u0) * a,
                                             span.v0 + (span.v1 - span.v0) * a);
        const gp_Pnt q = span.surface->Value(span.u0 + (span.u1 - span.u0) * b,
                                             span.v0 + (span.v1 - span.v0) * b);
        *measure = p.Distance(q);
        return KERNEL_OK;
    }
    const Curve* curve = curve_or_edge_curve(tag, &code);
    if (curve == nullptr) return code;
    double t0 = 0, t1 = 0;
    if (kind == kobj::edge) {
        TopoRef ref{};
        (void)topo_of(tag, &ref, &code);
        if (!edge_range(ref, *curve, &t0, &t1)) return KERNEL_NO_GEOMETRY;
    } else {
        curve_range(*curve, &t0, &t1);
    }
    if (Precision::IsInfinite(t0) || Precision::IsInfinite(t1)) return KERNEL_CANNOT_BOUND;
    gp_Pnt p, q;
    gp_Vec unused[3];
    curve_evaluate(*curve, t0 + (t1 - t0) * a, 0, &p, unused);
    curve_evaluate(*curve, t0 + (t1 - t0) * b, 0, &q, unused);
    *measure = p.Distance(q);
    return KERNEL_OK;
}

// The surface of a surface tag or a face's.
Surface* surface_given(kernel_tag tag, std::int32_t* code, kernel_tag* surface_tag) {
    *surface_tag = tag;
    if (tag_kind(tag) == kobj::face) {
        TopoRef ref{};
        if (!topo_of(tag, &ref, code)) return nullptr;
        *surface_tag = geometry_of(ref, code);
        if (*surface_tag == 0) return nullptr;
    }
    return surface_of(*surface_tag, code);
}

}  // namespace

// ---- Entries ------------------------------------------------------------------------------------

void kernel_face_bspline_approximate(const std::int32_t* face, const double* tolerance,
                                     std::int32_t* controls, std::int32_t* dimension,
                                     std::int32_t* u_order, std::int32_t* v_order,
                                     std::int32_t* u_count, std::int32_t* v_count,
                                     std::int32_t* u_knots, std::int32_t* v_knots,
                                     std::int32_t* codes, std::int32_t* code_count,
                                     std::int32_t* error) {
    *error = kernel_call("kernel_face_bspline_approximate", [&] {
        FaceSpan span;
        std::int32_t code = face_span_of(*face, &span);
        if (code != KERNEL_OK) return code;
        Handle(Geom_BSplineSurface) spline;
        code = spline_of_face(span, *tolerance, &spline);
        if (code != KERNEL_OK) return code;
        bsurface_answer(*spline, {controls, dimension, u_order, v_order, u_count, v_count, u_knots,
                                  v_knots, codes, code_count});
        return KERNEL_OK;
    });
}

void kernel_face_fit(const std::int32_t* face, const std::int32_t* degree,
                     const std::int32_t* option_count, const std::int32_t* codes,
                     const std::int32_t* values, std::int32_t* result, std::int32_t* pieces,
                     std::int32_t* edges, std::int32_t* items, std::int32_t* kinds,
                     std::int32_t* error) {
    *error = kernel_call("kernel_face_fit", [&] {
        if (*degree != 3 && *degree != 6) return KERNEL_BAD_ARGUMENT;
        double tolerance = 0, edge_tolerance = 0;
        std::int32_t code = fit_options(*option_count, codes, values, &tolerance, &edge_tolerance);
        if (code != KERNEL_OK) return code;
        if (tag_kind(*face) != kobj::face)
            return tag_kind(*face) == kobj::none ? KERNEL_BAD_TAG : KERNEL_WRONG_KIND;
        FaceSpan span;
        code = face_span_of(*face, &span);
        if (code != KERNEL_OK) return code;
        const Handle(Geom_BSplineSurface) spline = polynomial_fit(span, tolerance, *degree);
        if (spline.IsNull()) return KERNEL_TOLERANCE_NOT_MET;

        // The coedges of the face, by the edge each uses, before the table may move.
        TopoRef ref{};
        (void)topo_of(*face, &ref, &code);
        std::vector<std::pair<TopoDS_Shape, kernel_tag>> coedges;
        for (const kernel_tag coedge : related_entities(ref, kobj::coedge)) {
            TopoRef used{};
            (void)topo_of(coedge, &used, &code);
            coedges.push_back({entity_shape(used), coedge});
        }
        BRepBuilderAPI_Copy copy;
        const TopoDS_Face fitted =
            face_on(span.face, spline, std::max(edge_tolerance, Precision::Confusion()), &copy);
        const kernel_tag sheet = body_register(fitted);

        // Each edge of the fitted face with the coedge of the face it stems from.
        TopoRef made{};
        (void)topo_of(sheet, &made, &code);
        std::vector<std::int32_t> fitted_edges, sources, source_kinds;
        for (const TopoItem& edge : made.body->items[topo_index(kobj::edge)]) {
            fitted_edges.push_back(edge.tag);
            for (const auto& [shape, coedge] : coedges)
                if (copy.ModifiedShape(shape).IsSame(edge.shape)) {
                    sources.push_back(coedge);
                    source_kinds.push_back(KERNEL_COEDGE);
                    break;
                }
        }
        *result = sheet;
        *pieces = patches_of(*spline);
        *edges = list_of_words(KERNEL_LIST_TAGS, fitted_edges);
        *items = list_of_words(KERNEL_LIST_TAGS, sources);
        *kinds = list_of_words(KERNEL_LIST_INTS, source_kinds);
        return KERNEL_OK;
    });
}

void kernel_face_measure(const std::int32_t* entity, const std::int32_t* option_count,
                         const std::int32_t* codes, const double* values, double* measure,
                         std::int32_t* error) {
    *error = kernel_call("kernel_face_measure", [&] {
        if (*option_count < 0 || (*option_count > 0 && (codes == nullptr || values == nullptr)))
            return KERNEL_BAD_ARGUMENT;
        double part = 1;
        for (std::int32_t i = 0; i < *option_count; ++i) {
            if (codes[i] != KERNEL_MEASURE_PART || !(values[i] > 0 && values[i] <= 1))
                return KERNEL_BAD_ARGUMENT;
            part = values[i];
        }
        return measure_of(*entity, part, measure);
    });
}

void kernel_derived_surface_lists(const std::int32_t* surface, std::int32_t* reals,
                                  std::int32_t* bases, std::int32_t* orientation,
                                  std::int32_t* error) {
    *error = kernel_call("kernel_derived_surface_lists", [&] {
        std::int32_t code = KERNEL_OK;
        kernel_tag surface_tag = 0;
        Surface* held = surface_given(*surface, &code, &surface_tag);
        if (held == nullptr) return code;
        std::vector<double> values;
        Handle(Geom_Curve) basis;
        if (held->kind == KERNEL_EXTRUSION_SURFACE) {
            const auto extrusion = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(held->surface);
            const gp_XYZ& d = extrusion->Direction().XYZ();
            values = {d.X(), d.Y(), d.Z()};
            basis = extrusion->BasisCurve();
        } else if (held->kind == KERNEL_REVOLUTION_SURFACE) {
            const auto revolution = Handle(Geom_SurfaceOfRevolution)::DownCast(held->surface);
            const gp_Ax3 frame(revolution->Axis().Location(), revolution->Axis().Direction());
            for (const gp_XYZ& xyz : {frame.Location().XYZ(), frame.Direction().XYZ(),
                                      frame.XDirection().XYZ(), frame.YDirection().XYZ()})
                values.insert(values.end(), {xyz.X(), xyz.Y(), xyz.Z()});
            basis = revolution->BasisCurve();
        } else {
            return KERNEL_WRONG_KIND;
        }
        kernel_tag basis_tag = held->base;
        if (basis_tag == 0) {
            basis_tag = curve_register(basis, surface_tag, &code);
            if (basis_tag == 0) return code;
            surface_of(surface_tag, &code)->base = basis_tag;
        }
        *reals = list_of_reals(values);
        *bases = list_of_words(KERNEL_LIST_TAGS, {basis_tag});
        *orientation = 1;
        return KERNEL_OK;
    });
}

// This kernel holds no surface of kind 4007: every surface answers 11.
void kernel_surface_4007_data(const std::int32_t* surface, std::int32_t*, std::int32_t*,
                              std::int32_t*, std::int32_t* error) {
    *error = kernel_call("kernel_surface_4007_data", [&] {
        std::int32_t code = KERNEL_OK;
        kernel_tag surface_tag = 0;
        const Surface* held = surface_given(*surface, &code, &surface_tag);
        return held == nullptr ? code : KERNEL_WRONG_KIND;
    });
}

void kernel_surface_4008_data(const std::int32_t* surface, std::int32_t* base, double* offset,
                              std::int32_t* orientation, std::int32_t* error) {
    *error = kernel_call("kernel_surface_4008_data", [&] {
        std::int32_t code = KERNEL_OK;
        kernel_tag surface_tag = 0;
        const Surface* held = surface_given(*surface, &code, &surface_tag);
        if (held == nullptr) return code;
        if (held->kind != KERNEL_OFFSET_SURFACE) return KERNEL_WRONG_KIND;
        std::int32_t sense = 0;
        kernel_entry_182(&surface_tag, base, offset, &sense, &code);
        if (code == KERNEL_OK) *orientation = sense;
        return code;
    });
}
