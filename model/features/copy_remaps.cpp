// Slots of copied definitions mapped through the copy map (feature_handlers.h).
#include <vector>

#include "model/features/feature_handlers.h"
#include "objdb/object_lists.h"
#include "services/objstore/objstore_set.h"

namespace {

persistent_object* copy_remap_image(persistent_object* map, persistent_object* object) {
    return object == nullptr ? nullptr : objmap_lookup(map, object);
}

// The payloads of a list in order.
std::vector<persistent_object*> copy_remap_payloads(persistent_object* head) {
    std::vector<persistent_object*> payloads;
    for (persistent_object* element = object_ref(head, LIST_HEAD_FIRST); element != nullptr;
         element = object_ref(element, LIST_ELEMENT_NEXT))
        payloads.push_back(object_ref(element, LIST_ELEMENT_PAYLOAD));
    return payloads;
}

}  // namespace

void definition_slots_remap(persistent_object*, persistent_object* object, std::int32_t count,
                            const std::int32_t* positions, std::int32_t,
                            persistent_object* copy_map) {
    const class_id heads = object_list_head_class();
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t slot = positions[k];
        persistent_object* held = object_at(object_word(object, slot));
        if (held == nullptr || heads == CLASS_NONE || held->class_id != heads) {
            object_word_set(object, slot, object_id(copy_remap_image(copy_map, held)));
            continue;
        }
        const std::vector<persistent_object*> payloads = copy_remap_payloads(held);
        persistent_object* copied_list = copy_remap_image(copy_map, held);
        object_barrier(object);
        std::uint32_t* cell = &object_words(object)[slot];
        if (copied_list == nullptr) {
            // The list stays with the source: the copy gets a list of its own.
            *cell = 0;
            for (persistent_object* payload : payloads)
                if (persistent_object* image = copy_remap_image(copy_map, payload))
                    object_list_append(image, cell);
            continue;
        }
        *cell = object_id(copied_list);
        std::vector<persistent_object*> dropped;
        std::size_t at = 0;
        for (persistent_object* element = object_ref(copied_list, LIST_HEAD_FIRST);
             element != nullptr && at < payloads.size();
             element = object_ref(element, LIST_ELEMENT_NEXT), ++at)
            if (copy_remap_image(copy_map, payloads[at]) == nullptr) dropped.push_back(element);
        for (persistent_object* element : dropped) (void)object_list_unlink(element, cell);
    }
}
