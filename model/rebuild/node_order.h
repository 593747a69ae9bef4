// The order of model nodes, the resolution of placed instances to the node they were placed from,
// the transform of an instance and the parents of a node.
#pragma once

#include <cstdint>

#include "services/features/frame_records.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// Node order (node_order_compare, declared with the node record) is not a strict weak order:
// two nested nodes of equal keys each sort first. Every sort by it is this stable merge sort,
// which keeps the input order among nodes the comparator does not set apart.
using node_three_way = std::int32_t (*)(const persistent_object* first,
                                        const persistent_object* second);
void node_merge_sort(persistent_object** nodes, std::int32_t count, node_three_way compare);
void node_order_sort(persistent_object** nodes, std::int32_t count);
// Ascending by kernel body (a signed handle).
std::int32_t node_body_compare(const persistent_object* first, const persistent_object* second);

// The transform of a placed instance (sixteen doubles, stored order); the identity for any other
// node.
void node_transform_get(persistent_object* node, double* out);
// The node's parents and, transitively, the parents of the instances of every node collected, in
// a new object list (duplicates kept); the cell stays 0 when there are none.
void node_parent_link_get(persistent_object* node, std::uint32_t* list_cell);
// Bakes the instance's placement into its reference: the reference's old placement record goes to
// the caller and a new role-0 record carries the combined placement.
void node_reference_relation_bake(persistent_object* node, persistent_object** old_record,
                                  std::int32_t* status);
// Removes the reference's placement record and, when that succeeds, stores the given one.
void node_reference_relation_replace(persistent_object* node, persistent_object* record,
                                     std::int32_t* status);

// ---- Instance bodies: one placed copy of the reference body per instance of a node.
// The bodies of the node's instances: copies (one per instance, 0 for a suppressed one), the faces
// of each copy in one block (items_per_copy per copy, item_count in all), and the instances in
// list order; the caller frees the three arrays with mem_free. The second argument is not read.
// A nonzero status of an instance's evaluation ends the build at once, the copies made so far
// left to the caller.
void instance_bodies_build(persistent_object* node, std::int32_t unused, kernel_tag** copies_out,
                           std::int32_t* item_count_out, kernel_tag** items_out,
                           std::int32_t* items_per_copy_out, persistent_object*** instances_out,
                           std::int32_t* instance_count_out, std::int32_t* status);
// The same without evaluation: a fresh placed copy per instance (0 for a suppressed one) in a new
// array (mem_free) of count copies.
void instance_bodies_place(persistent_object* node, kernel_tag** copies_out,
                           std::int32_t* count_out);
// The same two with the reference body given: the body of the reference node (not the node's
// own reference resolved) is the one copied.
void instance_bodies_build_from(persistent_object* node, persistent_object* reference,
                                std::int32_t unused, kernel_tag** copies_out,
                                std::int32_t* item_count_out, kernel_tag** items_out,
                                std::int32_t* items_per_copy_out,
                                persistent_object*** instances_out,
                                std::int32_t* instance_count_out, std::int32_t* status);
void instance_bodies_place_from(persistent_object* node, persistent_object* reference,
                                kernel_tag** copies_out, std::int32_t* count_out);
// The copy of the reference body that the instances start from.
kernel_tag instance_base_copy(persistent_object* node, persistent_object* reference);
// Makes the identity of the first placed instance on its copy, gathering the copy's faces.
void instance_identity_assign(persistent_object* instance, kernel_tag copy, const kernel_tag* items,
                              std::int32_t item_count);
// Corrects an instance's transform (stored order) for an instance node's reference.
void instance_transform_adjust(persistent_object* instance, double* matrix);
// Releases the kernel entities that the object's second evaluation made in its work record, read
// under the record's frame, and empties the record's item list.
void frame_record_release(frame_record* record, persistent_object* object);

// ---- Link attributes of kernel entities
// Deletes the entity's attributes of the definition.
void node_attribute_drop(kernel_tag entity, kernel_tag definition, std::int32_t* status);
// The entity's first link record, or that of each face of the entity, given to the node (its
// slot kept); an entity without link records keeps none.
void entity_link_owner_set(kernel_tag entity, persistent_object* node);
void entity_items_link_owner_set(kernel_tag entity, persistent_object* node);
// Writes the two values into the fields of the entity's first link record whose node handle is
// *key; an entity without such a record is left as it is.
void link_attribute_rewrite(kernel_tag entity, const std::int32_t* key,
                            const std::int32_t values[2]);
// Writes value i into field i of the attribute, the values converted as the node attribute of
// the definition converts them (objects kept as their store handles).
void link_attribute_fields_set(kernel_tag attribute, kernel_tag definition,
                               const std::int32_t* values, std::int32_t count);

// ---- Entity-to-node lookups (stand-ins in model/rebuild/pending_entity_nodes.cpp until they are
// built): the handles of the nodes related to the entity, appended to an integer kernel list (made
// when *list is 0).
void entity_related_nodes_collect(std::int32_t kind, std::uint32_t entity, std::int32_t flag,
                                  std::int32_t* list);
