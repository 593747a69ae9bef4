// The entities of a feature node seen from the rebuild: the entity node a node's data entity
// takes for change notices, the relation records that name a node's part references, the
// entities of a node's bodies or lists by code, and the kernel-body references of a datum node.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Attaches the entity node of the node's handle, with no payload, so that a change of the node
// reaches its users.
void node_data_entity_attach(persistent_object* node);

// The node's relation records in list order: kind 1 finds the first whose referenced object is a
// part reference; kind 2 the first whose referenced object is not, and, when other is given,
// whose referenced object's word 4 is other. Both out values null when none (and for other
// kinds). A node of the pattern kind whose reference node is a reference node is searched
// through that node.
constexpr std::int32_t RELATION_RECORDS_OF_PART_REFERENCES = 1;
constexpr std::int32_t RELATION_RECORDS_OF_OTHER_OBJECTS = 2;
void node_relation_record_find(persistent_object* node, std::int32_t kind, persistent_object* other,
                               persistent_object** object_out, persistent_object** record_out);

// The node's relation records (the same node choice) that are not part references and whose
// referenced object's owner (its word 4) still has a live entity in the entity database: their
// number, the last such entity (0 when none), the last record examined and that record's
// referenced object (null when the node has no records).
std::int32_t node_relations_live_count(persistent_object* node, std::uint32_t* entity_out,
                                       persistent_object** record_out,
                                       persistent_object** object_out);

// A snapshot of the node's relation records (the same node choice as above): mode 1 takes it (a
// snapshot still held is dropped); mode 2 sets *changed to 1 when the records now differ from it
// in number or order (no snapshot: as one of no records), leaves *changed alone otherwise, and
// drops it.
constexpr std::int32_t RELATIONS_SNAPSHOT_TAKE = 1;
constexpr std::int32_t RELATIONS_SNAPSHOT_COMPARE = 2;
void node_relations_snapshot_compare(std::int32_t mode, persistent_object* node,
                                     std::int32_t* changed);

// The entities of the code of an entity-list feature or of a solid feature's bodies appended to
// an integer kernel list (made when *list is 0); nothing for other nodes.
void node_body_entities_dispatch(std::int32_t code, persistent_object* node, std::int32_t* list);

// The two kernel entity lists of a node (kind 1 or 2) as a new array of entity tags (mem_free;
// null and 0 when none).
void node_kernel_lists_get(persistent_object* node, std::int32_t kind, std::int32_t* count_out,
                           std::int32_t* status, std::uint32_t** array_out);

// ---- Solid-feature sub-kinds: group 2 (the features measured by angles) spans these.
constexpr std::int32_t SOLID_SUB_KIND_GROUP2_FIRST = 200;
constexpr std::int32_t SOLID_SUB_KIND_GROUP2_LAST = 203;
// The sub-kind of a solid feature's definition; 0 for other nodes.
std::int32_t solid_feature_sub_kind(const persistent_object* node);
// The model object of the first entry of a group-1 solid feature's reference array when its
// first flags word asks for a target (false otherwise); its two tolerances, the first its length
// tolerance.
bool solid_feature_target_get(persistent_object* node, persistent_object** target);
// The identities that the node's body records hold for the entity go back to it: the section
// records of an entity-list feature, the body records of a solid feature; any other node is an
// error.
void node_identities_transfer_back(persistent_object* node, std::uint32_t entity);
// The entity-list feature's share of it: the entity untied from its section records.
void entity_list_identities_transfer(persistent_object* node, std::uint32_t entity);
void solid_feature_tolerances_get(persistent_object* node, double tolerances[2]);
// The integer slot of an entity-list feature's rule for its type (slot 1 for type 1, slot 2 for
// types 3 and 4); false and -1 for other types.
bool entity_list_rule_slot_get(persistent_object* node, std::int32_t* value);
// Whether the link's first end node is a solid feature of group 2 and the first end's slot is
// empty (such a link cannot be bound again).
std::uint8_t link_first_end_group2_unset(const persistent_object* link);
