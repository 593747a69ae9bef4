// Containers records and the restore classes of the object-database services, the class of the
// model records, and the readers of the two sections these services keep in a model file (stored
// records, containers and items). A model record and a containers record are store objects, so
// that a restore rolled back to its checkpoint takes them away again; the model file keeps their
// handles. The session's chain of model records is in model_chain.cpp.
#include <cstdint>
#include <vector>

#include "entitydb/containers.h"
#include "entitydb/handles.h"
#include "objdb/objdb.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"

namespace {
struct ModelRecordsState {
    class_id model_record = CLASS_NONE;
    class_id containers_record = CLASS_NONE;
    class_id restore[RESTORE_CLASSES] = {};
    bool messages = false;
};
constinit ModelRecordsState records_state;

// Words of a containers record.
constexpr std::int32_t CONTAINERS_RECORD_MODEL = 0;
constexpr std::int32_t CONTAINERS_RECORD_WORDS = 1;

const message_table objdb_texts[] = {
    {OBJDB_SECTION_DAMAGED, "the stored records or the containers of the model file are damaged"},
    {OBJDB_NO_MODEL_NODE, "the model's node list has no node to release"},
    {0, nullptr}};

// The model file of a closed model takes its model record with it: the record leaves the
// session's chain and its items are deleted.
constexpr const char* MODEL_FILE_CLOSING_HOOK = "objdb_model_file_closing";
void model_file_closing(persistent_object* model_file) {
    const std::uint32_t record_handle = object_words(model_file)[MODEL_FILE_MODEL_RECORD];
    persistent_object* record = record_handle != 0 ? store_handle_object(record_handle) : nullptr;
    if (record != nullptr && object_is_valid(record) != 0 &&
        class_is_a(record->class_id, records_state.model_record) != 0)
        model_record_delete(record);
}

// Defines the classes once a process (a class of the store outlives the store's restarts), and
// binds the closing of model files to their model records.
void record_classes_ensure() {
    if (records_state.model_record != CLASS_NONE) return;
    named_callback_register(MODEL_FILE_CLOSING_HOOK, model_file_closing);
    class_bind_named_callback(model_file_record_class(), CLASS_HOOK_DELETE,
                              MODEL_FILE_CLOSING_HOOK);
    const auto define = [](const char* name, std::int32_t words) {
        const class_id known = class_by_name(name);
        return known != CLASS_NONE ? known : class_define(name, CLASS_NONE, words);
    };
    records_state.model_record = define("model_record", MODEL_RECORD_WORDS);
    if (class_word_kind(records_state.model_record, MODEL_RECORD_NEXT) != WORD_REF) {
        class_word_kinds_set(records_state.model_record, MODEL_RECORD_NEXT, 3, WORD_REF);
        class_word_kinds_set(records_state.model_record, MODEL_RECORD_FIRST_NODE, 1, WORD_REF);
        class_word_kinds_set(records_state.model_record, MODEL_RECORD_CURRENT_OBJECT, 2, WORD_REF);
        // The list cells hold the object ids of their heads, which a saved model keeps.
        class_word_kinds_set(records_state.model_record, MODEL_RECORD_NAMED_EXPRESSIONS_CELL, 8,
                             WORD_REF);
        class_word_kinds_set(records_state.model_record, MODEL_RECORD_OBJECTS_F, 1, WORD_REF);
    }
    records_state.containers_record = define("containers_record", CONTAINERS_RECORD_WORDS);
    const char* names[RESTORE_CLASSES] = {"restore_class_0", "restore_class_1", "restore_class_2",
                                          "restore_class_3", "restore_class_4", "restore_class_5",
                                          "restore_class_6"};
    for (std::int32_t which = 0; which < RESTORE_CLASSES; ++which)
        records_state.restore[which] = define(names[which], 0);
}

persistent_object* model_file_checked(std::uint32_t model, const char* file, std::int32_t line) {
    persistent_object* record = model_file_record_of(model);
    if (record == nullptr)
        report_error_code(file, line, STORE_UNKNOWN_CONTAINER, "model %u has no model file", model);
    return record;
}
}  // namespace

void objdb_messages_register() {
    if (records_state.messages) return;
    records_state.messages = true;
    message_range_register(OBJDB_FACILITY, 1000, message_table_lookup, objdb_texts);
}

// ---- Containers records and restore classes -----------------------------------------------------

class_id model_record_class() {
    record_classes_ensure();
    return records_state.model_record;
}

class_id containers_record_class() {
    record_classes_ensure();
    return records_state.containers_record;
}

std::uint32_t containers_record_create(std::uint32_t model, std::int32_t) {
    persistent_object* model_file = model_file_checked(model, __FILE__, __LINE__);
    persistent_object* record = object_create(containers_record_class());
    object_word_set(record, CONTAINERS_RECORD_MODEL, model);
    object_owner_set(record, model_file);
    object_word_set(model_file, MODEL_FILE_CONTAINERS_RECORD, object_id(record));
    return object_to_handle(record);
}

class_id restore_class(std::int32_t which) {
    record_classes_ensure();
    if (which < 0 || which >= RESTORE_CLASSES)
        report_error_code(__FILE__, __LINE__, STORE_BAD_RANGE, "restore class %d", which);
    return records_state.restore[which];
}

void model_bucket_134_release(std::uint32_t model) {
    objdb_messages_register();
    const persistent_object* model_file = model_file_checked(model, __FILE__, __LINE__);
    const persistent_object* container =
        handle_to_object(object_words(model_file)[MODEL_FILE_ENTITY_CONTAINER]);
    entity_tag stood_for = 0;
    const entity_tag container_tag =
        container != nullptr ? object_words(model_file)[MODEL_FILE_ENTITY_CONTAINER] : 0;
    if (container_tag == 0 || container_bucket_head_ref(container_tag, 134, &stood_for) == 0 ||
        store_handle_object(stood_for) == nullptr)
        report_error_code(__FILE__, __LINE__, OBJDB_NO_MODEL_NODE,
                          "model %u: the node list's head is missing", model);
    (void)object_refresh(store_handle_object(stood_for));
}
