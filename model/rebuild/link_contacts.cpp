// Links whose targets touch, the notice a link gets when a node relates to it, and whether
// entities reach a node.
#include "model/rebuild/link_contacts.h"

#include <algorithm>
#include <vector>

#include "app/nodes.h"
#include "archive/entries.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/nodes/links.h"
#include "model/rebuild/link_results.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "runtime/heap.h"
#include "services/features/engine_touching.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore_class.h"

namespace {

// What the targets of a list's links give to be paired: the targets, or every item of each
// target's body. False when a body is no sheet.
bool contact_items(std::int32_t bodies, const std::vector<std::int32_t>& entities,
                   std::vector<kernel_tag>* items) {
    // Entries whose object is gone, that belong to no one-ended link, or whose link has no target
    // are passed over without failing the call.
    for (const std::int32_t entity : entities) {
        const auto handle = static_cast<entity_tag>(entity);
        if (handle_to_object(handle) == nullptr) continue;
        persistent_object* owner = node_from_entity_chain(handle);
        if (owner == nullptr || class_is_a(owner->class_id, link_one_ended_class()) == 0) continue;
        const kernel_tag target = link_target_get(owner);
        if (target == 0) continue;
        if (bodies == 0) {
            items->push_back(target);
            continue;
        }
        // A body that cannot be found, a type that cannot be read and a body that is no sheet all
        // give the same false. One such target ends the whole gathering, and the caller then drops
        // the items found so far.
        kernel_tag body = 0;
        std::int32_t type = 0;
        if (kernel_entity_ref_b(target, &body) != 0 || body == 0 ||
            kernel_body_type_checked(body, &type) != 0 || type != KERNEL_SHEET)
            return false;
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        if (kernel_entity_items_b(body, &count, &faces) == 0)
            items->insert(items->end(), faces, faces + count);
        mem_free(faces);
    }
    return true;
}

// The items that a and b share, or the two that touch within the tolerance when they share none.
std::vector<kernel_tag> contact_of(kernel_tag a, kernel_tag b, double tolerance) {
    std::int32_t key = KERNEL_SHARED_ITEMS, list = 0, count = 0, error = 0;
    kernel_entry_130(&a, &b, &key, &list, &count, &error);
    std::vector<kernel_tag> answer;
    // The search by distance runs only when the kernel reports that nothing is shared; any other
    // error leaves the answer empty. The tolerance must already be in kernel units.
    if (error == KERNEL_OK) {
        answer = kernel_list_entries(list);
        (void)kernel_wrapper_088(list);
    } else if (error == KERNEL_NOTHING_SHARED) {
        kernel_tag item_a = 0, item_b = 0;
        if (engine_touching_items(a, b, tolerance, &item_a, &item_b) != 0)
            answer = {item_a, item_b};
    }
    return answer;
}

}  // namespace

persistent_object* entity_first_child_get(std::int32_t item) {
    persistent_object* link = nullptr;
    if (item != 0) node_owner_get2(item, &link);
    return link;
}

void node_relation_notify(persistent_object* node, persistent_object* other) {
    if (link_cache_has_key(node, other) == 0) return;
    // Removing an entry hands its facet entity to the working set, so one has to be open. It is
    // opened here only when the store exists and no set is active, and cleared only in that case,
    // which leaves a caller's own set alone.
    const bool opened = working_sets_store() != nullptr && set_is_active(1) == 0;
    if (opened) set_begin_1();
    link_cache_remove(node, other);
    if (opened) set_clear();
}

// Takes out of the node list those whose items touch, and has each drop its cached result for the
// given node. The early returns leave the list as it was.
void link_target_contacts_prune(double tolerance, std::int32_t bodies, persistent_object* node,
                                std::int32_t list, std::int32_t* nodes, std::int32_t* status) {
    *status = 0;
    if (!kernel_list_is_live(list)) return;
    const std::vector<std::int32_t> entities = kernel_list_entries(list);
    // A lone target has nothing to be paired with, but a lone body still has its own items to
    // compare with one another, so it goes on.
    if (entities.empty() || (bodies == 0 && entities.size() == 1)) return;
    std::vector<kernel_tag> items;
    if (!contact_items(bodies, entities, &items)) {
        *status = LINK_TARGET_NOT_SHEET;
        return;
    }
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // Each pair comes up in both orders: three different items make six checks. With a factor of
    // 0.001, a tolerance of 0.5 reaches the kernel as 0.0005.
    for (const kernel_tag a : items)
        for (const kernel_tag b : items) {
            if (a == b) continue;
            for (const kernel_tag item : contact_of(a, b, tolerance * to_kernel)) {
                persistent_object* child = entity_first_child_get(item);
                if (child == nullptr || *nodes == 0) continue;
                const auto handle = static_cast<std::int32_t>(object_to_handle(child));
                std::int32_t position = 0;
                (void)kernel_list_ints_find_checked(*nodes, handle, 1, &position);
                // A node that is not in the list, perhaps because an earlier pair removed it, gets
                // no notice.
                if (position <= 0) continue;
                (void)kernel_list_remove_checked(*nodes, position, 1);
                node_relation_notify(child, node);
            }
        }
    // What remains is copied without repeats, keeping first places: 7, 9, 7 becomes 7, 9. The old
    // list is released and the cell takes the new one, so a copy of the old list's tag must not be
    // used after the call.
    std::vector<std::int32_t> kept;
    for (const std::int32_t handle : kernel_list_entries(*nodes))
        if (std::find(kept.begin(), kept.end(), handle) == kept.end()) kept.push_back(handle);
    std::int32_t fresh = 0;
    (void)kernel_list_create_checked(KERNEL_LIST_INTS, &fresh);
    if (!kept.empty())
        (void)kernel_list_ints_add_checked(fresh, 0, static_cast<std::int32_t>(kept.size()),
                                           kept.data());
    if (*nodes != 0) (void)kernel_wrapper_088(*nodes);
    *nodes = fresh;
}

bool entity_or_attachment_has_node(std::uint32_t entity) {
    std::uint8_t has = 0;
    entity_has_node(entity, &has);
    if (has != 0) return true;
    // The first call has room for nothing and only fetches the total that sizes the array; the
    // second fills it. Attachments are followed one level deep.
    std::int32_t total = 0;
    attachment_list(entity, 0, 0, 0, nullptr, nullptr, &total);
    if (total <= 0) return false;
    std::vector<std::uint32_t> attached(static_cast<std::size_t>(total));
    attachment_list(entity, total, 0, 0, attached.data(), nullptr, &total);
    for (const std::uint32_t other : attached) {
        entity_has_node(other, &has);
        if (has != 0) return true;
    }
    return false;
}

void entities_reach_node(std::int32_t context, persistent_object* node, std::int32_t list,
                         std::int32_t* result) {
    *result = 0;
    const std::int32_t ignored = KERNEL_NOT_APPLICABLE;
    (void)kernel_ignore_set(1, &ignored);
    // With a null node the handle stays 0, so only an entity list can give 1. Any other entity
    // must both be attached to the node and have a node itself or through an attachment. The first
    // hit ends the loop.
    const std::uint32_t handle = node == nullptr ? 0 : object_to_handle(node);
    for (const std::int32_t value : kernel_list_entries(list)) {
        if (*result != 0) break;
        const auto entity = static_cast<std::uint32_t>(value);
        if (entity_type(entity) == CLASS_ENTITY_LIST.value)
            *result = class134_entity_check(context, entity) != 0 ? 1 : 0;
        else if (handle != 0 && attachment_has(handle, entity) != 0)
            *result = entity_or_attachment_has_node(entity) ? 1 : 0;
    }
}
