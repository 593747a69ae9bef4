// Models placed by the name of their file: the file is looked for by its base name beside the
// placing model's file (a name that came with a stored model is never opened as it stands),
// loaded unless a model of that file is loaded already, and placed through a placement record.
#include "occurrence/placed_files.h"

#include <string>
#include <vector>

#include "archive/referenced.h"
#include "archive/restore.h"
#include "entitydb/attachments.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "occurrence/assembly_inner.h"
#include "occurrence/instance_display.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_modelfile.h"

std::uint32_t container_definition_ensure(std::uint32_t container_id) {
    const std::uint32_t definition = container_owner_handle(container_id);
    if (definition != 0 && definition_of_container(container_id) != nullptr) return definition;
    const std::uint32_t made = container_definition_create_handle(container_id);
    container_owner_handle_set(container_id, made);
    // The model file keeps the definition as its owner, so that a save writes the definition
    // with its placement records and instances into the owner section.
    persistent_object* record = model_file_record_of(container_id);
    if (record == nullptr) record = model_file_record_create(container_id);
    object_word_set(record, MODEL_FILE_OWNER, made);
    return made;
}

namespace {

// Calls the visit for every instance of the tree below the instance, depth first.
template <typename Visit>
void instances_below(std::uint32_t instance, Visit&& visit) {
    std::int32_t count = 0;
    std::uint32_t* children = instance_children(instance, &count);
    for (std::int32_t k = 0; k < count; ++k) {
        visit(children[k]);
        instances_below(children[k], visit);
    }
    mem_free(children);
}

persistent_object* definition_root_of(persistent_object* definition) {
    return object_at(object_word(definition, DEFINITION_WORD_ROOT));
}

}  // namespace

void container_definition_restored(std::uint32_t definition, std::uint32_t container_id) {
    persistent_object* object = occurrence_object(definition);
    object_word_set(object, DEFINITION_WORD_CONTAINER, container_id);
    container_owner_handle_set(container_id, definition);
    // What named other models was saved as plain words: the placed definitions are linked again
    // when their models are loaded.
    std::int32_t count = 0;
    std::uint32_t* records = placement_records_of_definition(definition, &count);
    for (std::int32_t k = 0; k < count; ++k)
        object_word_set(occurrence_object(records[k]), RECORD_WORD_PLACED, 0);
    mem_free(records);
    if (persistent_object* root = definition_root_of(object)) {
        object_word_set(root, ENTITY_WORD_TAG, definition);
        instances_below(object_to_handle(root), [](std::uint32_t instance) {
            object_word_set(occurrence_object(instance), ENTITY_WORD_TAG, 0);
        });
    }
    container_definition_attach(object);
}

void placement_record_relink(std::uint32_t record, std::uint32_t placed_container) {
    persistent_object* object = occurrence_object(record);
    const std::uint32_t placed = container_definition_ensure(placed_container);
    if (object_word(object, RECORD_WORD_PLACED) != 0) return;
    object_ref_set(object, RECORD_WORD_PLACED, occurrence_object(placed));
    attachment_add(record, placed);
    persistent_object* root = definition_root_of(occurrence_object(placement_record_owner(record)));
    if (root == nullptr) return;
    instances_below(object_to_handle(root), [&](std::uint32_t instance) {
        if (path_key_of(instance) == record)
            object_word_set(occurrence_object(instance), ENTITY_WORD_TAG, placed);
    });
}

// The file that the placing model names, by base name beside its file: a new text (mem_free).
// A search that failed (an exists check the file layer refused) is reported with the layer's
// reason, not as a file that is not there.
static char* placed_file_find(std::uint32_t placing_container, const char* name) {
    message_code failure = 0;
    char* found = occurrence_assembly::placed_model_file(placing_container, name, &failure);
    if (found == nullptr && failure != 0)
        report_error_code(__FILE__, __LINE__, failure,
                          "the placed model %s could not be looked for beside model %u",
                          name != nullptr ? name : "", placing_container);
    if (found == nullptr)
        report_error_code(__FILE__, __LINE__, REFERENCE_NOT_FOUND,
                          "the placed model %s is not found beside model %u",
                          name != nullptr ? name : "", placing_container);
    return found;
}

static bool placed_file_loaded(std::uint32_t placing_container, const char* name) {
    char* found = placed_file_find(placing_container, name);
    const bool loaded = container_by_name(found) != 0;
    mem_free(found);
    return loaded;
}

std::uint32_t placed_model_load(std::uint32_t placing_container, const char* name) {
    char* found = placed_file_find(placing_container, name);
    const std::string file = found;
    mem_free(found);
    const std::uint32_t loaded = container_by_name(file.c_str());
    if (loaded != 0) return loaded;

    // The restore leaves the placing model current: it is the one being worked in.
    const std::uint32_t current = current_container();
    archive_result_list list{};
    const std::uint32_t model = archive_run_guarded(file.c_str(), RESTORE_FULL, &list);
    const message_code code = archive_result_first_code(&list);
    archive_result_clear(&list);
    if (current != 0) set_current_container_raw(current);
    if (model == 0)
        report_error_code(__FILE__, __LINE__, code != 0 ? code : OCCURRENCE_SAVE_FAILED,
                          "the placed model %s could not be restored", file.c_str());
    return model;
}

void placed_models_load_all(std::uint32_t model, std::vector<std::uint32_t>* loaded) {
    std::vector<std::uint32_t> placing = {model};
    while (!placing.empty()) {
        const std::uint32_t container = placing.back();
        placing.pop_back();
        if (definition_of_container(container) == nullptr) continue;
        std::int32_t count = 0;
        std::uint32_t* records =
            placement_records_of_definition(container_owner_handle(container), &count);
        const std::vector<std::uint32_t> listed(records, records + count);
        mem_free(records);
        for (const std::uint32_t record : listed) {
            const char* file = name_of(record);
            const bool was_loaded = file != nullptr && placed_file_loaded(container, file);
            const std::uint32_t placed = placed_model_load(container, file);
            placement_record_relink(record, placed);
            if (was_loaded) continue;
            loaded->push_back(placed);
            placing.push_back(placed);
        }
    }
}

std::uint32_t model_file_place(const model_file_placement& request) {
    const std::uint32_t placed = placed_model_load(request.placing_container, request.file);
    // The placed model's own placements take part in the new instances.
    std::vector<std::uint32_t> loaded;
    placed_models_load_all(placed, &loaded);
    const std::uint32_t placing_definition = container_definition_ensure(request.placing_container);
    const std::uint32_t placed_definition = container_definition_ensure(placed);
    return placement_record_create({placing_definition, placed_definition, request.matrix,
                                    /*group=*/0, request.name, /*value=*/0, PLACEMENT_SHOWN});
}
