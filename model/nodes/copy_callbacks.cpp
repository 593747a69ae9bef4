// The copy callback of definition records that remaps the one slot list their class gives.
#include "model/features/feature_handlers.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/node_predicates.h"
#include "services/shared/model_services.h"

namespace {

// The slot position the store gives for a class: its place in the store's class table.
std::int32_t class_slot_position(class_id cls) {
    return static_cast<std::int32_t>(cls);
}

}  // namespace

void definition_copy_remap_by_class_b(persistent_object* record, persistent_object* object,
                                      persistent_object* copy_map) {
    if (record == nullptr || object == nullptr) return;
    const std::int32_t position = class_slot_position(record->class_id);
    if (position < 0 || position >= class_word_count(object->class_id)) return;
    definition_slots_remap(record, object, 1, &position, 0, copy_map);
}

void copy_callback_register_c() {
    handler_register_b(copy_remap_by_class_name.text, definition_copy_remap_by_class_b);
}
