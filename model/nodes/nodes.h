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

// ==== Class properties of the definition classes ================================================
// Eleven per-class values kept on the definition root class; property 1 holds four bytes, the
// others one. The class modules set them at start-up; readers ask of a node through its
// definition's class and read the value's first byte (0 when the node has no definition or the
// class never set the property).
constexpr std::int32_t CLASS_PROPERTY_COUNT = 11;
// Slots of links ending at such definitions hold handles that a save turns into container entry
// words and a read turns back.
constexpr std::int32_t CLASS_PROP_HANDLE_SLOTS = 1;
constexpr std::int32_t CLASS_PROP_KIND_CONVERSION = 2;  // a node may be converted to another kind
// A node of such a class is never live, and its identity comes from its linked result.
constexpr std::int32_t CLASS_PROP_IDENTITY_FROM_RESULT = 3;
constexpr std::int32_t CLASS_PROP_REFRESH_WITH_GROUP = 4;  // refresh and group step of a rebuild
constexpr std::int32_t CLASS_PROP_APPLICATION = 5;         // removal through the application
constexpr std::int32_t CLASS_PROP_SUPPRESSIBLE = 8;        // a failed node may be suppressed
// Start-up: defines the eleven properties in their order (after the class operations, before the
// class modules set their values).
void class_properties_define();
// Property 1 to 11 of a class set to the value (its low byte for properties 2 to 11); another
// property number is the generic error.
void class_prop_set(std::int32_t property, class_id cls, std::uint32_t value);
std::uint8_t class_prop_get(std::int32_t property, const persistent_object* node);

// ==== What the object-database services call of the model nodes
// =================================== Start-up: the relation registry with the container layer's
// registry and partition.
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
