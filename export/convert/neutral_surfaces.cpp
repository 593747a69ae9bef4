// Evaluators of neutral surfaces: one record per surface class built from the attributes the
// face converters wrote, the dispatch of an evaluation by class, the translational surface and
// the kernel's surfaces; the cone and the sphere of a kernel face are turned curves like the
// surface of revolution. The revolved, ruled and offset surfaces are evaluated in
// surface_sweeps.cpp; the surface on a frame and the B-spline surface by the shared services.
#include "export/convert/neutral_surfaces.h"

#include <cmath>
#include <new>
#include <vector>

#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/kernel_making.h"
#include "export/convert/kernel_reports.h"
#include "export/convert/neutral_curves.h"
#include "export/convert/solid_attrs.h"
#include "export/neutral/message_format.h"
#include "export/neutral/neutral_classes.h"
#include "export/params/catalogue.h"
#include "services/kernel/kernel.h"

namespace {

// A ruled surface of class 160 takes its sense from where the two curves' frames face: a
// product with the surface's direction above this threshold counts as facing it.
constexpr double SENSE_THRESHOLD = 0.0;
// The mode word of the kernel's surface evaluation: the position only.
constexpr std::int32_t KERNEL_EVALUATION_MODE = 0;

// These numbers share one row of the dispatch table, the row keyed 0, so adding a class here is
// enough to route it to the kernel's own evaluation.
constexpr std::int32_t KERNEL_SURFACE_CLASSES[] = {2760, 2770, 2780, 2790, 2920, 2990};

bool is_kernel_class(std::int32_t class_number) {
    for (std::int32_t kernel_class : KERNEL_SURFACE_CLASSES)
        if (kernel_class == class_number) return true;
    return false;
}

// Gives 0 when the class cannot be read. The table lookup further down, an overload of the same
// name taking a number, answers null for 0, so a failed read ends as "no evaluator" and not as
// some default class.
std::int32_t surface_class_of(const neutral_entity* entity) {
    std::int32_t class_number = 0;
    return entity_class(entity, &class_number) == NEUTRAL_OK ? class_number : 0;
}

// The entity whose attributes describe the surface: a face (710) stands for its geometry.
const neutral_entity* geometry_of(const neutral_entity* surface) {
    // An entity of another class is its own geometry, so callers may pass a face or a bare surface
    // alike.
    if (surface_class_of(surface) != 710) return surface;
    neutral_entity* geometry = nullptr;
    return neutral_attr_read(surface, nattr_geometry_ref, 1, &geometry) == NEUTRAL_OK ? geometry
                                                                                      : nullptr;
}

// Attribute elements are numbered from 1. On failure out is left untouched, so a caller that
// ignores the result has to initialise its array first, as ruled_sense does with its direction.
bool point_read(const neutral_entity* entity, std::int32_t n, double out[3]) {
    neutral_point p{};
    if (neutral_attr_read(entity, nattr_points, n, &p) != NEUTRAL_OK) return false;
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    return true;
}

// A curve evaluator of basis curve n of the surface; null when it has none.
curve_evaluator* basis_evaluator(const neutral_entity* surface, std::int32_t n) {
    neutral_entity* curve = nullptr;
    // A readable reference that is null counts as missing too, so the curve evaluator is never
    // asked for without an entity.
    if (neutral_attr_read(surface, nattr_sub_entities, n, &curve) != NEUTRAL_OK || curve == nullptr)
        return nullptr;
    return neutral_curve_evaluator_new(curve);
}

// An evaluator runs the other way along its curve.
void evaluator_reverse(curve_evaluator* evaluator) {
    // The start has to move before the span changes sign, because it needs the old span. With
    // start 2 and span 3 the result is start 5 and span -3: u = 0 now gives 5 and u = 1 gives 2,
    // the same stretch walked backwards.
    evaluator->start += evaluator->span;
    evaluator->span = -evaluator->span;
}

// The third row of the orientation of a basis curve's frame entity (zero without one).
void curve_frame_normal(const neutral_entity* surface, std::int32_t n, double out[3]) {
    // Zeroed first so that the early return below leaves a defined vector, whose product with any
    // finite direction is 0.
    out[0] = out[1] = out[2] = 0.0;
    neutral_entity* curve = nullptr;
    neutral_entity* frame = nullptr;
    neutral_matrix matrix{};
    // Each read needs the entity found by the one before it: surface to curve, curve to frame,
    // frame to matrix. The short circuit stops at the first link that fails.
    if (neutral_attr_read(surface, nattr_sub_entities, n, &curve) != NEUTRAL_OK ||
        neutral_attr_read(curve, nattr_related, 1, &frame) != NEUTRAL_OK ||
        neutral_attr_read(frame, nattr_matrix, 1, &matrix) != NEUTRAL_OK)
        return;
    // The nine values lie row after row, so the third row is elements 6, 7 and 8.
    for (int c = 0; c < 3; ++c) out[c] = matrix.values[6 + c];
}

double dot3(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The sense of a ruled surface: 1 keeps both curves, 2 reverses the second, 3 the first, 4 both.
std::int32_t ruled_sense(const neutral_entity* surface, std::int32_t class_number) {
    std::int16_t sense = 1;
    if (neutral_attr_read(surface, nattr_flag, 1, &sense) != NEUTRAL_OK) return 1;
    // A stored sense other than 0 is final. Only the facing class goes on to work the sense out
    // from the frames.
    if (sense != 0 || class_number != NEUTRAL_RULED_FACING.value) return sense;
    // The direction starts at zero because the result of reading point 2 is ignored.
    double direction[3] = {}, first[3], second[3];
    (void)point_read(surface, 2, direction);
    curve_frame_normal(surface, 1, first);
    curve_frame_normal(surface, 2, second);
    const bool first_faces = dot3(direction, first) > SENSE_THRESHOLD;
    // The comparison is turned round here: second_faces is true when the second frame points
    // against the direction. With direction (0, 0, 1), a first normal (0, 0, 1) and a second (0,
    // 0, -1), the products are 1 and -1, both flags are true and the sense is 2, so only the
    // second curve is reversed. A product of exactly 0 satisfies neither comparison.
    const bool second_faces = dot3(direction, second) < SENSE_THRESHOLD;
    if (first_faces) return second_faces ? 2 : 1;
    return second_faces ? 4 : 3;
}

// The operations of one evaluator class: its record made from the surface (or the class
// entity), released, and evaluated.
struct SurfaceClass {
    std::int32_t class_number;  // 0: the kernel classes
    // May return null, which evaluator_make passes on as "no evaluator". A record that is returned
    // belongs to the evaluator and goes back through release of the same row.
    void* (*make)(const neutral_entity* surface, const neutral_entity* class_entity);
    void (*release)(void* data);
    void (*evaluate)(void* data, std::int32_t mask, const double uv[2], surface_eval_result* out);
};

// The surfaces of a curve turned about an axis (classes 170, 180 and 190) share their record.
void turned_release(void* data) {
    // The cast holds because the three builders of these classes all return a
    // revolution_surface_data. A builder with another record type would need its own pair of
    // functions.
    revolution_surface_data_free(static_cast<revolution_surface_data*>(data));
}
void turned_evaluate(void* data, std::int32_t mask, const double uv[2], surface_eval_result* out) {
    revolution_surface_evaluate(static_cast<revolution_surface_data*>(data), mask, uv, out);
}

// Each row's release and evaluate cast the untyped record back to the type its make returned, so
// the three functions of a row must be changed together. The facing ruled class and the torus have
// no row: callers of evaluator_make first replace them by the plain ruled and revolved classes.
constexpr SurfaceClass SURFACE_CLASSES[] = {
    {NEUTRAL_RULED.value,
     [](const neutral_entity* s, const neutral_entity* c) -> void* {
         // The class is read again from the class entity because the number used for the lookup
         // has already been folded to the plain ruled class. ruled_sense needs the original one to
         // know whether a sense of 0 is to be worked out from the frames.
         return ruled_surface_data_new(s, surface_class_of(c));
     },
     [](void* d) { ruled_surface_data_free(static_cast<ruled_surface_data*>(d)); },
     [](void* d, std::int32_t m, const double uv[2], surface_eval_result* out) {
         ruled_surface_evaluate(static_cast<ruled_surface_data*>(d), m, uv, out);
     }},
    {NEUTRAL_REVOLVED.value,
     [](const neutral_entity* s, const neutral_entity*) -> void* {
         return revolution_surface_data_new(s);
     },
     turned_release, turned_evaluate},
    {NEUTRAL_TURNED_LINE.value,
     [](const neutral_entity* s, const neutral_entity*) -> void* {
         return line_surface_data_new(s);
     },
     turned_release, turned_evaluate},
    {NEUTRAL_TURNED_ARC.value,
     [](const neutral_entity* s, const neutral_entity*) -> void* {
         return arc_surface_data_new(s);
     },
     turned_release, turned_evaluate},
    {NEUTRAL_TRANSLATED.value,
     [](const neutral_entity* s, const neutral_entity*) -> void* {
         return translation_surface_data_new(s);
     },
     [](void* d) { translation_surface_data_free(static_cast<translation_surface_data*>(d)); },
     [](void* d, std::int32_t m, const double uv[2], surface_eval_result* out) {
         translation_surface_evaluate(static_cast<translation_surface_data*>(d), m, uv, out);
     }},
    {NEUTRAL_FRAME_PLANE.value,
     [](const neutral_entity* s, const neutral_entity*) -> void* {
         return frame_surface_data_new(s);
     },
     [](void* d) { frame_surface_record_free(static_cast<frame_surface_record*>(d)); },
     [](void* d, std::int32_t m, const double uv[2], surface_eval_result* out) {
         frame_surface_evaluate(static_cast<frame_surface_record*>(d), m, uv, out);
     }},
    {NEUTRAL_BSPLINE_SURFACE.value,
     [](const neutral_entity* s, const neutral_entity*) -> void* {
         return bspline_surface_data_new(s);
     },
     [](void* d) { bspline_surface_record_free(static_cast<bspline_surface_record*>(d)); },
     [](void* d, std::int32_t m, const double uv[2], surface_eval_result* out) {
         bspline_surface_evaluate(static_cast<bspline_surface_record*>(d), m, uv, out);
     }},
    {NEUTRAL_OFFSET_SURFACE.value,
     [](const neutral_entity* s, const neutral_entity*) -> void* {
         return offset_surface_data_new(s);
     },
     [](void* d) { offset_surface_data_free(static_cast<offset_surface_data*>(d)); },
     [](void* d, std::int32_t m, const double uv[2], surface_eval_result* out) {
         offset_surface_evaluate(static_cast<offset_surface_data*>(d), m, uv, out);
     }},
    {0,
     [](const neutral_entity*, const neutral_entity* c) -> void* {
         // The kernel tag is read from the class entity, so the surface argument is unused here.
         return kernel_surface_data_new(c);
     },
     [](void* d) { delete static_cast<neutral_kernel_surface*>(d); },
     [](void* d, std::int32_t, const double uv[2], surface_eval_result* out) {
         // The mask is dropped: a kernel surface delivers its position only, whatever was asked
         // for.
         kernel_surface_evaluate_scaled(static_cast<neutral_kernel_surface*>(d), uv, out);
     }},
};

// The operations of a class; null for a class without an evaluator.
const SurfaceClass* surface_class_of(std::int32_t class_number) {
    // 0 is both the "unreadable class" answer and the key of the kernel row. Without this test an
    // entity whose class could not be read would be evaluated as a kernel surface.
    if (class_number == 0) return nullptr;
    const std::int32_t key = is_kernel_class(class_number) ? 0 : class_number;
    for (const SurfaceClass& entry : SURFACE_CLASSES)
        if (entry.class_number == key) return &entry;
    return nullptr;
}

// The evaluator of a class with the surface entity's ranges; null when its data cannot be made.
surface_evaluator* evaluator_make(std::int32_t class_number, const neutral_entity* surface,
                                  const neutral_entity* class_entity) {
    // The lookup comes before anything is allocated, so an unknown class costs one message and
    // needs no clean-up.
    const SurfaceClass* operations = surface_class_of(class_number);
    if (operations == nullptr) {
        exporter_message(MESSAGE_NO_CURVE_EVALUATOR, 0, class_number);
        return nullptr;
    }
    // An offset surface keeps the entity it was given, since its builder reads the distance from
    // that entity and finds the base geometry itself. The other neutral classes read their
    // attributes from the geometry behind a face.
    const neutral_entity* source =
        class_number == NEUTRAL_OFFSET_SURFACE.value || is_kernel_class(class_number)
            ? surface
            : geometry_of(surface);
    if (source == nullptr) return nullptr;
    void* data = operations->make(source, class_entity);
    if (data == nullptr) return nullptr;
    auto* evaluator = new (std::nothrow) surface_evaluator{class_number, data, {}, {}};
    if (evaluator == nullptr) {
        // The record has no owner yet when the evaluator cannot be allocated, so it is released
        // here, with whatever curves or base it holds.
        operations->release(data);
        return nullptr;
    }
    neutral_param_range range{};
    // The ranges come from the entity passed in, not from source: a face brings its own ranges
    // even though its shape is read from the geometry. A range that cannot be read stays at zero,
    // and one may be present without the other.
    if (neutral_attr_read(surface, nattr_param_ranges, 1, &range) == NEUTRAL_OK) {
        evaluator->u_range[0] = range.start;
        evaluator->u_range[1] = range.end;
    }
    if (neutral_attr_read(surface, nattr_param_ranges, 2, &range) == NEUTRAL_OK) {
        evaluator->v_range[0] = range.start;
        evaluator->v_range[1] = range.end;
    }
    return evaluator;
}

}  // namespace

// The tests run from the highest order down, so the first match is the largest order needed. A
// mixed derivative counts only its u part: SUUV alone gives 2 here and 1 in surface_v_order. The
// normals need both first derivatives and so appear in both functions.
std::int32_t surface_u_order(std::int32_t mask) {
    if ((mask & SURFACE_WANT_SUUU) != 0) return 3;
    if ((mask & (SURFACE_WANT_SUU | SURFACE_WANT_SUUV)) != 0) return 2;
    if ((mask & (SURFACE_WANT_SU | SURFACE_WANT_NORMAL | SURFACE_WANT_SUV | SURFACE_WANT_SUVV |
                 SURFACE_WANT_RAW_NORMAL)) != 0)
        return 1;
    return 0;
}

// Mirrors surface_u_order with u and v exchanged. A new mask bit has to be placed in both
// functions, or an evaluator may leave out a derivative that the bit relies on.
std::int32_t surface_v_order(std::int32_t mask) {
    if ((mask & SURFACE_WANT_SVVV) != 0) return 3;
    if ((mask & (SURFACE_WANT_SVV | SURFACE_WANT_SUVV)) != 0) return 2;
    if ((mask & (SURFACE_WANT_SV | SURFACE_WANT_NORMAL | SURFACE_WANT_SUV | SURFACE_WANT_SUUV |
                 SURFACE_WANT_RAW_NORMAL)) != 0)
        return 1;
    return 0;
}

// ---- Builders ---------------------------------------------------------------------------------
ruled_surface_data* ruled_surface_data_new(const neutral_entity* surface,
                                           std::int32_t class_number) {
    curve_evaluator* first = basis_evaluator(surface, 1);
    // The second curve is tried only when the first exists, so one null test on data below covers
    // a missing first curve, a missing second one and a failed allocation.
    curve_evaluator* second = first != nullptr ? basis_evaluator(surface, 2) : nullptr;
    auto* data = second != nullptr ? new (std::nothrow) ruled_surface_data{first, second} : nullptr;
    // Whatever was made so far is freed here, and either pointer may still be null at this point.
    // Once data exists it owns both curves.
    if (data == nullptr) {
        neutral_curve_evaluator_free(first);
        neutral_curve_evaluator_free(second);
        return nullptr;
    }
    const std::int32_t sense = ruled_sense(surface, class_number);
    // Even senses reverse the second curve and senses above 2 the first. So 2 turns only the
    // second, 3 only the first and 4 both, while 1 passes both tests unchanged.
    if (sense % 2 == 0) evaluator_reverse(data->second);
    if (sense > 2) evaluator_reverse(data->first);
    return data;
}

// A record of basis curve 1 (of the class, any class for 0) turned about the axis through
// point axis_at in the direction of point axis_along; null when the curve is missing or of
// another class, or the direction has no length.
static revolution_surface_data* turned_curve(const neutral_entity* surface,
                                             std::int32_t curve_class, std::int32_t axis_at,
                                             std::int32_t axis_along) {
    double point[3] = {}, axis[3] = {};
    if (!point_read(surface, axis_at, point) || !point_read(surface, axis_along, axis))
        return nullptr;
    const double length = std::sqrt(dot3(axis, axis));
    // Written as a negated comparison so that a length that is not a number is refused along with
    // zero. Either would spoil the division below.
    if (!(length > 0.0)) return nullptr;
    neutral_entity* basis = nullptr;
    // The class is checked before the evaluator is made, so a wrong basis leaves nothing to free.
    // For class 0 this block is skipped and a missing curve is caught by basis_evaluator.
    if (curve_class != 0 &&
        (neutral_attr_read(surface, nattr_sub_entities, 1, &basis) != NEUTRAL_OK ||
         surface_class_of(basis) != curve_class))
        return nullptr;
    curve_evaluator* curve = basis_evaluator(surface, 1);
    if (curve == nullptr) return nullptr;
    auto* data = new (std::nothrow) revolution_surface_data{curve, {}, {}};
    if (data == nullptr) {
        neutral_curve_evaluator_free(curve);
        return nullptr;
    }
    // The axis is stored with length 1, so the stored direction may have any positive length: (0,
    // 1.2, 1.6) has length 2 and becomes (0, 0.6, 0.8).
    for (int c = 0; c < 3; ++c) {
        data->axis_point[c] = point[c];
        data->axis[c] = axis[c] / length;
    }
    return data;
}

revolution_surface_data* revolution_surface_data_new(const neutral_entity* surface) {
    return turned_curve(surface, 0, 1, 2);
}

revolution_surface_data* line_surface_data_new(const neutral_entity* surface) {
    // The axis sits in points 3 and 4 here, unlike the general surface of revolution, which uses 1
    // and 2. The basis must be a line, class 30.
    return turned_curve(surface, 30, 3, 4);
}

revolution_surface_data* arc_surface_data_new(const neutral_entity* surface) {
    // The order of the two points is the reverse of the general case: point 1 is the direction and
    // point 2 lies on the axis. The basis must be an arc, class 50.
    revolution_surface_data* data = turned_curve(surface, 50, 2, 1);
    if (data == nullptr) return nullptr;
    // The arc is evaluated at the latitude itself, not at a share of its own span.
    data->curve->start = 0.0;
    // A span of 1 also leaves the derivatives unscaled, as their factors are powers of the span.
    data->curve->span = 1.0;
    return data;
}

// The direction keeps its length, so v = 1 moves the curve by the whole vector. A zero direction
// is accepted here and ends as a zero normal in the evaluation.
translation_surface_data* translation_surface_data_new(const neutral_entity* surface) {
    double direction[3] = {};
    if (!point_read(surface, 1, direction)) return nullptr;
    curve_evaluator* curve = basis_evaluator(surface, 1);
    if (curve == nullptr) return nullptr;
    auto* data = new (std::nothrow) translation_surface_data{curve, {}};
    if (data == nullptr) {
        neutral_curve_evaluator_free(curve);
        return nullptr;
    }
    for (int c = 0; c < 3; ++c) data->direction[c] = direction[c];
    return data;
}

frame_surface_record* frame_surface_data_new(const neutral_entity* surface) {
    neutral_matrix matrix{};
    double point[3] = {}, scale = 0.0;
    // Matrix, point and scale are all required. There is no default for any of them, so a single
    // failed read gives no record.
    if (neutral_attr_read(surface, nattr_matrix, 1, &matrix) != NEUTRAL_OK ||
        !point_read(surface, 1, point) ||
        neutral_attr_read(surface, nattr_scale, 1, &scale) != NEUTRAL_OK)
        return nullptr;
    return frame_surface_record_make(matrix.values, point, scale);
}

bspline_surface_record* bspline_surface_data_new(const neutral_entity* surface) {
    neutral_surface_header header{};
    if (neutral_attr_read(surface, nattr_surface_header, 1, &header) != NEUTRAL_OK) return nullptr;
    std::int32_t u_knot_count = 0, v_knot_count = 0, point_count = 0;
    if (neutral_attr_count(surface, &nattr_knots_u, &u_knot_count) != NEUTRAL_OK ||
        neutral_attr_count(surface, &nattr_knots_v, &v_knot_count) != NEUTRAL_OK ||
        neutral_attr_count(surface, &nattr_control_points, &point_count) != NEUTRAL_OK)
        return nullptr;
    // The counts of the header are checked against the arrays before the arrays are read.
    const std::int64_t points_wanted =
        static_cast<std::int64_t>(header.u_count) * static_cast<std::int64_t>(header.v_count);
    // Each direction needs count + order knots, and the points must fill the grid. Orders 3 and 3
    // with counts 4 and 3 want 7 and 6 knots and 12 points. Testing each count for at least 1 also
    // refuses two negative ones, whose product would be positive.
    if (header.u_count < 1 || header.v_count < 1 ||
        u_knot_count != header.u_count + header.u_order ||
        v_knot_count != header.v_count + header.v_order || point_count != points_wanted)
        return nullptr;
    std::vector<double> u_knots(static_cast<std::size_t>(u_knot_count));
    std::vector<double> v_knots(static_cast<std::size_t>(v_knot_count));
    std::vector<double> points(4 * static_cast<std::size_t>(point_count));
    // Attribute elements count from 1 and the vectors from 0. The vectors start at zero, so a read
    // that fails without writing leaves a zero knot.
    for (std::int32_t i = 0; i < u_knot_count; ++i)
        (void)neutral_attr_read(surface, nattr_knots_u, i + 1,
                                &u_knots[static_cast<std::size_t>(i)]);
    for (std::int32_t i = 0; i < v_knot_count; ++i)
        (void)neutral_attr_read(surface, nattr_knots_v, i + 1,
                                &v_knots[static_cast<std::size_t>(i)]);
    for (std::int32_t i = 0; i < point_count; ++i) {
        neutral_control_point p{};
        (void)neutral_attr_read(surface, nattr_control_points, i + 1, &p);
        // Each point takes four doubles in a row, so point i starts at 4i: the third one fills
        // elements 8 to 11. The coordinates are passed on as stored, without multiplying or
        // dividing by the weight.
        double* at = &points[4 * static_cast<std::size_t>(i)];
        at[0] = p.x;
        at[1] = p.y;
        at[2] = p.z;
        at[3] = p.weight;
    }
    // Both start zeroed, so a surface without period attributes counts as not periodic. Below,
    // only the value 1 makes a direction periodic.
    neutral_period u_period{}, v_period{};
    (void)neutral_attr_read(surface, nattr_periods, 1, &u_period);
    (void)neutral_attr_read(surface, nattr_periods, 2, &v_period);
    // The input merely points into the three vectors, which end with this function, so they have
    // to stay alive until the record has been made.
    const bspline_surface_input input{header.u_order,
                                      header.v_order,
                                      header.u_count,
                                      header.v_count,
                                      u_knots.data(),
                                      v_knots.data(),
                                      points.data(),
                                      u_period.periodic == 1 ? 1 : 0,
                                      v_period.periodic == 1 ? 1 : 0};
    return bspline_surface_record_make(input);
}

offset_surface_data* offset_surface_data_new(const neutral_entity* surface) {
    double distance = 0.0;
    // The distance is what makes the surface an offset one, so it must be readable. Its sign and a
    // value of 0 are not restricted.
    if (neutral_attr_read(surface, nattr_scalar, 1, &distance) != NEUTRAL_OK) return nullptr;
    const neutral_entity* base = geometry_of(surface);
    if (base == nullptr) return nullptr;
    std::int32_t base_class = surface_class_of(base);
    // The same folding as in neutral_surface_evaluator_new, repeated because evaluator_make is
    // called directly here and its table lacks these two classes.
    if (base_class == NEUTRAL_RULED_FACING.value) base_class = NEUTRAL_RULED.value;
    if (base_class == NEUTRAL_REVOLVED_TORUS.value) base_class = NEUTRAL_REVOLVED.value;
    // Bases are neutral surfaces.
    if (base_class == NEUTRAL_OFFSET_SURFACE.value || is_kernel_class(base_class)) return nullptr;
    // Calling evaluator_make directly matters when the surface is no face. geometry_of then
    // returns the surface itself, and neutral_surface_evaluator_new would see its distance again
    // and build offset upon offset without end. The base is passed as its own class entity, so a
    // ruled base still shows its original class.
    surface_evaluator* evaluator = evaluator_make(base_class, base, base);
    if (evaluator == nullptr) return nullptr;
    // The base is sampled over the offset surface's own ranges.
    neutral_param_range range{};
    // This replaces the ranges evaluator_make took from the base. A range missing on the offset
    // surface leaves the base's own in place.
    if (neutral_attr_read(surface, nattr_param_ranges, 1, &range) == NEUTRAL_OK) {
        evaluator->u_range[0] = range.start;
        evaluator->u_range[1] = range.end;
    }
    if (neutral_attr_read(surface, nattr_param_ranges, 2, &range) == NEUTRAL_OK) {
        evaluator->v_range[0] = range.start;
        evaluator->v_range[1] = range.end;
    }
    auto* data = new (std::nothrow) offset_surface_data{evaluator, distance};
    // The base evaluator passes to the record only when the record exists. Otherwise it is freed
    // here and null is returned.
    if (data == nullptr) neutral_surface_evaluator_free(evaluator);
    return data;
}

neutral_kernel_surface* kernel_surface_data_new(const neutral_entity* class_entity) {
    std::int32_t tag = 0;
    (void)neutral_attr_read(class_entity, nattr_kernel_tag, 1, &tag);  // 0 when missing
    // A missing tag does not prevent the record. The failure would appear only when the surface is
    // evaluated.
    return new (std::nothrow) neutral_kernel_surface{tag};
}

// Frees the record together with the two curve evaluators it owns. The neutral entities they were
// made from are not touched.
void ruled_surface_data_free(ruled_surface_data* data) {
    if (data == nullptr) return;
    neutral_curve_evaluator_free(data->first);
    neutral_curve_evaluator_free(data->second);
    delete data;
}

void revolution_surface_data_free(revolution_surface_data* data) {
    if (data == nullptr) return;
    neutral_curve_evaluator_free(data->curve);
    delete data;
}

void translation_surface_data_free(translation_surface_data* data) {
    if (data == nullptr) return;
    neutral_curve_evaluator_free(data->curve);
    delete data;
}

void offset_surface_data_free(offset_surface_data* data) {
    if (data == nullptr) return;
    // The base is a complete evaluator with a class of its own, so it goes through the general
    // release, which picks the right function for its record.
    neutral_surface_evaluator_free(data->base);
    delete data;
}

// ---- Evaluators ---------------------------------------------------------------------------------
surface_evaluator* neutral_surface_evaluator_new(const neutral_entity* surface,
                                                 const neutral_entity* class_entity) {
    if (surface == nullptr || class_entity == nullptr) return nullptr;
    std::int32_t class_number = surface_class_of(class_entity);
    if (class_number == NEUTRAL_RULED_FACING.value) class_number = NEUTRAL_RULED.value;
    // A torus is a surface of revolution with its two radii.
    if (class_number == NEUTRAL_REVOLVED_TORUS.value) class_number = NEUTRAL_REVOLVED.value;
    // Tested after the class has been folded, so a distance overrides whatever class was read. A
    // face carrying the distance 2 with a plane as class entity gives an offset surface, and its
    // builder then finds the plane through the face.
    std::int32_t scalars = 0;
    if (neutral_attr_count(surface, &nattr_scalar, &scalars) == NEUTRAL_OK && scalars >= 1)
        class_number = NEUTRAL_OFFSET_SURFACE.value;
    return evaluator_make(class_number, surface, class_entity);
}

std::int32_t neutral_surface_evaluate(surface_evaluator* evaluator, std::int32_t mask,
                                      const double uv[2], surface_eval_result* out) {
    // The class number selects the function that casts the record, so it must stay as
    // evaluator_make set it. The evaluator itself is not tested for null here.
    const SurfaceClass* operations = surface_class_of(evaluator->class_number);
    if (operations == nullptr) return 1;
    operations->evaluate(evaluator->data, mask, uv, out);
    return 0;
}

void neutral_surface_evaluator_free(surface_evaluator* evaluator) {
    if (evaluator == nullptr) return;
    // The record is released first, since both its address and the class that tells how to release
    // it are stored in the evaluator.
    if (const SurfaceClass* operations = surface_class_of(evaluator->class_number))
        operations->release(evaluator->data);
    delete evaluator;
}

void translation_surface_evaluate(const translation_surface_data* data, std::int32_t mask,
                                  const double uv[2], surface_eval_result* out) {
    const curve_evaluator* curve = data->curve;
    const double span = curve->span;
    // Zeroed because the loop below reads all four groups of three values, including orders the
    // mask did not request from the curve.
    curve_eval_result c{};
    neutral_curve_evaluate(data->curve, surface_u_order(mask), curve->start + uv[0] * span, &c);
    double s[3], su[3], suu[3], suuu[3];
    const double zero[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
        s[k] = c.values[k] + uv[1] * data->direction[k];
        // The curve runs at start + u span, so each derivative by u brings one factor of the span.
        // For a reversed curve with span -2 the factors are -2, 4 and -8: the odd orders change
        // sign and the even ones do not.
        su[k] = span * c.values[3 + k];
        suu[k] = span * span * c.values[6 + k];
        suuu[k] = span * span * span * c.values[9 + k];
    }
    surface_result_put(out, mask, SURFACE_S, s);
    surface_result_put(out, mask, SURFACE_SU, su);
    // S is linear in v, so its derivative by v is the direction itself, at every point.
    surface_result_put(out, mask, SURFACE_SV, data->direction);
    surface_result_put(out, mask, SURFACE_SUU, suu);
    surface_result_put(out, mask, SURFACE_SUUU, suuu);
    // The direction does not depend on u and enters only to the first power of v, so these mixed
    // and higher derivatives vanish exactly.
    for (std::int32_t slot : {SURFACE_SUV, SURFACE_SVV, SURFACE_SUUV, SURFACE_SUVV, SURFACE_SVVV})
        surface_result_put(out, mask, slot, zero);
    // The cross product S_u x S_v. For S_u = (1, 0, 0) and the direction (0, 0, 2) it is (0, -2,
    // 0), and the unit normal below becomes (0, -1, 0). S_u is available whenever a normal is
    // asked for, because surface_u_order then answers at least 1.
    double raw[3] = {su[1] * data->direction[2] - su[2] * data->direction[1],
                     su[2] * data->direction[0] - su[0] * data->direction[2],
                     su[0] * data->direction[1] - su[1] * data->direction[0]};
    surface_result_put(out, mask, SURFACE_RAW_NORMAL, raw);
    const double length = std::sqrt(dot3(raw, raw));
    double unit[3] = {0.0, 0.0, 0.0};
    // Where the curve's tangent is parallel to the direction the product has no length. The unit
    // normal then stays zero instead of being divided by almost nothing.
    if (length >= SURFACE_NORMAL_TOLERANCE)
        for (int k = 0; k < 3; ++k) unit[k] = raw[k] / length;
    surface_result_put(out, mask, SURFACE_NORMAL, unit);
}

// The kernel's position of the surface point in model units; a kernel failure is reported and
// leaves the position zero (the face gets no point from garbage).
void kernel_surface_evaluate_scaled(const neutral_kernel_surface* data, const double uv[2],
                                    surface_eval_result* out) {
    // The kernel takes its arguments by address, so these constants need storage. Order 0 in both
    // directions asks for no derivatives, and position has room for just one vector.
    const std::int32_t no_derivatives = 0, mode = KERNEL_EVALUATION_MODE;
    double position[3] = {}, second[3] = {};
    std::int32_t error = 0;
    kernel_surface_evaluate(&data->tag, &uv[0], &uv[1], &no_derivatives, &no_derivatives, &mode,
                            position, second, &error);
    if (error != 0) {
        (void)api_status_text(error);
        position[0] = position[1] = position[2] = 0.0;
    }
    const double factor = convert::kernel_length_factor();
    // The position is stored straight into its slot without consulting a mask. The other slots
    // keep what the caller left in them, so derivatives and normals must not be read from this
    // result.
    for (int c = 0; c < 3; ++c) out->vectors[SURFACE_S][c] = position[c] * factor;
}
