// The collectors of referenced nodes and their shared steps (node_collectors.h).
#include "model/features/node_collectors.h"

#include <cstring>
#include <vector>

#include "entitydb/handles.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_transforms.h"
#include "objdb/class_ops.h"
#include "objdb/edge_link_queries.h"
#include "objdb/model_records.h"
#include "services/features/entity_services.h"
#include "model/features/node_references.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/reference_kinds.h"
#include "model/nodes/regeneration.h"
#include "objdb/node_accessors.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "services/features/reference_services.h"

namespace {

// Gathers into an object set the links a model node refers to and the nodes at their ends, and
// removes back-links that lead to nodes later in order. node_collector_by_class picks a collector
// by the class name of the node's definition; the collector finds links in relation records,
// definition words or child lists and passes most of them to link_refs_add. The set belongs to the
// caller, while lists made for one collection are deleted before it returns. The pruning routines
// stand apart: they compare order keys and change the lists of links instead of filling a set.
constexpr std::int32_t COLLECTORS_MODE_ALL = 1;  // the mode the type-name rows collect with

// An end equal to the node is skipped, so a link between the node and a neighbour adds only the
// neighbour.
void collectors_insert_unless_node(persistent_object* node, persistent_object* end,
                                   persistent_object* set) {
    if (end != nullptr && end != node) (void)objset_insert(set, end);
}

void collectors_list_links_add(persistent_object* node, std::uint32_t cell,
                               persistent_object* set) {
    // The walk gets the address of this by-value copy of the list id, so the word it was read from
    // cannot change through it.
    node_list_each(&cell, [&](persistent_object* link) { link_refs_add(node, link, set); });
}

}  // namespace

void link_refs_add(persistent_object* node, persistent_object* link, persistent_object* set) {
    // Callers pass on words that may be empty, so null is accepted here and adds nothing.
    if (link == nullptr) return;
    (void)objset_insert(set, link);
    // The two-ended test comes first and returns. A link of neither class stays in the set by
    // itself, without end nodes.
    if (class_is_a(link->class_id, link_two_ended_class()) != 0) {
        collectors_insert_unless_node(node, object_ref(link, LINK_END_NODE), set);
        collectors_insert_unless_node(node, object_ref(link, LINK_END_NODE_B), set);
        return;
    }
    if (class_is_a(link->class_id, link_one_ended_class()) != 0)
        collectors_insert_unless_node(node, object_ref(link, LINK_END_NODE), set);
}

void relation_refs_collect(persistent_object* node, std::int32_t mode, persistent_object* set) {
    const class_id part_reference = relation_target_class(RELATION_TARGET_C);
    const class_id single_reference = relation_target_class(RELATION_TARGET_F);
    const std::uint32_t records = object_word(node, MODEL_NODE_RELATIONS);
    node_list_each(&records, [&](persistent_object* record) {
        persistent_object* reference = object_ref(record, RELATION_RECORD_REFERENCE);
        if (reference == nullptr) return;
        // A part reference must have exactly this class id, whereas the single reference below is
        // tested with class_is_a.
        if (reference->class_id == part_reference) {
            link_refs_add(node, object_ref(reference, PART_REFERENCE_PLACING_LINK), set);
            persistent_object* link = object_ref(reference, PART_REFERENCE_LINK_A);
            // The second word is only a fallback: when both are filled, just the link of the first
            // is collected.
            if (link == nullptr) link = object_ref(reference, PART_REFERENCE_LINK_B);
            link_refs_add(node, link, set);
            return;
        }
        // Mode 0 ends here, so it collects from part references alone and leaves out the link
        // arrays.
        if (mode == 0 || class_is_a(reference->class_id, single_reference) == 0) return;
        const persistent_object* links = object_ref(reference, SINGLE_REFERENCE_LINKS);
        const std::int32_t count = value_block_count(links);
        for (std::int32_t k = 0; k < count; ++k)
            link_refs_add(node, object_at(value_block_elements(links)[k]), set);
    });
}

void parameter_links_add(persistent_object* node, persistent_object* parameter,
                         persistent_object* set) {
    if (parameter == nullptr || class_is_a(parameter->class_id, parameter_node_class()) == 0)
        return;
    collectors_list_links_add(node, object_word(parameter, PARAMETER_NODE_TWO_ENDED_USERS), set);
    collectors_list_links_add(node, object_word(parameter, PARAMETER_NODE_ONE_ENDED_USERS), set);
}

void node_list_extend_references(const void*, std::int32_t mode, std::uint32_t* list_cell) {
    // The set starts with the elements already listed, so a related node that is in the list is
    // not appended again.
    persistent_object* taken = objset_create(nullptr);
    node_list_each(list_cell, [&](persistent_object* element) {
        if (element != nullptr) (void)objset_insert(taken, element);
    });
    // Appended elements are walked too: the list is read by position while it grows.
    for (std::int32_t k = 0;; ++k) {
        // Head and count are read afresh each round because an append can change both. With A and
        // B listed and A related to C, the count grows from 2 to 3 and k = 2 then visits C. Nodes
        // that refer to each other do not keep the loop going, since a taken node is not appended
        // twice.
        persistent_object* head = object_at(*list_cell);
        if (head == nullptr || k >= static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT)))
            break;
        persistent_object* element = object_list_at(head, k);
        if (element != nullptr) node_references_append(element, mode, taken, list_cell);
    }
    object_delete(taken);
}

void node_refs_relations(persistent_object* node, persistent_object* set) {
    relation_refs_collect(node, COLLECTORS_MODE_ALL, set);
}

void node_refs_owned(persistent_object* node, persistent_object* set) {
    const std::uint32_t owned = object_word(node, MODEL_NODE_INSTANCES);
    persistent_object* head = object_at(owned);
    // Position 0 is read only from a list that has elements; an empty list is treated like a
    // missing one.
    if (head == nullptr || object_word(head, LIST_HEAD_COUNT) == 0) return;
    persistent_object* first = object_list_at(head, 0);
    persistent_object* resolved = nullptr;
    // Only the first instance is followed, and the set receives what it resolves to rather than
    // the list entry.
    object_reference_resolve(&first, &resolved);
    if (resolved != nullptr) (void)objset_insert(set, resolved);
}

void node_refs_relation_links(persistent_object* node, persistent_object* set) {
    std::uint32_t two_ended = 0;
    std::uint32_t one_ended = 0;
    std::int32_t status = 0;
    node_relation_links(node, &two_ended, &one_ended, &status);
    collectors_list_links_add(node, two_ended, set);
    collectors_list_links_add(node, one_ended, set);
    // Both lists were filled for this call through local cells, so they are deleted once their
    // links are in the set.
    object_list_delete_all(&two_ended);
    object_list_delete_all(&one_ended);
}

// Gives classes that add nothing a collector of their own, so that the lookup answers non-null for
// them, unlike for a class without a row.
void node_refs_none(persistent_object*, persistent_object*) {}

// ---- Collectors of the definition classes ----------------------------------------------------

namespace {

persistent_object* collectors_definition(const persistent_object* node) {
    return object_ref(node, NODE_DEFINITION);
}

// link_refs_add over the object list in the definition's word.
void collectors_definition_list(persistent_object* node, std::int32_t word,
                                persistent_object* set) {
    const persistent_object* definition = collectors_definition(node);
    // The word index is checked against the definition's own size: word 3 needs a word_count of at
    // least 4, and a shorter definition adds nothing.
    if (definition == nullptr || static_cast<std::uint32_t>(word) >= definition->word_count) return;
    collectors_list_links_add(node, object_word(definition, word), set);
}

// link_refs_add over the entries of the object block in the definition's word.
void collectors_definition_array(persistent_object* node, std::int32_t word,
                                 persistent_object* set) {
    const persistent_object* definition = collectors_definition(node);
    if (definition == nullptr || static_cast<std::uint32_t>(word) >= definition->word_count) return;
    const persistent_object* array = object_ref(definition, word);
    const std::int32_t count = value_block_count(array);
    for (std::int32_t k = 0; k < count; ++k)
        link_refs_add(node, object_at(value_block_elements(array)[k]), set);
}

// The parameter links of the parameter object in the definition's word.
void collectors_parameter_word(persistent_object* node, std::int32_t word, persistent_object* set) {
    const persistent_object* definition = collectors_definition(node);
    if (definition == nullptr || static_cast<std::uint32_t>(word) >= definition->word_count) return;
    parameter_links_add(node, object_ref(definition, word), set);
}

// Compares the whole name, case included. The definition must not be null, because its class id is
// read here.
bool collectors_class_is(const persistent_object* definition, const char* name) {
    return std::strcmp(class_name(definition->class_id), name) == 0;
}

// Pairs a definition class name with its collector. The search runs from the top and takes the
// first equal name; a derived class does not match the row of its base.
struct CollectorRow {
    const char* class_name;  // a definition class, defined by its class module
    node_collector_fn collector;
};
// The body rows lead to collectors that also read one definition word, chosen by class. Moving a
// class to another row therefore means checking the word choice in node_refs_body_a,
// node_refs_body_b or node_refs_body_c as well.
constexpr CollectorRow collector_rows[] = {
    {"centre_value_def", node_refs_resolved},
    {"edge_pair_def", node_refs_word3_list},
    {"normal_offset_def_b", node_refs_word3_list},
    {"normal_offset_def_a", node_refs_offset},
    {"extreme_angle_def", node_refs_word7_list},
    {"service_def_d", node_refs_none},
    {"service_def_c", node_refs_none},
    {"service_def_b", node_refs_none},
    {"service_def_a", node_refs_none},
    {"inert_definition_a", node_refs_none},
    {"inert_definition_b", node_refs_none},
    {"body_def_15", node_refs_relations},
    {"body_def_12", node_refs_body_a},
    {"body_def_13", node_refs_body_a},
    {"body_def_14", node_refs_body_a},
    {"body_def_9", node_refs_body_b},
    {"body_def_10", node_refs_body_b},
    {"body_def_11", node_refs_body_b},
    {"body_def_6", node_refs_relations},
    {"body_def_7", node_refs_relations},
    {"body_def_8", node_refs_relations},
    {"body_def_1", node_refs_body_c},
    {"body_def_2", node_refs_body_c},
    {"body_def_3", node_refs_body_c},
    {"body_def_4", node_refs_body_c},
    {"body_def_5", node_refs_body_c},
    {"referenced_node_def", node_refs_referenced_node},
    {"module_class_10", node_refs_relations},
    {"module_class_16", node_refs_word1_array},
    {"offset_frame_def", node_refs_word2_array},
    {"placement_values_def_3", node_refs_owned},
    {"placement_values_def_4", node_refs_owned},
};

// The order key of a node (unset keys are negative and come first).
std::int32_t collectors_order_key(const persistent_object* node) {
    // A null node counts as key 0. The cast makes a stored 0xFFFFFFFF read as -1, which sorts
    // before 0; an unsigned comparison would put it last.
    return node == nullptr ? 0 : static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY));
}

void collectors_list_remove(persistent_object* holder, std::int32_t word,
                            persistent_object* payload) {
    // The removal may change the list word, so it works on a copy, and the holder's word is set
    // only if the value differs. Callers put object_barrier on the holder first.
    std::uint32_t cell = object_word(holder, word);
    object_list_find_remove(nullptr, payload, &cell);
    if (object_word(holder, word) != cell) object_word_set(holder, word, cell);
}

}  // namespace

void node_refs_resolved(persistent_object* node, persistent_object* set) {
    persistent_object* definition = collectors_definition(node);
    if (definition == nullptr) return;
    std::uint32_t list = 0;
    // The definition, not the node, is resolved here. The result is a local list that is deleted
    // after its links are added.
    node_ref_resolve(definition, &list);
    collectors_list_links_add(node, list, set);
    object_list_delete_all(&list);
}

void node_refs_word3_list(persistent_object* node, persistent_object* set) {
    collectors_definition_list(node, 3, set);
}

void node_refs_word7_list(persistent_object* node, persistent_object* set) {
    collectors_definition_list(node, 7, set);
}

void node_refs_offset(persistent_object* node, persistent_object* set) {
    collectors_definition_list(node, 3, set);
    persistent_object* owner = nullptr;
    // The first object in the order of the node's group is inserted directly. There is no
    // comparison with the node here, unlike in link_refs_add.
    object_group_owner_get(node, &owner);
    persistent_object* first = nullptr;
    if (owner != nullptr) object_group_first_in_order(owner, &first);
    if (first != nullptr) (void)objset_insert(set, first);
    const std::uint32_t children = object_word(node, MODEL_NODE_CHILDREN);
    node_list_each(&children, [&](persistent_object* link) {
        // Only one-ended child links count. What their slot handle names goes into the set alone,
        // without the end nodes that link_refs_add would bring.
        if (link == nullptr || class_is_a(link->class_id, link_one_ended_class()) == 0) return;
        persistent_object* named = handle_to_object(object_word(link, LINK_ONE_SLOT));
        if (named != nullptr) (void)objset_insert(set, named);
    });
}

void node_refs_body_a(persistent_object* node, persistent_object* set) {
    relation_refs_collect(node, COLLECTORS_MODE_ALL, set);
    const persistent_object* definition = collectors_definition(node);
    // body_def_14 has its parameter in word 7, the other two classes with this collector in word
    // 8. Without a definition the choice has no effect, since collectors_parameter_word then
    // returns at once.
    const bool last = definition != nullptr && collectors_class_is(definition, "body_def_14");
    collectors_parameter_word(node, last ? 7 : 8, set);
}

void node_refs_body_b(persistent_object* node, persistent_object* set) {
    relation_refs_collect(node, COLLECTORS_MODE_ALL, set);
    // The three classes with this collector share word 6, so no class test is needed.
    collectors_parameter_word(node, 6, set);
}

void node_refs_body_c(persistent_object* node, persistent_object* set) {
    relation_refs_collect(node, COLLECTORS_MODE_ALL, set);
    const persistent_object* definition = collectors_definition(node);
    if (definition == nullptr) return;
    // The start value holds for each class not tested below: body_def_1 keeps 12, body_def_5 gets
    // 11 and body_def_2 gets 13. A further class given this collector would read word 12 unless it
    // gets a test of its own.
    std::int32_t word = 12;  // body_def_1 and body_def_3
    if (collectors_class_is(definition, "body_def_4") ||
        collectors_class_is(definition, "body_def_5"))
        word = 11;
    else if (collectors_class_is(definition, "body_def_2"))
        word = 13;
    collectors_parameter_word(node, word, set);
}

void node_refs_word1_array(persistent_object* node, persistent_object* set) {
    collectors_definition_array(node, 1, set);
}

void node_refs_word2_array(persistent_object* node, persistent_object* set) {
    collectors_definition_array(node, 2, set);
}

// Only fixes the mode, so that the solid features' own routine fits the node_collector_fn
// signature.
void node_refs_solid(persistent_object* node, persistent_object* set) {
    solid_feature_dependents_to_set(node, COLLECTORS_MODE_ALL, set);
}

void node_refs_referenced_node(persistent_object* node, persistent_object* set) {
    relation_refs_collect(node, COLLECTORS_MODE_ALL, set);
    persistent_object* target = nullptr;
    node_resolve_reference(node, &target);
    if (target == nullptr) return;
    const persistent_object* parents = object_ref(target, MODEL_NODE_PARENTS);
    const std::uint32_t parent_count =
        parents == nullptr ? 0u : object_word(parents, LIST_HEAD_COUNT);
    // A node whose parents word is 0 stops here if its target has several parents: with 2 the
    // target's references are left out, with 0 or 1 they are collected. A node with a parents list
    // goes on whatever the target's count.
    if (object_word(node, MODEL_NODE_PARENTS) == 0 && parent_count > 1) return;
    (void)class_op_call_03(target, COLLECTORS_MODE_ALL, set);
}

node_collector_fn node_collector_by_class(const persistent_object* node) {
    const persistent_object* definition = collectors_definition(node);
    if (definition == nullptr) return nullptr;
    // Tested before the table, so a solid feature gets this collector even if its definition class
    // has a row.
    if (node_is_solid_feature(node) != 0) return node_refs_solid;
    for (const CollectorRow& row : collector_rows)
        if (collectors_class_is(definition, row.class_name)) return row.collector;
    return nullptr;
}

// ---- Pruning ------------------------------------------------------------------------------------

persistent_object* node_backlinks_prune_pairs(persistent_object* node) {
    const std::int32_t key = collectors_order_key(node);
    persistent_object* last = nullptr;
    const std::uint32_t children = object_word(node, MODEL_NODE_CHILDREN);
    node_list_each(&children, [&](persistent_object* link) {
        if (link == nullptr || class_is_a(link->class_id, link_one_ended_class()) == 0) return;
        // Set before the slot is looked at, so the answer may be a link whose slot names nothing
        // or which was not pruned.
        last = link;
        persistent_object* pair = handle_to_object(object_word(link, LINK_ONE_SLOT));
        if (pair == nullptr || class_is_a(pair->class_id, link_two_ended_class()) == 0) return;
        for (const std::int32_t end_word : {LINK_END_NODE, LINK_END_NODE_B}) {
            // Only a strictly later end counts: for a node with key 5, an end with key 5 changes
            // nothing and one with key 6 prunes. The first later end is enough, and the return
            // below leaves this link's step only; the walk goes on with the next child.
            if (!(key < collectors_order_key(object_ref(pair, end_word)))) continue;
            object_barrier(pair);
            // Node and child link stand in two separate back-lists of the pair, and both entries
            // must go together.
            collectors_list_remove(pair, LINK_TWO_REFERRERS, node);
            collectors_list_remove(pair, LINK_TWO_SLOT_USERS, link);
            return;
        }
    });
    return last;
}

void node_backlinks_prune_offset(persistent_object* node) {
    const std::int32_t key = collectors_order_key(node);
    std::vector<persistent_object*> detached;
    const std::uint32_t children = object_word(node, MODEL_NODE_CHILDREN);
    node_list_each(&children, [&](persistent_object* link) {
        if (link == nullptr || class_is_a(link->class_id, link_one_ended_class()) == 0) return;
        persistent_object* named = handle_to_object(object_word(link, LINK_ONE_SLOT));
        if (named == nullptr || class_is_a(named->class_id, link_one_ended_class()) == 0) return;
        if (!(key < collectors_order_key(object_ref(named, LINK_END_NODE)))) return;
        object_barrier(named);
        // The link leaves the back-list of the named link now; its own detaching waits until the
        // walk is over.
        collectors_list_remove(named, LINK_ONE_SLOT_USERS, link);
        detached.push_back(link);
    });
    // Detached after the walk: a detach takes the link out of the list being walked.
    for (persistent_object* link : detached) link_object_detach(&link);
    std::vector<persistent_object*> unlinked;
    // Read only after the detaches above, so the second walk starts from the list as they left it.
    const std::uint32_t two_ended = object_word(node, MODEL_NODE_TWO_ENDED);
    node_list_each(&two_ended, [&](persistent_object* link) {
        if (link == nullptr || class_is_a(link->class_id, link_two_ended_class()) == 0) return;
        std::int32_t ends[5] = {};
        object_get_links(link, ends);
        // Of the five words only the first two are used, as the ids of the end nodes.
        const persistent_object* first = object_at(static_cast<std::uint32_t>(ends[0]));
        const persistent_object* second = object_at(static_cast<std::uint32_t>(ends[1]));
        // One later end is enough: for key 5, ends with keys 3 and 8 unlink the link, while ends
        // with keys 3 and 5 keep it.
        if (key < collectors_order_key(first) || key < collectors_order_key(second))
            unlinked.push_back(link);
    });
    // The links were only noted during the walk, so that unlinking cannot disturb the list while
    // it is read.
    for (persistent_object* link : unlinked) object_unlink_relations(&link);
}
