// Opening a model regenerates what its class modules can rebuild: the nodes left without a body or
// with their chain set go on the session's start list and are regenerated from there.
#include "services/model_data/model_open_regeneration.h"

#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "objdb/class_op_bound.h"
#include "objdb/class_ops.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "entitydb/session.h"
#include "services/objstore/objstore_modelfile.h"

static bool needs_regeneration(persistent_object* node) {
    if (node_is_live(node) == 0) return false;
    if (object_word(node, MODEL_NODE_RESULT) != 0 && node_chain_flag_is_clear(node) != 0)
        return false;
    return class_op_bound(node, NODE_OPERATION_EVALUATE) != 0 &&
           class_op_bound(node, NODE_OPERATION_REBUILD) != 0;
}

// The model record of the container the restore made current; null when it keeps none.
static persistent_object* opened_model_record() {
    const persistent_object* model_file = model_file_record_of(current_container());
    if (model_file == nullptr) return nullptr;
    return model_record_of_handle(object_words(model_file)[MODEL_FILE_MODEL_RECORD]);
}

static std::int32_t regenerate_current_model(persistent_object* session) {
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return 0;
    std::uint32_t* start = &object_words(session)[SESSION_START_LIST];
    object_barrier(session);
    object_list_delete_all(start);
    for (persistent_object* node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
         node != nullptr; node = object_at(object_word(node, MODEL_NODE_NEXT)))
        if (needs_regeneration(node)) object_list_append(node, start);
    if (*start == 0) return 0;
    std::int32_t status = 0;
    const bool finished = guard_jump([&] {
        regeneration_message_flag_set(1);
        regeneration_run_start_list(nullptr, 3, &status);
    });
    regeneration_message_flag_set(0);
    if (!finished) {
        status = last_error_code() != 0 ? last_error_code() : REGENERATION_ENDED;
        error_mark_handled();
    }
    object_barrier(session);
    object_list_delete_all(start);
    return status;
}

// The opened model's nodes are regenerated as those of the session's current model; the session's
// current model is then what it was before.
std::int32_t model_open_regenerate() {
    persistent_object* session = session_record_get();
    if (session == nullptr) return 0;
    persistent_object* opened = opened_model_record();
    persistent_object* previous = session_current_model_get();
    if (opened != nullptr) session_current_model_set(opened);
    const std::int32_t status = regenerate_current_model(session);
    if (opened != nullptr) session_current_model_set(previous);
    return status;
}
