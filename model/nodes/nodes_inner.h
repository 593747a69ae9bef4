// Inside the model nodes: what the dispatch tables chose for a definition, by row of the schema of
// definition classes, so that the choice can be seen apart from the routine it names (several
// choices name the same least routine until their feature modules are built).
#pragma once

#include <cstdint>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

namespace nodes_inner {

// The row of the schema whose own routine was chosen (for the parameter and relation getters the
// row of their own tables; rows that share a routine answer the first row of their share), or
// one of these.
constexpr std::int32_t CHOSE_DEFAULT = 0;
constexpr std::int32_t CHOSE_WITHOUT_DEFINITION = -1;  // the creation of a node without one
constexpr std::int32_t CHOSE_NONE = -2;                // no routine: the getter answers null
// The references collectors chosen by a node's type name: a copy, a pattern member (whose
// collector rows 28 and 29 share), an entity list, a group head.
constexpr std::int32_t CHOSE_COPY_NAME = -3;
constexpr std::int32_t CHOSE_SHARED_R1 = -4;
constexpr std::int32_t CHOSE_LIST_NAME = -5;
constexpr std::int32_t CHOSE_GROUP_HEAD = -6;
// A relation definition: the class's own relation-record handler.
constexpr std::int32_t CHOSE_RELATION = -7;
struct dispatch_choice {
    std::int32_t row;  // a schema row (DEFINITION_ROW_SOLID_FEATURE for the family) or the above
    char variant;      // the variant character that chose among a row's routines, else 0
};
dispatch_choice definition_create_choice(const persistent_object* definition, char variant);
dispatch_choice definition_evaluator_choice(const persistent_object* node);
dispatch_choice definition_evaluator2_choice(const persistent_object* node);
dispatch_choice definition_children_choice(const persistent_object* node);
dispatch_choice definition_references_choice(const persistent_object* node);
dispatch_choice parameter_handler_choice(const persistent_object* definition);
dispatch_choice parameter_evaluator_choice(const persistent_object* node);
dispatch_choice reference_handler_a_choice(const persistent_object* target);
dispatch_choice reference_handler_b_choice(const persistent_object* record);
dispatch_choice relation_kind_choice(const persistent_object* record);

}  // namespace nodes_inner

namespace nodes_inner {

// An object list whose cell is a word of the holder: the payload appended, or removed when the
// list holds it (the holder's write barrier taken first).
void holder_list_append(persistent_object* holder, std::int32_t word, persistent_object* payload);
void holder_list_remove(persistent_object* holder, std::int32_t word, persistent_object* payload);

}  // namespace nodes_inner

namespace nodes_inner {

// An item of a definition's item list gives up the entities of its value block (word 6): their
// fixed reference rows are collected, status bit 2 cleared, and they go to the current working
// set; then the item is deleted (it stays in the list: the caller unlinks or deletes the list).
void definition_item_release(persistent_object* item);
// A new array (mem_free) of the handles, null when there are none.
std::uint32_t* handles_array(const std::vector<std::uint32_t>& values);

}  // namespace nodes_inner

namespace nodes_inner {

// The link objects on an entity: its one-ended links, or its two-ended ones.
std::vector<persistent_object*> entity_links(std::uint32_t entity, bool two_ended);
// Whether the object is a model node (a null object is none).
bool object_is_model_node(const persistent_object* object);
// The model nodes attached to an entity, newest first; local_only: those of the current model
// alone.
std::vector<persistent_object*> entity_attached_nodes(std::uint32_t entity, bool local_only);
// The members of a list entity's member list, in row order (none for another entity).
std::vector<std::uint32_t> list_entity_members(std::uint32_t list);
// The faces of the body that carry a link record of (node, slot), in the kernel's order.
std::vector<kernel_tag> link_candidates_in(kernel_tag body, std::uint32_t node_handle,
                                           std::int32_t slot);
// The body an identity names for the node: the node's identity in that identity
// (node_identity_for_context), else the identity with that value, then the body it was made on;
// 0 when the identity is 0 or names no live body.
kernel_tag identity_body_for_node(persistent_object* node, std::int32_t identity);
// The tags as a new array (mem_free; null when none) and their number.
void kernel_tags_answer(const std::vector<kernel_tag>& tags, kernel_tag** array_out,
                        std::int32_t* count_out);

// The members of an object set (none for a null set), in the set's order.
std::vector<persistent_object*> objset_members(persistent_object* set);
// The objects related to an item (a group's members and those of the groups its heads head).
std::vector<persistent_object*> related_objects(persistent_object* item);

}  // namespace nodes_inner
