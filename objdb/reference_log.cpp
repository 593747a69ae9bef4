// The checks of driven items against their owners, the action of the notes that references and
// external records carry, and the log of unresolved references (reference_freeze.h). The log's
// name is a setting of the session: no text of a model ever names a file here, and the log is
// written whole under a temporary name beside it before it takes its name, so a failed write
// leaves an older log as it was.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "entitydb/occurrence_identity.h"
#include "entitydb/session.h"
#include "model/nodes/item_registry.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/item_definitions.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/reference_freeze.h"
#include "occurrence/occurrence.h"
#include "occurrence/same_owner.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "services/system/file_layer.h"

namespace {

// The note of a reference that the log lists.
constexpr const char* NOTE_LOGGED = "a reference is not resolved: ";
constexpr const char* NOTE_LOGGED_SECOND = "it is listed in the log of unresolved references";
// The texts of an owner's conflict note.
constexpr const char* OWNER_CONFLICT_FIRST = "the drive comes from a model of another owner";
constexpr const char* OWNER_CONFLICT_SECOND = "the item is no longer driven";
// Action kinds of a note.
constexpr std::int32_t NOTE_ACTION_NONE = 1;
constexpr std::int32_t NOTE_ACTION_FREEZE = 4;

struct ReferenceLogState {
    std::int32_t on = 0;  // the log was asked for
    std::string name;     // the log's name while one is kept, else empty
};
// Not constinit: the name is a std::string, whose constant initialisation not every compiler of the
// fuzzing build accepts.
ReferenceLogState reference_log_state;  // only ever reset by reference_log_open

// The container record of an owner handle: its own, or for an instance that of its target.
persistent_object* owner_record(std::uint32_t owner) {
    if (persistent_object* record = container_record_of_owner(owner)) return record;
    if (is_instance_handle(owner) == 0 || !instance_target_loaded(owner)) return nullptr;
    return container_record_of_owner(instance_target_require_loaded(owner));
}

void driven_items_check(std::uint32_t owner, persistent_object* record) {
    std::int32_t count = 0;
    persistent_object** items = nullptr;
    container_items(container_id_of_record(record), &count, &items);
    for (std::int32_t at = 0; at < count; ++at) {
        persistent_object* item = items[at];
        const std::uint32_t state = object_word(item, ITEM_STATE);
        if ((state & ITEM_STATE_DRIVEN) == 0) continue;
        persistent_object* driver = item_driver_find(item);
        if (driver == nullptr) {
            mem_free(items);
            report_error(__FILE__, __LINE__, "the driven item %s has no drive",
                         item_get_name(item));
        }
        const std::uint32_t driver_owner =
            container_owner_handle(container_id_of_record(object_owner(driver)));
        if (same_owner(driver_owner, owner) != 0) continue;
        (void)reference_conflict_note(driver, item, OWNER_CONFLICT_FIRST, OWNER_CONFLICT_SECOND);
        object_word_set(item, ITEM_STATE, state & ~std::uint32_t{ITEM_STATE_DRIVEN});
    }
    mem_free(items);
}

// A temporary name beside the log (made by the system, the file created empty), "" when none.
std::string log_temporary_make(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    std::string pattern = (slash == std::string::npos ? std::string(".") : name.substr(0, slash)) +
                          "/.reference_log.XXXXXX";
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) return {};
    ::close(descriptor);
    return pattern;
}

// The relations of every loaded container written to the log: 0, or the negative file status
// with no log written (an older one stays).
std::int32_t log_write(const std::string& name) {
    const std::string temporary = log_temporary_make(name);
    if (temporary.empty()) return FILE_OS_ERROR;
    // Every loaded container's relations, the current one's first.
    std::uint32_t first = current_container();
    if (container_by_id(first) == nullptr && container_registry_newest() != nullptr)
        first = container_id_of_record(container_registry_newest());
    std::int32_t status = relation_file_write(first, /*scope=*/2, temporary.c_str());
    if (status >= 0 && std::rename(temporary.c_str(), name.c_str()) != 0) status = FILE_OS_ERROR;
    if (status < 0) ::unlink(temporary.c_str());
    return status < 0 ? status : 0;
}

}  // namespace

void references_check_owner(std::int32_t, const std::uint32_t* owner_handle, std::int32_t) {
    const std::uint32_t owner = *owner_handle;
    if (owner == 0 || store_handle_is_live(owner) == 0) return;
    if (persistent_object* record = owner_record(owner)) driven_items_check(owner, record);
    if (is_instance_handle(owner) == 0) return;
    std::int32_t count = 0;
    std::uint32_t* children = instance_children(owner, &count);
    for (std::int32_t at = 0; at < count; ++at) references_check_owner(0, &children[at], 0);
    mem_free(children);
}

void reference_note_action(std::uint32_t handle, std::int32_t kind, std::int32_t,
                           const reference_note*) {
    if (kind == NOTE_ACTION_NONE) return;
    if (kind != NOTE_ACTION_FREEZE)
        report_error(__FILE__, __LINE__, "a note of object %u has no action of kind %d", handle,
                     kind);
    persistent_object* object = store_handle_object(handle);
    if (object == nullptr || object_is_valid(object) == 0) return;
    if (class_is_a(object->class_id, reference_item_class()) != 0) {
        (void)reference_item_freeze(object);
    } else if (class_is_a(object->class_id, external_container_record_class()) != 0) {
        const std::string name =
            external_container_name(object) != nullptr ? external_container_name(object) : "";
        (void)container_references_freeze(container_id_of_record(object_owner(object)),
                                          name.c_str());
    } else if (class_is_a(object->class_id, item_record_class()) != 0) {
        (void)item_remove_or_freeze(0, object);
    }
}

std::int32_t reference_log_open(std::int32_t on, const char* file_name) {
    reference_log_state = {};
    if (on != 0) {
        const std::string name = file_name != nullptr ? file_name : "";
        if (name.size() > static_cast<std::size_t>(REFERENCE_LOG_NAME_LIMIT))
            report_error(__FILE__, __LINE__, "the log name %s is longer than %d characters",
                         name.c_str(), REFERENCE_LOG_NAME_LIMIT);
        if (name.empty()) return FILE_NOT_FOUND;
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(name, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            return FILE_NOT_REGULAR;
        reference_log_state.name = name;
    }
    reference_log_state.on = on;
    return 0;
}

const char* reference_log_name() {
    return reference_log_state.name.empty() ? nullptr : reference_log_state.name.c_str();
}

void reference_log_unresolved(persistent_object* const* references, std::int32_t count) {
    if (reference_log_state.name.empty()) {
        report_warning(__FILE__, __LINE__, "no log of unresolved references is kept");
    } else if (const std::int32_t status = log_write(reference_log_state.name); status < 0) {
        report_warning(__FILE__, __LINE__,
                       "the log of unresolved references %s is not written (%d)",
                       reference_log_state.name.c_str(), status);
    }
    for (std::int32_t at = 0; at < count; ++at) {
        persistent_object* reference = references[at];
        if (reference == nullptr || class_is_a(reference->class_id, reference_item_class()) == 0)
            continue;
        const persistent_object* external = reference_item_external(reference);
        reference_note note;
        note.message = NOTE_LOGGED + std::string(external_container_name(external)) +
                       QUALIFIED_NAME_SEPARATOR + item_get_name(reference);
        note.second = NOTE_LOGGED_SECOND;
        reference_note_attach(reference, note);
        std::uint32_t state = object_word(reference, ITEM_STATE) | ITEM_STATE_UNRESOLVED;
        if ((object_word(reference, ITEM_FLAGS) & ITEM_FLAG_DRIVE) != 0)
            state |= ITEM_STATE_CONFLICT;
        object_word_set(reference, ITEM_STATE, state);
    }
    reference_log_state = {};
}
