// The nodes of entities and the entities of nodes as the entity lists ask them: members marked by
// the feature services, a node's entities by kind and their nodes, the part-reference links named
// by an entity's node, a node evaluated by its number, and the entity nodes a change refreshes.
#pragma once

#include <cstdint>

#include "entitydb/handles.h"
#include "services/objstore/objstore.h"

// Whether a list entity has a member that the feature services mark: mode 1 asks for a nonzero
// value, other modes for a value with an entity node. 0 for another entity.
std::uint8_t entity_list_has_marked_member(std::int32_t mode, const entity_tag* list);
// The node's body entities of code 8, the reference rows of the entries of a pattern node's
// list and the kernel-body references of a datum node, each once, as a new array (mem_free;
// null and 0 when none); kind 2 keeps only the entities that have a node.
constexpr std::int32_t NODE_ENTITIES_WITH_NODES = 2;
void node_entities_of_kind(std::int32_t kind, persistent_object* node, std::int32_t* count_out,
                           entity_tag** array_out);
// The handles of the nodes of the node's entities of kind 2, each once, as a new array.
void node_entity_list_kind2(persistent_object* node, std::int32_t* count_out,
                            std::uint32_t** array_out);
// The usable members of a list entity whose node is no feature, as a new array (null when none).
void entity_list_members_other(entity_tag list, std::int32_t* count_out, entity_tag** array_out);
// The nodes that use other (its links' nodes and its users of kind 1) and stand before the node
// of the entity are moved after it; out 1 when the move is refused.
void node_users_reorder(const entity_tag* entity, const entity_tag* other, std::int32_t* out);
// The kernel reference of the link of the part reference named by the entity's node (0, and the
// answer 0, when the entity has no list entry; answer 1 for no reference, 2 for one). The second
// form reads the part reference's second link and answers its slot when it has no reference.
std::int32_t entity_relation_reference(entity_tag entity, persistent_object** node_out,
                                       std::int32_t* reference_out);
std::int32_t entity_relation_reference_or_slot(entity_tag entity, persistent_object** node_out,
                                               std::int32_t* value_out);
// The current model's node whose number (its result word) is the number, evaluated; its result
// word takes the result. *err the evaluation's status, or the generic error when no node has
// the number.
std::int32_t node_evaluate_by_number(std::int32_t number, std::int32_t* err);
// The node of the entity's number and the nodes linked to the entity get their entity nodes.
void entity_node_refresh(entity_tag entity);

