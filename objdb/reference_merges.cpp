// References pointed at another container and references brought along by a merged model
// (reference_freeze.h): the external records of two names joined into one, and a merged model's
// references to the receiving model turned into plain uses of its items.
#include <cstring>
#include <string>
#include <vector>

#include "app/entity_nodes_visit.h"
#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "model/nodes/expressions.h"
#include "model/nodes/item_registry.h"
#include "model/nodes/relation_texts.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb_inner.h"
#include "objdb/reference_freeze.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"

using objdb_inner::attached_tag_words;
using objdb_inner::set_member_handles;
using objdb_inner::word_object;

namespace {

persistent_object* merge_live(std::uint32_t handle) {
    return handle != 0 && store_handle_is_live(handle) != 0 ? store_handle_object(handle) : nullptr;
}

// The external record lets go of the container it followed.
void external_owner_detach(persistent_object* external) {
    const std::uint32_t handle = object_to_handle(external);
    const std::uint32_t owner = object_word(external, EXTERNAL_RECORD_OWNER_HANDLE);
    if (owner != 0 && attachment_has(handle, owner) != 0) attachment_remove(handle, owner);
    object_word_set(external, EXTERNAL_RECORD_OWNER_HANDLE, 0);
}

// The external record taken out of its record's set and deleted with the references it still
// holds (each detached from its target first).
void external_record_delete(persistent_object* external) {
    external_container_detach(external);
    persistent_object* references = word_object(external, EXTERNAL_RECORD_REFERENCES);
    for (const std::uint32_t handle : set_member_handles(references)) {
        persistent_object* reference = store_handle_object(handle);
        (void)objset_remove(references, reference);
        entity_nodes_visit(handle, 0);
        object_delete(reference);
    }
    if (persistent_object* record = object_owner(external))
        if (persistent_object* externals = word_object(record, CONTAINER_RECORD_EXTERNALS))
            (void)objset_remove(externals, external);
    external_owner_detach(external);
    object_delete(external);
}

// The reference aimed at the item of its name in the container of the record (none: unresolved)
// and brought in step with it; the uses kept on the old target follow it.
void reference_retarget(persistent_object* reference, persistent_object* record) {
    const std::uint32_t old_target = object_word(reference, ITEM_TARGET);
    persistent_object** users = nullptr;
    const std::int32_t count = reference_users_get(reference, &users);
    std::vector<std::uint32_t> following;
    for (std::int32_t at = 0; at < count; ++at) {
        const std::uint32_t user = object_to_handle(users[at]);
        if (old_target != 0 && attachment_has(user, old_target) != 0) {
            attachment_remove(user, old_target);
            following.push_back(user);
        }
    }
    mem_free(users);
    reference_item_detach(reference);
    persistent_object* target =
        record != nullptr
            ? objset_find(word_object(record, CONTAINER_RECORD_ITEMS), item_get_name(reference))
            : nullptr;
    const std::uint32_t target_handle = target != nullptr ? object_to_handle(target) : 0;
    object_word_set(reference, ITEM_TARGET, target_handle);
    if (target_handle != 0) attachment_add(object_to_handle(reference), target_handle);
    for (const std::uint32_t user : following)
        attachment_add(user, target_handle != 0 ? target_handle : object_to_handle(reference));
    (void)reference_item_refresh(reference);
}

// The external record moves from its record to another one's external set.
void external_record_move(persistent_object* external, persistent_object* receiver) {
    persistent_object* record = object_owner(external);
    if (record != nullptr)
        (void)objset_remove(word_object(record, CONTAINER_RECORD_EXTERNALS), external);
    object_owner_set(external, receiver);
    for (const std::uint32_t handle :
         set_member_handles(word_object(external, EXTERNAL_RECORD_REFERENCES)))
        object_owner_set(store_handle_object(handle), receiver);
    (void)objset_insert(word_object(receiver, CONTAINER_RECORD_EXTERNALS), external);
}

// The reference of the merged model named the receiver's item; that item now stands in each text
// that used the reference, and its users follow it.
void reference_localize(persistent_object* receiver, persistent_object* external,
                        persistent_object* reference, persistent_object* local) {
    const std::string old_name = std::string(external_container_name(external)) +
                                 QUALIFIED_NAME_SEPARATOR + item_get_name(reference);
    const std::string other_spelling = qualified_name_requote(old_name.c_str());
    const std::string local_name = item_get_name(local);
    const std::uint32_t receiver_id = container_id_of_record(receiver);
    const std::uint32_t reference_handle = object_to_handle(reference);
    const std::uint32_t local_handle = object_to_handle(local);
    const bool changed = double_nearly_equal(object_double(reference, ITEM_VALUE),
                                             object_double(local, ITEM_VALUE)) == 0;
    persistent_object** users = nullptr;
    const std::int32_t count = reference_users_get(reference, &users);
    for (std::int32_t at = 0; at < count; ++at) {
        persistent_object* user = users[at];
        const std::uint32_t user_handle = object_to_handle(user);
        if (class_is_a(user->class_id, item_record_class()) != 0) {
            const char* before = item_get_string2(user);
            std::string text = relation_text_substitute(
                before != nullptr ? before : "", receiver_id, old_name.c_str(), local_name.c_str());
            text = relation_text_substitute(text.c_str(), receiver_id, other_spelling.c_str(),
                                            local_name.c_str());
            item_text_set(user, text.c_str());
            item_touch(user);
        }
        // The use is kept on the local item, whether it was kept on the reference or the target.
        if (attachment_has(user_handle, reference_handle) != 0)
            attachment_move(user_handle, reference_handle, local_handle);
        else if (attachment_has(user_handle, local_handle) == 0)
            attachment_add(user_handle, local_handle);
        if (changed) (void)entity_node_attach(user_handle, nullptr);
    }
    mem_free(users);
    reference_item_detach(reference);
}

}  // namespace

void external_containers_merge(persistent_object* receiving, persistent_object* merged) {
    persistent_object* into = word_object(receiving, EXTERNAL_RECORD_REFERENCES);
    persistent_object* from = word_object(merged, EXTERNAL_RECORD_REFERENCES);
    persistent_object* record = object_owner(receiving);
    for (const std::uint32_t handle : set_member_handles(from)) {
        persistent_object* reference = store_handle_object(handle);
        persistent_object* kept = objset_find(into, item_get_name(reference));
        if (kept == nullptr) {
            (void)objset_remove(from, reference);
            object_owner_set(reference, record);
            (void)objset_insert(into, reference);
            continue;
        }
        // Both records refer to the item: the receiving record's reference serves every user.
        const std::uint32_t kept_handle = object_to_handle(kept);
        for (const std::uint32_t user : attached_tag_words(handle))
            attachment_move(user, handle, kept_handle);
        reference_item_detach(reference);
    }
}

message_code container_references_redirect(std::uint32_t container_id, const char* old_name,
                                           const char* new_name) {
    const std::uint32_t new_id = container_id_by_name(new_name);
    if (new_id == 0) {
        error_text_keep(new_name != nullptr ? new_name : "", container_id);
        return CONTAINER_UNKNOWN;
    }
    if (container_id_by_name(old_name) == new_id) return 0;
    persistent_object* record = container_by_id(container_id);
    persistent_object* external =
        record != nullptr ? external_container_find(record, old_name) : nullptr;
    if (external == nullptr) {
        error_text_keep(old_name != nullptr ? old_name : "", container_id);
        return CONTAINER_UNKNOWN;
    }
    char* current = container_name_of(new_id);
    const std::string target_name = current != nullptr ? current : new_name;
    mem_free(current);
    persistent_object* referenced = container_by_id(new_id);
    const std::vector<std::uint32_t> references =
        set_member_handles(word_object(external, EXTERNAL_RECORD_REFERENCES));
    persistent_object* existing = external_container_find(record, target_name.c_str());
    if (existing != nullptr && existing != external) {
        // The record joins the one kept for the new container: every text names the new
        // container, a reference both hold serves its users from the kept record, and the
        // references that move there name the new container's items too.
        for (const std::uint32_t handle : references) {
            persistent_object* reference = store_handle_object(handle);
            reference_texts_rewrite(external, reference, target_name.c_str(), 0);
            reference_retarget(reference, referenced);
        }
        external_containers_merge(existing, external);
        external_record_delete(external);
        return 0;
    }
    external_owner_detach(external);
    if (std::strcmp(external_container_name(external), target_name.c_str()) != 0)
        external_container_rename(external, target_name.c_str());
    if (referenced != nullptr) external_container_link(external, referenced);
    (void)external_container_check(external);
    for (const std::uint32_t handle : references)
        if (persistent_object* reference = merge_live(handle))
            reference_retarget(reference, referenced);
    return 0;
}

void container_references_merge(persistent_object* receiver, persistent_object* merged) {
    const std::uint32_t own = container_owner_handle(container_id_of_record(receiver));
    persistent_object* receiver_items = word_object(receiver, CONTAINER_RECORD_ITEMS);
    const std::vector<std::uint32_t> externals =
        set_member_handles(word_object(merged, CONTAINER_RECORD_EXTERNALS));
    // A drive of the receiver's items by the merged model would become a drive of the model by
    // itself: refused before anything changes.
    for (const std::uint32_t external_handle : externals) {
        persistent_object* external = store_handle_object(external_handle);
        if (own == 0 || object_word(external, EXTERNAL_RECORD_OWNER_HANDLE) != own) continue;
        for (const std::uint32_t handle :
             set_member_handles(word_object(external, EXTERNAL_RECORD_REFERENCES)))
            if ((object_word(store_handle_object(handle), ITEM_FLAGS) & ITEM_FLAG_DRIVE) != 0)
                report_error(__FILE__, __LINE__, "the merged model drives %s of its receiver",
                             item_get_name(store_handle_object(handle)));
    }
    for (const std::uint32_t external_handle : externals) {
        persistent_object* external = store_handle_object(external_handle);
        if (own == 0 || object_word(external, EXTERNAL_RECORD_OWNER_HANDLE) != own) {
            // A reference to a third model: joined with the receiver's record of that model.
            persistent_object* same =
                external_container_find(receiver, external_container_name(external));
            if (same == nullptr) {
                external_record_move(external, receiver);
                continue;
            }
            external_containers_merge(same, external);
            external_record_delete(external);
            continue;
        }
        // The merged model referred to the receiver, whose items are now its own.
        const std::string container = external_container_name(external);
        for (const std::uint32_t handle :
             set_member_handles(word_object(external, EXTERNAL_RECORD_REFERENCES))) {
            persistent_object* reference = store_handle_object(handle);
            persistent_object* local = object_word(reference, ITEM_TARGET) != 0
                                           ? merge_live(object_word(reference, ITEM_TARGET))
                                           : objset_find(receiver_items, item_get_name(reference));
            if (local == nullptr) {
                // Nothing of that name here: each use takes the value the reference kept.
                (void)reference_item_freeze(reference);
                continue;
            }
            reference_localize(receiver, external, reference, local);
        }
        if (store_handle_is_live(external_handle) != 0) external_record_delete(external);
    }
}
