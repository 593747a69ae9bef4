// The model-file layer's side of cross-container references (container_references.h): the file of
// a referenced container, the store's callbacks of the reference classes, and the refresh of the
// references queued while models were read. A container's name comes from relation texts and
// model files: only its base name is ever looked up, beside the referring model's file or along
// the search path, and only a regular file is answered.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "archive/filenames.h"
#include "archive/referenced.h"
#include "archive/restore.h"
#include "entitydb/attachments.h"
#include "model/nodes/expressions.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/reference_freeze.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_container.h"

using objdb_inner::word_object;

namespace {

constexpr const char* REFERENCE_READ_HOOK = "objdb_reference_read";
constexpr const char* REFERENCE_SAVE_HOOK = "objdb_reference_save";
constexpr const char* EXTERNAL_READ_HOOK = "objdb_external_record_read";
constexpr const char* EXTERNAL_DELETE_HOOK = "objdb_external_record_delete";

bool model_file_is_regular(const char* path) {
    std::error_code error;
    return path != nullptr && std::filesystem::is_regular_file(path, error) && !error;
}

// A found file that is not a regular file is not a model file: forgotten.
char* model_file_regular_or_null(char* found) {
    if (found == nullptr || model_file_is_regular(found)) return found;
    mem_free(found);
    return nullptr;
}

// The directory of the container's own model file; a new text, null when it has none.
char* referring_model_directory(std::uint32_t container_id) {
    char* own = container_name(container_id);
    if (own == nullptr) return nullptr;
    char* directory = nullptr;
    std::int32_t status = 0;
    if (file_name_split(own, &directory, nullptr, &status) != 0) {
        mem_free(directory);
        directory = nullptr;
    }
    mem_free(own);
    return directory;
}

// A handle read back from a model file names an object of the session that wrote it: the words
// that hold one are cleared, and the object waits for its refresh to find its target by name.
void reference_read(persistent_object* reference) {
    object_word_set(reference, ITEM_TARGET, 0);
    reference_refresh_queue(reference);
}

void external_record_read(persistent_object* external) {
    object_word_set(external, EXTERNAL_RECORD_OWNER_HANDLE, 0);
    reference_refresh_queue(external);
}

std::uint32_t handle_relocated(const handle_relocation* relocation, std::uint32_t old_handle) {
    if (old_handle == 0) return 0;
    const std::uint32_t moved = relocation->relocate(old_handle, relocation->user);
    return moved != 0 ? moved : old_handle;
}

// The attachment of the object's handle follows its address from the old handle to the new.
void reference_attachment_follow(std::uint32_t handle, std::uint32_t from, std::uint32_t to) {
    if (from == to || from == 0 || to == 0) return;
    if (attachment_has(handle, from) != 0) attachment_move(handle, from, to);
}

}  // namespace

char* external_file_path(std::uint32_t container_id, const char* container_name_text) {
    persistent_object* record = container_by_id(container_id);
    const persistent_object* external =
        record != nullptr ? external_container_find(record, container_name_text) : nullptr;
    const char* shown = container_name_text != nullptr ? container_name_text : "";
    if (external == nullptr) {
        error_text_keep(shown, container_id);
        char* own = container_name_of(container_id);
        report_warning(__FILE__, __LINE__, "code %d: container %s has no reference to %s",
                       CONTAINER_UNKNOWN, own != nullptr ? own : "?", shown);
        mem_free(own);
        return nullptr;
    }
    // A loaded container's own file.
    if (const persistent_object* referenced = external_container_resolve(external))
        if (char* file =
                model_file_regular_or_null(container_name(container_id_of_record(referenced))))
            return file;
    // Else its base name beside the referring model's file, then along the search path.
    archive_result_list list = {};
    char* directory = referring_model_directory(container_id);
    char* found = model_file_regular_or_null(referenced_file_search(
        SEARCH_MODEL_DIRECTORY, &list, directory, external_container_name(external)));
    mem_free(directory);
    if (found == nullptr)
        found = model_file_regular_or_null(
            referenced_file_search(SEARCH_PATH, &list, nullptr, external_container_name(external)));
    archive_result_clear(&list);
    return found;
}

void external_container_relocate(std::uint32_t handle, std::int32_t,
                                 const handle_relocation* relocation) {
    persistent_object* external = store_handle_object(handle);
    if (external == nullptr ||
        class_is_a(external->class_id, external_container_record_class()) == 0)
        return;
    const std::uint32_t owner = object_word(external, EXTERNAL_RECORD_OWNER_HANDLE);
    const std::uint32_t new_owner = handle_relocated(relocation, owner);
    reference_attachment_follow(handle, owner, new_owner);
    object_word_set(external, EXTERNAL_RECORD_OWNER_HANDLE, new_owner);
    persistent_object* references = word_object(external, EXTERNAL_RECORD_REFERENCES);
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    if (references != nullptr) objset_to_array(references, &count, &members);
    for (std::int32_t at = 0; at < count; ++at) {
        const std::uint32_t target = object_word(members[at], ITEM_TARGET);
        const std::uint32_t new_target = handle_relocated(relocation, target);
        reference_attachment_follow(object_to_handle(members[at]), target, new_target);
        object_word_set(members[at], ITEM_TARGET, new_target);
    }
    mem_free(members);
}

void container_references_read(persistent_object* record) {
    persistent_object* externals = word_object(record, CONTAINER_RECORD_EXTERNALS);
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    if (externals != nullptr) objset_to_array(externals, &count, &members);
    for (std::int32_t at = 0; at < count; ++at) {
        external_record_read(members[at]);
        persistent_object* references = word_object(members[at], EXTERNAL_RECORD_REFERENCES);
        std::int32_t held = 0;
        persistent_object** each = nullptr;
        if (references != nullptr) objset_to_array(references, &held, &each);
        for (std::int32_t reference = 0; reference < held; ++reference)
            reference_read(each[reference]);
        mem_free(each);
    }
    mem_free(members);
}

void reference_item_hook(persistent_object*) {}

void reference_callbacks_register() {
    named_callback_register(REFERENCE_READ_HOOK, reference_read);
    named_callback_register(REFERENCE_SAVE_HOOK, reference_item_hook);
    named_callback_register(EXTERNAL_READ_HOOK, external_record_read);
    named_callback_register(EXTERNAL_DELETE_HOOK, external_container_detach);
}

void reference_class_hooks_bind(class_id reference) {
    class_bind_named_callback(reference, CLASS_HOOK_AFTER_READ, REFERENCE_READ_HOOK);
    class_bind_named_callback(reference, CLASS_HOOK_BEFORE_SAVE, REFERENCE_SAVE_HOOK);
}

void external_record_class_hooks_bind(class_id external) {
    class_bind_named_callback(external, CLASS_HOOK_AFTER_READ, EXTERNAL_READ_HOOK);
    class_bind_named_callback(external, CLASS_HOOK_DELETE, EXTERNAL_DELETE_HOOK);
}

std::int32_t reference_refresh_run() {
    const std::vector<std::uint32_t> queued = reference_refresh_take();
    // The records first, so that their references find the loaded containers by their handles.
    std::vector<persistent_object*> references;
    for (const std::uint32_t handle : queued) {
        persistent_object* object = store_handle_object(handle);
        if (object == nullptr || object_is_valid(object) == 0) continue;
        if (class_is_a(object->class_id, reference_item_class()) != 0) {
            references.push_back(object);
            continue;
        }
        // A record read with its model is checked: linked to its container when that is
        // loaded (else noted), renamed when that container's file has another name now, and
        // noted when it refers to its own model's file.
        if (class_is_a(object->class_id, external_container_record_class()) != 0)
            (void)external_container_check(object);
    }
    for (persistent_object* reference : references)
        if (object_is_valid(reference) != 0) (void)reference_item_refresh(reference);
    return static_cast<std::int32_t>(references.size());
}
