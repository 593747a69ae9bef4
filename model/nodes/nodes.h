// Model nodes, relations and expressions as the entity database compares against them: the
// classes of the model-node and expression-node records.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The classes of model-node and expression-node records; CLASS_NONE until the model-node module
// defines them.
class_id model_node_class();
class_id expression_node_class();

// Whether the model layer takes an attachment of a changed entity into its own queue of feature
// nodes (then the entity nodes do not attach it): 1 when it took it.
std::uint8_t feature_node_queue_take(std::uint32_t tag);

// ==== What the model files call after a restore ==================================================
// The conversion of a restored model's stored records into nodes, the upgrade of the model record
// of versions up to 20, the refresh of the containers record, and the registration of the model's
// link objects.
void stored_records_convert(std::uint32_t model_record, std::int32_t kernel_data);
void model_record_upgrade_20(std::uint32_t model_record);
void containers_refresh(std::uint32_t containers_record);
void model_links_register(std::uint32_t model_record);

// ---- Parameter values as the annotation hand-off reads them -----------------------------------
// The value of a parameter of kind 1 or 4 as text (at most 132 characters) and its length.
void parameter_value_text(const std::int32_t* kind, std::uint32_t value, char* buffer,
                          std::int32_t* length_out);
// The value as a real for the decimal formatter.
double parameter_value_real(std::uint32_t value, double* out);

// The session's length tolerance (kernel lengths closer than this are equal).
double session_tolerance_get();
// Registers a kernel body with the session model: the body becomes a compound body entity of
// the current context that the kernel tag index finds; *error_out 0, or the message code of
// what stopped it.
void model_body_register(std::int32_t body, std::int32_t* error_out);

// ==== What the object-database services call of the model nodes
// =================================== Start-up: the class properties of the definitions, and the
// relation registry with the container layer's registry and partition.
void class_properties_define();
void relation_registry_init();
// The model's link objects leave the link registry (before the model record is deleted).
void model_links_unregister(std::uint32_t model_record);
// Whether the kernel tag is in the session's global node set.
std::uint8_t node_in_global_set(std::int32_t tag);
// Whether a model node is live, and whether its type is the group-head type.
std::uint8_t node_is_live(const persistent_object* node);
std::uint8_t node_type_is_t4(const persistent_object* node);
// The node order: -1 when the first node sorts before the second, 1 after, 0 for equal.
std::int32_t node_order_compare(const persistent_object* first, const persistent_object* second);
// The first parent of a nested node: the payload of the first element of its parent list (node
// word 19), null when the list is empty.
void node_parent_get(const persistent_object* node, persistent_object** out);
// The classes of relation records and of parameter nodes, CLASS_NONE until they are defined; the
// objects that a relation record's values hold and the item records among a parameter node's
// inputs (at most NODE_HELD_OBJECTS each), by count.
constexpr std::int32_t NODE_HELD_OBJECTS = 7;
class_id relation_record_class();
class_id parameter_node_class();
std::int32_t node_subrecord_values(persistent_object* record, persistent_object** out);
std::int32_t node_expr_children(persistent_object* node, persistent_object** out);
