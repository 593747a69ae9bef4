// The feature nodes that depend on a link object, kept in the link's dependent list as the
// feature's entities come and go.
#include <vector>

#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/links.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "objdb/object_lists.h"

namespace {

// The word of the link's dependent list; 0 for an object that is no link.
std::int32_t dependents_word(const persistent_object* link) {
    if (link_is_two_ended(link)) return LINK_TWO_SLOT_USERS;
    return class_is_a(link->class_id, link_one_ended_class()) != 0 ? LINK_ONE_SLOT_USERS : 0;
}

}  // namespace

void link_dependent_update(std::int32_t mode, std::uint32_t entity, persistent_object* node) {
    if (entity == 0 || node == nullptr) return;
    persistent_object* link = node_from_entity_chain(entity);
    if (link == nullptr) return;
    const std::int32_t word = dependents_word(link);
    if (word == 0) return;
    persistent_object* head = object_at(object_word(link, word));
    const bool present = head != nullptr && object_list_index_of(node, head) >= 0;
    if (mode == LINK_DEPENDENT_ADD) {
        if (present) return;
        object_barrier(link);
        object_list_append(node, &object_words(link)[word]);
        return;
    }
    if (!present) return;
    object_barrier(link);
    object_list_find_remove(/*predicate=*/nullptr, node, &object_words(link)[word]);
    if (mode == LINK_DEPENDENT_RELEASE) node_identities_transfer_back(node, entity);
}

void link_dependent_update_entry(std::int32_t mode, std::uint32_t entity, persistent_object* node) {
    link_dependent_update(mode, entity, node);
}

void link_dependents_update_list(std::int32_t mode, std::int32_t list, persistent_object* node) {
    std::int32_t count = 0;
    (void)kernel_list_length_checked(list, &count);
    std::vector<std::int32_t> entities(static_cast<std::size_t>(count));
    if (count > 0) (void)kernel_list_ints_get_checked(list, 1, count, entities.data());
    for (const std::int32_t entity : entities)
        link_dependent_update(mode, static_cast<std::uint32_t>(entity), node);
}
