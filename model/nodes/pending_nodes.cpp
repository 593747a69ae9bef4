// The model layer until its modules are built.
#include "model/nodes/item_registry.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_testing.h"
#include "model/nodes/reference_ends.h"
#include "model/nodes/regeneration.h"
#include "model/nodes/upgrade_hooks.h"

#include "access/access.h"
#include "archive/archive.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"

// No pattern rows' node lists exist yet.
void node_list_by_type_count(persistent_object*, std::int32_t* count_out) {
    *count_out = 0;
}
void node_list_by_type_get(persistent_object*, std::int32_t* count_out, std::uint32_t** array_out) {
    *count_out = 0;
    *array_out = nullptr;
}

// No stored record becomes a node yet: a restored model's records stay as read.
void restored_records_convert(std::uint32_t, std::int32_t) {}

// The rows of partial restores: the reference rows of type 67 and the successor and list elements
// of type 62 are model-node layouts; no such node is built, so none has rows.
std::vector<std::uint32_t> reference_rows_of_67(std::uint32_t) {
    return {};
}
std::uint32_t entity_successor_of(std::uint32_t) {
    return 0;
}
std::vector<std::uint32_t> entity_list_elements_of(std::uint32_t) {
    return {};
}

// No parameter node exists yet, and no relation reference kind says which of its words name
// related objects: a record of a bound test class (a model item) holds the objects of the words
// after the item's chain words; a relation record of the system's own class holds none.
static constinit struct { class_id parameter_node = CLASS_NONE; } node_classes_bound;
void parameter_node_class_bind(class_id cls) {
    node_classes_bound.parameter_node = cls;
}
class_id parameter_node_class() {
    return node_classes_bound.parameter_node;
}
static std::int32_t bound_record_objects(persistent_object* record, persistent_object** out) {
    std::int32_t count = 0;
    constexpr std::int32_t first_held = ITEM_NEXT + 1;
    for (std::int32_t word = first_held; word < first_held + NODE_HELD_OBJECTS; ++word)
        if (persistent_object* held = object_at(object_word(record, word))) out[count++] = held;
    return count;
}
std::int32_t node_subrecord_values(persistent_object* record, persistent_object** out) {
    if (record->class_id == class_by_name("relation_record")) return 0;
    return bound_record_objects(record, out);
}
std::int32_t node_expr_children(persistent_object* node, persistent_object** out) {
    return bound_record_objects(node, out);
}
static void bound_record_objects_set(persistent_object* record, persistent_object* const* values,
                                     std::int32_t count) {
    std::int32_t at = 0;
    constexpr std::int32_t first_held = ITEM_NEXT + 1;
    for (std::int32_t word = first_held; word < first_held + NODE_HELD_OBJECTS && at < count; ++word)
        if (object_at(object_word(record, word)) != nullptr)
            object_word_set(record, word, object_id(values[at++]));
}
void relation_values_set(persistent_object* record, persistent_object* const* values,
                         std::int32_t count) {
    if (record->class_id == class_by_name("relation_record")) return;
    bound_record_objects_set(record, values, count);
}
void parameter_inputs_set(persistent_object* node, persistent_object* const* values,
                          std::int32_t count) {
    bound_record_objects_set(node, values, count);
}

// The parallel link lists of argument links are not kept yet: no reference end pairs with a node.
void node_reference_end_find(persistent_object*, persistent_object*, std::int32_t,
                             std::int32_t out[2]) {
    out[0] = 0;
    out[1] = 0;
}
