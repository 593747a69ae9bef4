// The nodes that the feature services relate to a node, appended to a list once.
#include "model/features/node_references.h"

#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "objdb/objdb.h"
#include "services/features/regeneration_services.h"

// Finds what the feature services relate to a node, keeps the model nodes among it and appends
// those the caller's set does not hold. The related objects pass through a private set and a
// scratch list, both deleted here. The caller's set and list grow together, so one set can serve
// many calls without repeats.
void node_references_append(persistent_object* node, std::int32_t mode, persistent_object* set,
                            std::uint32_t* list_cell) {
    persistent_object* related = objset_create(nullptr);
    feature_related_objects(node, mode, related);
    std::uint32_t scratch = 0;
    objset_for_each(
        related,
        [](persistent_object* member, void* user) -> std::int32_t {
            if (class_is_a(member->class_id, model_node_class()) != 0)
                object_list_append(member, static_cast<std::uint32_t*>(user));
            return 0;
        },
        &scratch);
    object_delete(related);
    node_list_each(&scratch, [&](persistent_object* found) {
        if (objset_contains(set, found) != 0) return;
        object_list_append(found, list_cell);
        (void)objset_insert(set, found);
    });
    object_list_delete_all(&scratch);
}
