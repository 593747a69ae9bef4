// Curves: construction of lines, circles and B-splines, bounded curves, frames, evaluation with
// derivatives, parameter ranges and closure, the parameter of a point, and the curve of an edge
// with its ends.
#include <Adaptor3d_CurveOnSurface.hxx>
#include <BRep_Tool.hxx>
#include <Extrema_ExtPC.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS.hxx>

#include <cmath>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"

namespace {

// A direction from three doubles; false for a null vector.
bool direction_from(const double* xyz, gp_Dir* out) {
    // gp_Dir scales the vector to length 1, so (0, 0, 5) becomes (0, 0, 1). It raises an exception
    // for a vector of no length, which is why the magnitude is tested first.
    const gp_Vec vector(xyz[0], xyz[1], xyz[2]);
    if (vector.Magnitude() <= gp::Resolution()) return false;
    *out = gp_Dir(vector);
    return true;
}

// The kind-3009 curve over [t0, t1] of a copy of a curve; false when the interval is empty or
// leaves the curve's range.
bool bounded_copy(const Curve& curve, double t0, double t1, Handle(Geom_Curve) * out) {
    // Written as !(t1 > t0) so that a NaN bound is refused along with an empty or reversed
    // interval.
    if (curve.curve.IsNull() || !(t1 > t0)) return false;
    // A periodic curve may be cut across its seam: on a circle, 5 to 8 is accepted although the
    // period ends at about 6.28. Other curves must contain the interval, give or take
    // Precision::PConfusion().
    if (!curve.curve->IsPeriodic() &&
        (t0 < curve.curve->FirstParameter() - Precision::PConfusion() ||
         t1 > curve.curve->LastParameter() + Precision::PConfusion()))
        return false;
    if (Precision::IsInfinite(t0) || Precision::IsInfinite(t1)) return false;
    *out = new Geom_TrimmedCurve(Handle(Geom_Curve)::DownCast(curve.curve->Copy()), t0, t1);
    return true;
}

// The tag of the basis of a kind-3009 curve, made once and kept with the curve.
kernel_tag basis_of(kernel_tag tag, std::int32_t* code) {
    // The tag must be that of a bounded curve: neither the pointer nor the downcast below is
    // checked. kernel_entry_197 looks at the kind before it calls.
    Curve* curve = curve_of(tag, code);
    // 0 means not made yet. Later calls return the same tag, so repeated queries do not register
    // the basis again.
    if (curve->basis != 0) return curve->basis;
    const Handle(Geom_Curve) basis =
        Handle(Geom_TrimmedCurve)::DownCast(curve->curve)->BasisCurve();
    // If registration fails, 0 is returned with the reason in code and nothing is remembered, so a
    // later call tries again.
    const kernel_tag made = curve_register(basis, tag, code);
    if (made != 0) curve_of(tag, code)->basis = made;  // the pool may have moved
    return made;
}

// The tag of the surface of a parameter-space curve, made once and kept with the curve.
kernel_tag surface_of_space_curve(kernel_tag tag, std::int32_t* code) {
    // Call it only for a curve of kind KERNEL_SPCURVE, as kernel_entry_197 does; the pointer is
    // not checked.
    Curve* curve = curve_of(tag, code);
    if (curve->surface_tag != 0) return curve->surface_tag;
    const kernel_tag made = surface_register(curve->surface, tag);
    // The curve is looked up afresh because registering may move the pool, which would leave the
    // earlier pointer dangling.
    curve_of(tag, code)->surface_tag = made;
    return made;
}

}  // namespace

// ---- Shared with the other geometry sources -----------------------------------------------------

void curve_range(const Curve& curve, double* t0, double* t1) {
    // A curve of this kind is held as a 2D curve in the parameters of its surface, so its range
    // comes from there. Other kinds are read from the 3D curve.
    if (curve.kind == KERNEL_SPCURVE) {
        *t0 = curve.curve2d->FirstParameter();
        *t1 = curve.curve2d->LastParameter();
    } else {
        *t0 = curve.curve->FirstParameter();
        *t1 = curve.curve->LastParameter();
    }
}

// Periodic is asked first because a periodic curve is closed as well: a circle gives
// KERNEL_PERIODIC, a curve whose ends merely meet gives KERNEL_CLOSED, and an open one gives 0.
std::int32_t curve_closure(const Curve& curve) {
    const bool periodic =
        curve.kind == KERNEL_SPCURVE ? curve.curve2d->IsPeriodic() : curve.curve->IsPeriodic();
    if (periodic) return KERNEL_PERIODIC;
    const bool closed =
        curve.kind == KERNEL_SPCURVE ? curve.curve2d->IsClosed() : curve.curve->IsClosed();
    return closed ? KERNEL_CLOSED : 0;
}

// Fills only the first so many entries of d; the rest stay as the caller left them. Any count
// outside 0 to 2 takes the third-derivative branch, so callers keep it within 0 to 3, as
// kernel_entry_113 does.
void curve_evaluate(const Curve& curve, double t, int derivatives, gp_Pnt* point, gp_Vec d[3]) {
    if (curve.kind == KERNEL_SPCURVE) {
        const Handle(Geom2dAdaptor_Curve) on = new Geom2dAdaptor_Curve(curve.curve2d);
        const Handle(GeomAdaptor_Surface) surface = new GeomAdaptor_Surface(curve.surface);
        // Joins the 2D curve to its surface, so that the point and the derivatives come out in
        // space and not in surface parameters.
        const Adaptor3d_CurveOnSurface adaptor(on, surface);
        switch (derivatives) {
            case 0:
                adaptor.D0(t, *point);
                break;
            case 1:
                adaptor.D1(t, *point, d[0]);
                break;
            case 2:
                adaptor.D2(t, *point, d[0], d[1]);
                break;
            default:
                adaptor.D3(t, *point, d[0], d[1], d[2]);
                break;
        }
        return;
    }
    const Geom_Curve& held = *curve.curve;
    switch (derivatives) {
        case 0:
            held.D0(t, *point);
            break;
        case 1:
            held.D1(t, *point, d[0]);
            break;
        case 2:
            held.D2(t, *point, d[0], d[1]);
            break;
        default:
            held.D3(t, *point, d[0], d[1], d[2]);
            break;
    }
}

// The parameter of the point of the curve nearest to p, over [t0, t1].
double curve_parameter_of(const Curve& curve, const gp_Pnt& p, double t0, double t1) {
    // Stays the answer if no candidate turns up. A negative best marks that none has been seen
    // yet, since squared distances are never negative.
    double best_t = t0;
    double best = -1;
    // Keeps the candidate with the smallest squared distance. The comparison is strict, so on an
    // exact tie the earlier one wins, which puts t0 before t1.
    auto consider = [&](double t) {
        gp_Pnt on;
        gp_Vec unused[3];
        curve_evaluate(curve, t, 0, &on, unused);
        const double distance = on.SquareDistance(p);
        if (best < 0 || distance < best) {
            best = distance;
            best_t = t;
        }
    };
    // The ends are tried on their own because the nearest point need not be a perpendicular foot.
    // For a line along x over [0, 10] and the point (12, 1, 0), the ends give 145 and 5, no foot
    // lies inside, and the answer is 10.
    if (!Precision::IsInfinite(t0)) consider(t0);
    if (!Precision::IsInfinite(t1)) consider(t1);
    // Adds the interior minima as candidates. When the search does not succeed, the ends
    // considered before still give an answer. The library counts its results from 1.
    auto search = [&](const Adaptor3d_Curve& adaptor) {
        Extrema_ExtPC extrema(p, adaptor, Precision::PConfusion());
        if (!extrema.IsDone()) return;
        for (int i = 1; i <= extrema.NbExt(); ++i)
            if (extrema.IsMin(i)) consider(extrema.Point(i).Parameter());
    };
    if (curve.kind == KERNEL_SPCURVE) {
        // The adaptor is limited to [t0, t1], so the search yields no parameter beyond the
        // interval asked for.
        const Handle(Geom2dAdaptor_Curve) on = new Geom2dAdaptor_Curve(curve.curve2d, t0, t1);
        const Handle(GeomAdaptor_Surface) surface = new GeomAdaptor_Surface(curve.surface);
        search(Adaptor3d_CurveOnSurface(on, surface));
    } else {
        search(GeomAdaptor_Curve(curve.curve, t0, t1));
    }
    return best_t;
}

// ---- Construction -------------------------------------------------------------------------------

void kernel_entry_029(const std::int32_t* dimension, const std::int32_t* order,
                      const std::int32_t* count, const double* controls, const double* knots,
                      const std::int32_t* periodic, const std::int32_t*, std::int32_t* curve,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_029", [&] {
        Handle(Geom_BSplineCurve) made;
        // The data are checked and turned into a curve in one step; its own code is passed on, and
        // nothing is registered unless it succeeds.
        const std::int32_t code =
            bspline_from_data(*dimension, *order, *count, controls, knots, *periodic != 0, &made);
        if (code != KERNEL_OK) return code;
        std::int32_t registered = KERNEL_OK;
        const kernel_tag tag = curve_register(made, 0, &registered);
        // A tag of 0 means the registration was refused, with the reason in the code it filled.
        // The output is written only after this test.
        if (tag == 0) return registered;
        *curve = tag;
        return KERNEL_OK;
    });
}

void kernel_entry_034(const double* centre, const double* normal, const double* radius,
                      std::int32_t* circle, std::int32_t* error) {
    *error = kernel_call("kernel_entry_034", [&] {
        gp_Dir axis;
        // The radius test is written so that NaN fails too, along with zero and negative values.
        if (!direction_from(normal, &axis) || !(*radius > 0)) return KERNEL_BAD_ARGUMENT;
        // Only the normal is given, so gp_Ax2 picks the X direction itself. That direction is
        // where parameter 0 of the circle lies.
        const gp_Ax2 frame(gp_Pnt(centre[0], centre[1], centre[2]), axis);
        std::int32_t code = KERNEL_OK;
        const kernel_tag tag = curve_register(new Geom_Circle(frame, *radius), 0, &code);
        if (tag == 0) return code;
        *circle = tag;
        return KERNEL_OK;
    });
}

void kernel_entry_059(const double* point, const double* direction, std::int32_t* line,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_059", [&] {
        gp_Dir along;
        if (!direction_from(direction, &along)) return KERNEL_BAD_ARGUMENT;
        std::int32_t code = KERNEL_OK;
        // The direction has length 1 by now, so the line's parameter measures distance from the
        // point: with direction (0, 0, 5), parameter 2 lies 2 units away, not 10.
        const kernel_tag tag =
            curve_register(new Geom_Line(gp_Pnt(point[0], point[1], point[2]), along), 0, &code);
        if (tag == 0) return code;
        *line = tag;
        return KERNEL_OK;
    });
}

void kernel_entry_081(const std::int32_t* curve, const double* t0, const double* t1,
                      std::int32_t* bounded, std::int32_t* error) {
    *error = kernel_call("kernel_entry_081", [&] {
        std::int32_t code = KERNEL_OK;
        const Curve* held = curve_or_edge_curve(*curve, &code);
        if (held == nullptr) return code;
        // Such a curve has its shape in surface parameters, and bounded_copy trims only 3D curves.
        if (held->kind == KERNEL_SPCURVE) return KERNEL_KIND_UNSUPPORTED;
        Handle(Geom_Curve) made;
        // An interval that is empty, infinite or outside the curve counts as a bad argument here,
        // because the caller chose it. kernel_entry_032 answers KERNEL_CANNOT_BOUND for the same
        // refusal.
        if (!bounded_copy(*held, *t0, *t1, &made)) return KERNEL_BAD_ARGUMENT;
        const kernel_tag tag = curve_register(made, 0, &code);
        if (tag == 0) return code;
        *bounded = tag;
        return KERNEL_OK;
    });
}

// ---- Queries ------------------------------------------------------------------------------------

void kernel_entry_097(const std::int32_t* curve, double* t0, double* t1, std::int32_t* list,
                      std::int32_t* count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_097", [&] {
        std::int32_t code = KERNEL_OK;
        // For an edge this is the curve under it, so the range reported below is that of the whole
        // curve. The edge's own part comes from kernel_entry_175 or kernel_entry_197.
        const Curve* held = curve_or_edge_curve(*curve, &code);
        if (held == nullptr) return code;
        double first = 0, last = 0;
        curve_range(*held, &first, &last);
        const std::int32_t closure = curve_closure(*held);
        std::vector<std::int32_t> codes;
        // An open curve gives an empty list and count 0; otherwise the list holds exactly one
        // code.
        if (closure != 0) codes.push_back(closure);
        *t0 = first;
        *t1 = last;
        *list = list_of_words(KERNEL_LIST_INTS, codes);
        *count = static_cast<std::int32_t>(codes.size());
        return KERNEL_OK;
    });
}

void kernel_entry_107(const std::int32_t* curve, const double* point, double* t,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_107", [&] {
        std::int32_t code = KERNEL_OK;
        double t0 = 0, t1 = 0;
        const Curve* held = nullptr;
        // An edge narrows the search to its own part of the curve. On a unit circle with an edge
        // over 0 to pi/2, the point (-2, 0, 0) gives pi/2, the nearer end, where the whole circle
        // would give pi.
        if (tag_kind(*curve) == kobj::edge) {
            TopoRef ref{};
            if (!topo_of(*curve, &ref, &code)) return code;
            held = curve_or_edge_curve(*curve, &code);
            if (held == nullptr) return code;
            if (!edge_range(ref, *held, &t0, &t1)) return KERNEL_NO_GEOMETRY;
        } else {
            held = curve_of(*curve, &code);
            if (held == nullptr) return code;
            curve_range(*held, &t0, &t1);
        }
        *t = curve_parameter_of(*held, gp_Pnt(point[0], point[1], point[2]), t0, t1);
        return KERNEL_OK;
    });
}

void kernel_entry_113(const std::int32_t* curve, const double* t, const std::int32_t* derivatives,
                      double* out, std::int32_t* error) {
    *error = kernel_call("kernel_entry_113", [&] {
        const std::int32_t n = *derivatives;
        // Checked first, because n decides how much of d and of the caller's array is filled.
        if (n < 0 || n > 3) return KERNEL_BAD_ARGUMENT;
        std::int32_t code = KERNEL_OK;
        const Curve* held = curve_or_edge_curve(*curve, &code);
        if (held == nullptr) return code;
        gp_Pnt point;
        gp_Vec d[3];
        curve_evaluate(*held, *t, n, &point, d);
        put3(out, point.XYZ());
        // The array needs 3 * (n + 1) doubles. For n = 2 the point is at 0 to 2, the first
        // derivative at 3 to 5 and the second at 6 to 8.
        for (int i = 0; i < n; ++i) put3(out + 3 * (i + 1), d[i].XYZ());
        return KERNEL_OK;
    });
}

void kernel_entry_175(const std::int32_t* tag, const std::int32_t*, std::int32_t* curve,
                      std::int32_t* kind, double* start, double* t0, double* end, double* t1,
                      std::int32_t* sense, std::int32_t* error) {
    *error = kernel_call("kernel_entry_175", [&] {
        std::int32_t code = KERNEL_OK;
        kernel_tag curve_tag = *tag;
        const Curve* held = nullptr;
        double first = 0, last = 0;
        // An edge is answered with the tag of its curve and the range of the edge; a curve with
        // its own tag and its full range.
        if (tag_kind(*tag) == kobj::edge) {
            TopoRef ref{};
            if (!topo_of(*tag, &ref, &code)) return code;
            curve_tag = geometry_of(ref, &code);
            if (curve_tag == 0) return code;
            held = curve_of(curve_tag, &code);
            if (!edge_range(ref, *held, &first, &last)) return KERNEL_NO_GEOMETRY;
        } else {
            held = curve_of(*tag, &code);
            if (held == nullptr) return code;
            curve_range(*held, &first, &last);
        }
        gp_Pnt a, b;
        gp_Vec unused[3];
        // The end points are computed from the curve at the two parameters, not read from the
        // vertices of the edge, so they match t0 and t1 exactly.
        curve_evaluate(*held, first, 0, &a, unused);
        curve_evaluate(*held, last, 0, &b, unused);
        *curve = curve_tag;
        *kind = held->kind;
        put3(start, a.XYZ());
        *t0 = first;
        put3(end, b.XYZ());
        *t1 = last;
        *sense = 1;  // edges are kept running with their curves
        return KERNEL_OK;
    });
}

void kernel_entry_193(const std::int32_t* curve, std::int32_t* kind, double* point, double* first,
                      double* second, double* first_length, double* second_length,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_193", [&] {
        std::int32_t code = KERNEL_OK;
        const Curve* held = curve_or_edge_curve(*curve, &code);
        if (held == nullptr) return code;
        // All start at zero, and what a kind does not set is returned as zero. A line, for
        // instance, has no second direction and no lengths.
        gp_XYZ at, a, b;
        double la = 0, lb = 0;
        switch (held->kind) {
            case KERNEL_LINE: {
                const gp_Lin line = Handle(Geom_Line)::DownCast(held->curve)->Lin();
                at = line.Location().XYZ();
                a = line.Direction().XYZ();
                break;
            }
            // The first direction of a circle is its normal and the second points to parameter 0.
            // There is one radius, so the second length stays 0.
            case KERNEL_CIRCLE: {
                const gp_Circ circle = Handle(Geom_Circle)::DownCast(held->curve)->Circ();
                at = circle.Location().XYZ();
                a = circle.Axis().Direction().XYZ();
                b = circle.XAxis().Direction().XYZ();
                la = circle.Radius();
                break;
            }
            // Unlike the circle, the ellipse gives its major and minor axes and not its normal,
            // which is the cross product of the first with the second.
            case KERNEL_ELLIPSE: {
                const gp_Elips ellipse = Handle(Geom_Ellipse)::DownCast(held->curve)->Elips();
                at = ellipse.Location().XYZ();
                a = ellipse.XAxis().Direction().XYZ();
                b = ellipse.YAxis().Direction().XYZ();
                la = ellipse.MajorRadius();
                lb = ellipse.MinorRadius();
                break;
            }
            // Other kinds still succeed, with zeros throughout; the caller has to go by the kind.
            default:
                break;
        }
        *kind = held->kind;
        put3(point, at);
        put3(first, a);
        put3(second, b);
        *first_length = la;
        *second_length = lb;
        return KERNEL_OK;
    });
}

void kernel_entry_197(const std::int32_t* curve, std::int32_t* basis, double* t0, double* t1,
                      std::int32_t* space_curve, std::int32_t* surface, std::int32_t* error) {
    *error = kernel_call("kernel_entry_197", [&] {
        std::int32_t code = KERNEL_OK;
        kernel_tag curve_tag = *curve;
        double first = 0, last = 0;
        if (tag_kind(*curve) == kobj::edge) {
            TopoRef ref{};
            if (!topo_of(*curve, &ref, &code)) return code;
            curve_tag = geometry_of(ref, &code);
            if (curve_tag == 0) return code;
            // Uses the range of the edge and not that of the curve beneath it, which may be
            // longer.
            if (!edge_range(ref, *curve_of(curve_tag, &code), &first, &last))
                return KERNEL_NO_GEOMETRY;
        } else {
            const Curve* held = curve_of(*curve, &code);
            if (held == nullptr) return code;
            curve_range(*held, &first, &last);
        }
        // Only the kind is copied out, not a pointer, since the helpers below may register
        // geometry and move the pool.
        const std::int32_t kind = curve_of(curve_tag, &code)->kind;
        // A curve that is neither bounded nor in parameter space is its own basis.
        kernel_tag basis_tag = curve_tag;
        kernel_tag space_tag = 0, surface_tag = 0;
        // The basis replaces the tag, but t0 and t1 stay those of the bounded curve or edge,
        // telling which part of the basis is used.
        if (kind == KERNEL_BOUNDED_CURVE) {
            basis_tag = basis_of(curve_tag, &code);
            if (basis_tag == 0) return code;
        } else if (kind == KERNEL_SPCURVE) {
            space_tag = curve_tag;
            surface_tag = surface_of_space_curve(curve_tag, &code);
        }
        *basis = basis_tag;
        *t0 = first;
        *t1 = last;
        *space_curve = space_tag;
        *surface = surface_tag;
        return KERNEL_OK;
    });
}

// ---- Bounded geometry ---------------------------------------------------------------------------

void kernel_entry_032(const std::int32_t* tag, const std::int32_t* option_count,
                      const std::int32_t* options, const std::int32_t* range_lists,
                      std::int32_t* result, std::int32_t* error) {
    *error = kernel_call("kernel_entry_032", [&] {
        std::int32_t code = KERNEL_OK;
        // The ranges: two reals from each list given.
        auto range = [&](int which, double* low, double* high) {
            // A list that is not found leaves its reason in code. One of the wrong kind or with
            // fewer than two reals leaves code at KERNEL_OK, which the callers below turn into
            // KERNEL_BAD_ARGUMENT.
            const List* list = list_of(range_lists[which], &code);
            if (list == nullptr || list->kind != KERNEL_LIST_REALS || list->reals.size() < 2)
                return false;
            *low = list->reals[0];
            *high = list->reals[1];
            return true;
        };
        bool by_parameters = false;
        // One option is known, and anything else refuses the call before geometry is made. Giving
        // it twice has the same effect as once.
        for (int i = 0; i < *option_count; ++i)
            if (options[i] == KERNEL_BOUND_BY_PARAMETERS)
                by_parameters = true;
            else
                return KERNEL_BAD_ARGUMENT;
        // A surface needs both lists, u first and then v, whether or not the option was given, and
        // becomes a sheet rather than a bounded surface.
        if (tag_kind(*tag) == kobj::surface) {
            double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
            if (range_lists == nullptr || !range(0, &u0, &u1) || !range(1, &v0, &v1))
                return code != KERNEL_OK ? code : KERNEL_BAD_ARGUMENT;
            const kernel_tag sheet = sheet_of_surface(*surface_of(*tag, &code), u0, u1, v0, v1);
            if (sheet == 0) return KERNEL_CANNOT_BOUND;
            *result = sheet;
            return KERNEL_OK;
        }
        const Curve* held = curve_or_edge_curve(*tag, &code);
        if (held == nullptr) return code;
        if (held->kind == KERNEL_SPCURVE) return KERNEL_KIND_UNSUPPORTED;
        double t0 = 0, t1 = 0;
        // Without the option the curve's own range is used. That does for a circle, but a line is
        // unbounded and ends in KERNEL_CANNOT_BOUND unless the caller gives a range such as 0 and
        // 10.
        curve_range(*held, &t0, &t1);
        if (by_parameters && (range_lists == nullptr || !range(0, &t0, &t1)))
            return code != KERNEL_OK ? code : KERNEL_BAD_ARGUMENT;
        Handle(Geom_Curve) made;
        if (!bounded_copy(*held, t0, t1, &made)) return KERNEL_CANNOT_BOUND;
        const kernel_tag bounded = curve_register(made, 0, &code);
        if (bounded == 0) return code;
        *result = bounded;
        return KERNEL_OK;
    });
}

// Gives the part of the curve that the edge covers, in the parameters of the curve as the kernel
// holds it. False means there is no 3D curve and the held one is not in parameter space either;
// callers report KERNEL_NO_GEOMETRY.
bool edge_range(const TopoRef& edge, const Curve& curve, double* t0, double* t1) {
    const TopoDS_Edge& shape = TopoDS::Edge(edge.item().shape);
    TopLoc_Location location;
    double first = 0, last = 0;
    // This overload returns the stored curve unmoved and hands back the placement separately. Only
    // the class of the curve and its range are read here, so the placement goes unused.
    Handle(Geom_Curve) own = BRep_Tool::Curve(shape, location, first, last);
    if (own.IsNull()) {
        if (curve.kind != KERNEL_SPCURVE) return false;
        // Without a 3D curve, the range comes from the edge itself and applies to its
        // parameter-space curve.
        BRep_Tool::Range(shape, first, last);
    } else {
        // Trims are peeled off, however deeply nested, so that the test below sees the class of
        // the underlying curve.
        while (own->IsKind(STANDARD_TYPE(Geom_TrimmedCurve)))
            own = Handle(Geom_TrimmedCurve)::DownCast(own)->BasisCurve();
        // A curve the kernel carries in another form (a conic as its B-spline) has its own range.
        if (curve.kind == KERNEL_BCURVE && !own->IsKind(STANDARD_TYPE(Geom_BSplineCurve))) {
            curve_range(curve, t0, t1);
            return true;
        }
    }
    *t0 = first;
    *t1 = last;
    return true;
}
