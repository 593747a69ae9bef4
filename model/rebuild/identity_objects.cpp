// The objects behind a node's identities, as the change propagation collects them
// (curve_features.h).
#include "model/nodes/nodes.h"
#include "model/rebuild/curve_features.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"

// Each identity is resolved to its numbered item, and the objects related to that item join the
// list. Find-or-append keeps an object reached through two identities from being listed twice.
void node_identity_objects_add(persistent_object* node, std::uint32_t* objects) {
    std::int32_t count = 0;
    std::int32_t* identities = nullptr;
    node_identity_array(node, &count, &identities);
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* item = nullptr;
        model_find_numbered_item(identities[k], &item);
        // An identity without an item adds nothing.
        if (item == nullptr) continue;
        std::int32_t related_count = 0;
        persistent_object** related = nullptr;
        object_collect_related(item, &related_count, &related);
        for (std::int32_t r = 0; r < related_count; ++r)
            object_list_find_or_append(related[r], objects);
        // This array belongs to one item, so it is freed on each pass; the identity array must
        // last until the loop ends.
        mem_free(related);
    }
    mem_free(identities);
}
