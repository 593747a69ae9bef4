// Slots of copied definitions mapped through the copy's maps (feature_handlers.h,
// definition_copies.h): object lists through the object map, handle lists through the handle map,
// value lists through the entity map, and entity handles held in a slot through the entity map.
#include <vector>

#include "model/features/definition_copies.h"
#include "model/features/feature_handlers.h"
#include "model/nodes/nodes.h"
#include "objdb/object_lists.h"
#include "services/objstore/objstore_set.h"
#include "services/shared/copy_context.h"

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

bool copy_remap_is_list(const persistent_object* held) {
    const class_id heads = object_list_head_class();
    return held != nullptr && heads != CLASS_NONE && held->class_id == heads;
}

// The elements of the list in the cell, in order.
std::vector<persistent_object*> copy_remap_elements(std::uint32_t cell) {
    std::vector<persistent_object*> elements;
    persistent_object* head = object_at(cell);
    for (persistent_object* element = head == nullptr ? nullptr : object_ref(head, LIST_HEAD_FIRST);
         element != nullptr; element = object_ref(element, LIST_ELEMENT_NEXT))
        elements.push_back(element);
    return elements;
}

// A list the copy must not share with its source: the copy's slot starts empty and takes the
// copies of the shared list's payloads.
void copy_remap_rebuild(persistent_object* copy, std::int32_t slot, persistent_object* copy_map) {
    persistent_object* held = object_ref(copy, slot);
    object_barrier(copy);
    std::uint32_t* cell = &object_words(copy)[slot];
    *cell = 0;
    if (copy_remap_is_list(held)) slot_lists_append_mapped(held, cell, copy_map);
}

}  // namespace

void slot_lists_append_mapped(persistent_object* source_head, std::uint32_t* cell,
                              persistent_object* object_map) {
    if (source_head == nullptr) return;
    for (persistent_object* payload : copy_remap_payloads(source_head))
        if (persistent_object* image = copy_remap_image(object_map, payload))
            object_list_append(image, cell);
}

void slot_handle_lists_append_mapped(persistent_object* source_head, std::uint32_t* cell,
                                     persistent_object* handle_map) {
    if (source_head == nullptr || handle_map == nullptr) return;
    for (const std::uint32_t handle : object_list_payloads(object_id(source_head)))
        if (const std::int32_t image = intmap_lookup(handle_map, static_cast<std::int32_t>(handle)))
            handle_list_append(static_cast<std::uint32_t>(image), cell);
}

void slot_value_lists_append_mapped(persistent_object* source_head, std::uint32_t* cell,
                                    persistent_object* entity_map) {
    if (source_head == nullptr || entity_map == nullptr) return;
    for (const std::uint32_t value : object_list_payloads(object_id(source_head)))
        if (const std::int32_t image = intmap_lookup(entity_map, static_cast<std::int32_t>(value)))
            value_list_append(image, cell);
}

void slot_list_element_drop(persistent_object* element, std::uint32_t* cell) {
    (void)object_list_unlink(element, cell);
}

// The copy still holds the source's words when its callbacks run: each slot is read from the copy.
void definition_slots_remap(persistent_object*, persistent_object* copy, std::int32_t count,
                            const std::int32_t* positions, const std::int32_t* pairs,
                            persistent_object* copy_map) {
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t slot = positions[k];
        const std::int32_t pair = pairs == nullptr ? -1 : pairs[k];
        persistent_object* held = object_ref(copy, slot);
        if (!copy_remap_is_list(held)) {
            object_word_set(copy, slot, object_id(copy_remap_image(copy_map, held)));
            continue;
        }
        persistent_object* copied_list = copy_remap_image(copy_map, held);
        if (copied_list == nullptr) {
            // The list stays with the source: the copy gets lists of its own, the pair's first.
            if (pair >= 0) copy_remap_rebuild(copy, pair, copy_map);
            copy_remap_rebuild(copy, slot, copy_map);
            continue;
        }
        object_barrier(copy);
        std::uint32_t* cell = &object_words(copy)[slot];
        *cell = object_id(copied_list);
        // The copied list holds the source's payloads element for element until this runs.
        const std::vector<persistent_object*> payloads = copy_remap_payloads(held);
        const std::vector<persistent_object*> elements = copy_remap_elements(*cell);
        std::vector<persistent_object*> paired;
        if (pair >= 0) {
            // The pair's list as the store copied it; one that was not copied is rebuilt whole.
            persistent_object* pair_copied = copy_remap_image(copy_map, object_ref(copy, pair));
            if (pair_copied == nullptr) {
                copy_remap_rebuild(copy, pair, copy_map);
            } else {
                object_words(copy)[pair] = object_id(pair_copied);
                paired = copy_remap_elements(object_id(pair_copied));
            }
        }
        for (std::size_t at = 0; at < elements.size() && at < payloads.size(); ++at) {
            if (copy_remap_image(copy_map, payloads[at]) != nullptr) continue;
            slot_list_element_drop(elements[at], cell);
            if (at < paired.size()) slot_list_element_drop(paired[at], &object_words(copy)[pair]);
        }
    }
}

void definition_slot_clear(persistent_object* copy, std::int32_t slot, persistent_object* object,
                           persistent_object* copy_map) {
    if (object == nullptr || class_is_a(object->class_id, model_node_class()) == 0) return;
    const auto entity = static_cast<std::int32_t>(object_word(copy, slot));
    const std::int32_t image = copy_entity_map_lookup(copy_context_of(copy_map), entity);
    object_word_set(copy, slot, static_cast<std::uint32_t>(image));
}
