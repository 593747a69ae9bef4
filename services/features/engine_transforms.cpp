// The solid-feature engine's transform of an entity's stored geometry.
#include "services/features/engine_transforms.h"

#include "access/access.h"
#include "archive/entries.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"

namespace {

// A body of the kernel moved by the kernel's transform, its translation in kernel lengths.
void engine_kernel_body_transform(std::int32_t body, const double matrix[16]) {
    // Factors of 1 leave the lengths unchanged should the call write nothing.
    double from_kernel = 1.0;
    double to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    double kernel_matrix[16];
    for (std::int32_t k = 0; k < 16; ++k) kernel_matrix[k] = matrix[k];
    // Only the translation is a length; the rotation elements are plain ratios and must not be
    // scaled. With a factor of 0.001, a shift of 250 becomes 0.25.
    for (const std::int32_t k : {3, 7, 11}) kernel_matrix[k] *= to_kernel;
    std::int32_t transform = 0;
    (void)kernel_transform_create_checked(kernel_matrix, &transform);
    (void)kernel_entity_transform_checked(body, transform);
    // The transform is a kernel entity of its own, needed for this one move, so it is deleted once
    // applied.
    std::int32_t status = kernel_entities_delete(1, &transform);
    if (status != 0) (void)check_kernel_status(&status);
}

}  // namespace

void matrix_direction_apply(const double matrix[16], const double direction[3], double out[3]) {
    // The local buffer lets out be the same array as direction; writing row 0 straight away would
    // spoil the input of rows 1 and 2.
    double turned[3];
    for (std::int32_t row = 0; row < 3; ++row)
        turned[row] = matrix[4 * row] * direction[0] + matrix[4 * row + 1] * direction[1] +
                      matrix[4 * row + 2] * direction[2];
    for (std::int32_t row = 0; row < 3; ++row) out[row] = turned[row];
}

void matrix_point_apply(const double matrix[16], const double point[3], double out[3]) {
    // The rotation comes first, then the translation is added: with no rotation and a shift of
    // (10, 0, 0), the point (1, 2, 3) becomes (11, 2, 3). engine_entity_transform passes one array
    // as both input and output.
    double moved[3];
    matrix_direction_apply(matrix, point, moved);
    for (std::int32_t row = 0; row < 3; ++row) out[row] = moved[row] + matrix[4 * row + 3];
}

std::int32_t engine_entity_transform(entity_tag entity, const double matrix[16]) {
    const std::int32_t type = entity_type(entity);
    if (type == CLASS_COMPOUND.value) {
        // A face or edge moves with its body.
        const std::int32_t body = entity_kernel_tag(entity);
        // Any other compound entity, or one without a kernel tag, is left alone and still answers
        // 0.
        if (entity_subtype(entity) == COMPOUND_GROUP && body > 0)
            engine_kernel_body_transform(body, matrix);
        return 0;
    }
    if (type == CLASS_POINT.value) {
        double point[3];
        // A failed read returns before anything is written, so the entity keeps its geometry.
        if (const std::int32_t status = entity_point_get_ref(&entity, point); status != 0)
            return status;
        matrix_point_apply(matrix, point, point);
        return entity_point_set_ref(&entity, point);
    }
    if (type == CLASS_LINE.value) {
        // The start is in elements 0 to 2 and the end in 3 to 5; both are moved before the single
        // write.
        double ends[6];
        if (const std::int32_t status = line_endpoints_get(&entity, ends); status != 0)
            return status;
        matrix_point_apply(matrix, ends, ends);
        matrix_point_apply(matrix, ends + 3, ends + 3);
        return line_points_set(&entity, ends);
    }
    if (type == CLASS_ARC.value) {
        double centre[3];
        if (const std::int32_t status = arc_centre_get(&entity, centre); status != 0) return status;
        matrix_point_apply(matrix, centre, centre);
        return arc_centre_set(&entity, centre);
    }
    // The caller cannot tell from this 0 whether the entity was moved or is of a type that is left
    // as it is.
    return 0;
}
