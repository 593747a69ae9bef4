// Piecewise cubic curves: a chain of vertices (parameter, point, tangent) joined by cubic
// Hermite segments and continued along the end tangents. The evaluator keeps each span's
// coefficients once computed; the record form (curve_header and curve_geometry) keeps one span's
// two vertices for display and picking.
#include <algorithm>
#include <cmath>

#include "access/accessors.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "entitydb/attr_values.h"
#include "graphics/text_views/text_views.h"
#include "runtime/helpers.h"
#include "runtime/report.h"

namespace {
// Evaluates piecewise cubics in two separate ways. The evaluator way loads all vertices into a
// curve_piecewise_data, turns a span into polynomial coefficients when it is first needed and
// starts its search at the span last used. The record way keeps two vertices in the geometry array
// and reads others from the entity as the parameter moves. Spans count from 0 in the evaluator and
// from 1 in the record, where 0 means that none is loaded. Evaluation writes to this state in
// both, so one data record or header must not be evaluated from two threads at once.
constexpr std::int32_t VERTEX_DOUBLES = 7;
// Three coordinates of 4 coefficients for the point, 3 for the first derivative, 2 for the second
// and 1 for the third: 12 + 9 + 6 + 3 = 30.
constexpr std::int32_t SPAN_COEFFICIENTS = 30;
// The record form continues the curve beyond its end vertices along their tangents unless both
// words are 2.
constexpr std::int32_t NOT_EXTENDED = 2;
// The tolerance kind with which two span parameters count as equal.
constexpr std::int32_t PARAMETER_TOLERANCE_KIND = TOLERANCE_BASE_KIND;

// Shared by every curve evaluated in the record form. The evaluator does not read it and always
// continues an open curve along its end tangents.
struct PiecewiseState {
    std::int32_t extension[2] = {1, 1};  // the session's extension words
};
constinit PiecewiseState piecewise_state;

// Geometry doubles of the record form: the parameter range, then vertices A and B.
constexpr std::int32_t GEOMETRY_A = 2;
// A vertex is its parameter, point and tangent, so A fills geometry 2 to 8 and B fills 9 to 15.
// The array needs 16 doubles.
constexpr std::int32_t GEOMETRY_B = GEOMETRY_A + VERTEX_DOUBLES;
}  // namespace

// The words are stored as given. Continuation stops only when both are 2; a pair such as 2 and 1
// still extends.
void piecewise_extension_set(std::int32_t first, std::int32_t second) {
    piecewise_state.extension[0] = first;
    piecewise_state.extension[1] = second;
}

// ---- Readers ------------------------------------------------------------------------------------

std::int32_t curve_param_count(const entity_tag* tag) {
    // The vertices belong to the entity the tag resolves to, so the tag is resolved before the
    // attribute is read. The other readers do the same.
    const entity_tag from = proxy_target_resolved(tag);
    const attribute_key key = curve_keys::piecewise_vertices();
    return attr_value_count(&from, &key);
}

std::int32_t piecewise_vertex_get(const entity_tag* tag, const std::int32_t* index, double* out) {
    // During stream playback the vertex comes from the stream and the entity is not consulted. The
    // record form reads through this function, so it works in both situations.
    if (is_stream_playback() != 0) {
        get_curve_item_28(index, out);
        return 0;
    }
    const entity_tag from = proxy_target_resolved(tag);
    const attribute_key key = curve_keys::piecewise_vertices();
    const std::int32_t one = 1;
    attr_get_double_rows(&from, &key, index, &one, out);
    return 0;
}

// Reads seven doubles of one vertex by position, without the playback branch of
// piecewise_vertex_get.
std::int32_t piecewise_vertex_doubles_get(const entity_tag* tag, const std::int32_t* index,
                                          double* out) {
    const entity_tag from = proxy_target_resolved(tag);
    const attribute_key key = curve_keys::piecewise_vertices();
    const std::int32_t position = 1, count = VERTEX_DOUBLES;
    attr_get_doubles(&from, &key, index, &position, &count, out);
    return 0;
}

std::int32_t curve_params_get_pair(const entity_tag* tag, const std::int32_t* index, double* out) {
    const entity_tag from = proxy_target_resolved(tag);
    const attribute_key key = curve_keys::piecewise_vertices();
    const std::int32_t two = 2;
    // Reads the vertices at index and index + 1, which bound one span, so out needs room for
    // fourteen doubles.
    attr_get_double_rows(&from, &key, index, &two, out);
    return 0;
}

std::int32_t piecewise_param_range_get(const entity_tag* tag, double* out) {
    // Vertices are numbered from 1, so the count is also the index of the last one. The range is
    // the first and last parameter as stored, which relies on the vertices being in rising order.
    const std::int32_t last = curve_param_count(tag), first = 1;
    double vertex[VERTEX_DOUBLES];
    piecewise_vertex_doubles_get(tag, &first, vertex);
    out[0] = vertex[0];
    piecewise_vertex_doubles_get(tag, &last, vertex);
    out[1] = vertex[0];
    return 0;
}

// ---- The kind-8 evaluator data ----------------------------------------------------------------

void curve_data_piecewise_free(curve_piecewise_data* data) {
    // Null is accepted. The function also clears up records whose construction stopped halfway, so
    // some of the blocks below may not have been allocated.
    if (data == nullptr) return;
    guarded_free(data->vertices, "piecewise vertices");
    guarded_free(data->span_table, "piecewise span table");
    guarded_free(data->span_items, "piecewise span items");
    guarded_free(data->coefficients, "piecewise coefficients");
    guarded_free(data, "piecewise curve data");
}

// The data record with room for n vertices (not filled); null on a failed allocation.
static curve_piecewise_data* piecewise_data_new(std::int32_t n) {
    // This block has to start as zeros: until the other allocations are made, the free function
    // finds their pointers here.
    auto* data = static_cast<curve_piecewise_data*>(guarded_alloc2(
        1, static_cast<std::int32_t>(sizeof(curve_piecewise_data)), "piecewise curve data"));
    if (data == nullptr) return nullptr;
    // Left unfilled because both callers write all n vertices straight after.
    data->vertices = static_cast<piecewise_vertex*>(guarded_malloc(
        n * static_cast<std::int32_t>(sizeof(piecewise_vertex)), "piecewise vertices"));
    if (data->vertices == nullptr) {
        curve_data_piecewise_free(data);
        return nullptr;
    }
    data->count = n;
    return data;
}

// The evaluator's span table, span items and coefficient blocks for the data's spans; the data,
// or null (the data freed) on a failed allocation.
static curve_piecewise_data* piecewise_spans_add(curve_piecewise_data* data) {
    // Passes a failed load through, so that curve_data_piecewise_new can chain the two calls
    // without a test of its own.
    if (data == nullptr) return nullptr;
    // At least 1, as both ways of making the data refuse fewer than two vertices.
    const std::int32_t spans = data->count - 1;
    // The entries must start as null, which is how curve_eval_piecewise knows that a span has not
    // been prepared.
    data->span_table = static_cast<piecewise_span_item**>(guarded_alloc2(
        spans, static_cast<std::int32_t>(sizeof(piecewise_span_item*)), "piecewise span table"));
    data->span_items = static_cast<piecewise_span_item*>(guarded_alloc2(
        spans, static_cast<std::int32_t>(sizeof(piecewise_span_item)), "piecewise span items"));
    // One block for all spans, 8 bytes to a double. Four vertices make three spans and 90 doubles,
    // with span i starting at 30 * i.
    data->coefficients = static_cast<double*>(
        guarded_alloc2(spans, 8 * SPAN_COEFFICIENTS, "piecewise coefficients"));
    if (data->span_table == nullptr || data->span_items == nullptr ||
        data->coefficients == nullptr) {
        curve_data_piecewise_free(data);
        return nullptr;
    }
    return data;
}

// Gives the vertices without span tables, so the result cannot go to curve_eval_piecewise;
// curve_data_piecewise_new adds them. Null is returned for an unusable curve, with a warning, or
// for a failed allocation. The caller frees the result with curve_data_piecewise_free.
curve_piecewise_data* piecewise_data_load(entity_tag tag) {
    const std::int32_t n = curve_param_count(&tag);
    if (n < 2) {
        report_warning(__FILE__, __LINE__,
                       "Piecewise curve %u has %d vertices and cannot be evaluated", tag, n);
        return nullptr;
    }
    const std::int32_t closure = entity_subtype_code(&tag);
    // Checked before anything is allocated, and needed by the subtraction below, which turns the
    // code into the closed flag.
    if (closure != PIECEWISE_OPEN && closure != PIECEWISE_CLOSED) {
        report_warning(__FILE__, __LINE__,
                       "Piecewise curve %u has the closure code %d, neither open nor closed", tag,
                       closure);
        return nullptr;
    }
    curve_piecewise_data* data = piecewise_data_new(n);
    if (data == nullptr) return nullptr;
    const entity_tag from = proxy_target_resolved(&tag);
    const attribute_key key = curve_keys::piecewise_vertices();
    const std::int32_t first = 1;
    // All n rows land in the array in one read starting at the first t. This needs
    // piecewise_vertex to be exactly seven doubles in the stored order: parameter, point, tangent.
    attr_get_double_rows(&from, &key, &first, &n, &data->vertices[0].t);
    data->closed = closure - PIECEWISE_OPEN;
    data->span_hint = 0;
    // Set for open curves too, but used only when closed is not 0.
    data->period = data->vertices[n - 1].t - data->vertices[0].t;
    return data;
}

curve_piecewise_data* curve_data_piecewise_new(entity_tag tag) {
    return piecewise_spans_add(piecewise_data_load(tag));
}

curve_piecewise_data* curve_data_piecewise_of(const piecewise_vertex* vertices, std::int32_t n,
                                              std::int32_t closed) {
    // One vertex makes no span, and the last index below would have no meaning for n = 0.
    if (n < 2) return nullptr;
    curve_piecewise_data* data = piecewise_data_new(n);
    if (data == nullptr) return nullptr;
    // The vertices are copied, so the caller's array may go away once this returns.
    std::copy(vertices, vertices + n, data->vertices);
    data->closed = closed;
    data->span_hint = 0;
    data->period = vertices[n - 1].t - vertices[0].t;
    return piecewise_spans_add(data);
}

// Turns the two Hermite ends into powers of d = t - v0.t, so that evaluation needs only a few
// multiplications. With h = 2, a rise of 4 and zero tangents, a2 = 3 * 0.25 * 4 = 3 and a3 = -2 *
// 0.125 * 4 = -1. At d = 2 this gives -8 + 12 = 4, the full rise, with slope -12 + 12 = 0.
piecewise_span_item* piecewise_span_prepare(curve_piecewise_data* data, std::int32_t span,
                                            std::int32_t levels) {
    const piecewise_vertex& v0 = data->vertices[span];
    const piecewise_vertex& v1 = data->vertices[span + 1];
    piecewise_span_item* item = &data->span_items[span];
    // Widened before the multiplication, so that a long chain does not overflow 32 bits on a
    // 64-bit platform.
    double* block = data->coefficients + static_cast<std::ptrdiff_t>(SPAN_COEFFICIENTS) * span;
    item->parts[0] = block;
    item->parts[1] = block + 12;
    item->parts[2] = block + 21;
    item->parts[3] = block + 27;
    // Coefficients are stored with the highest power first, the order in which Horner's scheme
    // takes them.
    double* a3 = block;
    double* a2 = block + 3;
    double* a1 = block + 6;
    double* a0 = block + 9;
    const double h = v1.t - v0.t;
    for (int c = 0; c < 3; ++c) {
        const double rise = v1.point[c] - v0.point[c];
        a0[c] = v0.point[c];
        a1[c] = v0.tangent[c];
        if (h == 0.0) {  // exact: two vertices at one parameter give the first vertex there
            a2[c] = a3[c] = 0.0;
            continue;
        }
        const double b = 1.0 / h;
        a2[c] = -b * (2.0 * v0.tangent[c] + v1.tangent[c]) + 3.0 * b * b * rise;
        a3[c] = b * b * (v0.tangent[c] + v1.tangent[c]) - 2.0 * b * b * b * rise;
    }
    // Differentiates the cubic term by term. For a3 = -1 and a2 = 3, the first derivative has -3,
    // 6 and a1, the second -6 and 6, and the third -6.
    for (int c = 0; c < 3; ++c) {
        item->parts[1][c] = 3.0 * a3[c];
        item->parts[1][3 + c] = 2.0 * a2[c];
        item->parts[1][6 + c] = a1[c];
        item->parts[2][c] = 6.0 * a3[c];
        item->parts[2][3 + c] = 2.0 * a2[c];
        item->parts[3][c] = 6.0 * a3[c];
    }
    item->degree = 3;
    // All parts are filled whatever the request; levels records the order asked for, which the
    // evaluator compares before it reuses the span.
    item->levels = levels;
    // Entering the item in the table is what marks the span as prepared.
    data->span_table[span] = item;
    return item;
}

// Writes the point and then order derivatives, three doubles each, so out needs 3 * (order + 1)
// doubles. Inside the curve no level above 3 is written.
void curve_eval_piecewise(curve_piecewise_data* data, std::int32_t order, double t, double* out) {
    const piecewise_vertex* vertices = data->vertices;
    const std::int32_t n = data->count;
    const double first = vertices[0].t, last = vertices[n - 1].t;
    if (data->closed != 0 && data->period > 0.0) {
        // trunc rounds towards zero, so a parameter below the start may still need one period.
        // With a range of 0 to 4, 9 becomes 1, while -1 stays -1 and the next line makes it 3. The
        // end parameter 4 becomes 0, the first vertex.
        t -= std::trunc((t - first) / data->period) * data->period;
        if (t < first) t += data->period;
    }
    if (t < first || t > last) {
        // Reached by open curves, and by closed ones without a positive period. The continuation
        // is a straight line, so the first derivative is the end tangent and higher ones are zero.
        const piecewise_vertex& end = t < first ? vertices[0] : vertices[n - 1];
        for (int c = 0; c < 3; ++c) out[c] = end.point[c] + (t - end.t) * end.tangent[c];
        if (order >= 1) std::copy(end.tangent, end.tangent + 3, out + 3);
        for (std::int32_t level = 2; level <= order; ++level)
            std::fill(out + 3 * level, out + 3 * level + 3, 0.0);
        return;
    }
    // Walking from the last span makes steady sampling along the curve cheap. Both comparisons are
    // strict, so at a vertex's own parameter the search stays on the side it came from. The second
    // bound keeps i at n - 2 or less, so i + 1 is always a vertex.
    std::int32_t i = data->span_hint;
    while (i > 0 && t < vertices[i].t) --i;
    while (i < n - 2 && t > vertices[i + 1].t) ++i;
    data->span_hint = i;
    piecewise_span_item* item = data->span_table[i];
    // A span prepared for order 1 does not serve order 2 and is prepared again; one prepared for a
    // higher order is reused as it is.
    if (item == nullptr || item->levels < order) item = piecewise_span_prepare(data, i, order);
    // The coefficients are relative to the span's first vertex, not to the start of the curve.
    const double d = t - vertices[i].t;
    const double* a = item->parts[0];
    for (int c = 0; c < 3; ++c) out[c] = ((a[c] * d + a[3 + c]) * d + a[6 + c]) * d + a[9 + c];
    if (order >= 1) {
        const double* b = item->parts[1];
        for (int c = 0; c < 3; ++c) out[3 + c] = (b[c] * d + b[3 + c]) * d + b[6 + c];
    }
    if (order >= 2) {
        const double* b = item->parts[2];
        for (int c = 0; c < 3; ++c) out[6 + c] = b[c] * d + b[3 + c];
    }
    // The third derivative of a cubic is constant over the span, so d plays no part.
    if (order >= 3) std::copy(item->parts[3], item->parts[3] + 3, out + 9);
}

// ---- The record form ----------------------------------------------------------------------------

static void vertex_read(const std::int32_t* header, std::int32_t index, double* out) {
    const entity_tag tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    piecewise_vertex_get(&tag, &index, out);
}

// Brings the span holding t into the geometry and returns t, wrapped into the range for a closed
// curve. Callers must go on with the returned value, since the loaded vertices belong to that one.
double piecewise_span_locate(std::int32_t* header, double* geometry, const double* t_in) {
    double t = *t_in;
    const double first = geometry[0], last = geometry[1], period = last - first;
    if (header[CURVE_HEADER_PIECEWISE_CLOSURE] == PIECEWISE_CLOSED && (t < first || t > last) &&
        period > 0.0)
        t -= std::floor((t - first) / period) * period;
    const std::int32_t n = header[CURVE_HEADER_PIECEWISE_COUNT];
    double* a = geometry + GEOMETRY_A;
    double* b = geometry + GEOMETRY_B;
    std::int32_t i = header[CURVE_HEADER_PIECEWISE_SPAN];
    if (i < 1) {
        // First guess as if the vertices were evenly spaced. For a range of 0 to 4 with five
        // vertices, t = 2.5 gives 2 + 1 = 3, the span from 2 to 3. At the end t = 4 gives 5, which
        // the clamp brings back to 4.
        i = period > 0.0 ? static_cast<std::int32_t>(std::trunc((t - first) / period * (n - 1))) + 1
                         : 1;
        i = std::clamp(i, 1, n - 1);
        vertex_read(header, i, a);
        vertex_read(header, i + 1, b);
    }
    while (a[0] > t && i > 1) {
        // A becomes the end of the span before it, so each step reads a single vertex. The copy
        // must come before A is overwritten.
        std::copy(a, a + VERTEX_DOUBLES, b);
        vertex_read(header, --i, a);
    }
    while (b[0] < t && i < n - 1) {
        std::copy(b, b + VERTEX_DOUBLES, a);
        // i moves on first, and the vertex read is then the new span's end, i + 1.
        vertex_read(header, ++i + 1, b);
    }
    // The span number and the two vertices must change together, as the other functions trust this
    // word to say what the geometry holds. A parameter beyond either end leaves the end span
    // loaded.
    header[CURVE_HEADER_PIECEWISE_SPAN] = i;
    return t;
}

void piecewise_hermite_evaluate(std::int32_t* header, double* geometry, const double* t_in,
                                double* point_out, double* tangent_out) {
    double t = *t_in;
    const double* a = geometry + GEOMETRY_A;
    const double* b = geometry + GEOMETRY_B;
    // The entity is read only when no span is loaded or t has left the loaded one.
    if (header[CURVE_HEADER_PIECEWISE_SPAN] < 1 || t < a[0] || t > b[0])
        t = piecewise_span_locate(header, geometry, &t);
    const bool extended = !(piecewise_state.extension[0] == NOT_EXTENDED &&
                            piecewise_state.extension[1] == NOT_EXTENDED);
    // After the search, t can be outside the span only beyond an end of the curve. If extension is
    // off, the code below runs instead and carries the end span's cubic on with s below 0 or above
    // 1.
    if (extended && (t < a[0] || t > b[0])) {
        const double* end = t < a[0] ? a : b;
        for (int c = 0; c < 3; ++c) {
            point_out[c] = end[1 + c] + (t - end[0]) * end[4 + c];
            if (tangent_out != nullptr) tangent_out[c] = end[4 + c];
        }
        return;
    }
    double h = b[0] - a[0], s = 0.0;
    std::int32_t equal = 0;
    const std::int32_t kind = PARAMETER_TOLERANCE_KIND;
    within_tolerance(&a[0], &b[0], &kind, &equal);
    // Vertices whose parameters count as equal make a span without length. With h and s at 0 the
    // formulas give A's point, and nothing is divided by h.
    if (equal != 0)
        h = 0.0;
    else
        s = (t - a[0]) / h;
    const double s2 = s * s, s3 = s2 * s;
    const double u = 3.0 * s2 - 2.0 * s3;
    for (int c = 0; c < 3; ++c) {
        const double pa = a[1 + c], pb = b[1 + c], ta = a[4 + c], tb = b[4 + c];
        // The Hermite blend: at s = 0.5, u is 0.5 and the tangent terms are h / 8 * ta and -h / 8
        // * tb, so the point is the middle of the chord moved by h / 8 * (ta - tb).
        point_out[c] = (1.0 - u) * pa + u * pb + h * (s - 2.0 * s2 + s3) * ta + h * (s3 - s2) * tb;
        if (tangent_out == nullptr) continue;
        // The derivative is with respect to t, not s, hence the division by h. It gives ta at s =
        // 0 and tb at s = 1; without length it is ta.
        tangent_out[c] = h == 0.0 ? ta
                                  : (6.0 * s - 6.0 * s2) / h * (pb - pa) +
                                        (1.0 - 4.0 * s + 3.0 * s2) * ta + (3.0 * s2 - 2.0 * s) * tb;
    }
}

void piecewise_point_at(std::int32_t* header, double* geometry, const double* t, double* out) {
    piecewise_hermite_evaluate(header, geometry, t, out, nullptr);
}

// ---- Spans of the record form for display ---------------------------------------------------

void piecewise_span_select(std::int32_t* header, double* geometry, const std::int32_t* span) {
    const std::int32_t i = *span, n = header[CURVE_HEADER_PIECEWISE_COUNT];
    // Spans run from 1 to n - 1. Any other number marks the record as having no span loaded, so
    // that the next evaluation searches afresh.
    if (i <= 0 || i >= n) {
        header[CURVE_HEADER_PIECEWISE_SPAN] = 0;
        return;
    }
    if (header[CURVE_HEADER_PIECEWISE_SPAN] == i) return;
    vertex_read(header, i, geometry + GEOMETRY_A);
    vertex_read(header, i + 1, geometry + GEOMETRY_B);
    header[CURVE_HEADER_PIECEWISE_SPAN] = i;
}

void piecewise_second_derivative_at(std::int32_t* header, double* geometry, const double* t_in,
                                    double* out) {
    // The zeros are the answer for curves with straight spans, which return before any vertex is
    // looked at.
    std::fill(out, out + 3, 0.0);
    if (header[CURVE_HEADER_STRAIGHT_SPANS] != 0) return;
    double t = *t_in;
    const double* a = geometry + GEOMETRY_A;
    const double* b = geometry + GEOMETRY_B;
    if (header[CURVE_HEADER_PIECEWISE_SPAN] < 1 || t < a[0] || t > b[0])
        t = piecewise_span_locate(header, geometry, &t);
    hermite_second_derivative(&a[0], a + 1, a + 4, &b[0], b + 1, b + 4, &t, out);
}

// Adds up the chords needed by each span for display. The record is left with the last span
// loaded, so a later evaluation starts from there.
void piecewise_chord_count(std::int32_t* header, double* geometry, const double* scale,
                           std::int32_t* count) {
    const std::int32_t n = header[CURVE_HEADER_PIECEWISE_COUNT];
    std::int32_t total = 0;
    for (std::int32_t i = 1; i < n; ++i) {
        piecewise_span_select(header, geometry, &i);
        const double ta = geometry[GEOMETRY_A], tb = geometry[GEOMETRY_B];
        double at_a[3], at_b[3], size_a = 0.0, size_b = 0.0;
        // Both parameters are the loaded span's own ends, and the test for leaving a span is
        // strict, so these calls do not move to a neighbour.
        piecewise_second_derivative_at(header, geometry, &ta, at_a);
        piecewise_second_derivative_at(header, geometry, &tb, at_b);
        vec3_norm(at_a, &size_a);
        vec3_norm(at_b, &size_b);
        // A cubic's second derivative is linear in t, so its length is greatest at one end of the
        // span. The error of a chord grows with that length and the square of the step, hence the
        // root: 16 over a span of 0.5 gives 4 * 0.5 = 2. The cap is applied at every span, which
        // keeps the running total bounded.
        total = std::min(CHORD_CAP, total + chord_count_of(std::sqrt(std::max(size_a, size_b)) *
                                                               (tb - ta),
                                                           *scale));
    }
    *count = total;
}
