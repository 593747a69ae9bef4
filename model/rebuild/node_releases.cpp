// What a node gives up when it goes: its place in the model's lists of outline and axis nodes,
// and its entity.
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/node_utilities.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"

namespace {

// The list head is a word inside the model record and the removal may rewrite it, so the barrier
// on the model has to come first.
void list_leave(persistent_object* model, std::int32_t word, persistent_object* node) {
    object_barrier(model);
    object_list_find_remove(/*predicate=*/nullptr, node, &object_words(model)[word]);
}

}  // namespace

// A null node is ignored. Without a current model the two list removals are skipped, but the
// entity is still released. The two type tests are independent, so a type name containing both
// texts leaves both lists.
void node_entity_release(persistent_object** node, const void*) {
    persistent_object* released = *node;
    if (released == nullptr) return;
    persistent_object* model = session_current_model_get();
    if (model != nullptr && node_type_contains(released, type_text_outline))
        list_leave(model, MODEL_RECORD_OBJECTS_E, released);
    if (model != nullptr && node_type_contains(released, type_text_l))
        list_leave(model, MODEL_RECORD_OBJECTS_F, released);
    const entity_tag entity = object_word(released, MODEL_NODE_ENTITY);
    if (entity != 0) {
        entity_release(&entity);
        set_member_add_wrap(&entity);
    }
    // The barriers come before the handle is cleared, and the definition is covered only when the
    // node has one. The handle is cleared last because the release above works on the value read
    // from it.
    object_barrier(released);
    if (persistent_object* definition = object_at(object_word(released, NODE_DEFINITION)))
        object_barrier(definition);
    object_word_set(released, MODEL_NODE_ENTITY, 0);
}
