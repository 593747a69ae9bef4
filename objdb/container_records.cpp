// Container records as whole objects: the records of the other containers that a container's
// items refer to (their names), merging one record into another, renaming a loaded container,
// and reading and saving a record with its items as one object stream of the model file. The
// items themselves are in containers.cpp; the sections of a model file in model_sections.cpp.
#include <cstring>
#include <vector>

#include "entitydb/names.h"
#include "model/nodes/item_registry.h"
#include "objdb/container_files.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/reference_freeze.h"
#include "runtime/heap.h"
#include "runtime/report.h"

using objdb_inner::word_object;

namespace objdb_containers {
void item_set_reindex(persistent_object* record);
void registry_link(persistent_object* record);
class_id item_class();
}  // namespace objdb_containers

namespace {
struct ExternalState {
    class_id record = CLASS_NONE;             // external_container_record
    attr_key container_name = ATTR_KEY_NONE;  // text: the other container's name
};
constinit ExternalState externals;

[[noreturn]] void record_damaged(const char* file_name, std::uint32_t object) {
    objdb_messages_register();
    report_error_code(__FILE__, __LINE__, OBJDB_SECTION_DAMAGED,
                      "the containers of %s are damaged (object %u)",
                      file_name != nullptr ? file_name : "?", object);
}
}  // namespace

class_id external_container_record_class() {
    if (externals.record != CLASS_NONE) return externals.record;
    class_id cls = class_by_name("external_container_record");
    if (cls == CLASS_NONE) {
        cls = class_define("external_container_record", CLASS_NONE, EXTERNAL_RECORD_WORDS);
        class_word_kinds_set(cls, EXTERNAL_RECORD_REFERENCES, 1, WORD_OWNED);
        (void)attr_define(cls, "external_container_name", ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
    }
    external_record_class_hooks_bind(cls);
    externals.container_name = attr_key_by_name(cls, "external_container_name");
    externals.record = cls;
    return cls;
}

const char* external_container_name(const persistent_object* external) {
    (void)external_container_record_class();
    return attr_string_get(external, externals.container_name);
}

void external_container_name_set(persistent_object* external, const char* name) {
    (void)external_container_record_class();
    attr_string_set(external, externals.container_name, name);
}

std::int32_t container_external_names(std::uint32_t container_id, std::int32_t* count_out,
                                      char*** names_out) {
    *count_out = 0;
    *names_out = nullptr;
    const persistent_object* record = container_by_id(container_id);
    if (record == nullptr) return 0;
    persistent_object* set = word_object(record, CONTAINER_RECORD_EXTERNALS);
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    if (set != nullptr) objset_to_array(set, &count, &members);
    if (count > 0) {
        *names_out =
            static_cast<char**>(mem_alloc(static_cast<std::int32_t>(sizeof(char*)) * count));
        for (std::int32_t at = 0; at < count; ++at) {
            const char* name = external_container_name(members[at]);
            (*names_out)[at] = mem_strdup(name != nullptr ? name : "");
        }
    }
    mem_free(members);
    *count_out = count;
    return 1;
}

void container_records_merge_by_handle(std::uint32_t receiver, std::uint32_t merged) {
    persistent_object* target = store_handle_object(receiver);
    persistent_object* source = store_handle_object(merged);
    if (target == nullptr || source == nullptr || target == source) return;
    // The merged model's references go first: those to the receiver become uses of its items.
    container_references_merge(target, source);
    container_merge_items(target, source);
}

void container_rename(std::uint32_t handle, const char* new_name, const char* old_file_name,
                      const char* new_file_name) {
    persistent_object* record = store_handle_object(handle);
    if (record == nullptr || new_name == nullptr) return;
    if (auto* name = static_cast<name_object*>(object_root_name(record)))
        name_object_rename(name_object_segment(name), name, new_name);
    // The store's container keeps the name by which relation texts and lookups find it.
    if (const std::uint32_t id = container_id_of_record(record); id != 0)
        container_rename(id, new_name);
    container_file_name_changed(handle, old_file_name, new_file_name);
}

std::uint32_t container_record_read(std::uint32_t container_id, const char* file_name) {
    objdb_messages_register();
    const std::vector<std::uint8_t> bytes = store_stream_read();
    if (bytes.empty()) return 0;
    const class_id item_class = objdb_containers::item_class();
    (void)external_container_record_class();
    (void)reference_item_class();
    persistent_object* record = nullptr;
    if (const message_code code = objects_deserialise(bytes.data(), bytes.size(), 0, &record))
        report_error_code(__FILE__, __LINE__, code, "the containers of %s (%zu bytes)",
                          file_name != nullptr ? file_name : "?", bytes.size());
    if (record == nullptr || class_is_a(record->class_id, container_record_class()) == 0)
        record_damaged(file_name, object_id(record));
    // The sets are the record's own, every member of the item set an item of the record, every
    // member of the external set an external record of it.
    for (std::int32_t word :
         {CONTAINER_RECORD_ITEMS, CONTAINER_RECORD_EXTERNALS, CONTAINER_RECORD_VALUE_ITEMS}) {
        const persistent_object* set = word_object(record, word);
        if (set == nullptr || object_is_valid(set) == 0 || object_owner(set) != record)
            record_damaged(file_name, object_id(record));
    }
    const auto members_check = [&](std::int32_t word, class_id cls, bool named) {
        std::int32_t count = 0;
        persistent_object** members = nullptr;
        objset_to_array(word_object(record, word), &count, &members);
        std::uint32_t bad = 0;
        for (std::int32_t at = 0; at < count && bad == 0; ++at)
            if (class_is_a(members[at]->class_id, cls) == 0 ||
                object_owner(members[at]) != record ||
                (named && item_get_name(members[at]) == nullptr))
                bad = object_id(members[at]);
        mem_free(members);
        if (bad != 0) record_damaged(file_name, bad);
    };
    members_check(CONTAINER_RECORD_ITEMS, item_class, true);
    members_check(CONTAINER_RECORD_EXTERNALS, external_container_record_class(), false);
    objdb_containers::item_set_reindex(record);
    container_references_read(record);
    if (object_is_root(record) != 0) object_root_release(record);
    object_owner_set(record, record);
    objdb_containers::registry_link(record);
    container_record_id_set(record, container_id);
    const std::uint32_t handle = object_to_handle(record);
    container_node_handle_set(container_id, handle);
    return handle;
}

void container_record_save(std::uint32_t handle, const char* file_name) {
    persistent_object* record = store_handle_object(handle);
    if (record == nullptr) {
        store_stream_write({});
        return;
    }
    // A saved record has every upgrade stage done; the old parameter records go then.
    container_upgrade_finish(record, /*remove=*/1);
    std::vector<std::uint8_t> bytes;
    if (const message_code code = objects_serialise(record, bytes))
        report_error_code(__FILE__, __LINE__, code, "the containers of %s were not written",
                          file_name != nullptr ? file_name : "?");
    store_stream_write(bytes);
}
