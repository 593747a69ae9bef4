// The feature commands in their least form: the solid-feature creation command makes a node of
// the definition it is handed in the current model; the other commands have nothing to do here,
// where no command is typed and nothing is displayed.
#include "services/features/feature_commands.h"

#include "model/nodes/nodes.h"
#include "objdb/model_records.h"

void feature_command_run(std::int32_t, std::int32_t command, std::int32_t, std::int32_t,
                         persistent_object* record, message_code* status) {
    *status = 0;
    if (command != FEATURE_COMMAND_SOLID_CREATE) return;
    persistent_object* model = session_current_model_get();
    if (model == nullptr || record == nullptr) {
        *status = GENERIC_ERROR_CODE;
        return;
    }
    persistent_object* node = nullptr;
    node_create_in_model(model, &node);
    persistent_object* definition = object_copy(record);
    object_word_set(node, NODE_DEFINITION, object_id(definition));
    node_last_created_set(node);
}
