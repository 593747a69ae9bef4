// Spline data: B-spline curves made from their data, the exact data of B-spline curves,
// parameter-space curves and surfaces, B-spline approximations of any bounded curve within a
// tolerance (one routine behind entries 162, 163 and kernel_bcurve_approximate), and the
// unwrapping of a periodic knot vector.
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>

#include <algorithm>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"

namespace {

// Open CASCADE's highest degree; the order is one more.
constexpr std::int32_t MAX_ORDER = 26;
// The largest number of pieces and the highest degree of an approximation.
constexpr int CONVERSION_SEGMENTS = 1000;
constexpr int CONVERSION_DEGREE = 14;

// The data of one B-spline as the kernel's lists give it.
struct SplineData {
    // This is the stride through controls: 3 or 4 numbers per point when filled by curve_data, 2
    // or 3 when filled by curve2d_data.
    std::int32_t dimension = 3;  // 4 when rational: x, y, z, weight
    std::int32_t order = 0;
    std::int32_t count = 0;
    // Points lie one after another, dimension numbers each, with the weight last. Coordinates are
    // the plain ones Open CASCADE gives, not multiplied by the weight.
    std::vector<double> controls;
    // Each knot is repeated by its multiplicity: count + order values for a curve that is not
    // periodic, count + 1 for a periodic one.
    std::vector<double> knots;
    std::int32_t closure = 0;  // 13701, 13736 or 0
    bool rational = false;
};

// Knot values with multiplicities, one period of a periodic vector, flat.
template <typename Spline>
std::vector<double> flat_of(const Spline& spline) {
    std::vector<double> flat;
    const int last = spline.NbKnots();
    for (int i = 1; i <= last; ++i) {
        // The last knot of a periodic spline is the first one a period later, so its multiplicity
        // has already been counted and it is written once. Knots 0, 1, 2 with multiplicities 2, 1,
        // 2 give 0, 0, 1, 2: three poles, four values, the length bspline_from_data reads for a
        // periodic curve.
        const int times = spline.IsPeriodic() && i == last ? 1 : spline.Multiplicity(i);
        flat.insert(flat.end(), times, spline.Knot(i));
    }
    return flat;
}

SplineData curve_data(const Geom_BSplineCurve& curve) {
    SplineData data;
    data.rational = curve.IsRational();
    // Must agree with the loop below, which adds a fourth number to each point exactly when the
    // curve is rational.
    data.dimension = data.rational ? 4 : 3;
    data.order = curve.Degree() + 1;
    data.count = curve.NbPoles();
    for (int i = 1; i <= data.count; ++i) {
        const gp_Pnt& pole = curve.Pole(i);
        data.controls.insert(data.controls.end(), {pole.X(), pole.Y(), pole.Z()});
        if (data.rational) data.controls.push_back(curve.Weight(i));
    }
    data.knots = flat_knots(curve);
    // Periodic is tested first because the ends of a periodic curve meet as well; the other way
    // round it would be reported as merely closed.
    data.closure = curve.IsPeriodic() ? KERNEL_PERIODIC : curve.IsClosed() ? KERNEL_CLOSED : 0;
    return data;
}

SplineData curve2d_data(const Geom2d_BSplineCurve& curve) {
    SplineData data;
    data.rational = curve.IsRational();
    // One less than in curve_data, as the points have two coordinates. A dimension of 3 therefore
    // means x, y, weight here, but x, y, z there.
    data.dimension = data.rational ? 3 : 2;
    data.order = curve.Degree() + 1;
    data.count = curve.NbPoles();
    for (int i = 1; i <= data.count; ++i) {
        const gp_Pnt2d& pole = curve.Pole(i);
        data.controls.insert(data.controls.end(), {pole.X(), pole.Y()});
        if (data.rational) data.controls.push_back(curve.Weight(i));
    }
    data.knots = flat_of(curve);
    data.closure = curve.IsPeriodic() ? KERNEL_PERIODIC : curve.IsClosed() ? KERNEL_CLOSED : 0;
    return data;
}

// Compresses a flat knot vector into knots and multiplicities; false when it decreases.
bool knots_compress(const double* flat, int length, std::vector<double>* knots,
                    std::vector<int>* mults) {
    // Appends to both vectors, so the caller passes them empty. The values 0, 0, 0, 1, 2, 2, 2
    // become knots 0, 1, 2 with multiplicities 3, 1, 3. After a false return the vectors hold only
    // the part read so far and are not to be used.
    for (int i = 0; i < length; ++i) {
        if (i > 0 && flat[i] < flat[i - 1]) return false;
        if (!knots->empty() && flat[i] == knots->back())  // exact: repeated knots are copies
            ++mults->back();
        else {
            knots->push_back(flat[i]);
            mults->push_back(1);
        }
    }
    return true;
}

// Lines, conics and B-splines, also bounded on a basis, have an exact B-spline form.
bool has_exact_form(const Curve& curve) {
    Handle(Geom_Curve) basis = curve.curve;
    // A bounded curve is judged by what it is cut from, so an arc counts as its circle. The kind
    // KERNEL_BOUNDED_CURVE has to go with a Geom_TrimmedCurve, since the result of the cast is
    // used directly.
    if (curve.kind == KERNEL_BOUNDED_CURVE)
        basis = Handle(Geom_TrimmedCurve)::DownCast(basis)->BasisCurve();
    // Only the kind is wanted here, so the value curve_normalise returns is dropped.
    std::int32_t kind = 0;
    (void)curve_normalise(basis, &kind);
    return kind == KERNEL_LINE || kind == KERNEL_CIRCLE || kind == KERNEL_ELLIPSE ||
           kind == KERNEL_BCURVE;
}

// The B-spline of a curve within a tolerance: the curve itself for a polynomial B-spline (or a
// rational one when weights are allowed), the exact rational form of a bounded conic or other
// analytic curve when weights are allowed, otherwise a polynomial approximation.
std::int32_t spline_within(const Curve& curve, double tolerance, bool polynomial,
                           Handle(Geom_BSplineCurve) * out) {
    // Refused before anything else because the steps below read curve.curve, while a
    // parameter-space curve is held in curve2d.
    if (curve.kind == KERNEL_SPCURVE) return KERNEL_KIND_UNSUPPORTED;
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // tolerances.
    if (!(tolerance > 0)) return KERNEL_BAD_ARGUMENT;
    // Null for everything that is not itself a B-spline, including a trimmed curve on a B-spline
    // basis, which goes on to the conversion below.
    const Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(curve.curve);
    // The answer is the held curve's own handle, not a copy, so a caller may read it but must not
    // change it. The tolerance plays no part in this case.
    if (!spline.IsNull() && (!polynomial || !spline->IsRational())) {
        *out = spline;
        return KERNEL_OK;
    }
    double t0 = 0, t1 = 0;
    curve_range(curve, &t0, &t1);
    // Conversion and approximation both need a finite range, so an unbounded line ends here.
    if (Precision::IsInfinite(t0) || Precision::IsInfinite(t1)) return KERNEL_CANNOT_BOUND;
    // A bounded curve already carries its limits, and a B-spline has a finite range of its own;
    // other curves are trimmed to the range just found. A spline that is not null at this point is
    // rational while a polynomial was asked for.
    const Handle(Geom_Curve) bounded =
        curve.kind == KERNEL_BOUNDED_CURVE || !spline.IsNull()
            ? curve.curve
            : Handle(Geom_Curve)(new Geom_TrimmedCurve(curve.curve, t0, t1));
    // The exact form meets any tolerance, so none is passed on. Conics need weights for it, which
    // is why a polynomial request skips this step and is approximated, even for a circle.
    if (!polynomial && has_exact_form(curve)) {
        *out = GeomConvert::CurveToBSplineCurve(bounded);
        return KERNEL_OK;
    }
    GeomConvert_ApproxCurve approximation(bounded, tolerance, GeomAbs_C2, CONVERSION_SEGMENTS,
                                          CONVERSION_DEGREE);
    // HasResult alone is not enough: Open CASCADE can give a result that misses the tolerance when
    // the segments or the degree run out. The reached error is compared too, and out is left as it
    // was on failure.
    if (!approximation.HasResult() || approximation.MaxError() > tolerance)
        return KERNEL_TOLERANCE_NOT_MET;
    *out = approximation.Curve();
    return KERNEL_OK;
}

// Option pairs (code, value) of the approximation entries: 13902 with 13901 asks for a
// polynomial result.
std::int32_t approximation_form(std::int32_t option_count, const std::int32_t* options,
                                bool* polynomial) {
    *polynomial = false;
    if (option_count < 0) return KERNEL_BAD_ARGUMENT;
    // The options are read two words at a time, so the array holds 2 * option_count words. With a
    // count of zero it is not read at all.
    for (int i = 0; i < option_count; ++i) {
        // One unknown code fails the whole list. When the pair is repeated the last one decides,
        // and a value other than KERNEL_APPROX_POLYNOMIAL allows weights again without an error.
        if (options[2 * i] != KERNEL_APPROX_FORM) return KERNEL_BAD_ARGUMENT;
        *polynomial = options[2 * i + 1] == KERNEL_APPROX_POLYNOMIAL;
    }
    return KERNEL_OK;
}

// Hands spline data out in the outputs of entries 162 and 165: new lists for the control
// points, knots and the two codes {closure, rational}.
void spline_answer(const SplineData& data, std::int32_t* controls, std::int32_t* dimension,
                   std::int32_t* order, std::int32_t* count, std::int32_t* knots,
                   std::int32_t* codes, std::int32_t* code_count) {
    *controls = list_of_reals(data.controls);
    *dimension = data.dimension;
    *order = data.order;
    *count = data.count;
    *knots = list_of_reals(data.knots);
    *codes = list_of_words(KERNEL_LIST_INTS, {data.closure, data.rational ? 1 : 0});
    *code_count = 2;
}

std::int32_t approximation_of(kernel_tag tag, double tolerance, std::int32_t option_count,
                              const std::int32_t* options, SplineData* data) {
    bool polynomial = false;
    // The options are checked before the tag is looked up, so when both are bad the error is the
    // one for the options.
    std::int32_t code = approximation_form(option_count, options, &polynomial);
    if (code != KERNEL_OK) return code;
    const Curve* curve = curve_or_edge_curve(tag, &code);
    // A null pointer means the lookup has put its reason in code, which is handed on unchanged.
    if (curve == nullptr) return code;
    Handle(Geom_BSplineCurve) spline;
    code = spline_within(*curve, tolerance, polynomial, &spline);
    if (code != KERNEL_OK) return code;
    *data = curve_data(*spline);
    return KERNEL_OK;
}

std::int32_t exact_data_of(kernel_tag tag, SplineData* data) {
    std::int32_t code = KERNEL_OK;
    const Curve* curve = curve_or_edge_curve(tag, &code);
    if (curve == nullptr) return code;
    // Nothing is converted here: a line or a circle is refused although it has an exact B-spline
    // form. Entry 162 is the one that converts.
    if (curve->kind != KERNEL_BCURVE) return KERNEL_WRONG_KIND;
    *data = curve_data(*Handle(Geom_BSplineCurve)::DownCast(curve->curve));
    return KERNEL_OK;
}

}  // namespace

std::vector<double> flat_knots(const Geom_BSplineCurve& curve) {
    return flat_of(curve);
}

std::int32_t bspline_from_data(std::int32_t dimension, std::int32_t order, std::int32_t count,
                               const double* controls, const double* knots, bool periodic,
                               Handle(Geom_BSplineCurve) * out) {
    // The order runs from 2 to 26, that is degree 1 to 25. An open curve needs at least as many
    // points as its order; a periodic one may have fewer, since its points are used again round
    // the period, so a cubic with three points passes this test.
    if ((dimension != 3 && dimension != 4) || order < 2 || order > MAX_ORDER || count < 2 ||
        (!periodic && count < order))
        return KERNEL_BAD_ARGUMENT;
    TColgp_Array1OfPnt poles(1, count);
    TColStd_Array1OfReal weights(1, count);
    for (int i = 0; i < count; ++i) {
        // The index is widened before the multiplication, so the offset of a large set of points
        // does not overflow 32 bits.
        const double* c = controls + static_cast<std::ptrdiff_t>(i) * dimension;
        poles(i + 1) = gp_Pnt(c[0], c[1], c[2]);
        // Without weights in the data each is set to 1, which lets the one test below serve both
        // dimensions.
        weights(i + 1) = dimension == 4 ? c[3] : 1.0;
        // Zero, negative and NaN weights are refused; a rational curve divides by the weighted
        // sum.
        if (!(weights(i + 1) > 0)) return KERNEL_BAD_ARGUMENT;
    }
    std::vector<double> values;
    std::vector<int> mults;
    // The caller's knot array must have exactly this many values to read. A cubic with 5 points
    // has 5 + 4 = 9 when open and 5 + 1 = 6 when periodic.
    const int length = periodic ? count + 1 : count + order;
    // A single distinct value would leave the curve no parameter range, so at least two are
    // required.
    if (!knots_compress(knots, length, &values, &mults) || values.size() < 2)
        return KERNEL_BAD_ARGUMENT;
    const int degree = order - 1;
    for (std::size_t i = 0; i < mults.size(); ++i) {
        const bool end = i == 0 || i + 1 == mults.size();
        // For order 4 an open curve may repeat its end knots four times and inner knots three
        // times; a periodic curve has no free end, so three is the limit throughout. One more
        // inside would let the curve come apart at that knot.
        if (mults[i] > (end && !periodic ? order : degree)) return KERNEL_BAD_ARGUMENT;
    }
    // One period: the last knot stands where the first comes round again, with its multiplicity.
    if (periodic) mults.back() = mults.front();
    // Open CASCADE arrays made here count from 1 and the vectors from 0, hence the shift by one in
    // the loop.
    TColStd_Array1OfReal knot_values(1, static_cast<int>(values.size()));
    TColStd_Array1OfInteger multiplicities(1, static_cast<int>(mults.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        knot_values(static_cast<int>(i) + 1) = values[i];
        multiplicities(static_cast<int>(i) + 1) = mults[i];
    }
    // Weights that are all equal are dropped by Open CASCADE, so a curve made from dimension 4 can
    // be read back by curve_data as dimension 3.
    if (dimension == 4)
        *out = new Geom_BSplineCurve(poles, weights, knot_values, multiplicities, degree, periodic);
    else
        *out = new Geom_BSplineCurve(poles, knot_values, multiplicities, degree, periodic);
    return KERNEL_OK;
}

// With knots t_0 .. t_n over one period T, the open curve has the knots t_-p .. t_n+p (p the
// degree; t_i+n = t_i + T) and the control points P_0 .. P_n-1, P_0 .. P_p-1; its range is
// [t_0, t_n], the same parameters as the periodic curve.
void kernel_knots_unwrap(std::int32_t order, std::int32_t count, double* knots,
                         std::int32_t* knot_count, std::int32_t* extra_poles) {
    // Works in place: the array must have room for count + 2 * degree + 1 values, though only
    // count + 1 are filled on entry, and count must be at least degree. For order 3, count 4 and
    // knots 0, 1, 2, 3, 4 the result is -2, -1, 0, 1, 2, 3, 4, 5, 6: nine knots, with two extra
    // points.
    const std::int32_t degree = order - 1;
    // Taken before the shift, after which these two places no longer hold the first and last knot
    // of the period.
    const double period = knots[count] - knots[0];
    // Source and target overlap and the values move up, so the copy runs from the end; a forward
    // copy would overwrite knots not yet moved.
    std::copy_backward(knots, knots + count + 1, knots + count + 1 + degree);
    // Now knots[degree + i] is t_i for i = 0 .. count.
    for (std::int32_t i = 0; i < degree; ++i) {
        // In the example above the first turn sets knots[0] = 2 - 4 = -2, and the line below it
        // sets knots[7] = 1 + 4 = 5.
        knots[i] = knots[count + i] - period;                            // t_(i - degree)
        knots[count + degree + 1 + i] = knots[degree + 1 + i] + period;  // t_(count + 1 + i)
    }
    *knot_count = count + 2 * degree + 1;
    *extra_poles = degree;
}

void bsurface_answer(const Geom_BSplineSurface& spline, const BSurfaceOutputs& out) {
    // Weights in either direction make the whole surface rational, and then each point carries
    // one. The codes handed out do not say so; a caller sees it from the dimension being 4.
    const bool rational = spline.IsURational() || spline.IsVRational();
    std::vector<double> values;
    // The u index runs fastest: pole (i, j) starts at ((j - 1) * u_count + i - 1) * dimension in
    // the list. With three poles in u, pole (1, 2) is the fourth point.
    for (int j = 1; j <= spline.NbVPoles(); ++j)
        for (int i = 1; i <= spline.NbUPoles(); ++i) {
            const gp_Pnt& pole = spline.Pole(i, j);
            values.insert(values.end(), {pole.X(), pole.Y(), pole.Z()});
            if (rational) values.push_back(spline.Weight(i, j));
        }
    // Flat knots per direction, one period for a periodic direction.
    auto flat = [](const TColStd_Array1OfReal& knots, const TColStd_Array1OfInteger& mults,
                   bool periodic) {
        // Follows the same rule as flat_of, the last knot of a periodic direction being written
        // once. It takes arrays because a surface has a separate knot vector for each direction.
        std::vector<double> knots_out;
        for (int i = knots.Lower(); i <= knots.Upper(); ++i)
            knots_out.insert(knots_out.end(), periodic && i == knots.Upper() ? 1 : mults(i),
                             knots(i));
        return knots_out;
    };
    // As for curves, periodic wins over closed. Each direction has its own periodic code, while
    // KERNEL_CLOSED serves both and is told apart by its place in the list.
    auto closure = [](bool periodic, bool closed, std::int32_t periodic_code) {
        return periodic ? periodic_code : closed ? KERNEL_CLOSED : 0;
    };
    *out.controls = list_of_reals(values);
    *out.dimension = rational ? 4 : 3;
    *out.u_order = spline.UDegree() + 1;
    *out.v_order = spline.VDegree() + 1;
    *out.u_count = spline.NbUPoles();
    *out.v_count = spline.NbVPoles();
    *out.u_knots =
        list_of_reals(flat(spline.UKnots(), spline.UMultiplicities(), spline.IsUPeriodic()));
    *out.v_knots =
        list_of_reals(flat(spline.VKnots(), spline.VMultiplicities(), spline.IsVPeriodic()));
    *out.codes = list_of_words(
        KERNEL_LIST_INTS, {closure(spline.IsUPeriodic(), spline.IsUClosed(), KERNEL_U_PERIODIC),
                           closure(spline.IsVPeriodic(), spline.IsVClosed(), KERNEL_V_PERIODIC)});
    *out.code_count = 2;
}

// ---- Entries ------------------------------------------------------------------------------------

void kernel_entry_165(const std::int32_t* curve, std::int32_t* controls, std::int32_t* dimension,
                      std::int32_t* order, std::int32_t* count, std::int32_t* knots,
                      std::int32_t* codes, std::int32_t* code_count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_165", [&] {
        SplineData data;
        // The data is gathered first and the lists are made only on success, so a refused curve
        // creates no list and leaves the outputs unwritten.
        const std::int32_t code = exact_data_of(*curve, &data);
        if (code != KERNEL_OK) return code;
        spline_answer(data, controls, dimension, order, count, knots, codes, code_count);
        return KERNEL_OK;
    });
}

void kernel_entry_162(const std::int32_t* curve, const double* tolerance,
                      const std::int32_t* option_count, const std::int32_t* options,
                      std::int32_t* controls, std::int32_t* dimension, std::int32_t* order,
                      std::int32_t* count, std::int32_t* knots, std::int32_t* codes,
                      std::int32_t* code_count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_162", [&] {
        SplineData data;
        const std::int32_t code =
            approximation_of(*curve, *tolerance, *option_count, options, &data);
        if (code != KERNEL_OK) return code;
        spline_answer(data, controls, dimension, order, count, knots, codes, code_count);
        return KERNEL_OK;
    });
}

void kernel_entry_163(const std::int32_t* curve, const double* tolerance,
                      const std::int32_t* option_count, const std::int32_t* options,
                      std::int32_t* codes, std::int32_t* code_count, std::int32_t* controls,
                      std::int32_t* dimension, std::int32_t* count, std::int32_t* order,
                      std::int32_t* knots, std::int32_t* error) {
    // Only the order of the outputs differs from entry 162: the codes come first here, and count
    // stands before order. These are all pointers to the same type, so a swapped pair would still
    // compile.
    kernel_entry_162(curve, tolerance, option_count, options, controls, dimension, order, count,
                     knots, codes, code_count, error);
}

void kernel_bcurve_data(const std::int32_t* curve, std::int32_t* controls, std::int32_t* dimension,
                        std::int32_t* order, std::int32_t* count, std::int32_t* knots,
                        std::int32_t* codes, std::int32_t* code_count, std::int32_t* error) {
    kernel_entry_165(curve, controls, dimension, order, count, knots, codes, code_count, error);
}

void kernel_bcurve_approximate(const std::int32_t* curve, const double* tolerance,
                               const std::int32_t* option_count, const std::int32_t* options,
                               std::int32_t* controls, std::int32_t* dimension, std::int32_t* order,
                               std::int32_t* count, std::int32_t* knots, std::int32_t* codes,
                               std::int32_t* code_count, std::int32_t* error) {
    kernel_entry_162(curve, tolerance, option_count, options, controls, dimension, order, count,
                     knots, codes, code_count, error);
}

void kernel_spcurve_data(const std::int32_t* curve, std::int32_t* controls, std::int32_t* dimension,
                         std::int32_t* order, std::int32_t* count, std::int32_t* knots,
                         std::int32_t* periodic, std::int32_t* error) {
    *error = kernel_call("kernel_spcurve_data", [&] {
        std::int32_t code = KERNEL_OK;
        const Curve* held = curve_of(*curve, &code);
        if (held == nullptr) return code;
        if (held->kind != KERNEL_SPCURVE) return KERNEL_WRONG_KIND;
        // A handle of its own, so putting a trimmed curve in it below leaves the held curve as it
        // is.
        Handle(Geom2d_Curve) bounded = held->curve2d;
        // A periodic curve goes to the conversion whole, since trimming would lose its period, and
        // a B-spline already has a finite range. Anything else is cut to its range first, and an
        // unbounded line is refused.
        if (!bounded->IsPeriodic() && !bounded->IsKind(STANDARD_TYPE(Geom2d_BSplineCurve))) {
            double t0 = 0, t1 = 0;
            curve_range(*held, &t0, &t1);
            if (Precision::IsInfinite(t0) || Precision::IsInfinite(t1)) return KERNEL_CANNOT_BOUND;
            bounded = new Geom2d_TrimmedCurve(bounded, t0, t1);
        }
        // Any kind of parameter-space curve is converted, unlike in entry 165, which takes only
        // B-splines. The closure is reported as a plain 1 or 0 for periodic, so a curve that is
        // closed but not periodic gives 0.
        const SplineData data = curve2d_data(*Geom2dConvert::CurveToBSplineCurve(bounded));
        *controls = list_of_reals(data.controls);
        *dimension = data.dimension;
        *order = data.order;
        *count = data.count;
        *knots = list_of_reals(data.knots);
        *periodic = data.closure == KERNEL_PERIODIC ? 1 : 0;
        return KERNEL_OK;
    });
}

void kernel_bsurface_data(const std::int32_t* surface, std::int32_t* controls,
                          std::int32_t* dimension, std::int32_t* u_order, std::int32_t* v_order,
                          std::int32_t* u_count, std::int32_t* v_count, std::int32_t* u_knots,
                          std::int32_t* v_knots, std::int32_t* codes, std::int32_t* code_count,
                          std::int32_t* error) {
    *error = kernel_call("kernel_bsurface_data", [&] {
        std::int32_t code = KERNEL_OK;
        const Surface* held = surface_or_face_surface(*surface, &code);
        if (held == nullptr) return code;
        // A plane or a cylinder is refused rather than converted, and this is tested before the
        // cast, whose result is used directly.
        if (held->kind != KERNEL_BSURFACE) return KERNEL_WRONG_KIND;
        // The braces fill BSurfaceOutputs by position, so their order has to follow that of its
        // fields.
        bsurface_answer(*Handle(Geom_BSplineSurface)::DownCast(held->surface),
                        {controls, dimension, u_order, v_order, u_count, v_count, u_knots, v_knots,
                         codes, code_count});
        return KERNEL_OK;
    });
}
