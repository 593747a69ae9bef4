// Dependents reached through the link objects of a node: the objects that refer to the links of
// its reference, the nodes its links' parameter nodes set, the nodes whose links name one of its
// links by slot, the dependent nodes and the users of its links' relation records, and the nodes
// that refer to it by type; and those reached through the entities it shares with other nodes.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "access/accessors.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/nodes/regeneration.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"

// Calls visit on each object of the list in word `list_word` of each link in the node's list cell.
template <typename Visit>
static void links_lists_each(persistent_object* node, std::int32_t links_word,
                             std::int32_t list_word, Visit&& visit) {
    const std::uint32_t links = object_word(node, links_word);
    node_list_each(&links, [&](persistent_object* link) {
        if (link == nullptr) return;
        const std::uint32_t listed = object_word(link, list_word);
        node_list_each(&listed, visit);
    });
}

static void append_unseen(persistent_object* object, std::uint32_t* cell) {
    dependents_append_unseen(object, cell);
}

static std::int32_t link_dependent_order_key(const persistent_object* node) {
    return static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY));
}

std::uint8_t node_is_referenced_node_kind(const persistent_object* node) {
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    return definition != nullptr &&
                   definition_row_of(definition->class_id) == DEFINITION_ROW_REFERENCED_NODE
               ? 1
               : 0;
}

void collect_dependents_of_reference(persistent_object* node, std::uint32_t* cell) {
    persistent_object* reference = object_at(object_word(node, MODEL_NODE_REFERENCE));
    if (reference == nullptr) return;
    links_lists_each(reference, MODEL_NODE_CHILDREN, LINK_ONE_REFERRERS,
                     [&](persistent_object* referrer) { append_unseen(referrer, cell); });
}

void collect_dependents_of_parameters(persistent_object* node, std::uint32_t* cell) {
    auto add_set_node = [&](persistent_object* parameter) {
        if (parameter == nullptr) return;
        append_unseen(object_at(object_word(parameter, MODEL_NODE_PARAMETER_OWNER)), cell);
    };
    links_lists_each(node, MODEL_NODE_CHILDREN, LINK_ONE_PARAMETERS, add_set_node);
    links_lists_each(node, MODEL_NODE_TWO_ENDED, LINK_TWO_PARAMETERS, add_set_node);
}

void collect_dependents_of_child_links(persistent_object* node, std::uint32_t* cell) {
    if (trace_level_get() == 1) return;
    links_lists_each(node, MODEL_NODE_CHILDREN, LINK_ONE_SLOT_USERS, [&](persistent_object* user) {
        if (user != nullptr) append_unseen(object_at(object_word(user, LINK_END_NODE)), cell);
    });
}

void collect_dependents_of_links(persistent_object* node, std::uint32_t* cell) {
    if (trace_level_get() == 1) return;
    const persistent_object* first = node;
    // A follower takes from its two-ended links only the nodes that do not come before it; when
    // it stands for another node, that node's links are the ones followed.
    const bool follower = fixed_text_within(node_type_name_get(node), type_text_p);
    if (follower && node_is_referenced_node_kind(node) != 0)
        if (persistent_object* reference = object_ref(node, MODEL_NODE_REFERENCE)) node = reference;
    key_set* taken = key_set_create();
    auto take = [&](persistent_object* dependent) {
        if (dependent == nullptr || key_set_contains(taken, object_id(dependent)) != 0) return;
        key_set_add(taken, object_id(dependent));
        dependents_append_unseen(dependent, cell);
    };
    links_lists_each(node, MODEL_NODE_TWO_ENDED, LINK_TWO_DEPENDENTS,
                     [&](persistent_object* dependent) {
                         if (follower && dependent != nullptr &&
                             link_dependent_order_key(dependent) < link_dependent_order_key(first))
                             return;
                         take(dependent);
                     });
    links_lists_each(node, MODEL_NODE_CHILDREN, LINK_ONE_DEPENDENTS, take);
    key_set_free(taken);
}

void entity_dependents_append(std::uint32_t entity, std::uint32_t* cell) {
    if (entity != 0) entity_users_into_list(entity, 0, cell);
}

void collect_dependents_of_link_users(persistent_object* node, std::uint32_t* cell) {
    if (trace_level_get() == 1) return;
    if (node_type_is(node, type_name_t6c)) {
        entity_dependents_append(object_word(node, MODEL_NODE_ENTITY), cell);
        return;
    }
    // The users of the relation records that involve the node's links; a user of the given type
    // brings the dependents of its entity too.
    auto users_of = [&](std::int32_t links_word, fixed_text bringing) {
        links_lists_each(node, links_word, LINK_RELATIONS, [&](persistent_object* relation) {
            if (relation == nullptr) return;
            const std::uint32_t users = object_word(relation, RELATION_RECORD_USERS);
            node_list_each(&users, [&](persistent_object* user) {
                if (user == nullptr) return;
                append_unseen(user, cell);
                if (node_type_is(user, bringing))
                    entity_dependents_append(object_word(user, MODEL_NODE_ENTITY), cell);
            });
        });
    };
    users_of(MODEL_NODE_CHILDREN, type_name_t6d);
    users_of(MODEL_NODE_TWO_ENDED, type_name_t6e);
}

// The local model nodes attached to the entity whose type name is one of the names.
static void attached_of_types(std::uint32_t entity, std::initializer_list<fixed_text> names,
                              std::uint32_t* cell) {
    if (entity == 0) return;
    for (persistent_object* attached : nodes_inner::entity_attached_nodes(entity, true))
        for (const fixed_text name : names)
            if (node_type_is(attached, name)) {
                append_unseen(attached, cell);
                break;
            }
}

void collect_dependents_by_attachment(persistent_object* node, std::uint32_t* cell) {
    if (!node_type_is(node, type_name_t11b)) return;
    attached_of_types(object_word(node, MODEL_NODE_ENTITY), {type_name_t8b}, cell);
    const std::uint32_t links = object_word(node, MODEL_NODE_CHILDREN);
    node_list_each(&links, [&](persistent_object* link) {
        if (link == nullptr) return;
        const entity_tag entity = object_word(link, LINK_ONE_MIRROR);
        if (entity_state_if_valid(&entity) == ENTITY_STATE_COMPLETE)
            attached_of_types(entity, {type_name_t8c, type_name_t2b}, cell);
    });
}

void collect_dependents_by_type(persistent_object* node, std::uint32_t* cell) {
    if (trace_level_get() == 1) return;
    if (fixed_text_within(node_type_name_get(node), type_text_o)) {
        persistent_object* reference = object_ref(node, MODEL_NODE_REFERENCE);
        if (reference != nullptr && node_type_is(reference, type_name_t9b)) node = reference;
    }
    auto take = [&](persistent_object* dependent) { append_unseen(dependent, cell); };
    links_lists_each(node, MODEL_NODE_CHILDREN, LINK_ONE_REFERRERS, take);
    links_lists_each(node, MODEL_NODE_TWO_ENDED, LINK_TWO_REFERRERS, take);
    const std::uint32_t referrers = object_word(node, MODEL_NODE_REFERRERS);
    node_list_each(&referrers, [&](persistent_object* referrer) {
        if (nodes_inner::object_is_model_node(referrer)) append_unseen(referrer, cell);
    });
    std::int32_t count = 0;
    std::uint32_t* items = nullptr;
    node_attr_list_get(node, &count, &items);
    for (std::int32_t k = 0; k < count; ++k)
        for (persistent_object* attached : nodes_inner::entity_attached_nodes(items[k], false))
            append_unseen(attached, cell);
    if (items != nullptr) mem_free(items);
}

// The update word of shared updates is the high half of the entity record's handle word: the entity
// database keeps it with the record but never reads it. Taking the record for writing puts the
// barrier on it and refuses an occurrence proxy.
void node_kind200_fixup_clear(const std::uint32_t* entity) {
    persistent_object* record = handle_object(*entity, 0);
    object_words(record)[ENTITY_WORD_HANDLE_VALUE] = entity_record_handle_value(record);
}

void node_kind200_fixup(persistent_object* node) {
    if (!node_type_is(node, type_name_t2c)) return;
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    if (definition == nullptr || definition->word_count <= DEFINITION_RECORD_CODE ||
        object_word(definition, DEFINITION_RECORD_CODE) != RECORD_CODE_SHARED_UPDATE)
        return;
    const auto identity = static_cast<kernel_tag>(object_word(node, MODEL_NODE_IDENTITY_TAG));
    if (identity == 0) return;
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    if (kernel_entity_pair_query(identity, &count, &items) != 0) count = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        std::uint32_t entity = 0;
        if (entity_of_kernel_tag(&items[k], &entity) != 0 && entity != 0)
            node_kind200_fixup_clear(&entity);
    }
    if (items != nullptr) mem_free(items);
}
