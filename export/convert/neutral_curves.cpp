// Evaluators of neutral curves: the kind data of the curve layer built from the attributes the
// converters wrote, evaluated and freed by the curve layer's own routines. A neutral class maps
// to one curve kind; the evaluator carries the neutral class as its kind while it lives and
// gives it back to the curve layer when it is freed.
#include "export/convert/neutral_curves.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "entitydb/entity_classes.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"
#include "services/kernel/kernel.h"

namespace {

constexpr double WORLD_AXES[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct KindOfClass {
    std::int32_t class_number;
    std::int32_t kind;
};
// Classes 90 and 2670 share the spline kind, so the class cannot be worked out again from the
// kind. The class numbers listed here are repeated in the switches of kind_data and
// neutral_curve_evaluate: a class added here alone would give a null evaluator without a message,
// because kind_data would have no builder for it.
constexpr KindOfClass KINDS[] = {
    {20, CLASS_POINT.value},    {30, CLASS_LINE.value},      {50, CLASS_ARC.value},
    {60, CLASS_CONIC.value},    {80, CLASS_PIECEWISE.value}, {90, CLASS_SPLINE.value},
    {2670, CLASS_SPLINE.value},
};

// Zero stands for a class that is no curve; neutral_curve_evaluator_new tests for it before any
// data is built.
std::int32_t kind_of(std::int32_t class_number) {
    for (const KindOfClass& entry : KINDS)
        if (entry.class_number == class_number) return entry.kind;
    return 0;
}

template <typename Data>
Data* data_new(const char* tag) {
    return static_cast<Data*>(guarded_alloc2(1, static_cast<std::int32_t>(sizeof(Data)), tag));
}

// The read status is dropped, so points, lines and arcs are built from whatever was read. The
// conic, piecewise and spline builders do their own reads instead, gather the statuses and answer
// null when one fails.
neutral_point curve_point_of(const neutral_entity* entity, std::int32_t n) {
    neutral_point p{};
    (void)neutral_attr_read(entity, nattr_points, n, &p);
    return p;
}

double curve_real_of(const neutral_entity* entity, const attribute_descriptor& descriptor,
                     std::int32_t n) {
    double value = 0.0;
    (void)neutral_attr_read(entity, descriptor, n, &value);
    return value;
}

// The orientation of an arc or conic: its own matrix, else its frame entity's, else the world
// axes.
void axes_of(const neutral_entity* entity, double* axes) {
    neutral_matrix matrix{};
    neutral_entity* frame = nullptr;
    // The order of the tests is the order of preference: the frame is looked up only when the
    // entity has no readable matrix of its own, and a frame without one falls through to the world
    // axes.
    if (neutral_attr_read(entity, nattr_matrix, 1, &matrix) == NEUTRAL_OK ||
        (neutral_attr_read(entity, nattr_related, 1, &frame) == NEUTRAL_OK && frame != nullptr &&
         neutral_attr_read(frame, nattr_matrix, 1, &matrix) == NEUTRAL_OK)) {
        // Only the first nine values of the matrix, its turning part, are taken; the position
        // comes from the curve's own points.
        for (int k = 0; k < 9; ++k) axes[k] = matrix.values[k];
        return;
    }
    for (int k = 0; k < 9; ++k) axes[k] = WORLD_AXES[k];
}

void* point_data(const neutral_entity* entity) {
    auto* data = data_new<curve_point_data>("neutral point data");
    if (data == nullptr) return nullptr;
    const neutral_point p = curve_point_of(entity, 1);
    data->point[0] = p.x;
    data->point[1] = p.y;
    data->point[2] = p.z;
    return data;
}

void* line_data(const neutral_entity* entity) {
    auto* data = data_new<curve_line_data>("neutral line data");
    if (data == nullptr) return nullptr;
    const neutral_point start = curve_point_of(entity, 1), end = curve_point_of(entity, 2);
    const double from[3] = {start.x, start.y, start.z};
    const double to[3] = {end.x, end.y, end.z};
    for (int c = 0; c < 3; ++c) {
        data->start[c] = from[c];
        // The direction keeps its length, the whole way from start to end: from (1, 2, 3) to (4,
        // 6, 3) it is (3, 4, 0), of length 5, not a unit vector.
        data->direction[c] = to[c] - from[c];
    }
    return data;
}

void* arc_data(const neutral_entity* entity) {
    auto* data = data_new<curve_arc_data>("neutral arc data");
    if (data == nullptr) return nullptr;
    const neutral_point centre = curve_point_of(entity, 1);
    // The order of the block is fixed by arc_data_build: the two values of nattr_params, the
    // centre, then the radius.
    const double block[6] = {curve_real_of(entity, nattr_params, 1),
                             curve_real_of(entity, nattr_params, 2),
                             centre.x,
                             centre.y,
                             centre.z,
                             curve_real_of(entity, nattr_radius, 1)};
    double axes[9];
    axes_of(entity, axes);
    arc_data_build(block, axes, data);
    return data;
}

void* conic_data(const neutral_entity* entity) {
    std::int32_t subkind = 0;
    double range[2] = {}, coefficients[2] = {}, angles[2] = {};
    neutral_point points[3] = {};
    std::int32_t status = neutral_attr_read(entity, nattr_ints, 1, &subkind);
    for (std::int32_t n = 1; n <= 2; ++n) {
        status |= neutral_attr_read(entity, nattr_param_values, n, &range[n - 1]);
        status |= neutral_attr_read(entity, nattr_conic_coeffs, n, &coefficients[n - 1]);
        status |= neutral_attr_read(entity, nattr_params, n, &angles[n - 1]);
    }
    for (std::int32_t n = 1; n <= 3; ++n)
        status |= neutral_attr_read(entity, nattr_points, n, &points[n - 1]);
    // Tested before the allocation, so a failed read leaves nothing to free, and before the range
    // is reworked from the coefficients.
    if (status != NEUTRAL_OK) return nullptr;
    // A hyperbola's range is read as two angles and handed on as the second coefficient times
    // their tangents: with a coefficient of 2, the angles 0 and pi/4 become 0 and 2. Other
    // subkinds keep the range as read.
    if (subkind == CONIC_HYPERBOLA) {
        range[0] = coefficients[1] * std::tan(range[0]);
        range[1] = coefficients[1] * std::tan(range[1]);
    }
    // The order is the one conic_data_build expects. The z of the third point goes ahead of the
    // three x, y pairs, and the z of the first two points is not passed at all.
    const double params[CONIC_PARAMS] = {range[0],    range[1],        points[2].z,     points[0].x,
                                         points[0].y, points[1].x,     points[1].y,     points[2].x,
                                         points[2].y, coefficients[0], coefficients[1], angles[0],
                                         angles[1]};
    auto* data = data_new<curve_conic_data>("neutral conic data");
    if (data == nullptr) return nullptr;
    double axes[9];
    axes_of(entity, axes);
    conic_data_build(subkind, params, axes, data);
    return data;
}

void* piecewise_data(const neutral_entity* entity) {
    std::int32_t count = 0;
    std::int16_t kind = 0;
    // At least two vertices are needed to make a piece, and the count of parameter values sets the
    // number of vertices. The kind is tested here because the last line turns it into a flag by
    // subtraction.
    if (neutral_attr_count(entity, &nattr_param_values, &count) != NEUTRAL_OK || count < 2 ||
        neutral_attr_read(entity, nattr_kind, 1, &kind) != NEUTRAL_OK ||
        (kind != PIECEWISE_OPEN && kind != PIECEWISE_CLOSED))
        return nullptr;
    std::vector<piecewise_vertex> vertices(static_cast<std::size_t>(count));
    // Statuses are joined with a bitwise or and tested once after the loop, which relies on
    // NEUTRAL_OK being 0.
    std::int32_t status = 0;
    for (std::int32_t i = 1; i <= count; ++i) {
        piecewise_vertex& vertex = vertices[static_cast<std::size_t>(i - 1)];
        neutral_point point{}, tangent{};
        status |= neutral_attr_read(entity, nattr_param_values, i, &vertex.t);
        // Positions and tangents alternate in one attribute, so vertex i takes elements 2i - 1 and
        // 2i: vertex 3 reads its position from element 5 and its tangent from element 6.
        status |= neutral_attr_read(entity, nattr_points, 2 * i - 1, &point);
        status |= neutral_attr_read(entity, nattr_points, 2 * i, &tangent);
        vertex.point[0] = point.x;
        vertex.point[1] = point.y;
        vertex.point[2] = point.z;
        vertex.tangent[0] = tangent.x;
        vertex.tangent[1] = tangent.y;
        vertex.tangent[2] = tangent.z;
    }
    if (status != NEUTRAL_OK) return nullptr;
    // The subtraction gives 0 for an open curve and a nonzero value for a closed one.
    return curve_data_piecewise_of(vertices.data(), count, kind - PIECEWISE_OPEN);
}

// Kind-9 data around a spline record of n control points and n + k knots filled by the caller
// (false: a value could not be read); null when the arrays or the record cannot be made.
template <typename Fill>
void* spline_data_made(std::int32_t n, std::int32_t k, std::int32_t closed, Fill fill) {
    // The sizes are in bytes: 8 for a knot and 32 for a point of four doubles. With n = 7 and k =
    // 4 that is 88 bytes for 11 knots and 224 for the points.
    auto* knots = static_cast<double*>(guarded_malloc(8 * (n + k), "neutral spline knots"));
    auto* points = static_cast<double*>(guarded_malloc(32 * n, "neutral spline points"));
    spline_record* spline = nullptr;
    if (knots != nullptr && points != nullptr && fill(knots, points)) {
        const spline_counts counts{n, k, closed};
        spline = spline_record_make(&counts, knots, points);
    }
    // Until the spline record exists the arrays belong to this function, so a failed allocation,
    // fill or record ends here with both released. Once the record is made they are no longer
    // freed here.
    if (spline == nullptr) {
        guarded_free(knots, "neutral spline knots");
        guarded_free(points, "neutral spline points");
        return nullptr;
    }
    return curve_data_spline_of(spline);
}

void* spline_data(const neutral_entity* entity) {
    neutral_spline_header header{};
    neutral_period period{};
    std::int32_t status = neutral_attr_read(entity, nattr_spline_header, 1, &header);
    status |= neutral_attr_read(entity, nattr_periods, 1, &period);
    const std::int32_t n = header.count, k = header.order;
    // These limits come before the allocations because n and k set the array sizes and the loop
    // bounds.
    if (status != NEUTRAL_OK || k < 1 || k > SPLINE_MAX_ORDER || n < k) return nullptr;
    // The fill captures status by reference and goes on adding to it, so its answer covers the
    // header reads as well as the knots and points.
    return spline_data_made(n, k, period.periodic, [&](double* knots, double* points) {
        for (std::int32_t i = 1; i <= n + k; ++i)
            status |= neutral_attr_read(entity, nattr_knots, i, &knots[i - 1]);
        for (std::int32_t j = 1; j <= n; ++j) {
            neutral_control_point p{};
            status |= neutral_attr_read(entity, nattr_control_points, j, &p);
            // Points lie four doubles apart, so the third starts at points + 8. The coordinates
            // are passed as stored, with the weight last; no product with the weight is formed
            // here, unlike in parameter_spline_data.
            double* at = points + 4 * (j - 1);
            at[0] = p.x;
            at[1] = p.y;
            at[2] = p.z;
            at[3] = p.weight;
        }
        return status == NEUTRAL_OK;
    });
}

// A curve in a face's parameter space as a spline in the plane of its parameters: points (u, v)
// with their weights (1 for a curve without), knots as the kernel gave them, over [0, 1]. A
// periodic curve keeps one period of knots; it is continued here into an open spline whose first
// control points repeat at its end.
void* parameter_spline_data(const neutral_entity* entity) {
    neutral_spcurve_header header{};
    neutral_period period{};
    std::int32_t status = neutral_attr_read(entity, nattr_spcurve_header, 1, &header);
    status |= neutral_attr_read(entity, nattr_periods, 1, &period);
    const std::int32_t n = header.count, k = header.order;
    if (status != NEUTRAL_OK || k < 1 || k > SPLINE_MAX_ORDER || n < k) return nullptr;
    // The knot count tells the two forms apart: with n = 6 and k = 4, a periodic curve holding one
    // period has 7 knots and a full open set has 10. Any other count is refused.
    const bool one_period = period.periodic != 0 && header.knots == n + 1;
    if (!one_period && header.knots != n + k) return nullptr;
    // The spare room is for the unwrapping, which lengthens the knots in place. The total + k
    // knots used later fit as long as extra is at most k + 1.
    std::vector<double> knots(static_cast<std::size_t>(n + 1 + 2 * k));
    for (std::int32_t i = 1; i <= header.knots; ++i)
        status |= neutral_attr_read(entity, nattr_knots, i, &knots[i - 1]);
    std::int32_t extra = 0;
    if (one_period) {
        std::int32_t knot_count = 0;
        kernel_knots_unwrap(k, n, knots.data(), &knot_count, &extra);
    }
    // For a curve already given in full extra stays 0 and total is n. With n = 6, k = 4 and 3
    // extra points, total is 9 and the knot count 13.
    const std::int32_t total = n + extra, knot_count = total + k;
    // Source and destination are the same array. This must follow the unwrapping, so that the
    // whole continued knot range is scaled and not just one period.
    params_normalise(&k, &knot_count, knots.data(), knots.data());  // the evaluator's [0, 1]
    return spline_data_made(total, k, period.periodic, [&](double* out_knots, double* points) {
        std::copy(knots.begin(), knots.begin() + total + k, out_knots);
        for (std::int32_t j = 1; j <= total; ++j) {
            neutral_point p{};
            // The index wraps round to supply the repeated points: with n = 6, points 7, 8 and 9
            // read elements 1, 2 and 3 again.
            status |= neutral_attr_read(entity, nattr_points, (j - 1) % n + 1, &p);
            double* at = points + 4 * (j - 1);
            // The z of the stored point is its weight, and the coordinates are multiplied by it: u
            // = 0.5, v = 0.25 with weight 2 becomes (1, 0.5, 0, 2). The third coordinate is 0
            // because the curve lies in the parameter plane.
            at[0] = p.x * p.z;
            at[1] = p.y * p.z;
            at[2] = 0.0;
            at[3] = p.z;
        }
        return status == NEUTRAL_OK;
    });
}

// Releases data that no evaluator has taken over. It expects the curve layer's kind, not the
// neutral class, so classes 90 and 2670 both reach the spline branch.
void kind_data_free(std::int32_t kind, void* data) {
    if (kind == CLASS_PIECEWISE.value)
        curve_data_piecewise_free(static_cast<curve_piecewise_data*>(data));
    else if (kind == CLASS_SPLINE.value)
        curve_data_spline_free(static_cast<curve_spline_data*>(data));
    else
        guarded_free(data, "neutral curve data");
}

void* kind_data(std::int32_t class_number, const neutral_entity* entity) {
    switch (class_number) {
        case 20:
            return point_data(entity);
        case 30:
            return line_data(entity);
        case 50:
            return arc_data(entity);
        case 60:
            return conic_data(entity);
        case 80:
            return piecewise_data(entity);
        case 90:
            return spline_data(entity);
        case 2670:
            return parameter_spline_data(entity);
        default:
            return nullptr;
    }
}

}  // namespace

curve_evaluator* neutral_curve_evaluator_new(const neutral_entity* entity) {
    std::int32_t class_number = 0;
    if (entity_class(entity, &class_number) != NEUTRAL_OK) return nullptr;
    const std::int32_t kind = kind_of(class_number);
    if (kind == 0) {
        exporter_message(MESSAGE_NO_CURVE_EVALUATOR, 0, class_number);
        return nullptr;
    }
    void* data = kind_data(class_number, entity);
    if (data == nullptr) return nullptr;
    curve_evaluator* evaluator = curve_evaluator_from_data(kind, data);
    // Without an evaluator the data still belongs to this function and has to be released here.
    if (evaluator == nullptr) {
        kind_data_free(kind, data);
        return nullptr;
    }
    // The class replaces the kind only after the curve layer has built the record from its own
    // kind. From here on, neutral_curve_evaluate picks its routine by class, and a curve layer
    // routine that reads the kind would not recognise it.
    evaluator->kind = class_number;
    return evaluator;
}

void neutral_curve_evaluate(curve_evaluator* evaluator, std::int32_t order, double t,
                            curve_eval_result* out) {
    *out = curve_eval_result{};
    void* data = evaluator->data;
    switch (evaluator->kind) {
        case 20:
            curve_eval_point(static_cast<curve_point_data*>(data), order, t, out->values);
            break;
        case 30:
            curve_eval_line(static_cast<curve_line_data*>(data), order, t, out->values);
            break;
        case 50:
            curve_eval_arc(static_cast<curve_arc_data*>(data), order, t, out->values);
            break;
        case 60:
            curve_eval_conic(static_cast<curve_conic_data*>(data), order, t, out->values);
            break;
        case 80:
            curve_eval_piecewise(static_cast<curve_piecewise_data*>(data), order, t, out->values);
            break;
        case 90:
        case 2670:
            // The spline evaluator receives the whole result, while the other routines get only
            // its values; for those, the remaining fields keep the cleared state set at the start.
            nurbs_curve_evaluate(static_cast<curve_spline_data*>(data), order, t, out);
            break;
        default:
            break;  // no curve: the zeros stand
    }
}

// Evaluators made here must be freed through this function, not by curve_evaluator_free directly,
// since an arc, for example, carries 50 in place of CLASS_ARC's value. Null is accepted.
void neutral_curve_evaluator_free(curve_evaluator* evaluator) {
    if (evaluator == nullptr) return;
    evaluator->kind = kind_of(evaluator->kind);  // the curve layer frees by its own kind
    curve_evaluator_free(evaluator);
}
