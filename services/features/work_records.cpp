// The work records of entities moved with a part (work_records.h).
#include "services/features/work_records.h"

#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "services/features/engine_transforms.h"
#include "services/shared/curve_work.h"

// Moves entities that several nodes may share, each at most once per pair of lists. A node's
// entity is looked up in list a, and the flag at the same position in list b tells whether it has
// moved already. The result mark is cleared before the move, and written only when there is one to
// clear.
void entity_work_record_reset(std::uint32_t entity) {
    std::int32_t mark = 0;
    std::int32_t flag = 0;
    curve_result_mark_get(entity, &mark, &flag);
    if (mark != 0 || flag != 0) curve_result_mark(entity, 0, 0);
}

std::int32_t entity_transform_once(std::uint32_t entity, const double* matrix, std::int32_t list_a,
                                   std::int32_t list_b) {
    if (entity == 0 || list_a == 0 || list_b == 0) return 0;
    std::int32_t position = 0;
    (void)kernel_list_ints_find_checked(list_a, static_cast<std::int32_t>(entity), 1, &position);
    // Positions count from 1, so 0 means list a does not hold the entity.
    if (position <= 0) return 0;
    std::int32_t moved = 0;
    (void)kernel_list_ints_get_checked(list_b, position, 1, &moved);
    if (moved != 0) return 0;
    entity_work_record_reset(entity);
    (void)engine_entity_transform(entity, matrix);
    // Removing and adding at one position replaces the flag and keeps both lists in step: 0 0 0
    // with position 2 becomes 0 1 0.
    const std::int32_t done = 1;
    (void)kernel_list_remove_checked(list_b, position, 1);
    (void)kernel_list_ints_add_checked(list_b, position, 1, &done);
    return 1;
}

void work_handle_transform(persistent_object* node, const double* matrix, std::int32_t list_a,
                           std::int32_t list_b) {
    if (node == nullptr) return;
    (void)entity_transform_once(object_word(node, MODEL_NODE_ENTITY), matrix, list_a, list_b);
}
