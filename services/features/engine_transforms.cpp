// The solid-feature engine's transform of an entity's stored geometry.
#include "services/features/engine_transforms.h"

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"

void matrix_direction_apply(const double matrix[16], const double direction[3], double out[3]) {
    double turned[3];
    for (std::int32_t row = 0; row < 3; ++row)
        turned[row] = matrix[4 * row] * direction[0] + matrix[4 * row + 1] * direction[1] +
                      matrix[4 * row + 2] * direction[2];
    for (std::int32_t row = 0; row < 3; ++row) out[row] = turned[row];
}

void matrix_point_apply(const double matrix[16], const double point[3], double out[3]) {
    double moved[3];
    matrix_direction_apply(matrix, point, moved);
    for (std::int32_t row = 0; row < 3; ++row) out[row] = moved[row] + matrix[4 * row + 3];
}

std::int32_t engine_entity_transform(entity_tag entity, const double matrix[16]) {
    const std::int32_t type = entity_type(entity);
    if (type == CLASS_POINT.value) {
        double point[3];
        if (const std::int32_t status = entity_point_get_ref(&entity, point); status != 0)
            return status;
        matrix_point_apply(matrix, point, point);
        return entity_point_set_ref(&entity, point);
    }
    if (type == CLASS_LINE.value) {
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
    return 0;
}
