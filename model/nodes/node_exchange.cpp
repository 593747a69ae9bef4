// What a node's kind keeps outside its definition, and the exchange of two nodes' contents: the
// removal of a node's kind-dependent data, the swap of everything two nodes hold, the move of
// the entities' attachments from one node to another, and the item records among a node's
// related objects.
#include "app/nodes.h"
#include "archive/restore.h"
#include "entitydb/attachments.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"

namespace {

constexpr std::int32_t ATTACH = 1;
constexpr std::int32_t DETACH = 2;
constexpr std::int32_t ROW_58_ENTRIES_WORD = 1;  // value block of the entities it attached to

class_id exchange_definition_class(const persistent_object* node) {
    const persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
    return definition == nullptr ? CLASS_NONE : definition->class_id;
}
bool is_entity_list_definition(class_id cls) {
    return cls != CLASS_NONE && class_is_a(cls, definition_class(DEFINITION_ROW_ENTITY_LIST)) != 0;
}

// The bytes of the flags word that a swap exchanges: the one after the mark, and the chain flag.
constexpr std::uint32_t SWAPPED_FLAG_BYTES = 0x00FFFF00u;

void words_swap(persistent_object* a, persistent_object* b, std::int32_t word) {
    const std::uint32_t held = object_word(a, word);
    object_word_set(a, word, object_word(b, word));
    object_word_set(b, word, held);
}

}  // namespace

void node_definition_remove(persistent_object* node) {
    const class_id cls = exchange_definition_class(node);
    const std::int32_t row = cls == CLASS_NONE ? 0 : definition_row_of(cls);
    const std::uint32_t handle = object_to_handle(node);
    if (row == 59) {
        node_kind_removal(node);
        return;
    }
    if (fixed_text_within(node_type_name_get(node), type_text_entity_list)) {
        node_entity_list_attach(DETACH, node, handle);
        return;
    }
    if (row == 58) {
        const persistent_object* entries = object_at(
            object_word(object_at(object_word(node, NODE_DEFINITION)), ROW_58_ENTRIES_WORD));
        const std::int32_t count = value_block_count(entries);
        for (std::int32_t k = 0; k < count; ++k) {
            const std::uint32_t entity = value_block_elements(entries)[k];
            if (attachment_has(handle, entity) != 0) attachment_remove(handle, entity);
        }
        return;
    }
    const bool solid = cls != CLASS_NONE && class_is_solid_feature(cls) != 0;
    if (row == 6 || solid || is_entity_list_definition(cls)) {
        const persistent_object* model = object_owner(node);
        if (model == nullptr ||
            entity_flags_has_100080(object_word(model, MODEL_RECORD_NUMBER)) == 0)
            return;
        if (row == 6)
            node_entity_lists_attach(DETACH, node, handle);
        else if (solid)
            definition_body_entities_apply(DETACH, 0, node, handle);
        else
            entity_list_entities_apply(DETACH, node, handle);
        return;
    }
    entity_node_tables_remove(handle, 0);
}

void node_contents_swap(persistent_object* a, persistent_object* b) {
    // Each leaves its group before the words the group's set may order by change.
    persistent_object* group_a = object_at(object_word(a, NODE_GROUP_OWNER));
    persistent_object* group_b = object_at(object_word(b, NODE_GROUP_OWNER));
    if (group_a != nullptr) object_group_remove(group_a, a);
    if (group_b != nullptr) object_group_remove(group_b, b);
    for (const std::int32_t word :
         {MODEL_NODE_IDENTITY_TAG, MODEL_NODE_RESULT, MODEL_NODE_ENTITY, MODEL_NODE_SIDE_MODE,
          NODE_ORDER_KEY, MODEL_NODE_SECOND_REFERENCE, MODEL_NODE_OBJECT_REFERENCE,
          MODEL_NODE_CHILDREN, MODEL_NODE_TWO_ENDED, MODEL_NODE_OBJECT_WORD_A,
          MODEL_NODE_OBJECT_WORD_B, MODEL_NODE_RELATED_SET, MODEL_NODE_MEMBER_SET,
          MODEL_NODE_REFERRERS})
        words_swap(a, b, word);
    for (std::int32_t word = NODE_DEFINITION; word <= MODEL_NODE_PARTNER; ++word)
        words_swap(a, b, word);
    const std::uint32_t flags_a = object_word(a, MODEL_NODE_FLAGS);
    const std::uint32_t flags_b = object_word(b, MODEL_NODE_FLAGS);
    object_word_set(a, MODEL_NODE_FLAGS,
                    (flags_a & ~SWAPPED_FLAG_BYTES) | (flags_b & SWAPPED_FLAG_BYTES));
    object_word_set(b, MODEL_NODE_FLAGS,
                    (flags_b & ~SWAPPED_FLAG_BYTES) | (flags_a & SWAPPED_FLAG_BYTES));
    // The type names pass through a copy of their own: the store's text of one is replaced
    // before the other is written.
    const char* name_a = node_type_name_get(a);
    char* kept = name_a == nullptr ? nullptr : mem_strdup(name_a);
    node_type_name_set(a, node_type_name_get(b));
    node_type_name_set(b, kept);
    mem_free(kept);
    if (group_a != nullptr) object_group_add(group_a, b);
    if (group_b != nullptr) object_group_add(group_b, a);
}

void node_entities_rebind(persistent_object* node, persistent_object* other) {
    const char* type_name = node_type_name_get(node);
    if (fixed_text_is(type_name, type_name_t2)) return;
    const std::uint32_t handle = object_to_handle(node);
    const std::uint32_t other_handle = object_to_handle(other);
    if (fixed_text_is(type_name, type_name_t5)) {
        node_entity_lists_attach(DETACH, node, handle);
        node_entity_lists_attach(ATTACH, node, other_handle);
        return;
    }
    const class_id cls = exchange_definition_class(node);
    if (cls == CLASS_NONE || class_is_solid_feature(cls) == 0) return;
    definition_body_entities_apply(DETACH, 0, node, handle);
    definition_body_entities_apply(ATTACH, 0, node, other_handle);
}

std::int32_t node_related_collect(persistent_object* node, persistent_object*** array_out) {
    *array_out = nullptr;
    persistent_object** related = nullptr;
    std::int32_t count = 0;
    (void)node_related_list(node, &related, &count);
    const class_id item_class = item_record_class();
    std::int32_t kept = 0;
    for (std::int32_t k = 0; k < count; ++k)
        if (related[k] != nullptr && item_class != CLASS_NONE &&
            class_is_a(related[k]->class_id, item_class) != 0)
            related[kept++] = related[k];
    for (std::int32_t k = kept; k < count; ++k) related[k] = nullptr;
    if (kept == 0) {
        mem_free(related);
        return 0;
    }
    *array_out = related;
    return kept;
}
