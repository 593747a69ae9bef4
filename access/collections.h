// Membership of collections (class-64 entities): inserting and removing members with the entities
// that travel with them, named collections, and the two passes that repair and clean the
// collections of the current container. A collection lists its members in the member groups'
// reference lists of the occurrence layer (collect_named_attributes, occurrence/occurrence.h);
// the insertion itself is the occurrence layer's (insert_with_recovery, remove_from_owner_in_set).
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"

struct persistent_object;  // services/objstore/objstore_object.h

// The members of a collection (collect_named_attributes), and the entities an entity refers to
// through the reference closure (ref_closure_collect, access/access.h) without zeros.
std::vector<entity_tag> collection_members(entity_tag collection);
std::vector<entity_tag> closure_entities(entity_tag entity);

// Inserts the entity (of the class given) when entity_insertable accepts it, a motion list
// (class 109) with each entity it lists, a facet set (class 139) with its facet block; the
// by-value form of the typed entry takes the entity first.
struct class64_insert_request {
    entity_tag collection;
    entity_tag entity;
    std::int32_t class_code;
};
void class64_insert(const class64_insert_request& request);
void class64_insert_typed(entity_tag entity, entity_tag collection);
// Inserts every member of the current working set into the collection: compound entities
// (class 70) together, in one insertion of the occurrence layer (class64_group_insert), the
// others one by one. An error on the way clears every working set and is passed on.
void class64_insert_working_set(const entity_tag* collection);
// Removes the entity, a facet set with its facet block.
void class64_remove(entity_tag entity, entity_tag collection);
void class64_remove_ref(const entity_tag* collection, const entity_tag* entity);

// The members of a collection (its member list) with compound groups expanded: a member that
// is no compound entity is kept; a compound group, first mapped through the occurrence given as
// transform (0: none), gives the members of its lists A and B followed by the group itself;
// other compound entities are left out (they come with their groups). A new array (mem_free)
// and its count; none for a collection without members.
void class64_members_expand(entity_tag collection, entity_tag transform, std::int32_t* count_out,
                            entity_tag** array_out);
void class64_members_get(entity_tag collection, std::int32_t* count_out, entity_tag** array_out);
void class64_members_expand_b(const entity_tag* collection, const entity_tag* transform,
                              std::int32_t* count_out, entity_tag** array_out);

// The group root of a compound member that is not open (its first child, the group); the
// entity itself otherwise.
entity_tag entity_group_root(entity_tag entity);
// The grouped-entity references of the entity's group root, in order.
std::int32_t entity_group_refs_get(entity_tag entity, entity_tag** array_out);
// Removes the entity from every entity its group root lists as grouped.
void entity_refs_reinsert(const entity_tag* entity);

// The write barrier (unless the object's flags have bit value 4), then state 2: bit 0 cleared,
// bit 1 set.
void class64_touch(persistent_object* object);

// A new collection of the subtype in the container (0: the current one): display defaults of
// creation key 0 and first property 257, linked to the frame, named, one row of three doubles,
// registered with the occurrence layer.
void class64_create_named(std::uint32_t container, const char* text, std::int32_t length,
                          entity_tag frame, const double* doubles, std::int32_t subtype,
                          entity_tag* out);
void class64_create_named_ref(const char* text, const std::int32_t* length, const entity_tag* frame,
                              const double* doubles, entity_tag* out, const std::int32_t* subtype);
// The doubles row of a named collection.
constexpr std::uint32_t CLASS64_REALS_KEY = 0x0C0C1D20;

// For each collection of the current container: property 5 cleared; rows without a reference
// deleted from the member and placement lists; incomplete class-42 members taken out of their
// groups; every entity a member refers to that is not a member inserted.
void class64_members_repair();
// For each collection of the current container: members that entity_insertable refuses deleted,
// every placement row and grouped-entity link deleted, property 5 cleared.
void class64_refs_clean();

// By address: the occurrence layer's insertions.
std::int32_t insert_by_kind_ref(const std::uint32_t* ordering, const std::uint32_t* tag);
void insert_with_recovery_ref(const std::uint32_t* group, const std::uint32_t* tag);
// By address: the occurrence layer's removal of a member and insertion of an id set of entities.
void class64_op_a_ref(const std::uint32_t* collection, const std::uint32_t* tag);
void class64_op_b_ref(const std::uint32_t* collection, const std::uint32_t* set,
                      const std::int32_t* flag);
