// Curve evaluators: the record made per curve entity, the dispatch by kind, the evaluator id
// table, the point, line, arc, conic and kernel-curve kinds, and the guarded allocation that the
// whole curve layer uses. Splines are in nurbs.cpp, piecewise cubic curves in piecewise.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "access/access.h"
#include "access/accessors.h"
#include "archive/entries.h"
#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {
// An arc or ellipse is closed when its sweep is a full turn within this (strictly): a constant
// free of length units, far above the rounding of 2 pi and far below any drawn gap.
constexpr double CLOSURE_TOLERANCE = 1.0e-9;
// Subtype of a compound entity that is evaluated as the class link_class_get reports for it.
// conic_subkind counts the same subtype as an ellipse.
constexpr std::int32_t COMPOUND_LINKED = 4;
// An unknown class or kind is said and the run goes on: the caller gets no evaluator or no value.
constexpr std::int32_t STOP_MODE = 1;

// State shared by the functions that work with ids and by the kernel extraction. The table owns
// nothing by itself: a registered evaluator lives until curve_evaluator_release.
struct EvaluatorState {
    id_table ids;                        // curve_evaluator_register's ids
    bool ids_made = false;               // curve_evaluator_ids_init has run
    std::int32_t curve_setting[2] = {};  // the session's curve setting for kernel extraction
};
// constinit has the state initialised at compile time, so code that runs during static
// initialisation elsewhere can already use it.
constinit EvaluatorState evaluator_state;
}  // namespace

// ---- Guarded allocation -------------------------------------------------------------------------

static void allocation_failed(const char* tag) {
    report_warning(__FILE__, __LINE__, "Curve geometry: allocation of the %s failed", tag);
    error_reraise();
}

// block starts as null, so when the allocation jumps out and control still comes back here, the
// caller gets null. Callers in this layer test for that before they write.
void* guarded_malloc(std::int32_t size, const char* tag) {
    void* block = nullptr;
    if (!guard_jump([&] { block = mem_alloc_pool1(size); })) allocation_failed(tag);
    return block;
}

void* guarded_alloc2(std::int32_t count, std::int32_t size, const char* tag) {
    void* block = nullptr;
    if (!guard_jump([&] { block = mem_calloc_pool1(count, size); })) allocation_failed(tag);
    return block;
}

// Null is accepted, so the release paths can pass a data pointer without testing it first.
void guarded_free(void* block, const char* tag) {
    if (block == nullptr) return;
    if (!guard_jump([&] { mem_free(block); })) allocation_failed(tag);
}

// ---- Messages -----------------------------------------------------------------------------------

static void stop_naming(const char* what, std::int32_t number) {
    char text[80];
    // The length snprintf returns is passed on as the length of the text, so the message must fit
    // the buffer. The longest one built here, a conic sub-kind with an eleven-character number,
    // takes 59 of the 80 characters. A longer name for what has to respect that.
    const int length = std::snprintf(text, sizeof text, "Curve geometry: no evaluator for %s %d",
                                     what, static_cast<int>(number));
    const std::int32_t mode = STOP_MODE, kept = length;
    stop_with_message(&mode, &kept, text, nullptr);
}

// ---- Creation -----------------------------------------------------------------------------------

// start, span and closed from the kind's data.
static void evaluator_fields_set(curve_evaluator* evaluator) {
    // Kinds without a case, such as points and lines, keep the defaults from evaluator_new. For a
    // line these are start 0 and span 1, which match its parameter running from one end to the
    // other.
    switch (evaluator->kind) {
        case CLASS_ARC.value: {
            const auto* arc = static_cast<const curve_arc_data*>(evaluator->data);
            evaluator->start = arc->start_angle;
            evaluator->span = arc->end_angle - arc->start_angle;
            // The sweep is compared with its sign. An arc from 0.5 to 0.5 + 2 pi is closed, one
            // from 0 to pi is not, and neither is one that runs a full turn backwards.
            evaluator->closed = std::fabs(evaluator->span - FULL_TURN) < CLOSURE_TOLERANCE;
            break;
        }
        case CLASS_CONIC.value: {
            const auto* conic = static_cast<const curve_conic_data*>(evaluator->data);
            evaluator->start = conic->start;
            evaluator->span = conic->end - conic->start;
            // Only an ellipse has an angle as its parameter. A parabola over [-2 pi, 0] has the
            // same span by chance and must stay open, hence the test of the sub-kind.
            evaluator->closed = conic->subkind == CONIC_ELLIPSE &&
                                std::fabs(evaluator->span - FULL_TURN) < CLOSURE_TOLERANCE;
            break;
        }
        case CLASS_PIECEWISE.value: {
            const auto* piecewise = static_cast<const curve_piecewise_data*>(evaluator->data);
            evaluator->start = piecewise->vertices[0].t;
            // The range comes from the first and last vertices, so the data must hold at least one
            // vertex, with t in ascending order for a positive span.
            evaluator->span = piecewise->vertices[piecewise->count - 1].t - evaluator->start;
            evaluator->closed = piecewise->closed;
            break;
        }
        case CLASS_SPLINE.value:
            // Only closed is taken from the spline record here; start and span stay at their
            // defaults.
            evaluator->closed =
                static_cast<const curve_spline_data*>(evaluator->data)->spline->closed;
            break;
        default:
            break;
    }
}

static curve_evaluator* evaluator_new() {
    auto* evaluator = static_cast<curve_evaluator*>(
        guarded_malloc(static_cast<std::int32_t>(sizeof(curve_evaluator)), "curve evaluator"));
    // The block comes from a raw allocation, so the defaults have to be assigned before any field
    // is read.
    if (evaluator != nullptr) *evaluator = curve_evaluator{};
    return evaluator;
}

// On success the evaluator takes over data, and curve_evaluator_free releases it, so it must come
// from the guarded heap. On null the data still belongs to the caller. For arcs, conics, piecewise
// curves and splines data must not be null, because the fields are read from it at once. An
// unknown kind is accepted here and reported when it is evaluated.
curve_evaluator* curve_evaluator_from_data(std::int32_t kind, void* data) {
    curve_evaluator* evaluator = evaluator_new();
    if (evaluator == nullptr) return nullptr;
    evaluator->kind = kind;
    evaluator->data = data;
    evaluator_fields_set(evaluator);
    return evaluator;
}

// Null means either a kind without a creator or a creator that failed. evaluator_create filters
// the classes beforehand, so there it means the second.
static void* kind_data_new(std::int32_t kind, entity_tag tag) {
    switch (kind) {
        case CLASS_POINT.value:
            return curve_data_point_new(tag);
        case CLASS_LINE.value:
            return curve_data_line_new(tag);
        case CLASS_ARC.value:
            return curve_data_arc_new(tag);
        case CLASS_CONIC.value:
            return curve_data_conic_new(tag);
        case CLASS_PIECEWISE.value:
            return curve_data_piecewise_new(tag);
        case CLASS_SPLINE.value:
            return curve_data_spline_new(tag);
        default:
            return nullptr;
    }
}

// The setting matters only for compounds that hold a kernel curve. The evaluator's shell is made
// first, so every later way out has to free it or return it.
static curve_evaluator* evaluator_create(entity_tag tag, const std::int32_t* curve_setting) {
    curve_evaluator* evaluator = evaluator_new();
    if (evaluator == nullptr) return nullptr;
    std::int32_t class_code = entity_class_code(&tag);
    const std::int32_t subtype = entity_subtype_code(&tag);
    // A linked compound takes the class of its link, but the creators below still get the
    // compound's own tag and read the geometry through it.
    if (class_code == CLASS_COMPOUND.value && subtype == COMPOUND_LINKED) {
        std::int32_t linked_subtype = 0, w2 = 0, w3 = 0;
        link_class_get(&tag, &class_code, &linked_subtype, &w2, &w3);
    } else if (class_code == CLASS_COMPOUND.value && subtype == COMPOUND_KERNEL_CURVE) {
        // The kernel extraction makes a complete evaluator of its own, so the shell is given back
        // first. The sense it reports is not used here.
        guarded_free(evaluator, "curve evaluator");
        curve_evaluator* extracted = nullptr;
        std::int32_t sense = 0, error = 0;
        curve_evaluator_from_kernel(&tag, curve_setting, &extracted, &sense, &error);
        if (error == 0) return extracted;
        // An evaluator may have been handed out along with the error; freeing it also covers the
        // case where it is still null.
        curve_evaluator_free(extracted);
        return nullptr;
    }
    // The class is checked before any data is made, so an unsupported one is named in a message.
    // kind_data_new would just return null for it.
    switch (class_code) {
        case CLASS_POINT.value:
        case CLASS_LINE.value:
        case CLASS_ARC.value:
        case CLASS_CONIC.value:
        case CLASS_PIECEWISE.value:
        case CLASS_SPLINE.value:
            break;
        default:
            stop_naming("entity class", class_code);
            guarded_free(evaluator, "curve evaluator");
            return nullptr;
    }
    evaluator->kind = class_code;
    evaluator->data = kind_data_new(class_code, tag);
    // The creator left nothing to release, so the shell alone is freed. evaluator_fields_set must
    // not run here, since it reads through data.
    if (evaluator->data == nullptr) {
        guarded_free(evaluator, "curve evaluator");
        return nullptr;
    }
    evaluator_fields_set(evaluator);
    return evaluator;
}

// The pointer leads to the two live values, not to a copy, so a later change of the setting is
// seen through it.
const std::int32_t* session_curve_setting() {
    return evaluator_state.curve_setting;
}

curve_evaluator* curve_evaluator_create(entity_tag tag) {
    return evaluator_create(tag, evaluator_state.curve_setting);
}

// Differs from curve_evaluator_create only for kernel curves, which are extracted with the setting
// {0, 0} whatever the session has.
curve_evaluator* curve_evaluator_create_b(entity_tag tag) {
    static constexpr std::int32_t NO_SETTING[2] = {0, 0};
    return evaluator_create(tag, NO_SETTING);
}

// Releases the data by kind and then the record. Changing kind or data after creation would send
// the data to the wrong release function.
void curve_evaluator_free(curve_evaluator* evaluator) {
    if (evaluator == nullptr) return;
    switch (evaluator->kind) {
        case CLASS_POINT.value:
        case CLASS_LINE.value:
        case CLASS_ARC.value:
        case CLASS_CONIC.value:
            guarded_free(evaluator->data, "curve data");
            break;
        case CLASS_PIECEWISE.value:
            curve_data_piecewise_free(static_cast<curve_piecewise_data*>(evaluator->data));
            break;
        case CLASS_SPLINE.value:
            curve_data_spline_free(static_cast<curve_spline_data*>(evaluator->data));
            break;
        case CURVE_KIND_KERNEL: {
            auto* data = static_cast<curve_kernel_data*>(evaluator->data);
            // Tag 0 stands for no kernel curve, so there is nothing to delete. An error from the
            // deletion is not passed on, and the memory is released either way.
            if (data != nullptr && data->kernel_tag != 0) {
                std::int32_t error = 0;
                kernel_delete_a(&data->kernel_tag, &error);
            }
            guarded_free(data, "kernel curve data");
            break;
        }
        default:
            return;  // not ours to free
    }
    guarded_free(evaluator, "curve evaluator");
}

// ---- Dispatch -----------------------------------------------------------------------------------

void curve_evaluate(curve_evaluator* evaluator, std::int32_t order, double t,
                    curve_eval_result* out) {
    // Level k of the result lies in values[3k..3k+2], the position being level 0. Levels above the
    // requested order are left as they were, and an unknown kind writes nothing, so a caller that
    // must detect this has to preset the values.
    double* values = out->values;
    switch (evaluator->kind) {
        case CLASS_POINT.value:
            curve_eval_point(static_cast<const curve_point_data*>(evaluator->data), order, t,
                             values);
            return;
        case CLASS_LINE.value:
            curve_eval_line(static_cast<const curve_line_data*>(evaluator->data), order, t, values);
            return;
        case CLASS_ARC.value:
            curve_eval_arc(static_cast<const curve_arc_data*>(evaluator->data), order, t, values);
            return;
        case CLASS_CONIC.value:
            curve_eval_conic(static_cast<const curve_conic_data*>(evaluator->data), order, t,
                             values);
            return;
        case CLASS_PIECEWISE.value:
            curve_eval_piecewise(static_cast<curve_piecewise_data*>(evaluator->data), order, t,
                                 values);
            return;
        case CLASS_SPLINE.value:
            nurbs_curve_evaluate(static_cast<curve_spline_data*>(evaluator->data), order, t, out);
            return;
        case CURVE_KIND_KERNEL:
            curve_eval_external(static_cast<const curve_kernel_data*>(evaluator->data), order, t,
                                values);
            return;
        default:
            stop_naming("curve kind", evaluator->kind);
    }
}

// ---- The evaluator id table -------------------------------------------------------------------

void curve_evaluator_ids_init() {
    id_table_init(&evaluator_state.ids);
    evaluator_state.ids_made = true;
}

// Before the table has been made there is nothing to look up, so an id used too early gives null
// instead of reading an uninitialised table.
static curve_evaluator* evaluator_of_id(std::int32_t id) {
    if (!evaluator_state.ids_made) return nullptr;
    return static_cast<curve_evaluator*>(id_slot_table_item(&evaluator_state.ids, id));
}

// A failed creation gives 0 and adds no entry. The table is made on the first successful
// registration if curve_evaluator_ids_init has not run by then.
static std::int32_t register_evaluator(curve_evaluator* evaluator) {
    if (evaluator == nullptr) return 0;
    if (!evaluator_state.ids_made) curve_evaluator_ids_init();
    return id_table_add(&evaluator_state.ids, evaluator);
}

std::int32_t curve_evaluator_register(const entity_tag* tag) {
    return register_evaluator(curve_evaluator_create(*tag));
}

std::int32_t curve_evaluator_register_b(const entity_tag* tag) {
    return register_evaluator(curve_evaluator_create_b(*tag));
}

void curve_evaluate_by_id(const std::int32_t* id, const std::int32_t* order, const double* t,
                          curve_eval_result* out) {
    // When the id leads to no evaluator, out is left untouched and no message is given.
    curve_evaluator* evaluator = evaluator_of_id(*id);
    if (evaluator != nullptr) curve_evaluate(evaluator, *order, *t, out);
}

void curve_evaluator_release(const std::int32_t* id) {
    curve_evaluator* evaluator = evaluator_of_id(*id);
    if (evaluator == nullptr) return;
    // The id is withdrawn before the memory is freed, so the table never holds a pointer to a
    // freed evaluator.
    id_table_release(&evaluator_state.ids, *id);
    curve_evaluator_free(evaluator);
}

// ---- The simple kinds ---------------------------------------------------------------------------

static void zero_derivatives(std::int32_t from, std::int32_t order, double* out) {
    // With from 2 and order 3 this clears out[6] to out[11]; with order below from it writes
    // nothing, so callers need no test of their own.
    for (std::int32_t level = from; level <= order; ++level)
        std::fill(out + 3 * level, out + 3 * level + 3, 0.0);
}

// out = a u + b v (three doubles).
static void combine(double a, const double* u, double b, const double* v, double* out) {
    for (int c = 0; c < 3; ++c) out[c] = a * u[c] + b * v[c];
}

void curve_eval_point(const curve_point_data* data, std::int32_t order, double, double* out) {
    std::copy(data->point, data->point + 3, out);
    zero_derivatives(1, order, out);
}

void curve_eval_line(const curve_line_data* data, std::int32_t order, double t, double* out) {
    // The direction is the full vector between the ends, not a unit vector. From (1, 1, 1) with
    // direction (2, -4, 6), t = 1 gives the end (3, -3, 7).
    for (int c = 0; c < 3; ++c) out[c] = data->start[c] + t * data->direction[c];
    if (order >= 1) std::copy(data->direction, data->direction + 3, out + 3);
    zero_derivatives(2, order, out);
}

// C + cos t U + sin t V and its derivatives, which go round the same four combinations.
static void eval_trigonometric(const double* centre, const double* u, const double* v,
                               std::int32_t order, double t, double* out) {
    // The centre is added to the position alone, as it drops out of the derivatives. At t = 0 the
    // position is C + U, the first derivative V and the second -U. Nothing is written above the
    // third derivative.
    const double c = std::cos(t), s = std::sin(t);
    combine(c, u, s, v, out);
    for (int k = 0; k < 3; ++k) out[k] += centre[k];
    if (order >= 1) combine(-s, u, c, v, out + 3);
    if (order >= 2) combine(-c, u, -s, v, out + 6);
    if (order >= 3) combine(s, u, -c, v, out + 9);
}

void curve_eval_arc(const curve_arc_data* data, std::int32_t order, double t, double* out) {
    eval_trigonometric(data->centre, data->u, data->v, order, t, out);
}

void curve_eval_conic(const curve_conic_data* data, std::int32_t order, double t, double* out) {
    const double* u = data->u;
    const double* v = data->v;
    switch (data->subkind) {
        case CONIC_ELLIPSE:
            eval_trigonometric(data->centre, u, v, order, t, out);
            return;
        case CONIC_PARABOLA:
            // The curve is C + t^2 U + t V, with U already divided by the parameter p10. For p10 =
            // 2 and t = 2 the point lies 2 along the axis and 2 across it.
            combine(t * t, u, t, v, out);
            for (int k = 0; k < 3; ++k) out[k] += data->centre[k];
            if (order >= 1) combine(2.0 * t, u, 1.0, v, out + 3);
            if (order >= 2) combine(2.0, u, 0.0, v, out + 6);
            zero_derivatives(3, order, out);
            return;
        case CONIC_HYPERBOLA: {
            // The curve is C + q w U + t V with q = a / b and w = sqrt(t^2 + b^2), the branch on
            // the positive side of U. For a = 3, b = 2 and t = 0, w is 2 and q is 1.5, which puts
            // the vertex at C + 3 U. b must not be zero, or w vanishes at t = 0 and the
            // derivatives divide by it.
            const double q = data->s1;
            const double w = std::sqrt(t * t + data->s2);
            const double w3 = w * w * w, w5 = w3 * w * w;
            combine(q * w, u, t, v, out);
            for (int k = 0; k < 3; ++k) out[k] += data->centre[k];
            if (order >= 1) combine(q * t / w, u, 1.0, v, out + 3);
            if (order >= 2) combine(q * (1.0 / w - t * t / w3), u, 0.0, v, out + 6);
            if (order >= 3) combine(3.0 * q * (t * t * t / w5 - t / w3), u, 0.0, v, out + 9);
            return;
        }
        default:
            return;  // refused at creation
    }
}

void curve_eval_external(const curve_kernel_data* data, std::int32_t order, double t, double* out) {
    // The kernel is asked for the second derivative at most, so for order 3 the doubles out[9..11]
    // stay as the caller left them.
    const std::int32_t capped = std::min(order, 2);
    double values[9] = {};
    std::int32_t error = 0;
    kernel_curve_evaluate(&data->kernel_tag, &t, &capped, values, &error);
    // The kernel writes into the local array, so an error leaves out unchanged.
    if (error != 0) return;
    double length_factor = 1.0, kernel_factor = 1.0;
    unit_factors_get(&length_factor, &kernel_factor);
    // Derivatives take the same factor as the position because the parameter itself is not scaled.
    // With a factor of 25.4, all nine doubles of order 2 are multiplied by 25.4.
    for (std::int32_t k = 0; k < 3 * (capped + 1); ++k) out[k] = values[k] * kernel_factor;
}

// ---- Creators of the simple kinds ---------------------------------------------------------------

template <typename Data>
static Data* data_new(const char* tag) {
    // No constructor runs on the block and no destructor when it is freed, so Data must be a plain
    // struct whose creator fills the fields it needs.
    return static_cast<Data*>(guarded_malloc(static_cast<std::int32_t>(sizeof(Data)), tag));
}

curve_point_data* curve_data_point_new(entity_tag tag) {
    auto* data = data_new<curve_point_data>("point curve data");
    if (data != nullptr) entity_point_get_ref(&tag, data->point);
    return data;
}

curve_line_data* curve_data_line_new(entity_tag tag) {
    auto* data = data_new<curve_line_data>("line curve data");
    if (data == nullptr) return nullptr;
    double ends[6];
    line_endpoints_get(&tag, ends);
    for (int c = 0; c < 3; ++c) {
        data->start[c] = ends[c];
        // Keeping the difference unnormalised makes t run from 0 to 1 over the line. A line of no
        // length gets a zero direction and evaluates to its start point.
        data->direction[c] = ends[3 + c] - ends[c];
    }
    return data;
}

curve_arc_data* curve_data_arc_new(entity_tag tag) {
    auto* data = data_new<curve_arc_data>("arc curve data");
    if (data == nullptr) return nullptr;
    double block[6], axes[9];
    entity_geometry_block_get_ref(&tag, block);
    entity_orientation_matrix_get_ref(&tag, axes);
    arc_data_build(block, axes, data);
    return data;
}

// The conic's sub-kind: its subtype, a linked compound entity counting as an ellipse.
static std::int32_t conic_subkind(entity_tag tag) {
    // A linked compound reaches this point when its link is a conic. Its subtype says that it is
    // linked, not which conic it is, so it can't serve as the sub-kind.
    const std::int32_t class_code = entity_class_code(&tag);
    const std::int32_t subtype = entity_subtype_code(&tag);
    if (class_code == CLASS_COMPOUND.value) return subtype == COMPOUND_LINKED ? CONIC_ELLIPSE : subtype;
    return subtype;
}

curve_conic_data* curve_data_conic_new(entity_tag tag) {
    // Checking before the allocation leaves nothing to free on refusal, and keeps other sub-kinds
    // away from the switches in conic_data_build and curve_eval_conic.
    const std::int32_t subkind = conic_subkind(tag);
    if (subkind != CONIC_ELLIPSE && subkind != CONIC_PARABOLA && subkind != CONIC_HYPERBOLA) {
        stop_naming("conic sub-kind", subkind);
        return nullptr;
    }
    auto* data = data_new<curve_conic_data>("conic curve data");
    if (data == nullptr) return nullptr;
    double params[CONIC_PARAMS], axes[9];
    conic_params_get(&tag, params);
    entity_orientation_matrix_get_ref(&tag, axes);
    conic_data_build(subkind, params, axes, data);
    return data;
}

// x e1 + y e2 + z e3.
static void frame_point(const double* axes, double x, double y, double z, double* out) {
    // axes holds the frame's unit vectors one after another, three doubles each, so this takes
    // frame coordinates to the space in which the frame is given.
    for (int c = 0; c < 3; ++c) out[c] = x * axes[c] + y * axes[3 + c] + z * axes[6 + c];
}

void arc_data_build(const double* block, const double* axes, curve_arc_data* out) {
    out->start_angle = block[0];
    out->end_angle = block[1];
    frame_point(axes, block[2], block[3], block[4], out->centre);
    out->radius = block[5];
    for (int c = 0; c < 3; ++c) {
        // The radius is multiplied in here, so curve_eval_arc works from u and v alone. With
        // radius 2, the angle pi / 2 gives the centre plus 2 e2.
        out->u[c] = out->radius * axes[c];
        out->v[c] = out->radius * axes[3 + c];
    }
}

void conic_data_build(std::int32_t subkind, const double* params, const double* axes,
                      curve_conic_data* out) {
    // The names count from 1 and the array from 0, so p3 is params[2]. The two planar points in
    // params[3..6] play no part in the evaluation.
    const double p3 = params[2], p8 = params[7], p9 = params[8], p10 = params[9], p11 = params[10],
                 p12 = params[11], p13 = params[12];
    out->start = params[0];
    out->end = params[1];
    out->subkind = subkind;
    frame_point(axes, p8, p9, p3, out->centre);
    double along[3], across[3];
    // p12 and p13 are the sine and cosine of the axis angle. along is e1 turned by that angle and
    // across is a quarter turn further; with 0 and 1 they are e1 and e2. Nothing is normalised, so
    // the pair must be a true sine and cosine.
    frame_point(axes, p13, p12, 0.0, along);
    frame_point(axes, -p12, p13, 0.0, across);
    out->s1 = p10;
    out->s2 = p11;
    switch (subkind) {
        case CONIC_ELLIPSE:
            combine(p10, along, 0.0, across, out->u);
            combine(0.0, along, p11, across, out->v);
            break;
        case CONIC_PARABOLA:
            // p10 is a divisor here and must not be zero.
            combine(1.0 / p10, along, 0.0, across, out->u);
            std::copy(across, across + 3, out->v);
            break;
        case CONIC_HYPERBOLA:
            // s1 and s2 change meaning for this sub-kind to the a / b and b^2 that
            // curve_eval_conic expects. Semi-axes 3 and 2 give 1.5 and 4. u and v stay unscaled,
            // unlike those of the ellipse.
            out->s1 = p10 / p11;
            out->s2 = p11 * p11;
            std::copy(along, along + 3, out->u);
            std::copy(across, across + 3, out->v);
            break;
        default:
            break;
    }
}

// ---- Conic parameters ---------------------------------------------------------------------------

std::int32_t conic_params_get(const entity_tag* tag, double* params_out) {
    const std::int32_t class_code = entity_class_code(tag);
    // This kind of compound gets its thirteen parameters from the kernel over the entity's
    // interval, and the reading and placing below are passed over.
    if (class_code == CLASS_COMPOUND.value && get_entity_kind_code(*tag) == KERNEL_ELLIPSE) {
        double interval[2];
        curve_param_interval_get(tag, interval);
        double params[CONIC_PARAMS];
        kernel_conic_record_of_entity(*tag, interval[0], interval[1], params);
        const std::int32_t count = CONIC_PARAMS;
        copy_doubles(&count, params, params_out);
        return 0;
    }
    const bool instance = is_proxy_handle_ref(tag) != 0;
    // An instance has its parameters read from its target; they are then carried over by the
    // instance's own placement.
    const entity_tag read_from = instance ? proxy_target_ref(tag) : *tag;
    const attribute_key key = curve_keys::conic_params();
    const std::int32_t row = 1, one = 1;
    attr_get_double_rows(&read_from, &key, &row, &one, params_out);
    const std::int32_t subkind = conic_subkind(read_from);
    if (subkind == CONIC_HYPERBOLA)
        for (int k = 0; k < 2; ++k) params_out[k] = params_out[10] * std::tan(params_out[k]);
    if (!instance) return 0;
    // For these two the parameter is a length across the axis and scales with the placement. An
    // ellipse's interval is made of angles and stays as it is.
    if (subkind == CONIC_PARABOLA || subkind == CONIC_HYPERBOLA)
        for (int k = 0; k < 2; ++k)
            scale_length_by_placement_ref(&params_out[k], tag, &params_out[k]);
    entity_tag frame = 0;
    entity_frame_handle_get_ref(&read_from, &frame);
    // The centre (p8, p9, p3) and the two planar points, each with the plane offset that the
    // centre's transformation gives.
    double centre[3] = {params_out[7], params_out[8], params_out[2]};
    point_transform_placed(centre, tag, &frame, centre);
    for (int point = 0; point < 2; ++point) {
        // Both points need the plane offset from before the transformation, so params_out[2] is
        // replaced after this loop. The offset that comes out of their own transformation is
        // dropped.
        double planar[3] = {params_out[3 + 2 * point], params_out[4 + 2 * point], params_out[2]};
        point_transform_placed(planar, tag, &frame, planar);
        params_out[3 + 2 * point] = planar[0];
        params_out[4 + 2 * point] = planar[1];
    }
    params_out[7] = centre[0];
    params_out[8] = centre[1];
    params_out[2] = centre[2];
    // These are p10 and p11, the lengths a and b. For a parabola, scaling both t and p10 by k
    // makes t^2 / p10 grow by k as well, so the shape is kept.
    for (int k = 9; k < 11; ++k) scale_length_by_placement_ref(&params_out[k], tag, &params_out[k]);
    return 0;
}
