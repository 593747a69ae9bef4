// The model files' services whose owners are not built yet: the classes containers restore
// themselves, the readiness of the containers occurrences refer to, stored property texts and the
// rule-file path, model extents, the fix-ups of older versions, the rows of partial restores, the
// per-object sections of placed definitions, the application routines' state for a model and the
// version histories.
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_save.h"
#include "archive/archive_testing.h"
#include "archive/restore.h"
#include "entitydb/handles.h"
#include "runtime/heap.h"

// The classes that containers restore themselves; CLASS_NONE until bound.
static constinit class_id container_restored_classes[2] = {CLASS_NONE, CLASS_NONE};

std::uint8_t class_restored_by_container(class_id cls) {
    for (class_id restored : container_restored_classes)
        if (restored != CLASS_NONE && cls == restored) return 1;
    return 0;
}

void container_restored_class_bind(std::int32_t which, class_id cls) {
    container_restored_classes[which] = cls;
}

void container_references_ready(std::uint32_t) {}

// ---- For the accessor layers: no entity keeps stored property texts, and no rule-file path is
// set.
bool entity_stored_property_get(std::uint32_t, const char*, counted_string* text_out) {
    text_out->length = 0;
    return false;
}
void rule_path_setting_get(counted_string* path_out) {
    path_out->length = 0;
}

// ---- A save: models keep no stored extents yet.
void model_extents_update(std::uint32_t, std::int32_t, std::int32_t) {}

// ---- Later model-file work: version fix-ups (a version-28 model needs none, and other versions are
// refused before the walk reaches them), and the row readers of the entity kinds that hold
// references (none of those kinds is built yet).
void archive_entity_fixup_any(std::uint32_t, std::int32_t) {}
void archive_version_fixups(archive_restore_context*, archive_result_list*) {}
void attribute_walk_fixups(std::uint32_t, std::int32_t, std::int32_t) {}
void archive_type_fixups(std::uint32_t, std::int32_t) {}
void reference_repair_run(std::uint32_t) {}
std::vector<std::uint32_t> reference_rows_of_67(std::uint32_t) {
    return {};
}
std::uint32_t entity_successor_of(std::uint32_t) {
    return 0;
}
std::vector<std::uint32_t> entity_list_elements_of(std::uint32_t) {
    return {};
}
// Per-object sections belong to the placed definitions that are not built: a walk that would read
// one refuses it.
void object_section_read(persistent_object* object, const char* model_name) {
    report_error_code(__FILE__, __LINE__, STORE_STUB_NOT_LOADED,
                      "the section of a %s object in %s is not read by this system",
                      class_name(object->class_id), model_name != nullptr ? model_name : "?");
}

// Placed models are read whole with the model that places them: no group needs one given again.
void save_entity_to_archive(std::uint32_t, std::int32_t* context, std::uint32_t) {
    context[0] = 0;
}

// ---- The application routines' state: they keep nothing per model yet ----------------------------
void app_model_mode_set(const std::int32_t*, std::int32_t, const std::int32_t*) {}
void app_model_start_d() {}
void app_model_start_e() {}
void app_units_reset(void*) {}
void app_units_defaults(std::int32_t* out) {
    *out = 0;
}
void app_units_tables_clear() {}

// The model files keep no histories of versions yet: both values are 0.
void entity_version_max(std::uint32_t, std::int32_t* value_out, std::int32_t* maximum_out) {
    *value_out = 0;
    *maximum_out = 0;
}
