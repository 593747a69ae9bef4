// Removal of occurrences, instance trees, placement records and definition uses. Every removal
// unlinks what the objects take part in (slot sets, proxy lists, child lists, attachments, member
// sets) and then either deletes them at once (release flag 1) or hands them to working set 1,
// whose processing finishes the deletion with the other entities of the operation.
#include "app/nodes.h"
#include "access/access.h"
#include "entitydb/attachments.h"
#include "entitydb/create.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "occurrence/engine_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"

using occurrence_engine::attached_handles;
using occurrence_engine::child_after;
using occurrence_engine::handle_of;
using occurrence_engine::is_instance;
using occurrence_engine::of_class;
using occurrence_engine::working_set_add_occurrence;

// Set 1 is selected only for the length of the call and the caller's own selection is put back
// afterwards. When set 1 is not active, nothing is added.
void occurrence_engine::working_set_add_occurrence(std::uint32_t handle) {
    const std::int32_t previous = set_select(1);
    if (set_is_active(1) != 0) set_member_add_proxy(handle);
    (void)set_select(previous);
}

// A light proxy, own or copy, is deleted at once whatever the flag, so the flag only decides
// between immediate deletion and working set 1 for instances and full proxies. A null occurrence
// is ignored.
void occurrence_delete(persistent_object* occurrence, std::int32_t flag) {
    if (occurrence == nullptr) return;
    const std::uint32_t handle = handle_of(occurrence);
    if (of_class(occurrence, light_proxy_class()) ||
        of_class(occurrence, light_copy_proxy_class())) {
        if (flag == 0) {
            // The model is found by walking up the owners, so this has to come before the proxy is
            // deleted. With flag 0 its model is marked modified here because the proxy does not
            // pass through the working set.
            const std::uint32_t model = owner_id_of(outermost_owner_target(owner_handle(handle)));
            if (model != 0) container_mark_modified(model);
        }
        drop_entity_node(handle, 0);
        object_delete(occurrence);
        return;
    }
    // The message goes out while the instance still exists, ahead of the node drop and the
    // deletion.
    if (of_class(occurrence, instance_class()))
        occurrence_engine::channel_send_handle(CHANNEL_INSTANCE_DELETED, handle);
    drop_entity_node(handle, 0);
    if (flag != 0)
        entity_delete(handle);
    else
        working_set_add_occurrence(handle);
}

static std::int32_t member_collect(persistent_object* member, void* user) {
    static_cast<std::vector<persistent_object*>*>(user)->push_back(member);
    return 0;
}

// The members are copied out first, so a caller can delete them, or the set itself, without
// disturbing a walk that is still under way.
static std::vector<persistent_object*> set_members(persistent_object* set) {
    std::vector<persistent_object*> members;
    objset_for_each(set, member_collect, &members);
    return members;
}

// One instance of a tree whose children are gone already.
static void instance_delete_one(persistent_object* instance, std::int32_t flag) {
    const std::uint32_t handle = handle_of(instance);
    if (flag == 0) container_mark_modified(object_container(instance));
    // Proxies hang off an instance in one of two forms: a table with one object set per slot type,
    // or, without a table, a plain chain through the proxies. Both are emptied through
    // occurrence_delete.
    if (persistent_object* table = object_at(object_word(instance, INSTANCE_WORD_SLOT_TABLE))) {
        for (std::int32_t slot = 0; slot < SLOT_TYPE_LIMIT; ++slot) {
            persistent_object* set = object_at(object_word(table, slot));
            if (set == nullptr) continue;
            for (persistent_object* member : set_members(set)) occurrence_delete(member, flag);
            // The slot lets go of its set before the set is deleted, so the table does not refer
            // to a deleted object in between.
            object_ref_set(table, slot, nullptr);
            object_delete(set);
        }
        object_delete(table);
    } else {
        // The next link is read before the proxy goes, since a light proxy is deleted on the spot
        // and its link goes with it.
        for (persistent_object* proxy = object_at(object_word(instance, INSTANCE_WORD_FIRST_PROXY));
             proxy != nullptr;) {
            persistent_object* next = object_at(object_word(proxy, PROXY_WORD_NEXT));
            occurrence_delete(proxy, flag);
            proxy = next;
        }
    }
    object_word_set(instance, INSTANCE_WORD_SLOT_TABLE, 0);
    // With a nonzero flag the members and their set are deleted here. With flag 0 the members are
    // only queued, and the set stays with the instance.
    if (persistent_object* members = object_at(object_word(instance, INSTANCE_WORD_COPY_MEMBERS))) {
        for (persistent_object* member : set_members(members)) {
            if (flag != 0)
                object_delete(member);
            else
                set_member_add(handle_of(member));
        }
        if (flag != 0) {
            object_word_set(instance, INSTANCE_WORD_COPY_MEMBERS, 0);
            object_delete(members);
        }
    }
    // An instance is attached both to the placement it stands for and to its target.
    // placement_record_remove finds instances through the first link, and instance_corresponding
    // finds candidates through the second.
    for (const std::uint32_t other : {object_word(instance, INSTANCE_WORD_PLACEMENT_REFERENCE),
                                      proxy_target_of_object(instance)})
        if (other != 0 && attachment_has(handle, other) != 0) attachment_remove(handle, other);
    // A child leaves its parent's child list. A tree root has no such list, but if it is the
    // current third, that setting falls back to the default container tag. Both steps need the
    // instance intact, so they precede its deletion.
    persistent_object* parent = object_owner(instance);
    if (is_instance(parent))
        instance_child_unlink(parent, instance);
    else if (current_third() == handle)
        set_current_third_raw(default_container_tag());
    occurrence_delete(instance, flag);
}

void instance_tree_delete(persistent_object* root, std::int32_t release) {
    if (root == nullptr) return;
    // A root that is already a set member is being removed by the current operation, so a second
    // request for the same tree does nothing.
    if (release == 0 && set_member_find(handle_of(root)) != 0) return;
    // Each instance before its children in the chain: taken in reverse, children go first.
    std::vector<persistent_object*> tree;
    // The chain is walked to its end before anything is deleted, because deleting an instance
    // unlinks it from the tree being walked. A chain of root, a, a1, b is then removed as b, a1,
    // a, root.
    for (persistent_object* at = root; at != nullptr; at = instance_chain_next(root, at))
        tree.push_back(at);
    for (auto at = tree.rbegin(); at != tree.rend(); ++at) {
        if (release == 0 && *at != root && set_member_find(handle_of(*at)) != 0) continue;
        instance_delete_one(*at, release);
    }
}

void instance_tree_delete_handle(std::uint32_t instance) {
    instance_tree_delete(occurrence_object(instance), 0);
}

// Takes the record out of the placing definition's list, drops its attachments to the placed
// handle and the group, and then deletes or queues it. The placed handle is an attribute of the
// placed object, not that object's own handle.
void placement_record_unlink(persistent_object* record, std::int32_t release) {
    const std::uint32_t handle = handle_of(record);
    persistent_object* placing = object_at(object_word(record, RECORD_WORD_PLACING));
    occurrence_engine::list_unlink(
        record, placing,
        {DEFINITION_WORD_FIRST_PLACEMENT, RECORD_WORD_NEXT, RECORD_WORD_PREVIOUS});
    drop_entity_node(handle, 0);
    const std::uint32_t placed =
        attr_handle_get(object_at(object_word(record, RECORD_WORD_PLACED)), stood_for_handle_key);
    for (const std::uint32_t other : {placed, object_word(record, RECORD_WORD_GROUP)})
        if (other != 0 && attachment_has(handle, other) != 0) attachment_remove(handle, other);
    if (release != 0)
        entity_delete(handle);
    else
        set_member_add(handle);
}

message_code placement_record_remove(std::uint32_t record) {
    persistent_object* object = occurrence_engine::placement_record_checked(record);
    // The base of a pattern is refused before anything has been changed, so the caller can go on
    // with the record as it was.
    if (pattern_is_base(record)) return OCCURRENCE_REMOVAL_REFUSED;
    patterns_of_placement_clear(record);
    container_mark_modified(object_container(object));
    occurrence_engine::channel_send_handle(CHANNEL_PLACEMENT_WITHDRAWN, record);
    // Only the call that opened set 1 processes it at the end. Inside a larger operation the
    // queued entities wait for that operation.
    const bool started = set_is_active(1) == 0;
    if (started) set_begin_1();
    std::vector<persistent_object*> own, copies;
    // The attached instances are gathered first, since removing each one also removes its
    // attachment to this record.
    for (const std::uint32_t tag : attached_handles(record)) {
        persistent_object* instance = occurrence_object(tag);
        if (of_class(instance, instance_class())) own.push_back(instance);
        if (of_class(instance, instance_class_b())) copies.push_back(instance);
    }
    const auto count = static_cast<std::int32_t>(own.size() + copies.size());
    batch_begin_hook(&count);
    // Copy trees go before the own trees, because a copy instance refers to its source instance.
    for (persistent_object* instance : copies) instance_tree_delete(instance, 0);
    for (persistent_object* instance : own) instance_tree_delete(instance, 0);
    batch_end_hook();
    persistent_object* placing = object_at(object_word(object, RECORD_WORD_PLACING));
    const std::uint32_t placed =
        attr_handle_get(object_at(object_word(object, RECORD_WORD_PLACED)), stood_for_handle_key);
    placement_record_unlink(object, 0);
    // Once the last placement is gone, the placing definition needs no instance tree. Each use
    // gives up its copy tree first, then the definition its own root, and each reference is
    // cleared before its tree is removed.
    if (object_word(placing, DEFINITION_WORD_FIRST_PLACEMENT) == 0) {
        for (persistent_object* use = definition_use_next_object(placing, nullptr); use != nullptr;
             use = definition_use_next_object(placing, use)) {
            persistent_object* copy_root = object_at(definition_use_copy_root(use));
            object_word_set(use, USE_WORD_COPY_ROOT, 0);
            instance_tree_delete(copy_root, 0);
        }
        persistent_object* root = object_at(object_word(placing, DEFINITION_WORD_ROOT));
        object_word_set(placing, DEFINITION_WORD_ROOT, 0);
        instance_tree_delete(root, 0);
    }
    container_mark_modified(object_container(placing));
    (void)entity_node_attach(handle_of(placing), nullptr);
    occurrence_engine::channel_send_handle(CHANNEL_DEFINITION_UNPLACED, placed);
    if (started) pending_entities_process(69, -66);
    return 0;
}

void definition_use_remove(std::uint32_t use) {
    persistent_object* object = occurrence_object(use);
    if (!of_class(object, definition_use_class()))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no definition use", use);
    container_mark_modified(object_container(object));
    set_begin_1();
    // The copy tree is deleted at once with release 1, while the use itself is queued and finished
    // by the processing at the end.
    instance_tree_delete(object_at(definition_use_copy_root(object)), 1);
    object_word_set(object, USE_WORD_COPY_ROOT, 0);
    occurrence_engine::definition_use_unlink(object);
    set_member_add(use);
    pending_entities_process(69, -69);
}
