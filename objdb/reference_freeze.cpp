// Freezing references between containers (reference_freeze.h).
#include "objdb/reference_freeze.h"

#include <cstring>
#include <string>
#include <vector>

#include "model/nodes/item_registry.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

// The handles of a set's members: freezing deletes members, so the walk goes over handles taken
// before it starts.
std::vector<std::uint32_t> member_handles(persistent_object* set) {
    std::vector<std::uint32_t> handles;
    if (set == nullptr) return handles;
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    objset_to_array(set, &count, &members);
    for (std::int32_t at = 0; at < count; ++at) handles.push_back(object_to_handle(members[at]));
    mem_free(members);
    return handles;
}

}  // namespace

std::int32_t reference_item_freeze(persistent_object* reference) {
    persistent_object* external = reference_item_external(reference);
    persistent_object** users = nullptr;
    const std::int32_t count = item_users_get(reference, &users);
    mem_free(users);
    char text[VALUE_TEXT_SIZE];
    (void)format_two_values(object_word(reference, ITEM_VALUE),
                            object_word(reference, ITEM_VALUE + 1), text);
    reference_texts_rewrite(external, reference, text, 2);
    return count > 0 ? 1 : 0;
}

std::int32_t container_references_freeze(std::uint32_t container_id, const char* container_name) {
    persistent_object* record = container_by_id(container_id);
    if (record == nullptr) return 0;
    std::int32_t replaced = 0;
    for (const std::uint32_t external_handle :
         member_handles(objdb_inner::word_object(record, CONTAINER_RECORD_EXTERNALS))) {
        persistent_object* external = store_handle_object(external_handle);
        if (external == nullptr) continue;
        const char* name = external_container_name(external);
        if (container_name != nullptr &&
            (name == nullptr || std::strcmp(name, container_name) != 0))
            continue;
        for (const std::uint32_t reference_handle :
             member_handles(objdb_inner::word_object(external, EXTERNAL_RECORD_REFERENCES))) {
            persistent_object* reference = store_handle_object(reference_handle);
            if (reference != nullptr && object_is_valid(reference) != 0)
                replaced |= reference_item_freeze(reference);
        }
    }
    if (replaced != 0) item_touch(record);
    return replaced;
}

void external_container_rename(persistent_object* external, const char* new_name) {
    const std::string name = new_name;  // the caller's text may be the record's own
    for (const std::uint32_t handle :
         member_handles(objdb_inner::word_object(external, EXTERNAL_RECORD_REFERENCES)))
        if (persistent_object* reference = store_handle_object(handle))
            reference_texts_rewrite(external, reference, name.c_str(), 0);
    persistent_object* record = object_owner(external);
    persistent_object* externals =
        record != nullptr ? objdb_inner::word_object(record, CONTAINER_RECORD_EXTERNALS) : nullptr;
    const bool keyed = externals != nullptr && objset_remove(externals, external) != 0;
    external_container_name_set(external, name.c_str());
    if (keyed) (void)objset_insert(externals, external);
    item_touch(external);
}

void external_container_rename_by_id(std::uint32_t container_id, const char* container_name,
                                     const char* new_name) {
    persistent_object* record = container_by_id(container_id);
    persistent_object* external =
        record != nullptr ? external_container_find(record, container_name) : nullptr;
    if (external == nullptr)
        report_error_code(__FILE__, __LINE__, CONTAINER_UNKNOWN,
                          "no external container record of %s", container_name);
    external_container_rename(external, new_name);
}
