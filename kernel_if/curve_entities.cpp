// Entities of the entity database made from curve evaluators: a line, an arc or a conic in the
// frame entity of its plane, a piecewise cubic or a B-spline, from an evaluator of any source
// and from the edges of kernel-backed entities and of the kernel. The evaluators come from the
// curve extraction (curve_extraction.cpp); the entity makers are those of the accessor layer and
// of the model-data services.
#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "app/app.h"
#include "archive/archive.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "kernel_if/kernel_curves.h"
#include "occurrence/coord_frames.h"
#include "runtime/report.h"
#include "services/model_data/model_geometry.h"

namespace {
constexpr std::int32_t MADE = 0;
constexpr std::int32_t NOT_MADE = 1;
constexpr double AXIS_TOLERANCE = 1e-10;
constexpr std::int32_t FRAME_MATCH_AXES = 3;
constexpr std::int32_t DISPLAY_WORDS_READ = 21;
constexpr std::int32_t DISPLAY_WORDS_WRITE = 23;

// The frame entity of the plane of two axes (normalised; the second made square to the first by
// the frame), found or made in the current container; false when the axes span no plane.
bool plane_frame(const double* first, const double* second, double* axes_out, entity_tag* frame) {
    double x[3], y[3], length = 0.0;
    if (vec3_normalize_tol(first, AXIS_TOLERANCE, &length, x) != 1) return false;
    if (vec3_normalize_tol(second, AXIS_TOLERANCE, &length, y) != 1) return false;
    if (frame_from_axes(x, y, axes_out) != 1) return false;
    frame_entity_find_or_create({current_container(), axes_out, FRAME_MATCH_AXES, frame});
    return true;
}

// A model point in the frame (axes as rows).
void into_frame(const double* axes, const double* point, double* out) {
    for (int r = 0; r < 3; ++r)
        out[r] = axes[3 * r] * point[0] + axes[3 * r + 1] * point[1] + axes[3 * r + 2] * point[2];
}

entity_tag line_of(const curve_line_data& line, double span) {
    double end[3];
    const double one = 1.0;
    vec3_lincomb(&one, line.start, &span, line.direction, end);
    entity_tag made = 0;
    line_entity_create(line.start, end, &made);
    return made;
}

entity_tag arc_of(const curve_arc_data& arc) {
    double axes[9];
    entity_tag frame = 0;
    if (!plane_frame(arc.u, arc.v, axes, &frame)) return 0;
    // start angle, end angle, centre in the frame, radius
    double block[6] = {arc.start_angle, arc.end_angle, 0.0, 0.0, 0.0, arc.radius};
    into_frame(axes, arc.centre, block + 2);
    entity_tag made = 0;
    arc_entity_create_plain(block, frame, &made);
    return made;
}

// The conic's 13 parameters in its frame: the range, the plane offset, the points at the two ends
// of the range, the centre, the two shape values, and the axis along the frame's first axis
// (sine 0, cosine 1).
entity_tag conic_of(curve_evaluator* evaluator, const curve_conic_data& conic) {
    // The shape values from the evaluator's axes U and V, which are what it traces.
    const double u_length =
        std::sqrt(conic.u[0] * conic.u[0] + conic.u[1] * conic.u[1] + conic.u[2] * conic.u[2]);
    const double v_length =
        std::sqrt(conic.v[0] * conic.v[0] + conic.v[1] * conic.v[1] + conic.v[2] * conic.v[2]);
    double s1 = 0.0, s2 = 0.0;
    switch (conic.subkind) {
        case CONIC_ELLIPSE:  // U = a A, V = b N
            s1 = u_length;
            s2 = v_length;
            break;
        case CONIC_PARABOLA:  // U = A / p10, V = N
            s1 = u_length > 0.0 ? 1.0 / u_length : 0.0;
            s2 = conic.s2;
            break;
        case CONIC_HYPERBOLA:  // U = A, V = N, s1 = a / b, s2 = b^2
            s2 = std::sqrt(std::max(conic.s2, 0.0));
            s1 = conic.s1 * s2;
            break;
        default:
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "a conic of sub-kind %d makes no entity", conic.subkind);
    }
    double axes[9];
    entity_tag frame = 0;
    if (!plane_frame(conic.u, conic.v, axes, &frame)) return 0;
    double params[CONIC_PARAMS] = {conic.start, conic.end};
    double centre[3], at[3];
    into_frame(axes, conic.centre, centre);
    params[2] = centre[2];
    for (int end = 0; end < 2; ++end) {
        curve_eval_result point{};
        curve_evaluate(evaluator, /*order=*/0, end == 0 ? conic.start : conic.end, &point);
        into_frame(axes, point.values, at);
        params[3 + 2 * end] = at[0];
        params[4 + 2 * end] = at[1];
    }
    params[7] = centre[0];
    params[8] = centre[1];
    params[9] = s1;
    params[10] = s2;
    params[11] = 0.0;  // sine of the axis angle from the frame's first axis
    params[12] = 1.0;  // its cosine
    entity_tag made = 0;
    conic_entity_create(conic.subkind, params, frame, &made);
    return made;
}

entity_tag piecewise_of(const curve_piecewise_data& piecewise) {
    entity_tag made = 0;
    piecewise_entity_create(1 + piecewise.closed, &made);
    for (std::int32_t k = 0; k < piecewise.count; ++k)
        piecewise_segment_append(made, &piecewise.vertices[k].t);
    return made;
}

// A periodic spline keeps its closed flag; another whose first and last control points meet
// (within the squared length tolerance) ends where it starts.
entity_tag spline_of(const spline_record& spline) {
    std::int32_t flags = 0;
    if (spline.closed != 0) {
        flags = SPLINE_FLAG_CLOSED;
    } else {
        const double* first = spline.points;
        const double* last = spline.points + 4 * (spline.count - 1);
        double squared = 0.0;
        for (int k = 0; k < 3; ++k) squared += (last[k] - first[k]) * (last[k] - first[k]);
        if (squared < tolerance_entry2_get()) flags = SPLINE_FLAG_END_AT_START;
    }
    return spline_entity_make(spline.count, spline.order, flags, spline.knots, spline.points);
}

// Multiplies the evaluator's lengths by the factor, its parameters kept; false for a kind whose
// data this does not scale. A spline's span cache is not used by the entity makers above, which
// read its control points.
bool lengths_scaled(curve_evaluator* evaluator, double factor) {
    const auto scale = [factor](double* v) {
        for (int k = 0; k < 3; ++k) v[k] *= factor;
    };
    switch (evaluator->kind) {
        case CLASS_LINE.value: {
            auto& line = *static_cast<curve_line_data*>(evaluator->data);
            scale(line.start);
            scale(line.direction);
            return true;
        }
        case CLASS_ARC.value: {
            auto& arc = *static_cast<curve_arc_data*>(evaluator->data);
            scale(arc.centre);
            scale(arc.u);
            scale(arc.v);
            arc.radius *= factor;
            return true;
        }
        case CLASS_CONIC.value: {
            auto& conic = *static_cast<curve_conic_data*>(evaluator->data);
            if (conic.subkind != CONIC_ELLIPSE) return false;  // the extraction makes no other
            scale(conic.centre);
            scale(conic.u);
            scale(conic.v);
            conic.s1 *= factor;  // the semi-axes
            conic.s2 *= factor;
            return true;
        }
        case CLASS_SPLINE.value: {
            spline_record& spline = *static_cast<curve_spline_data*>(evaluator->data)->spline;
            for (std::int32_t j = 0; j < spline.count; ++j) scale(spline.points + 4 * j);
            return true;
        }
        default:
            return false;
    }
}

double first_unit_factor() {
    double first = 1.0, second = 1.0;
    (void)unit_factors_get(&first, &second);
    return first;
}

// The line of a line evaluator between two of its parameters.
entity_tag line_between(const curve_evaluator& evaluator, const double* interval,
                        std::int32_t styled) {
    const auto& line = *static_cast<const curve_line_data*>(evaluator.data);
    double ends[6];
    const double one = 1.0;
    for (int end = 0; end < 2; ++end)
        vec3_lincomb(&one, line.start, &interval[end], line.direction, ends + 3 * end);
    entity_tag made = 0;
    if (styled != 0)
        line_create_default(ends, &made);
    else
        line_entity_create(ends, ends + 3, &made);
    return made;
}
}  // namespace

void curve_record_to_entity(curve_evaluator* evaluator, entity_tag* entity_out,
                            std::int32_t* status_out) {
    *entity_out = 0;
    *status_out = NOT_MADE;
    if (evaluator == nullptr || evaluator->data == nullptr) return;
    switch (evaluator->kind) {
        case CLASS_LINE.value:
            *entity_out =
                line_of(*static_cast<const curve_line_data*>(evaluator->data), evaluator->span);
            break;
        case CLASS_ARC.value:
            *entity_out = arc_of(*static_cast<const curve_arc_data*>(evaluator->data));
            break;
        case CLASS_CONIC.value:
            *entity_out =
                conic_of(evaluator, *static_cast<const curve_conic_data*>(evaluator->data));
            break;
        case CLASS_PIECEWISE.value:
            *entity_out = piecewise_of(*static_cast<const curve_piecewise_data*>(evaluator->data));
            break;
        case CLASS_SPLINE.value:
            *entity_out =
                spline_of(*static_cast<const curve_spline_data*>(evaluator->data)->spline);
            break;
        default:
            return;
    }
    if (*entity_out != 0) *status_out = MADE;
}

void entity_curve_to_entity(curve_entity_request request, std::int32_t styled) {
    *request.entity_out = 0;
    curve_evaluator* evaluator = entity_curve_evaluator_converted(
        request.entity, request.tolerance, request.interval, request.sense_out, request.error);
    if (evaluator == nullptr) return;
    if (*request.error == 0) {
        if (evaluator->kind == CLASS_LINE.value) {
            *request.entity_out = line_between(*evaluator, request.interval, styled);
        } else {
            std::int32_t status = 0;
            curve_record_to_entity(evaluator, request.entity_out, &status);
            if (styled != 0 && *request.entity_out != 0)
                entity_display_defaults_set(handle_to_object(*request.entity_out), 0, 0, 0, 0);
        }
    }
    curve_evaluator_free(evaluator);
}
void entity_curve_to_entity_styled(curve_entity_request request) {
    entity_curve_to_entity(request, 1);
}
void entity_curve_to_entity_plain(curve_entity_request request) {
    entity_curve_to_entity(request, 0);
}

void kernel_edge_to_entity(std::int32_t edge, const double* tolerance, entity_tag* entity_out,
                           double* interval, std::int32_t* sense_out, std::int32_t* error) {
    kernel_edge_to_entity_scaled(edge, tolerance, first_unit_factor(), entity_out, interval,
                                 sense_out, error);
}

void kernel_edge_to_entity_scaled(std::int32_t edge, const double* tolerance, double length_factor,
                                  entity_tag* entity_out, double* interval, std::int32_t* sense_out,
                                  std::int32_t* error) {
    *entity_out = 0;
    curve_evaluator* evaluator =
        kernel_edge_curve_evaluator(edge, tolerance, interval, sense_out, error);
    if (evaluator == nullptr) return;
    // The extraction took the kernel's lengths by the first unit factor.
    const double first = first_unit_factor();
    if (*error == 0 && length_factor != first &&  // exact: the same factor needs no change
        !lengths_scaled(evaluator, length_factor / first))
        *error = CURVE_NOT_MADE;
    if (*error == 0) {
        if (evaluator->kind == CLASS_LINE.value) {
            *entity_out = line_between(*evaluator, interval, 0);
        } else {
            std::int32_t status = 0;
            curve_record_to_entity(evaluator, entity_out, &status);
        }
        if (*entity_out != 0) entity_display_words_complete(*entity_out);
    }
    curve_evaluator_free(evaluator);
}

void entity_display_words_complete(entity_tag entity) {
    // The makers above give most entities complete already; one still open is finished here.
    if (entity_state(&entity) == ENTITY_STATE_OPEN) entity_create_done(&entity);
    property_values words{};
    const std::int32_t read = DISPLAY_WORDS_READ, write = DISPLAY_WORDS_WRITE;
    entity_get_property(&entity, &read, &words);
    if (words.second_value == 0) words.second_value = DEFAULT_DISPLAY_WORD;
    if (words.first_value == 0)
        keyed_triple_lookup(entity_container_id(entity), 0, -1, 0, &words.first_value, &words.level,
                            &words.value3);
    entity_set_property(&entity, &write, &words);
}
