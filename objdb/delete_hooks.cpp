// What goes with a model node or a parameter node when the store deletes it: the definition
// record that only it names (a table definition with its rows). The routines are kept by name
// with the store and bound to their classes at start-up, so that every path that deletes a node
// (a model unloaded, a node removed, a rollback) leaves no definition behind.
#include "objdb/delete_hooks.h"

#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "objdb/containers.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/parameter_tables.h"

using objdb_inner::word_object;

namespace {
constexpr const char* MODEL_NODE_DELETE_HOOK = "model_node_delete_hook";
constexpr const char* PARAMETER_NODE_DELETE_HOOK = "parameter_node_delete_hook";
constexpr const char* RELATION_RECORD_DELETE_HOOK = "relation_record_delete_hook";
constexpr const char* LINK_DELETE_HOOK = "link_delete_hook";

// A table definition's rows, each a model item of the definition, and the list that holds them.
void table_rows_delete(persistent_object* definition) {
    std::uint32_t rows = object_word(definition, TABLE_DEFINITION_ROWS);
    if (rows == 0) return;
    for (persistent_object* element = word_object(object_at(rows), LIST_HEAD_FIRST);
         element != nullptr; element = word_object(element, LIST_ELEMENT_NEXT)) {
        persistent_object* row = word_object(element, LIST_ELEMENT_PAYLOAD);
        if (row != nullptr && object_is_valid(row) != 0 && object_owner(row) == definition)
            object_delete(row);
    }
    object_list_delete_all(&rows);
    object_word_set(definition, TABLE_DEFINITION_ROWS, 0);
}

// The definition in the word, unless another node (the node's partner) names it too.
void definition_delete(persistent_object* node, std::int32_t word) {
    persistent_object* definition = word_object(node, word);
    if (definition == nullptr || object_is_valid(definition) == 0) return;
    const persistent_object* partner = word_object(node, MODEL_NODE_PARTNER);
    if (partner != nullptr && object_is_valid(partner) != 0 &&
        object_word(partner, word) == object_id(definition))
        return;
    if (class_is_a(definition->class_id, table_definition_class()) != 0)
        table_rows_delete(definition);
    object_word_set(node, word, 0);
    object_delete(definition);
}
// The object named in the word, unless the store has deleted it already (a whole model going).
void referenced_delete(persistent_object* object, std::int32_t word) {
    persistent_object* named = word_object(object, word);
    object_word_set(object, word, 0);
    if (named != nullptr && object_is_valid(named) != 0) object_delete(named);
}

void hook_bind(class_id cls, const char* name) {
    if (cls != CLASS_NONE && class_named_callback(cls, CLASS_HOOK_DELETE) == nullptr)
        class_bind_named_callback(cls, CLASS_HOOK_DELETE, name);
}
}  // namespace

void relation_record_delete_hook(persistent_object* record) {
    referenced_delete(record, RELATION_RECORD_REFERENCE);
    referenced_delete(record, RELATION_RECORD_PLACEMENT);
}

void link_delete_hook(persistent_object* link) {
    std::uint32_t relations = object_word(link, LINK_RELATIONS);
    if (relations == 0) return;
    if (object_is_valid(object_at(relations)) != 0) object_list_delete_all(&relations);
    object_word_set(link, LINK_RELATIONS, 0);
}

void relation_record_delete_hook_bind(class_id cls) {
    hook_bind(cls, RELATION_RECORD_DELETE_HOOK);
}
void link_delete_hook_bind(class_id cls) {
    hook_bind(cls, LINK_DELETE_HOOK);
}

void model_node_delete_hook(persistent_object* node) {
    definition_delete(node, NODE_DEFINITION);
}

void parameter_node_delete_hook(persistent_object* node) {
    definition_delete(node, PARAMETER_NODE_DEFINITION);
}

void object_class_callbacks_register() {
    named_callback_register(MODEL_NODE_DELETE_HOOK, model_node_delete_hook);
    named_callback_register(PARAMETER_NODE_DELETE_HOOK, parameter_node_delete_hook);
    named_callback_register(RELATION_RECORD_DELETE_HOOK, relation_record_delete_hook);
    named_callback_register(LINK_DELETE_HOOK, link_delete_hook);
    class_bind_named_callback(model_node_class(), CLASS_HOOK_DELETE, MODEL_NODE_DELETE_HOOK);
    // The parameter nodes' class comes with the module that defines them.
    if (const class_id parameters = parameter_node_class(); parameters != CLASS_NONE)
        class_bind_named_callback(parameters, CLASS_HOOK_DELETE, PARAMETER_NODE_DELETE_HOOK);
}
