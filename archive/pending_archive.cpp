// The restore and the model files, as the entity database calls them, until they are built: the
// store's load callbacks are not there yet, so registering them leaves whatever the object store
// already holds; entities are restored through the object store's own container images and stub
// loader, no container asks for the archive driver, byte order is always the reader's, and the
// consistency check of action lists is not registered.
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_testing.h"
#include "entitydb/handles.h"
#include "runtime/heap.h"

// The one entry of the stack: the reader's order.
static constinit byte_order_entry byte_order_reader = {1};

// The classes that containers restore themselves; CLASS_NONE until bound.
static constinit class_id container_restored_classes[2] = {CLASS_NONE, CLASS_NONE};

const byte_order_entry* byte_order_current() {
    return &byte_order_reader;
}

std::uint8_t class_restored_by_container(class_id cls) {
    for (class_id restored : container_restored_classes)
        if (restored != CLASS_NONE && cls == restored) return 1;
    return 0;
}

void container_restored_class_bind(std::int32_t which, class_id cls) {
    container_restored_classes[which] = cls;
}

void file_callbacks_register() {}

std::int32_t model_file_checks_init() {
    model_files_init_step();
    model_files_start();
    return 0;
}

std::uint8_t entity_flags_bit5(std::uint32_t) {
    return 0;
}
std::uint8_t entity_flags_has_mask(std::uint32_t) {
    return 0;
}

void archive_run_guarded(const char*, std::int32_t, archive_result* result_out) {
    *result_out = {};
}

std::int32_t archive_hook_call(const char*, std::int32_t, const archive_result*) {
    return 0;
}

void entity_mark_flag_80000(std::uint32_t container_id) {
    if (container_id != 0) container_mark_modified(container_id);
}

void container_references_ready(std::uint32_t) {}

void archive_entity_and_hook(std::uint32_t tag, std::int32_t) {
    persistent_object* stub = handle_to_object(tag);
    if (stub == nullptr || !object_is_stub(stub)) return;
    persistent_object* loaded = nullptr;
    if (!guard_jump([&] { loaded = object_refresh(stub); }))
        report_error_code(__FILE__, __LINE__, ARCHIVE_RESTORE_FAILED,
                          "the entity of handle %u could not be restored (code %d)", tag,
                          last_error_code());
    if (handle_to_object(tag) != loaded) handle_object_set(tag, loaded);
}

void container_class_restore(std::uint32_t container_id, class_id cls) {
    persistent_object* record = container_root(container_id);
    if (record == nullptr)
        report_error_code(__FILE__, __LINE__, ARCHIVE_RESTORE_FAILED,
                          "container %u has no record to restore %s objects into", container_id,
                          class_name(cls));
    if (!guard_jump([&] { container_file_read_more(record, nullptr, cls, 0); }))
        report_error_code(__FILE__, __LINE__, ARCHIVE_RESTORE_FAILED,
                          "the %s objects of container %u could not be restored (code %d)",
                          class_name(cls), container_id, last_error_code());
}

// ---- For the accessor layers: no container carries the 0x100000 and 0x80 flags, no entity keeps
// stored property texts, and no rule-file path is set.
std::uint8_t entity_flags_has_100080(std::uint32_t) {
    return 0;
}
bool entity_stored_property_get(std::uint32_t, const char*, counted_string* text_out) {
    text_out->length = 0;
    return false;
}
void rule_path_setting_get(counted_string* path_out) {
    path_out->length = 0;
}

// ---- A save: models keep no stored extents yet, and no entity kind that refers to another model
// is built, so there is no referenced model to restore first.
void model_extents_update(std::uint32_t, std::int32_t, std::int32_t) {}
message_code archive_references_restore(std::uint32_t) {
    return 0;
}
