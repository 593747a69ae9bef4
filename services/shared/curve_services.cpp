// Curve services that the kernel interface calls of the shared model services: the spline
// evaluator, copies and placed copies of evaluators, the knots of periodic splines, and the
// conversion between the coordinates of the current and the second current container.
#include <algorithm>
#include <cstring>

#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/session.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"
#include "services/shared/model_services.h"

curve_evaluator* spline_evaluator_make(spline_record* spline) {
    curve_spline_data* data = curve_data_spline_of(spline);  // frees the spline when it fails
    if (data == nullptr) return nullptr;
    curve_evaluator* evaluator = curve_evaluator_from_data(CLASS_SPLINE.value, data);
    if (evaluator == nullptr) curve_data_spline_free(data);
    return evaluator;
}

template <typename Data>
static Data* data_copy(const void* data) {
    auto* copy = static_cast<Data*>(guarded_malloc(sizeof(Data), "curve data"));
    if (copy != nullptr) std::memcpy(copy, data, sizeof(Data));
    return copy;
}

// A copy of the kind's data; null on failure or for an unknown kind.
static void* kind_data_copy(const curve_evaluator& evaluator) {
    switch (evaluator.kind) {
        case CLASS_POINT.value:
            return data_copy<curve_point_data>(evaluator.data);
        case CLASS_LINE.value:
            return data_copy<curve_line_data>(evaluator.data);
        case CLASS_ARC.value:
            return data_copy<curve_arc_data>(evaluator.data);
        case CLASS_CONIC.value:
            return data_copy<curve_conic_data>(evaluator.data);
        case CLASS_SPLINE.value:
            // A fresh span cache over a copy of the spline.
            return curve_data_spline_of(
                spline_record_copy(static_cast<const curve_spline_data*>(evaluator.data)->spline));
        case CURVE_KIND_KERNEL: {
            auto* copy = data_copy<curve_kernel_data>(evaluator.data);
            if (copy == nullptr) return nullptr;
            std::int32_t error = 0;
            kernel_entry_027(&static_cast<const curve_kernel_data*>(evaluator.data)->kernel_tag,
                             &copy->kernel_tag, &error);
            if (error == 0) return copy;
            guarded_free(copy, "curve data");
            return nullptr;
        }
        default:
            return nullptr;
    }
}

curve_evaluator* curve_evaluator_copy(const curve_evaluator* evaluator) {
    auto* copy =
        static_cast<curve_evaluator*>(guarded_malloc(sizeof(curve_evaluator), "curve evaluator"));
    if (copy == nullptr) return nullptr;
    *copy = *evaluator;
    copy->data = kind_data_copy(*evaluator);
    if (copy->data == nullptr) {
        guarded_free(copy, "curve evaluator");
        return nullptr;
    }
    return copy;
}

// Turns a direction by the rotation (by rows); moves a point by rotation and translation.
static void turned(const double* rotation, double* v) {
    const double x = v[0], y = v[1], z = v[2];
    for (std::int32_t row = 0; row < 3; ++row)
        v[row] = rotation[3 * row] * x + rotation[3 * row + 1] * y + rotation[3 * row + 2] * z;
}
static void moved(const double* rotation, const double* translation, double* p) {
    turned(rotation, p);
    for (std::int32_t k = 0; k < 3; ++k) p[k] += translation[k];
}

// Carries a homogeneous control point: (x, y, z) / w moved, times w.
static void homogeneous_moved(const double* rotation, const double* translation, double* h) {
    turned(rotation, h);
    for (std::int32_t k = 0; k < 3; ++k) h[k] += translation[k] * h[3];
}

static bool kernel_curve_moved(curve_kernel_data& data, const double* rotation,
                               const double* translation) {
    const double matrix[16] = {rotation[0], rotation[1], rotation[2], translation[0],
                               rotation[3], rotation[4], rotation[5], translation[1],
                               rotation[6], rotation[7], rotation[8], translation[2],
                               0.0,         0.0,         0.0,         1.0};
    std::int32_t transform = 0, error = 0, ignored = 0;
    kernel_entry_050(matrix, &transform, &error);
    if (error != 0) return false;
    kernel_entry_003(&data.kernel_tag, &transform, &error);
    kernel_entry_086(&transform, &ignored);
    return error == 0;
}

curve_evaluator* curve_evaluator_transform(const curve_evaluator* evaluator, const double* rotation,
                                           const double* translation) {
    curve_evaluator* copy = curve_evaluator_copy(evaluator);
    if (copy == nullptr) return nullptr;
    switch (copy->kind) {
        case CLASS_POINT.value:
            moved(rotation, translation, static_cast<curve_point_data*>(copy->data)->point);
            break;
        case CLASS_LINE.value: {
            auto& line = *static_cast<curve_line_data*>(copy->data);
            moved(rotation, translation, line.start);
            turned(rotation, line.direction);
            break;
        }
        case CLASS_ARC.value: {
            auto& arc = *static_cast<curve_arc_data*>(copy->data);
            moved(rotation, translation, arc.centre);
            turned(rotation, arc.u);
            turned(rotation, arc.v);
            break;
        }
        case CLASS_CONIC.value: {
            auto& conic = *static_cast<curve_conic_data*>(copy->data);
            moved(rotation, translation, conic.centre);
            turned(rotation, conic.u);
            turned(rotation, conic.v);
            break;
        }
        case CLASS_SPLINE.value: {
            // The copy's span cache is still empty, so its points can move.
            auto& spline = *static_cast<curve_spline_data*>(copy->data)->spline;
            for (std::int32_t k = 0; k < spline.count; ++k)
                homogeneous_moved(rotation, translation, spline.points + 4 * k);
            break;
        }
        case CURVE_KIND_KERNEL:
            if (!kernel_curve_moved(*static_cast<curve_kernel_data*>(copy->data), rotation,
                                    translation)) {
                curve_evaluator_free(copy);
                return nullptr;
            }
            break;
        default:
            break;
    }
    return copy;
}

// Knot i becomes lo + hi - knot (m - 1 - i) over the range [lo, hi] and the control points run
// backwards; a closed spline still repeats its first order - 1 control points at its end.
void spline_arrays_reverse_about(std::int32_t order, std::int32_t count, double* knots,
                                 double* points, double ends) {
    const std::int32_t m = count + order;
    std::reverse(knots, knots + m);
    for (std::int32_t i = 0; i < m; ++i) knots[i] = ends - knots[i];
    for (std::int32_t a = 0, b = count - 1; a < b; ++a, --b)
        std::swap_ranges(points + 4 * a, points + 4 * a + 4, points + 4 * b);
}

void spline_reverse(spline_record* spline) {
    const std::int32_t n = spline->count, k = spline->order;
    spline_arrays_reverse_about(k, n, spline->knots, spline->points,
                                spline->knots[k - 1] + spline->knots[n]);
    spline->span_hint = k - 1;
}

void periodic_knots_complete(double* knots, std::int32_t count, std::int32_t order,
                             std::int32_t* repeat) {
    const std::int32_t d = order - 1;
    const double period = knots[count] - knots[0];
    std::memmove(knots + d, knots, static_cast<std::size_t>(count + 1) * sizeof(double));
    // Position d + j holds period knot j (0 to count).
    for (std::int32_t j = 1; j <= d; ++j) {
        knots[d - j] = knots[d + count - j] - period;
        knots[d + count + j] = knots[d + j] + period;
    }
    *repeat = d;
}

// The factor from system `from` to system `to`. A kernel length L is L f_c in the current
// container and L f_s in the second (f their unit factors), so lengths go from the current to the
// second container times f_s / f_c.
static double system_factor(std::int32_t from, std::int32_t to) {
    const std::int32_t current = 3, second = 4;
    if (from == to || (from != current && from != second) || (to != current && to != second))
        return 1.0;
    const double current_factor = container_unit_factor(current_container());
    const double second_factor = container_unit_factor(current_second());
    return from == current ? second_factor / current_factor : current_factor / second_factor;
}

void coord_convert(std::int32_t from, std::int32_t to, const double* point, double* out) {
    const double factor = system_factor(from, to);
    for (std::int32_t k = 0; k < 3; ++k) out[k] = point[k] * factor;
}
void matrix_convert(std::int32_t, std::int32_t, const double* matrix, double* out) {
    if (matrix != out) std::memcpy(out, matrix, 9 * sizeof(double));
}

std::int32_t curve_point_at(const std::uint32_t* curve, const double* t, double* point) {
    curve_evaluator* evaluator = curve_evaluator_create(*curve);
    if (evaluator == nullptr) return 1;
    curve_eval_result result{};
    curve_evaluate(evaluator, /*order=*/0, evaluator->start + *t * evaluator->span, &result);
    std::copy(result.values, result.values + 3, point);
    curve_evaluator_free(evaluator);
    return 0;
}
