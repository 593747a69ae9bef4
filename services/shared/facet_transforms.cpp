// Facet entities moved with their links' geometry (see facet_transforms.h).
#include "services/shared/facet_transforms.h"

#include <algorithm>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"

void facet_entity_transform(std::uint32_t entity, const double frame[12]) {
    const std::int32_t tag = entity_kernel_tag(entity);
    if (tag <= 0) return;  // 0 and -1: no kernel geometry
    double matrix[16] = {};
    std::copy(frame, frame + 12, matrix);
    matrix[15] = 1.0;
    std::int32_t transform = 0;
    (void)kernel_transform_create_checked(matrix, &transform);
    (void)kernel_entity_transform_checked(tag, transform);
    (void)kernel_wrapper_086(transform);
}
