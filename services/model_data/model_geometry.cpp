// The geometry readers of the model-data services, over the accessor layer (points, lines, arcs,
// frames and rows of doubles) and the curve layer (conics, piecewise curves and splines), both of
// which read a proxy through its target.
#include "services/model_data/model_geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "occurrence/occurrence.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_rows_inner.h"

using model_rows::of_class;

std::int32_t model_point_get(const entity_tag* entity, double point[3]) {
    if (!of_class(entity, CLASS_POINT.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    return entity_point_get_ref(entity, point);
}

std::int32_t model_line_get(const entity_tag* entity, double start[3], double end[3]) {
    if (!of_class(entity, CLASS_LINE.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    double ends[6];
    line_endpoints_get(entity, ends);
    std::copy(ends, ends + 3, start);
    std::copy(ends + 3, ends + 6, end);
    return 0;
}

std::int32_t model_arc_get(const entity_tag* entity, double angles[2], double centre[3],
                           double* radius) {
    if (!of_class(entity, CLASS_ARC.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    double block[6];
    entity_geometry_block_get_ref(entity, block);
    std::copy(block, block + 2, angles);
    std::copy(block + 2, block + 5, centre);
    *radius = block[5];
    return 0;
}

std::int32_t model_conic_record_get(const entity_tag* entity, double record[MODEL_CONIC_RECORD]) {
    if (!of_class(entity, CLASS_CONIC.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    conic_params_get(entity, record);
    if (entity_subtype_code(entity) != CONIC_HYPERBOLA) return 0;
    // The curve layer holds a hyperbola's interval as b tan t; the reader gives the angles t as
    // the conic stores them. A placement scales a and b alike, so the angles of a placed
    // hyperbola are its target's.
    const entity_tag stored = is_proxy_handle_ref(entity) != 0 ? proxy_target_ref(entity) : *entity;
    double angles[MODEL_CONIC_RECORD];
    if (model_conic_stored_get(&stored, angles) != 0) return MODEL_GEOMETRY_WRONG_CLASS;
    record[0] = angles[0];
    record[1] = angles[1];
    return 0;
}

std::int32_t model_conic_stored_get(const entity_tag* entity, double record[MODEL_CONIC_RECORD]) {
    if (!of_class(entity, CLASS_CONIC.value) || is_proxy_handle_ref(entity) != 0)
        return MODEL_GEOMETRY_WRONG_CLASS;
    const attribute_key key = curve_keys::conic_params();
    const std::int32_t row = 1, one = 1;
    attr_get_double_rows(entity, &key, &row, &one, record);
    return 0;
}

void conic_coefficients(std::int32_t subtype, const double record[MODEL_CONIC_RECORD],
                        double coefficients[6], double pairs[6]) {
    const double cx = record[7], cy = record[8], a = record[9], b = record[10];
    const double sine = record[11], cosine = record[12];
    // In the conic's own axes (x' along, y' across, from the centre) the curve is
    // alpha x'^2 + beta y'^2 + gamma x' + delta = 0.
    double alpha = 0.0, beta = 0.0, gamma = 0.0, delta = 0.0;
    switch (subtype) {
        case CONIC_ELLIPSE:
            alpha = 1.0 / (a * a);
            beta = 1.0 / (b * b);
            delta = -1.0;
            break;
        case CONIC_PARABOLA:  // x' = y'^2 / a
            beta = 1.0;
            gamma = -a;
            break;
        case CONIC_HYPERBOLA:
            alpha = 1.0 / (a * a);
            beta = -1.0 / (b * b);
            delta = -1.0;
            break;
        default:
            break;
    }
    // x' = c dx + s dy, y' = -s dx + c dy with dx = x - cx, dy = y - cy.
    const double qa = alpha * cosine * cosine + beta * sine * sine;
    const double qb = 2.0 * cosine * sine * (alpha - beta);
    const double qc = alpha * sine * sine + beta * cosine * cosine;
    const double ld = gamma * cosine, le = gamma * sine;
    coefficients[0] = qa;
    coefficients[1] = qb;
    coefficients[2] = qc;
    coefficients[3] = ld - 2.0 * qa * cx - qb * cy;
    coefficients[4] = le - 2.0 * qc * cy - qb * cx;
    coefficients[5] = qa * cx * cx + qb * cx * cy + qc * cy * cy - ld * cx - le * cy + delta;
    const double described[6] = {cx, cy, cosine, sine, -sine, cosine};
    std::copy(described, described + 6, pairs);
}

std::int32_t model_conic_coefficients_get(const entity_tag* entity, double coefficients[6],
                                          double pairs[6]) {
    double record[MODEL_CONIC_RECORD];
    const std::int32_t status = model_conic_record_get(entity, record);
    if (status != 0) return status;
    conic_coefficients(entity_subtype_code(entity), record, coefficients, pairs);
    return 0;
}

std::int32_t model_vertex_count_get(const entity_tag* entity, std::int32_t* count) {
    if (!of_class(entity, CLASS_PIECEWISE.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    *count = curve_param_count(entity);
    return 0;
}

std::int32_t model_vertex_get(const entity_tag* entity, std::int32_t index, double* parameter,
                              double point[3], double tangent[3]) {
    std::int32_t count = 0;
    const std::int32_t status = model_vertex_count_get(entity, &count);
    if (status != 0) return status;
    if (index < 1 || index > count) return MODEL_GEOMETRY_WRONG_CLASS;
    double vertex[7];
    piecewise_vertex_doubles_get(entity, &index, vertex);
    *parameter = vertex[0];
    std::copy(vertex + 1, vertex + 4, point);
    std::copy(vertex + 4, vertex + 7, tangent);
    return 0;
}

namespace {

// One vertex row of a piecewise curve.
struct Vertex {
    double t = 0.0;
    double point[3] = {};
    double tangent[3] = {};
};

// The second derivative of the cubic span from a to b (Hermite form: points and derivatives by
// the parameter) at its start (at_end false) or at its end.
void span_second_derivative(const Vertex& a, const Vertex& b, bool at_end, double out[3]) {
    const double h = b.t - a.t;
    for (int k = 0; k < 3; ++k) {
        const double chord = (b.point[k] - a.point[k]) / h;
        out[k] = at_end ? (-6.0 * chord + 2.0 * a.tangent[k] + 4.0 * b.tangent[k]) / h
                        : (6.0 * chord - 4.0 * a.tangent[k] - 2.0 * b.tangent[k]) / h;
    }
}

}  // namespace

// Two second derivatives agree when they differ by no more than this part of the larger (or of
// 1 when both are small): the spans of a curve fitted through smooth data share them up to
// rounding.
constexpr double JOIN_RELATIVE_TOLERANCE = 1e-9;

std::int32_t piecewise_join_get(const entity_tag* entity, std::int32_t index, std::int32_t* same,
                                double second[3]) {
    std::int32_t count = 0;
    const std::int32_t status = model_vertex_count_get(entity, &count);
    if (status != 0) return status;
    if (index < 1 || index > count) return MODEL_GEOMETRY_WRONG_CLASS;
    *same = 0;
    const bool closed = model_entity_subclass(entity) == 2;
    const bool at_end = index == 1 || index == count;
    if (count < (closed ? 3 : 2) || (at_end && !closed)) return 0;
    // The spans before and after the vertex; at a closed curve's ends the last span comes
    // before the first.
    const std::int32_t before = index == 1 ? count - 1 : index - 1;
    const std::int32_t here = index == 1 ? count : index;
    const std::int32_t after = index == count ? 2 : index + 1;
    const std::int32_t from = index == count ? 1 : index;
    Vertex a, b, c, d;
    for (auto [row, vertex] : {std::pair{before, &a}, {here, &b}, {from, &c}, {after, &d}})
        (void)model_vertex_get(entity, row, &vertex->t, vertex->point, vertex->tangent);
    if (!(b.t > a.t) || !(d.t > c.t)) return 0;  // a span of no length joins nothing
    double incoming[3], outgoing[3];
    span_second_derivative(a, b, /*at_end=*/true, incoming);
    span_second_derivative(c, d, /*at_end=*/false, outgoing);
    double largest = 1.0, difference = 0.0;
    for (int k = 0; k < 3; ++k) {
        largest = std::max({largest, std::fabs(incoming[k]), std::fabs(outgoing[k])});
        difference = std::max(difference, std::fabs(incoming[k] - outgoing[k]));
    }
    std::copy(incoming, incoming + 3, second);
    *same = difference <= JOIN_RELATIVE_TOLERANCE * largest ? 1 : 0;
    return 0;
}

std::int32_t spline_size_get(const entity_tag* entity, std::int32_t* count, std::int32_t* order) {
    if (!of_class(entity, CLASS_SPLINE.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    std::int32_t flags = 0;
    return spline_header_get(entity, count, order, &flags);
}

std::int32_t spline_data_get(const entity_tag* entity, std::int32_t* count, std::int32_t* order,
                             std::int16_t* kind, std::int16_t* periodic, double* knots,
                             double* poles) {
    if (!of_class(entity, CLASS_SPLINE.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    std::int32_t flags = 0;
    spline_header_get(entity, count, order, &flags);
    *kind = static_cast<std::int16_t>(flags);
    *periodic = static_cast<std::int16_t>((flags & SPLINE_FLAG_CLOSED) != 0 ? 1 : 0);
    const std::int32_t first = 1, knot_count = *count + *order;
    if (*count > 0 && *order > 0) {
        spline_knots_get(entity, &first, &knot_count, knots);
        spline_points_get(entity, count, poles);
    }
    return 0;
}

entity_tag spline_entity_make(std::int32_t count, std::int32_t order, std::int32_t flags,
                              const double* knots, const double* poles) {
    const std::int32_t spline_class = CLASS_SPLINE.value, no_subtype = 0, one = 1;
    entity_tag tag = 0;
    entity_create_in_context(&spline_class, &no_subtype, &tag);
    const std::int32_t header[3] = {count, order, flags};
    const attribute_key header_key = curve_keys::spline_header();
    const attribute_key knots_key = curve_keys::spline_knots();
    const attribute_key poles_key = curve_keys::spline_points();
    const std::int32_t knot_count = count + order;
    std::int32_t row = 0;
    attr_append_ints(&tag, &header_key, &one, header, &row);
    attr_append_doubles(&tag, &knots_key, &knot_count, knots, &row);
    attr_append_doubles(&tag, &poles_key, &count, poles, &row);
    return tag;
}

void conic_entity_create(std::int32_t subkind, const double* params, entity_tag frame,
                         entity_tag* out) {
    const std::int32_t conic_class = CLASS_CONIC.value, one = 1;
    entity_create_in_context(&conic_class, &subkind, out);
    const attribute_key key = curve_keys::conic_params();
    std::int32_t row = 0;
    attr_append_doubles(out, &key, &one, params, &row);
    entity_frame_handle_set(*out, frame);
}

void piecewise_entity_create(std::int32_t subtype, entity_tag* out) {
    const std::int32_t piecewise_class = CLASS_PIECEWISE.value;
    entity_create_in_context(&piecewise_class, &subtype, out);
}

void piecewise_segment_append(entity_tag entity, const double* vertex) {
    const attribute_key key = curve_keys::piecewise_vertices();
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_doubles(&entity, &key, &one, vertex, &row);
}

// Whether the rows make a spline: an order of 2 to 25, at least order control points, knots
// that never decrease over a valid range that is not empty, and positive weights.
static bool spline_rows_usable(std::int32_t count, std::int32_t order, const double* knots,
                               const double* poles) {
    if (order < 2 || order > SPLINE_MAX_ORDER || count < order) return false;
    const std::int32_t knot_count = count + order;
    for (std::int32_t k = 1; k < knot_count; ++k)
        if (!(knots[k] >= knots[k - 1])) return false;
    const double range = knots[count] - knots[order - 1];
    if (!(range > 0.0) || !std::isfinite(range)) return false;
    for (std::int32_t j = 0; j < count; ++j)
        if (!(poles[4 * j + 3] > 0.0)) return false;
    return true;
}

std::int32_t spline_construct(std::int32_t count, std::int32_t order, std::int32_t flags,
                              const double* knots, const double* poles, entity_tag* out) {
    if (!spline_rows_usable(count, order, knots, poles)) return MODEL_SPLINE_UNUSABLE;
    *out = spline_entity_make(count, order, flags, knots, poles);
    return 0;
}

std::int32_t spline_rebuild(std::int32_t count, std::int32_t order, std::int32_t flags,
                            const double* knots, const double* poles, entity_tag* out) {
    if (!spline_rows_usable(count, order, knots, poles)) return MODEL_SPLINE_UNUSABLE;
    const std::int32_t knot_count = count + order;
    // The curve is defined over its valid range, from knot order to knot count + 1 (counted from
    // 1); the knots outside it only shape its first and last spans. An affine change of the knots
    // and one factor on every homogeneous point leave the curve as it was.
    const double low = knots[order - 1], range = knots[count] - knots[order - 1];
    std::vector<double> new_knots(static_cast<std::size_t>(knot_count));
    for (std::int32_t k = 0; k < knot_count; ++k) new_knots[k] = (knots[k] - low) / range;
    std::vector<double> new_poles(poles, poles + 4 * static_cast<std::size_t>(count));
    const double factor = 1.0 / poles[3];
    for (double& value : new_poles) value *= factor;
    *out = spline_entity_make(count, order, flags, new_knots.data(), new_poles.data());
    return 0;
}

void model_entity_delete(const entity_tag* entity) {
    if (*entity != 0) entity_delete(*entity);
}

std::int32_t frame_record_get(const entity_tag* entity, double frame[9]) {
    if (!of_class(entity, CLASS_FRAME.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    return entity_frame_reals_get(entity, frame);
}

std::int32_t two_points_get(const entity_tag* entity, double first[3], double second[3]) {
    if (!of_class(entity, CLASS_SCREEN_BOX.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    const std::int32_t row_1 = 1, row_2 = 2;
    entity_reals_get_at_b(entity, &row_1, first);
    entity_reals_get_at_b(entity, &row_2, second);
    return 0;
}

std::int32_t class29_record_get(const entity_tag* entity, double points[6], double* value) {
    if (!of_class(entity, CLASS_VALUE_PAIR.value)) return MODEL_GEOMETRY_WRONG_CLASS;
    class29_reals_get(entity, points);
    double again[6];
    class29_reals_get(entity, again);
    *value = again[0];
    return 0;
}
