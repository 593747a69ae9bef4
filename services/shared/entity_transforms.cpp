// Matrices and entities moved by a placement (entity_transforms.h).
#include "services/shared/entity_transforms.h"

#include <cmath>

#include "entitydb/attr_values.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "archive/entries.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/features/engine_transforms.h"

namespace {

// A rotation entry this close to 0 or to 1 is a rounding of that value: products of quarter
// turns give entries of 1e-16 where 0 is meant.
constexpr double CLEANUP_ROTATION_ROUNDING = 1e-14;
// Below this length two axes do not span a plane and the matrix is left alone.
constexpr double CLEANUP_AXIS_SPAN_MIN = 1e-12;

// For example, 1e-16 and -0.0 become 0.0, -0.9999999999999999 becomes -1.0, and 0.5 comes back
// unchanged.
double cleanup_snapped(double value) {
    if (std::fabs(value) < CLEANUP_ROTATION_ROUNDING) return 0.0;
    if (std::fabs(std::fabs(value) - 1.0) < CLEANUP_ROTATION_ROUNDING)
        return value > 0.0 ? 1.0 : -1.0;
    return value;
}

bool model_stamp_live(std::uint32_t entity) {
    return entity != 0 && handle_valid(entity) != 0 && handle_is_live(entity) != 0;
}

attribute_key model_stamp_key() {
    return attribute_key_make_plain(ENTITY_MODEL_STAMP_ATTRIBUTE, 1, VALUE_TYPE_INT32);
}

}  // namespace

// Works on copies of the first two columns and rebuilds the third, whose old entries are never
// read; a mirrored matrix therefore comes out right-handed. With columns (2, 0, 0) and (0.1, 1,
// 0), x becomes (1, 0, 0), along is 0.1, y becomes (0, 1, 0) and z is (0, 0, 1).
void matrix4_cleanup(double* matrix) {
    double x[3] = {matrix[0], matrix[4], matrix[8]};
    double y[3] = {matrix[1], matrix[5], matrix[9]};
    const double x_length = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    // Written as a negated comparison so that a NaN length also returns here.
    if (!(x_length > CLEANUP_AXIS_SPAN_MIN)) return;
    for (double& value : x) value /= x_length;
    const double along = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    // This removes the part of y that lies along x, which is correct only because x already has
    // unit length.
    for (std::int32_t k = 0; k < 3; ++k) y[k] -= along * x[k];
    const double y_length = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
    // A y parallel to x has almost nothing left after the subtraction. The matrix has not been
    // written yet, so returning here leaves it whole.
    if (!(y_length > CLEANUP_AXIS_SPAN_MIN)) return;
    for (double& value : y) value /= y_length;
    // The cross product of two unit axes at right angles is itself of unit length, so z needs no
    // scaling.
    const double z[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2],
                         x[0] * y[1] - x[1] * y[0]};
    for (std::int32_t row = 0; row < 3; ++row) {
        matrix[4 * row] = cleanup_snapped(x[row]);
        matrix[4 * row + 1] = cleanup_snapped(y[row]);
        matrix[4 * row + 2] = cleanup_snapped(z[row]);
    }
    matrix[12] = 0.0;
    matrix[13] = 0.0;
    matrix[14] = 0.0;
    matrix[15] = 1.0;
}

void entity_transform_by_matrix(std::uint32_t entity, const double* matrix) {
    if (entity == 0) return;
    (void)engine_entity_transform(entity, matrix);
}

void entity_model_stamp(std::uint32_t entity, std::int32_t model_number) {
    if (!model_stamp_live(entity)) return;
    const attribute_key key = model_stamp_key();
    // The old stamp has to go first: the append below adds a row, while entity_model_stamp_get
    // reads row 1 only.
    if (attr_value_count(&entity, &key) > 0) (void)attr_remove(&entity, &key);
    const std::int32_t one = 1;
    std::int32_t first_row = 0;
    attr_append_ints(&entity, &key, &one, &model_number, &first_row);
}

// A result of 0 covers both a dead entity and one without a stamp.
std::int32_t entity_model_stamp_get(std::uint32_t entity) {
    if (!model_stamp_live(entity)) return 0;
    const attribute_key key = model_stamp_key();
    if (attr_value_count(&entity, &key) < 1) return 0;
    std::int32_t number = 0;
    const std::int32_t first = 1;
    const std::int32_t one = 1;
    attr_get_int_rows(&entity, &key, &first, &one, &number);
    return number;
}

void record_transform_eval(persistent_object* source, std::int32_t* transform,
                           std::int32_t* kernel_status) {
    *transform = 0;
    *kernel_status = 0;
    double matrix[16];
    // The identity stays in effect when a node or relation record leads to no placement, so such a
    // source still yields a transform.
    matrix4_identity(matrix);
    const persistent_object* placement = nullptr;
    if (source != nullptr && class_is_a(source->class_id, model_node_class()) != 0) {
        // A node reaches its placement in two steps, through its own relation record; either
        // reference may be null.
        const persistent_object* own = object_ref(source, NODE_PLACEMENT_RECORD);
        if (own != nullptr) placement = object_ref(own, RELATION_RECORD_PLACEMENT);
    } else if (source != nullptr && class_is_a(source->class_id, relation_record_class()) != 0) {
        placement = object_ref(source, RELATION_RECORD_PLACEMENT);
    } else if (source != nullptr && class_is_a(source->class_id, placement_object_class()) != 0) {
        placement = source;
    } else {
        *kernel_status = GENERIC_ERROR_CODE;
        return;
    }
    if (placement != nullptr) placement_matrix_read(placement, matrix);
    double from_kernel = 1.0;
    double to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // Only the translation is a length, so the rotation entries are not scaled. With a factor of
    // 0.5, a translation of (10, 20, 30) reaches the kernel as (5, 10, 15).
    for (const std::int32_t k : {3, 7, 11}) matrix[k] *= to_kernel;
    kernel_entry_050(matrix, transform, kernel_status);
}
