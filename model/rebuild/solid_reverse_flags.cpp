/*
 * Sets the reversed flag on listed solid features of sub-kind 101 whose stored direction turns too
 * far from a reference vector. The update function finds that vector through a flag row of the
 * given entity, hands it to the marking function, then deletes the kernel list and zeroes the
 * caller's handle. The list is therefore used up even when no vector is found and nothing is
 * marked.
 */
#include <vector>

#include "access/accessors.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/model_records.h"
#include "objdb/startup.h"
#include "services/shared/reference_vectors.h"

void solid_feature_reverse_flags_mark(std::int32_t list, const double vector[3]) {
    std::int32_t count = 0;
    if (!kernel_list_is_live(list) || kernel_list_length_checked(list, &count) != 0 || count <= 0)
        return;
    std::vector<std::int32_t> handles(static_cast<std::size_t>(count));
    (void)kernel_list_ints_get_checked(list, 1, count, handles.data());
    for (const std::int32_t handle : handles) {
        persistent_object* node =
            handle_to_model_object_checked(static_cast<std::uint32_t>(handle));
        if (solid_feature_sub_kind(node) != 101) continue;  // the only sub-kind that reverses
        persistent_object* definition = object_ref(node, NODE_DEFINITION);
        const double direction[3] = {object_double(definition, SOLID_DIRECTION),
                                     object_double(definition, SOLID_DIRECTION + 2),
                                     object_double(definition, SOLID_DIRECTION + 4)};
        // An angle equal to the limit still counts as not reversed.
        if (vector_angle(direction, vector) <= SOLID_REVERSE_ANGLE) continue;
        const std::uint32_t flags = object_word(definition, SOLID_FLAGS_B);
        // The bit is set, not toggled, so marking a feature twice leaves it reversed, and a later
        // small angle does not clear it.
        if ((flags & SOLID_FLAG_REVERSED) == 0)
            object_word_set(definition, SOLID_FLAGS_B, flags | SOLID_FLAG_REVERSED);
    }
}

void solid_feature_reverse_flags_update(std::int32_t* list, std::uint32_t entity) {
    std::int32_t count = 0;
    if (kernel_list_is_live(*list) && kernel_list_length_checked(*list, &count) == 0 && count > 0) {
        std::int32_t found = 0;
        entity_tag row = 0;
        (void)entity_list_get_flag(&entity, &found, &row);
        double vector[3];
        if (found != 0 && entity_reference_vector_get(row, vector))
            solid_feature_reverse_flags_mark(*list, vector);
    }
    if (kernel_list_is_live(*list)) (void)kernel_entities_delete(1, list);
    *list = 0;
}
