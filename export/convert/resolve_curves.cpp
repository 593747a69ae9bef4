// The resolution handlers of the curves: points, lines and circular arcs make an output entity
// of their own class in the target list with their geometry placed under the transform; conics,
// piecewise curves and splines, which the drawing has no entity for, are sampled into polylines
// (class 391). Every output carries the source's display word over.
#include <cmath>
#include <utility>
#include <vector>

#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/drawing_settings.h"
#include "export/convert/neutral_curves.h"
#include "export/convert/resolve.h"
#include "export/convert/resolve_output.h"
#include "export/convert/xgeo.h"
#include "export/params/param_names.h"
#include "export/params/params.h"

using resolve_output::DEGREES_PER_RADIAN;
using resolve_output::FULL_TURN;
using resolve_output::FULL_TURN_THRESHOLD;
using resolve_output::Output;
using resolve_output::placed;
using resolve_output::turns_dropped;

std::int32_t resolve_point(neutral_entity* entity, std::int32_t, std::int32_t,
                           const double* transform, std::int32_t target_list,
                           neutral_entity** out) {
    Output output(20, out);
    neutral_point p{};
    output.add_status(neutral_attr_read(entity, nattr_points, 1, &p));
    output.put<neutral_point>(nattr_points, {placed(p, transform)});
    return output.file(entity, target_list);
}

std::int32_t resolve_line(neutral_entity* entity, std::int32_t, std::int32_t,
                          const double* transform, std::int32_t target_list, neutral_entity** out) {
    Output output(30, out);
    neutral_point start{}, end{};
    output.add_status(neutral_attr_read(entity, nattr_points, 1, &start));
    output.add_status(neutral_attr_read(entity, nattr_points, 2, &end));
    output.put<neutral_point>(nattr_points, {placed(start, transform), placed(end, transform)});
    return output.file(entity, target_list);
}

std::int32_t resolve_arc(neutral_entity* entity, std::int32_t, std::int32_t,
                         const double* transform, std::int32_t target_list, neutral_entity** out) {
    Output output(50, out);
    neutral_point centre{};
    double start = 0.0, end = 0.0, radius = 0.0, axes[9];
    output.add_status(neutral_attr_read(entity, nattr_points, 1, &centre));
    output.add_status(neutral_attr_read(entity, nattr_params, 1, &start));
    output.add_status(neutral_attr_read(entity, nattr_params, 2, &end));
    output.add_status(neutral_attr_read(entity, nattr_radius, 1, &radius));
    output.add_status(resolve_output::frame_axes_of(entity, axes));
    const double* normal = axes + 6;

    // The stored centre is in the arc's frame; the drawing wants it in the normal's own frame,
    // whose x axis is turned by theta against the arc's.
    double world[3], own[9], theta = 0.0;
    xgeo_vec3_row_mul(&centre.x, axes, world);
    frame_from_direction(normal, own);
    vector_angle_signed(axes, own, own + 6, &theta);
    neutral_point in_own{};
    xgeo_mat3_apply(world, own, &in_own.x);
    const double rho = angle_from_sine_cosine(transform[3], transform[0]);

    double first = (start + rho + theta) * DEGREES_PER_RADIAN;
    double last = (end + rho + theta) * DEGREES_PER_RADIAN;
    if (std::fabs(last - first) > FULL_TURN_THRESHOLD) {
        first = 0.0;
        last = FULL_TURN;
    }
    // The drawing's arc runs counter-clockwise about its normal from its start angle to its end
    // angle. An arc whose end angle lies below its start runs the other way round: the same points
    // are the counter-clockwise arc from its end to its start.
    if (last < first) std::swap(first, last);
    output.put<neutral_point>(nattr_points,
                              {placed(in_own, transform), {normal[0], normal[1], normal[2]}});
    output.put<double>(nattr_params, {turns_dropped(first), turns_dropped(last)});
    // A transform that scales (a model placed at another size) scales the radius alike: by the
    // length of the transform's first column.
    const double scale = std::sqrt(transform[0] * transform[0] + transform[3] * transform[3] +
                                   transform[6] * transform[6]);
    output.put<double>(nattr_radius, {radius * scale});
    return output.file(entity, target_list);
}

// ---- Sampled curves -----------------------------------------------------------------------------
namespace {

// Samples per radian of an arc's or ellipse's sweep and per vertex interval of a piecewise
// curve, each rounded to the nearest whole number; conics other than ellipses get a fixed count.
constexpr double SAMPLES_PER_RADIAN = 8.0;
constexpr double SAMPLES_PER_VERTEX_STEP = 8.0;
constexpr double ROUNDING = 0.5;
constexpr std::int32_t MIN_SWEEP_SAMPLES = 2;
constexpr std::int32_t OPEN_CONIC_SAMPLES = 16;
constexpr std::int32_t DEFAULT_SPLINE_DENSITY = 8;
// A linear spline of one knot step is one straight span: its ends and its middle.
constexpr std::int32_t LINEAR_SPAN_SAMPLES = 2;
// Knots closer than this are one knot when spans are counted.
constexpr double KNOT_TOLERANCE = 1.0e-10;
constexpr std::int32_t NO_SPANS = -1;
constexpr std::int32_t NO_EVALUATOR = -1;

std::int32_t sweep_samples(double start, double end) {
    const auto n = static_cast<std::int32_t>((end - start) * SAMPLES_PER_RADIAN + ROUNDING);
    return n < MIN_SWEEP_SAMPLES ? MIN_SWEEP_SAMPLES : n;
}

// The distinct knot values of the spline's valid range.
std::int32_t spline_breaks(const neutral_entity* spline, std::vector<double>* breaks) {
    neutral_spline_header header{};
    const std::int32_t status = neutral_attr_read(spline, nattr_spline_header, 1, &header);
    if (status != NEUTRAL_OK) return status;
    return resolve_output::knot_breaks(spline, nattr_knots, header.order, header.count, breaks);
}

std::int32_t spline_density() {
    std::int32_t density = DEFAULT_SPLINE_DENSITY;
    if (param_get_int(PARAM_SPLINE_DENSITY, &density) != 0) density = DEFAULT_SPLINE_DENSITY;
    return density;
}

// The polyline of the curve's points at the parameters, placed under the transform.
std::int32_t polyline_at(neutral_entity* curve, const double* transform,
                         const std::vector<double>& parameters, std::int32_t target_list,
                         neutral_entity** out) {
    *out = nullptr;
    curve_evaluator* evaluator = neutral_curve_evaluator_new(curve);
    if (evaluator == nullptr) return NO_EVALUATOR;
    std::vector<neutral_point> samples(parameters.size());
    for (std::size_t k = 0; k < parameters.size(); ++k) {
        curve_eval_result at{};
        neutral_curve_evaluate(evaluator, /*order=*/0, parameters[k], &at);
        samples[k] = {at.values[0], at.values[1], at.values[2]};
    }
    neutral_curve_evaluator_free(evaluator);
    return polyline_output_create(curve, transform, samples.data(),
                                  static_cast<std::int32_t>(samples.size()), target_list, out);
}

}  // namespace

std::int32_t resolve_output::knot_breaks(const neutral_entity* entity,
                                         const attribute_descriptor& knots, std::int32_t order,
                                         std::int32_t count, std::vector<double>* breaks) {
    breaks->clear();
    for (std::int32_t i = order; i <= count + 1; ++i) {
        double knot = 0.0;
        const std::int32_t status = neutral_attr_read(entity, knots, i, &knot);
        if (status != NEUTRAL_OK) return status;
        if (!breaks->empty() && std::fabs(knot - breaks->back()) <= KNOT_TOLERANCE) continue;
        breaks->push_back(knot);
    }
    return 0;
}

std::int32_t curve_sample_count(const neutral_entity* curve, std::int32_t* n) {
    std::int32_t class_number = 0;
    std::int32_t status = entity_class(curve, &class_number);
    if (status != NEUTRAL_OK) return status;
    switch (class_number) {
        case 20:
            *n = 1;
            return 0;
        case 30:
            *n = 2;
            return 0;
        case 50: {
            double start = 0.0, end = 0.0;
            status = neutral_attr_read(curve, nattr_params, 1, &start);
            status |= neutral_attr_read(curve, nattr_params, 2, &end);
            if (status == NEUTRAL_OK) *n = sweep_samples(start, end);
            return status;
        }
        case 60: {
            std::int32_t subkind = 0;
            double start = 0.0, end = 0.0;
            status = neutral_attr_read(curve, nattr_ints, 1, &subkind);
            if (status != NEUTRAL_OK) return status;
            if (subkind != CONIC_ELLIPSE) {
                *n = OPEN_CONIC_SAMPLES;
                return 0;
            }
            status = neutral_attr_read(curve, nattr_param_values, 1, &start);
            status |= neutral_attr_read(curve, nattr_param_values, 2, &end);
            if (status == NEUTRAL_OK) *n = sweep_samples(start, end);
            return status;
        }
        case 80: {
            std::int32_t vertices = 0;
            status = neutral_attr_count(curve, &nattr_param_values, &vertices);
            if (status == NEUTRAL_OK)
                *n = static_cast<std::int32_t>((vertices - 1) * SAMPLES_PER_VERTEX_STEP + ROUNDING);
            return status;
        }
        case 90: {
            std::vector<double> breaks;
            neutral_spline_header header{};
            status = spline_breaks(curve, &breaks);
            status |= neutral_attr_read(curve, nattr_spline_header, 1, &header);
            if (status != NEUTRAL_OK) return status;
            const auto steps = static_cast<std::int32_t>(breaks.size()) - 1;
            if (steps < 1) return NO_SPANS;
            *n = header.order == 2 && steps == 1 ? LINEAR_SPAN_SAMPLES : spline_density() * steps;
            return 0;
        }
        default:
            return 0;
    }
}

std::int32_t polyline_output_create(neutral_entity* source, const double* transform,
                                    const neutral_point* points, std::int32_t count,
                                    std::int32_t target_list, neutral_entity** out) {
    Output output(391, out);
    output.put_all(nattr_points, count,
                   [&](std::int32_t i) { return placed(points[i], transform); });
    return output.file(source, target_list);
}

std::int32_t curve_polyline_sample(neutral_entity* curve, const double* transform, std::int32_t n,
                                   double t0, double t1, std::int32_t target_list,
                                   neutral_entity** out) {
    const double step = (t1 - t0) / n;
    std::vector<double> parameters(static_cast<std::size_t>(n) + 1);
    for (std::int32_t k = 0; k <= n; ++k) {
        double t = t0 + k * step;
        if (k == n || (step > 0.0 ? t > t1 : t < t1)) t = t1;
        parameters[static_cast<std::size_t>(k)] = t;
    }
    return polyline_at(curve, transform, parameters, target_list, out);
}

std::int32_t resolve_conic(neutral_entity* entity, std::int32_t, std::int32_t,
                           const double* transform, std::int32_t target_list,
                           neutral_entity** out) {
    *out = nullptr;
    std::int32_t n = 0, subkind = 0;
    double range[2] = {}, scale = 0.0;
    std::int32_t status = curve_sample_count(entity, &n);
    status |= neutral_attr_read(entity, nattr_ints, 1, &subkind);
    status |= neutral_attr_read(entity, nattr_param_values, 1, &range[0]);
    status |= neutral_attr_read(entity, nattr_param_values, 2, &range[1]);
    status |= neutral_attr_read(entity, nattr_conic_coeffs, 2, &scale);
    if (status != NEUTRAL_OK) return status;
    if (subkind == CONIC_HYPERBOLA) {
        range[0] = scale * std::tan(range[0]);
        range[1] = scale * std::tan(range[1]);
    }
    return curve_polyline_sample(entity, transform, n, range[0], range[1], target_list, out);
}

std::int32_t resolve_piecewise(neutral_entity* entity, std::int32_t, std::int32_t,
                               const double* transform, std::int32_t target_list,
                               neutral_entity** out) {
    *out = nullptr;
    std::int32_t n = 0, vertices = 0;
    double first = 0.0, last = 0.0;
    std::int32_t status = curve_sample_count(entity, &n);
    status |= neutral_attr_count(entity, &nattr_param_values, &vertices);
    if (status == NEUTRAL_OK) status = neutral_attr_read(entity, nattr_param_values, 1, &first);
    if (status == NEUTRAL_OK)
        status = neutral_attr_read(entity, nattr_param_values, vertices, &last);
    if (status != NEUTRAL_OK) return status;
    return curve_polyline_sample(entity, transform, n, first, last, target_list, out);
}

std::int32_t resolve_spline(neutral_entity* entity, std::int32_t, std::int32_t,
                            const double* transform, std::int32_t target_list,
                            neutral_entity** out) {
    *out = nullptr;
    std::int32_t n = 0;
    std::int32_t status = curve_sample_count(entity, &n);
    if (status != 0) return status;
    // The samples run over the spline's valid range, each knot step taking its share of them, so
    // that every knot is a sample: the corners of a linear spline (and of any spline at a knot of
    // full multiplicity) are drawn where they are.
    std::vector<double> breaks;
    status = spline_breaks(entity, &breaks);
    if (status != NEUTRAL_OK) return status;
    const auto steps = static_cast<std::int32_t>(breaks.size()) - 1;
    const std::int32_t per_step = n / steps;
    std::vector<double> parameters = {breaks.front()};
    for (std::int32_t s = 0; s < steps; ++s) {
        const double from = breaks[static_cast<std::size_t>(s)];
        const double to = breaks[static_cast<std::size_t>(s) + 1];
        for (std::int32_t k = 1; k < per_step; ++k)
            parameters.push_back(from + (to - from) * k / per_step);
        parameters.push_back(to);
    }
    return polyline_at(entity, transform, parameters, target_list, out);
}
