// The feature nodes that depend on a link object, kept in the link's dependent list as the
// feature's entities come and go, and the end nodes of the links that own a section's entities.
#include <vector>

#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/links.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

// The word of the link's dependent list; 0 for an object that is no link.
std::int32_t dependents_word(const persistent_object* link) {
    // The two kinds of link keep their dependents in different words, so both the word and the
    // list cell reached through it depend on this test.
    if (link_is_two_ended(link)) return LINK_TWO_SLOT_USERS;
    return class_is_a(link->class_id, link_one_ended_class()) != 0 ? LINK_ONE_SLOT_USERS : 0;
}

}  // namespace

// ADD puts the node into the list once; another mode takes it out, and RELEASE also hands its
// identities back. An entity owned by no link is passed over without a report.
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
        // The barrier comes before the list cell is changed, and the paths that change nothing
        // return before reaching it.
        object_barrier(link);
        object_list_append(node, &object_words(link)[word]);
        return;
    }
    if (!present) return;
    object_barrier(link);
    object_list_find_remove(/*predicate=*/nullptr, node, &object_words(link)[word]);
    // Reached only when the node was in the list, so releasing the same pair twice transfers the
    // identities once.
    if (mode == LINK_DEPENDENT_RELEASE) node_identities_transfer_back(node, entity);
}

void link_dependent_update_entry(std::int32_t mode, std::uint32_t entity, persistent_object* node) {
    link_dependent_update(mode, entity, node);
}

void link_dependents_update_list(std::int32_t mode, std::int32_t list, persistent_object* node) {
    for (const std::int32_t entity : kernel_list_entries(list))
        link_dependent_update(mode, static_cast<std::uint32_t>(entity), node);
}

// With fewer than two targets found, the caller's array and count stay as they were. Otherwise the
// new array passes to the caller, who has to free it.
void link_targets_replace_if_many(persistent_object* link, std::int32_t identity,
                                  kernel_tag** array, std::int32_t* count) {
    kernel_tag* targets = nullptr;
    std::int32_t found = 0;
    link_targets_get(link, identity, &targets, &found);
    if (found < 2) {
        mem_free(targets);
        return;
    }
    // A count of 0 means that the caller owns no array yet, so *array is not read in that case.
    if (*count != 0) mem_free(*array);
    *array = targets;
    *count = found;
}

// The caller gets its own copy and frees it with mem_free. An empty list gives 0 and null but is
// still deleted when asked; a list whose length cannot be read is left undeleted.
void feature_entities_get(bool delete_list, std::int32_t list, std::int32_t* count,
                          std::int32_t** array) {
    *count = 0;
    *array = nullptr;
    if (list == 0) return;
    std::int32_t length = 0, error = 0;
    kernel_list_length(&list, &length, &error);
    if (error != 0) return;
    if (length > 0) {
        *array = static_cast<std::int32_t*>(
            mem_alloc(length * static_cast<std::int32_t>(sizeof(std::int32_t))));
        // Kernel list positions count from 1, and the call takes both bounds by address.
        const std::int32_t first = 1;
        kernel_list_ints_get(&list, &first, &length, *array, &error);
        if (error != 0) {
            mem_free(*array);
            *array = nullptr;
            report_error(__FILE__, __LINE__, "kernel list %d holds no integers or tags", list);
        }
    }
    *count = length;
    if (delete_list) kernel_entry_088(&list, &error);
}

// ANY_OWNED stops at the first entity with an owner and adds nothing; FIRST_NODE stops at the
// first link, after adding its first end node. The other modes walk all the sections and add both
// ends of two-ended links. A list cell of 0 is filled with a new list in any mode.
bool sections_end_nodes_collect(std::int32_t mode, std::int32_t lists, std::int32_t* node_list) {
    if (*node_list == 0) (void)kernel_list_create_checked(KERNEL_LIST_INTS, node_list);
    const auto node_add_once = [&](persistent_object* node) {
        if (node != nullptr) (void)kernel_list_handle_add_once(*node_list, object_to_handle(node));
    };
    for (const std::int32_t section : kernel_list_entries(lists))
        for (const std::int32_t entity : kernel_list_entries(section)) {
            persistent_object* owner = node_from_entity_chain(static_cast<std::uint32_t>(entity));
            if (owner == nullptr) continue;
            if (mode == SECTION_ENDS_ANY_OWNED) return true;
            // An owner without a dependents word is no link, so it has no end nodes to read.
            if (dependents_word(owner) == 0) continue;
            persistent_object* first = object_at(object_word(owner, LINK_END_NODE));
            node_add_once(first);
            if (mode == SECTION_ENDS_FIRST_NODE) return true;
            if (link_is_two_ended(owner)) {
                persistent_object* second = object_at(object_word(owner, LINK_END_NODE_B));
                if (second != first) node_add_once(second);
            }
        }
    if (mode != SECTION_ENDS_ANY_NODE) return false;
    std::int32_t count = 0;
    (void)kernel_list_length_checked(*node_list, &count);
    // The count includes handles that the list held on entry, so the answer is about the whole
    // list and not just what this call added.
    return count > 0;
}
