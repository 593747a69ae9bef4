// The drawing tests of piecewise cubic curves and rational B-splines, and the display options of
// a spline entity (curve_tests.h). Both walk the curve in record form span by span: a piecewise
// span is its cubic Hermite segment, a spline span its polynomial, continued beyond the curve's
// ends for the head and the tail of a range that reaches past them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "access/accessors.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/records.h"
#include "graphics/display/display.h"
#include "graphics/display/device.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_chords.h"
#include "graphics/pick/curve_tests.h"
#include "graphics/pick/item_tests.h"
#include "graphics/pick/primitive_tests.h"
#include "runtime/heap.h"
#include "services/shared/curve_markers.h"
#include "services/shared/curve_queries.h"
#include "services/shared/model_services.h"
#include "services/shared/point_capture.h"

namespace {
constexpr std::int32_t VERTEX_DOUBLES = 7;  // parameter, point, tangent
// The attributes that keep a spline entity's display options: four switches, the comb scale.
constexpr attribute_key OPTION_SWITCHES_KEY = attribute_key_make_plain(721, 4, VALUE_TYPE_INT32);
constexpr attribute_key OPTION_COMB_KEY = attribute_key_make_plain(722, 1, VALUE_TYPE_FLOAT64);
constexpr double DEFAULT_COMB_SCALE = 1.0;

double norm(const double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
double base_tolerance() {
    return tolerance_table_get(TOLERANCE_BASE_KIND);
}
// A count computed as a double, clamped before it becomes an integer.
std::int32_t clamped_count(double count, std::int32_t least) {
    if (!(count >= least)) return least;  // also a count that is not a number
    if (count > CURVE_CHORD_LIMIT) return static_cast<std::int32_t>(CURVE_CHORD_LIMIT);
    return static_cast<std::int32_t>(count);
}

// ---- Piecewise curves ----------------------------------------------------------------------

// One end of a span: its parameter, point and tangent.
struct SpanEnd {
    double t = 0.0;
    double point[3] = {};
    double tangent[3] = {};
};
SpanEnd vertex_end(const entity_tag tag, std::int32_t index) {
    double vertex[VERTEX_DOUBLES] = {};
    piecewise_vertex_get(&tag, &index, vertex);
    SpanEnd end;
    end.t = vertex[0];
    std::copy(vertex + 1, vertex + 4, end.point);
    std::copy(vertex + 4, vertex + 7, end.tangent);
    return end;
}
SpanEnd evaluated_end(std::int32_t* header, double* geometry, double t) {
    SpanEnd end;
    end.t = t;
    piecewise_hermite_evaluate(header, geometry, &t, end.point, end.tangent);
    return end;
}

// The piecewise curve over the range as its chords: move(point) once, then line(point, chords)
// for each chord with the chord count of its span.
template <typename Move, typename Line>
void piecewise_walk(std::int32_t* header, double* geometry, const double range[2], Move move,
                    Line line) {
    const auto tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    const std::int32_t count = header[CURVE_HEADER_PIECEWISE_COUNT];
    if (count < 1) return;
    const double t0 = range[0], t1 = range[1];
    SpanEnd start = vertex_end(tag, 1);
    if (t0 > start.t) start = evaluated_end(header, geometry, t0);
    move(start.point);
    for (std::int32_t k = 2; k <= count; ++k) {
        SpanEnd end = vertex_end(tag, k);
        if (end.t < t0) continue;
        if (end.t > t1) end = evaluated_end(header, geometry, t1);
        // Two vertices at one parameter make a span of no length, which has no chords.
        if (end.t > start.t) {
            const double length = std::max(norm(start.tangent), norm(end.tangent));
            std::int32_t chords = 0;
            double step = 0.0;
            piecewise_span_step(&start.t, &end.t, &length, &chords, &step);
            double t = start.t, point[3];
            for (std::int32_t i = 1; i <= chords; ++i) {
                t += step;
                if (i == chords)
                    std::copy(end.point, end.point + 3, point);
                else
                    hermite_point(&start.t, start.point, start.tangent, &end.t, end.point,
                                  end.tangent, &t, point);
                line(point, chords);
            }
        }
        if (end.t >= t1) return;
        start = end;
    }
}

// Point capture of the pieces of a curve: the first visible point and then every second visible
// piece begin a new segment state.
struct CaptureToggle {
    std::int32_t state = -1;
    std::int32_t toggle = 0;
    bool on = pick_capture_on() != 0;
    void first(bool visible) {
        if (!on || !visible) return;
        segment_state_init(&state);
        toggle = 1;
    }
    void piece() {
        if (!on) return;
        toggle = 1 - toggle;
        if (toggle == 1) segment_state_init(&state);
    }
};

// ---- Splines ---------------------------------------------------------------------------------

std::int32_t spline_degree(const std::int32_t* header) {
    return header[CURVE_HEADER_SPLINE_DEGREE];
}
std::int32_t first_span(const std::int32_t* header) {
    return spline_degree(header) + 2;
}
std::int32_t last_span(const std::int32_t* header) {
    return header[CURVE_HEADER_SPLINE_COUNT] + 1;
}
// Loads the span into the record's window (its Bezier points); false for an empty span or one
// whose knot interval is too short to divide by.
bool span_load(std::int32_t* header, double* geometry, std::int32_t span, double interval[2]) {
    std::int32_t found = 0;
    spline_span_interval_get(header, geometry, &span, interval, &found);
    return found != 0 && interval[1] - interval[0] >= SPLINE_SPAN_MINIMUM;
}
// The Bezier points of the loaded span's polynomial over [a, b] (which may lie outside the span):
// point i is the blossom of a taken degree - i times and b i times.
void span_part(const std::int32_t* header, const double* geometry, const double interval[2],
               double a, double b, double* out) {
    const std::int32_t degree = spline_degree(header);
    const double length = interval[1] - interval[0];
    const double ua = (a - interval[0]) / length, ub = (b - interval[0]) / length;
    const double* points = geometry + SPLINE_POINT_WINDOW;
    for (std::int32_t i = 0; i <= degree; ++i) {
        double work[4 * BEZIER_MAX_POINTS];
        std::copy(points, points + 4 * (degree + 1), work);
        for (std::int32_t level = 1; level <= degree; ++level) {
            const double u = level <= degree - i ? ua : ub;
            for (std::int32_t j = 0; j + level <= degree; ++j)
                for (int c = 0; c < 4; ++c)
                    work[4 * j + c] = (1.0 - u) * work[4 * j + c] + u * work[4 * (j + 1) + c];
        }
        std::copy(work, work + 4, out + 4 * i);
    }
}
// The points of an extension over [a, b] drawn with the loaded span's polynomial.
std::int32_t extension_point_count(const std::int32_t* header, const double* geometry,
                                   const double interval[2], double a, double b) {
    double part[4 * BEZIER_MAX_POINTS];
    span_part(header, geometry, interval, a, b, part);
    const std::int32_t order = spline_degree(header) + 1;
    const double factor = view_chord_factor();
    std::int32_t count = 0;
    spline_span_chord_count(&order, part, &factor, &count);
    return std::max(count, 2);
}

// The curvature of the spline entity's curve at t and the unit direction towards the centre of
// curvature; 0 where the curve has no tangent.
double curvature_at(curve_evaluator* evaluator, double t, double direction[3]) {
    curve_eval_result r{};
    curve_evaluate(evaluator, 2, t, &r);
    const double* d1 = r.values + 3;
    const double* d2 = r.values + 6;
    const double speed = norm(d1);
    direction[0] = direction[1] = direction[2] = 0.0;
    if (!(speed > 0.0)) return 0.0;
    const double along = (d2[0] * d1[0] + d2[1] * d1[1] + d2[2] * d1[2]) / (speed * speed);
    double normal[3];
    for (int c = 0; c < 3; ++c) normal[c] = d2[c] - along * d1[c];
    const double bend = norm(normal);
    if (!(bend > 0.0)) return 0.0;
    for (int c = 0; c < 3; ++c) direction[c] = normal[c] / bend;
    return bend / (speed * speed);
}

// The spline drawn over a range: the pending first point joins the head, the spans and the tail
// into one polyline, each point followed by its comb tooth.
struct SplineDraw {
    std::int32_t* header;
    double* geometry;
    chord_chain* chain;
    curve_evaluator* evaluator;  // for the comb; null without one
    double comb_scale;
    bool pending = true;

    void point_at(double t, double out[3]) const { spline_record_point_at(header, geometry, &t, out); }
    void tooth(double t, const double point[3]) {
        if (evaluator == nullptr) return;
        double direction[3];
        const double value = curvature_at(evaluator, t, direction) * comb_scale;
        double end[3];
        for (int c = 0; c < 3; ++c) end[c] = point[c] - value * direction[c];
        chain->line(end);
        if (chain->solid()) chain->move(point);
        else chain->line(point);
    }
    void next(double t) {
        double point[3];
        point_at(t, point);
        if (pending) {
            chain->move(point);
            pending = false;
        } else {
            chain->line(point);
        }
        tooth(t, point);
    }
    // n points from a to b (the first joining the polyline unless it is the first of all).
    void run(double a, double b, std::int32_t n, bool skip_first) {
        const double step = (b - a) / (n - 1);
        for (std::int32_t i = skip_first ? 1 : 0; i < n; ++i) next(a + i * step);
    }
};

// The spans of [a, b] inside [0, 1]: each covered part with its point count.
template <typename Visit>
void spline_spans(std::int32_t* header, double* geometry, double a, double b, Visit visit) {
    const double factor = view_chord_factor();
    const std::int32_t order = spline_degree(header) + 1;
    for (std::int32_t s = first_span(header); s <= last_span(header); ++s) {
        double interval[2];
        if (!span_load(header, geometry, s, interval)) continue;
        if (!(interval[1] > a && interval[0] < b)) continue;
        const double s0 = std::max(a, interval[0]), s1 = std::min(b, interval[1]);
        std::int32_t m = 0;
        spline_span_chord_count(&order, geometry + SPLINE_POINT_WINDOW, &factor, &m);
        const double n = std::trunc(m * (s1 - s0) / (interval[1] - interval[0]));
        visit(s0, s1, clamped_count(n, 2));
    }
}

// The first span with a polynomial, from the first upward or from the last downward.
bool end_span_load(std::int32_t* header, double* geometry, bool at_start, double interval[2]) {
    if (at_start) {
        for (std::int32_t s = first_span(header); s <= last_span(header); ++s)
            if (span_load(header, geometry, s, interval)) return true;
    } else {
        for (std::int32_t s = last_span(header); s >= first_span(header); --s)
            if (span_load(header, geometry, s, interval)) return true;
    }
    return false;
}

// The whole walk of pick_test_bspline_curve's points, handed to draw.
void spline_walk(std::int32_t* header, double* geometry, const double range[2], SplineDraw& draw) {
    const double t0 = range[0], t1 = range[1], tolerance = base_tolerance();
    double interval[2];
    if (t0 < -tolerance && end_span_load(header, geometry, true, interval)) {
        const double a = t0, b = std::min(0.0, t1);
        draw.run(a, b, extension_point_count(header, geometry, interval, a, b), false);
    }
    if (t1 > tolerance && t0 < 1.0) {
        const double a = std::max(0.0, t0), b = std::min(1.0, t1);
        spline_spans(header, geometry, a, b, [&](double s0, double s1, std::int32_t n) {
            draw.run(s0, s1, n, !draw.pending);
        });
    }
    if (t1 > 1.0 + tolerance + SPLINE_TAIL_MARGIN &&
        end_span_load(header, geometry, false, interval)) {
        const double a = std::max(1.0, t0), b = t1;
        draw.run(a, b, extension_point_count(header, geometry, interval, a, b), !draw.pending);
    }
}

// The view length of the points the walk draws (comb teeth left out).
double spline_view_length(std::int32_t* header, double* geometry, const double range[2]) {
    double length = 0.0, previous[3] = {};
    bool first = true;
    const auto add = [&](double a, double b, std::int32_t n, bool skip_first) {
        const double step = (b - a) / (n - 1);
        for (std::int32_t i = skip_first ? 1 : 0; i < n; ++i) {
            const double t = a + i * step;
            double point[3];
            spline_record_point_at(header, geometry, &t, point);
            if (!first) {
                double piece = 0.0;
                segment_displayed_length(previous, point, &piece);
                length += piece;
            }
            std::copy(point, point + 3, previous);
            first = false;
        }
    };
    const double t0 = range[0], t1 = range[1], tolerance = base_tolerance();
    double interval[2];
    if (t0 < -tolerance && end_span_load(header, geometry, true, interval)) {
        const double a = t0, b = std::min(0.0, t1);
        add(a, b, extension_point_count(header, geometry, interval, a, b), false);
    }
    if (t1 > tolerance && t0 < 1.0)
        spline_spans(header, geometry, std::max(0.0, t0), std::min(1.0, t1),
                     [&](double s0, double s1, std::int32_t n) { add(s0, s1, n, !first); });
    if (t1 > 1.0 + tolerance + SPLINE_TAIL_MARGIN &&
        end_span_load(header, geometry, false, interval)) {
        const double a = std::max(1.0, t0), b = t1;
        add(a, b, extension_point_count(header, geometry, interval, a, b), !first);
    }
    return length;
}

// The control points of the spline entity, each divided by its weight (three doubles each).
std::vector<double> control_points(entity_tag tag, std::int32_t count) {
    std::vector<double> homogeneous(4 * static_cast<std::size_t>(std::max(count, 0)));
    std::vector<double> points;
    if (count < 1) return points;
    spline_points_get(&tag, &count, homogeneous.data());
    for (std::int32_t k = 0; k < count; ++k) {
        const double* p = homogeneous.data() + 4 * k;
        for (int c = 0; c < 3; ++c) points.push_back(p[c] / p[3]);
    }
    return points;
}

// The control polygon inside the curve's polyline; its pieces are never a hit.
void control_polygon_draw(const std::vector<double>& points) {
    double window[3], start[3], end[3];
    std::int32_t visible = 0, drawn = 0;
    for (std::size_t k = 0; k < points.size(); k += 3) {
        if (k == 0)
            display_move_to(points.data(), window, &visible);
        else
            display_line_to(points.data() + k, start, &visible, end, &drawn);
    }
}
// Points marked with one kind of marker, every `size` doubles from `first`; no hit.
void points_mark(std::int32_t kind, const double* points, std::size_t count, std::size_t size,
                 std::size_t first) {
    double window[3];
    std::int32_t visible = 0;
    for (std::size_t k = 0; k < count; ++k)
        pick_test_point(&kind, points + size * k + first, window, &visible);
}
// A list of marked points of the curve, freed when done.
struct marker_list {
    std::int32_t count = 0;
    double* items = nullptr;
    marker_list() = default;
    marker_list(const marker_list&) = delete;
    marker_list& operator=(const marker_list&) = delete;
    ~marker_list() {
        if (items != nullptr) mem_free(items);
    }
};
// The axes V and W of the plane with the normal: V across the normal's largest component, W the
// normal times V.
void plane_axes(const double normal[3], double frame[6]) {
    std::int32_t d = 0;
    for (std::int32_t c = 1; c < 3; ++c)
        if (std::fabs(normal[c]) > std::fabs(normal[d])) d = c;
    const std::int32_t f = (d + 1) % 3;
    double* v = frame;
    double* w = frame + 3;
    v[0] = v[1] = v[2] = 0.0;
    v[d] = -normal[f];
    v[f] = normal[d];
    if (const double size = norm(v); size > 0.0)
        for (int c = 0; c < 3; ++c) v[c] /= size;
    w[0] = normal[1] * v[2] - normal[2] * v[1];
    w[1] = normal[2] * v[0] - normal[0] * v[2];
    w[2] = normal[0] * v[1] - normal[1] * v[0];
}
// What the spline shows after its polyline: its control points, and the inflections (of a plane
// curve) and curvature peaks of its curve when those options are on. None of them is a hit.
void decorations_draw(curve_evaluator* evaluator, const curve_display_options& options,
                      const std::vector<double>& controls) {
    points_mark(PICK_POINT_CROSS, controls.data(), controls.size() / 3, 3, 0);
    if (evaluator == nullptr) return;
    double normal[3], plane_point[3];
    if (options.first_markers != 0 &&
        curve_plane_normal_get(evaluator, normal, plane_point) == CURVE_SHAPE_PLANAR) {
        double frame[6];
        plane_axes(normal, frame);
        marker_list list;
        curve_marker_points_a(evaluator, frame, 0.0, 100.0, &list.count, &list.items);
        points_mark(SPLINE_INFLECTION_MARK, list.items, static_cast<std::size_t>(list.count),
                    CURVE_INFLECTION_ITEM, 1);
    }
    if (options.second_markers != 0) {
        marker_list list;
        curve_marker_points_b(evaluator, nullptr, 0.0, 100.0, &list.count, &list.items);
        points_mark(SPLINE_PEAK_MARK, list.items, static_cast<std::size_t>(list.count),
                    CURVE_PEAK_ITEM, 1);
    }
}
// Hands the part of the spline (taken over and freed) between the range values to the device's
// rational-curve hook, which draws nothing in this system; the part's last point out.
bool rational_part_hand(spline_record* spline, const double range[2], double point_out[3]) {
    if (spline == nullptr) return false;
    spline_record* part = spline_extract_range(spline, range);
    spline_record_free(spline);
    if (part == nullptr || part->count < 1) {
        if (part != nullptr) spline_record_free(part);
        return false;
    }
    const double* last = part->points + 4 * (part->count - 1);
    for (int c = 0; c < 3; ++c) point_out[c] = last[c] / last[3];
    spline_record_free(part);
    return true;
}
}  // namespace

void piecewise_device_draw(std::int32_t* header, double*, const double range[2],
                           double point_out[3], std::int32_t* hit_out, std::int32_t* status_out) {
    *status_out = -1;
    const auto tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    curve_evaluator* evaluator = tag != 0 ? curve_evaluator_create(tag) : nullptr;
    if (evaluator == nullptr) return;
    std::int32_t status = 0;
    spline_record* spline = curve_to_spline(evaluator, 1, &status);
    const double mapped[2] = {(range[0] - evaluator->start) / evaluator->span,
                              (range[1] - evaluator->start) / evaluator->span};
    curve_evaluator_free(evaluator);
    if (!rational_part_hand(spline, mapped, point_out)) return;
    *hit_out = 1;
    *status_out = 1;
}

void bspline_device_draw(std::int32_t* header, double*, const double range[2], double point_out[3],
                         std::int32_t* hit_out, std::int32_t* status_out) {
    *status_out = -1;
    const auto tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    if (tag == 0 || !rational_part_hand(spline_record_load(tag), range, point_out)) return;
    *hit_out = 1;
    *status_out = 0;
}

void piecewise_span_step(const double* t_start, const double* t_end, const double* tangent_length,
                         std::int32_t* count_out, double* step_out) {
    const double length = std::max(*tangent_length, tolerance_length_get());
    const double span = *t_end - *t_start;
    const double count = std::trunc(span * std::sqrt(length) * view_chord_factor() /
                                    PIECEWISE_CHORD_DIVISOR);
    *count_out = clamped_count(count, 1);
    *step_out = span / *count_out;
}

std::int32_t pick_test_piecewise_curve(std::int32_t* header, double* geometry,
                                       const double range[2], double point_out[3],
                                       std::int32_t* hit_out) {
    curve_style_scope style;
    if (curve_style_scope::solid() && device_draws_rational_curves() != 0) {
        std::int32_t status = -1;
        piecewise_device_draw(header, geometry, range, point_out, hit_out, &status);
        if (status == 1) return 0;
    }
    const std::int32_t tag = header[CURVE_HEADER_TAG];
    CaptureToggle capture;
    chord_chain chain(hit_out, point_out);
    chain.begin(
        [&] {
            double length = 0.0, previous[3] = {};
            piecewise_walk(
                header, geometry, range, [&](const double* p) { std::copy(p, p + 3, previous); },
                [&](const double* p, std::int32_t) {
                    double piece = 0.0;
                    segment_displayed_length(previous, p, &piece);
                    length += piece;
                    std::copy(p, p + 3, previous);
                });
            return length;
        },
        header[CURVE_HEADER_PIECEWISE_CLOSURE] == PIECEWISE_CLOSED ? CHORD_CHAIN_CLOSED
                                                                   : CHORD_CHAIN_OPEN);
    piecewise_walk(
        header, geometry, range, [&](const double* p) { capture.first(chain.move(p)); },
        [&](const double* p, std::int32_t chords) {
            if (!chain.line(p)) return;
            capture.piece();
            if (chords == 1 && capture.on && chain.solid())
                pick_report_piece(&tag, chain.window_start(), point_out);
        });
    chain.end();
    return 0;
}

std::int32_t pick_test_bspline_curve(std::int32_t* header, double* geometry, const double range[2],
                                     double point_out[3], std::int32_t* hit_out) {
    const bool periodic = header[CURVE_HEADER_SPLINE_CLOSED] != 0;
    if (periodic && (range[0] < 0.0 || range[1] > 1.0))
        return pick_test_bspline_periodic(header, geometry, range, point_out, hit_out);
    curve_style_scope style;
    const std::int32_t degree = spline_degree(header);
    if (device_does_viewing() != 0 && curve_style_scope::solid() && (degree == 2 || degree == 3) &&
        device_draws_rational_curves() != 0) {
        std::int32_t status = -1;
        bspline_device_draw(header, geometry, range, point_out, hit_out, &status);
        if (status == 0) return 0;
    }
    const auto tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    curve_display_options options{};
    curve_display_options_get(&tag, &options);
    curve_evaluator* evaluator = nullptr;
    if (tag != 0 && (options.curvature_comb != 0 || options.first_markers != 0 ||
                     options.second_markers != 0))
        evaluator = curve_evaluator_create(tag);
    chord_chain chain(hit_out, point_out);
    chain.begin([&] { return spline_view_length(header, geometry, range); }, CHORD_CHAIN_OPEN);
    SplineDraw draw{header, geometry, &chain,
                    options.curvature_comb != 0 ? evaluator : nullptr, options.comb_scale};
    spline_walk(header, geometry, range, draw);
    std::vector<double> controls;
    if (tag != 0 && options.control_polygon != 0) {
        controls = control_points(tag, header[CURVE_HEADER_SPLINE_COUNT]);
        control_polygon_draw(controls);
    }
    chain.end();
    decorations_draw(evaluator, options, controls);
    if (evaluator != nullptr) curve_evaluator_free(evaluator);
    return 0;
}

std::int32_t pick_test_bspline_periodic(std::int32_t* header, double* geometry,
                                        const double range[2], double point_out[3],
                                        std::int32_t* hit_out) {
    curve_style_scope style;
    const std::int32_t tag = header[CURVE_HEADER_TAG];
    const double factor = view_chord_factor();
    std::int32_t total = 0;
    spline_chord_count(header, geometry, &factor, &total);
    const double t0 = range[0], t1 = range[1];
    const std::int32_t n = clamped_count(std::trunc(std::fabs(t0 - t1) * std::max(total, 2)), 2);
    const double step = (t1 - t0) / (n - 1);
    const auto point_at = [&](std::int32_t i, double out[3]) {
        const double t = t0 + i * step;
        spline_record_point_at(header, geometry, &t, out);
    };
    CaptureToggle capture;
    chord_chain chain(hit_out, point_out);
    chain.begin(
        [&] {
            double length = 0.0, previous[3], point[3];
            point_at(0, previous);
            for (std::int32_t i = 1; i < n; ++i) {
                point_at(i, point);
                double piece = 0.0;
                segment_displayed_length(previous, point, &piece);
                length += piece;
                std::copy(point, point + 3, previous);
            }
            return length;
        },
        CHORD_CHAIN_OPEN);
    double point[3];
    point_at(0, point);
    capture.first(chain.move(point));
    for (std::int32_t i = 1; i < n; ++i) {
        point_at(i, point);
        if (!chain.line(point)) continue;
        capture.piece();
        if (n == 2 && capture.on && chain.solid())
            pick_report_piece(&tag, chain.window_start(), point_out);
    }
    chain.end();
    return 0;
}

void curve_display_options_get(const entity_tag* tag, curve_display_options* out) {
    *out = {0, 0, 0, 0, DEFAULT_COMB_SCALE};
    if (*tag == 0) return;
    const std::int32_t row = 1, one = 1;
    if (attr_value_count(tag, &OPTION_SWITCHES_KEY) > 0) {
        std::int32_t words[4] = {};
        attr_get_int_rows(tag, &OPTION_SWITCHES_KEY, &row, &one, words);
        out->control_polygon = words[0];
        out->curvature_comb = words[1];
        out->first_markers = words[2];
        out->second_markers = words[3];
    }
    if (attr_value_count(tag, &OPTION_COMB_KEY) > 0)
        attr_get_double_rows(tag, &OPTION_COMB_KEY, &row, &one, &out->comb_scale);
}

void curve_display_options_put(const entity_tag* tag, const curve_display_options* options) {
    const std::int32_t words[4] = {options->control_polygon, options->curvature_comb,
                                   options->first_markers, options->second_markers};
    const std::int32_t row = 1, one = 1;
    if (attr_value_count(tag, &OPTION_SWITCHES_KEY) > 0) {
        attr_put_int_rows(tag, &OPTION_SWITCHES_KEY, &row, &one, words);
        attr_put_double_rows(tag, &OPTION_COMB_KEY, &row, &one, &options->comb_scale);
        return;
    }
    std::int32_t first_row = 0;
    attr_append_ints(tag, &OPTION_SWITCHES_KEY, &one, words, &first_row);
    attr_append_doubles(tag, &OPTION_COMB_KEY, &one, &options->comb_scale, &first_row);
}
