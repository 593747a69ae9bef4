// Model nodes, relations and expressions as the entity database compares against them: the
// classes of the model-node and expression-node records.
#pragma once

#include <cstdint>

#include "model/features/feature_handlers.h"
#include "model/nodes/fixed_texts.h"
#include "runtime/message_codes.h"
#include "services/objstore/objstore.h"

// The class of model-node records, defined with the store on first use; the class of
// expression-node records, CLASS_NONE until the expression module defines it.
class_id model_node_class();
class_id expression_node_class();

// ==== Model nodes
// ================================================================================= A model's nodes
// form a ring through their next and previous words: the model record names the first node, next
// ends at null on the last node, and the first node's previous names the last (a single node names
// itself). References are store object ids. The definition (word 17), group (word 26) and order key
// (word 29) words are named with the session's records (objdb/model_records.h).
constexpr std::int32_t MODEL_NODE_NEXT = 4;
constexpr std::int32_t MODEL_NODE_PREVIOUS = 5;
constexpr std::int32_t MODEL_NODE_ENTITY_CODE = 7;  // low half: 205 for every node
constexpr std::int32_t MODEL_NODE_RELATED_SET = 9;
constexpr std::int32_t MODEL_NODE_MEMBER_SET = 10;
constexpr std::int32_t MODEL_NODE_OBJECT_REFERENCE = 11;
constexpr std::int32_t MODEL_NODE_CHILDREN = 12;   // object-list cell: owned link objects
constexpr std::int32_t MODEL_NODE_TWO_ENDED = 13;  // object-list cell: links ending here
constexpr std::int32_t MODEL_NODE_OBJECT_WORD_A = 14;
constexpr std::int32_t MODEL_NODE_OBJECT_WORD_B = 15;
constexpr std::int32_t MODEL_NODE_PARAMETER_OWNER = 16;  // a parameter node: the node it sets
constexpr std::int32_t MODEL_NODE_INSTANCES = 18;  // object-list cell: a pattern's instances
constexpr std::int32_t MODEL_NODE_PARENTS = 19;    // object-list cell: non-empty when nested
constexpr std::int32_t MODEL_NODE_REFERENCE = 20;
constexpr std::int32_t MODEL_NODE_RELATIONS = 22;  // object-list cell
constexpr std::int32_t MODEL_NODE_PARTNER = 23;
constexpr std::int32_t MODEL_NODE_SECOND_REFERENCE = 24;
// The same two words as the object-list cells of the earlier members of its group that a node
// follows, and of the later members that follow it.
constexpr std::int32_t MODEL_NODE_PREDECESSORS = MODEL_NODE_OBJECT_REFERENCE;
constexpr std::int32_t MODEL_NODE_SUCCESSORS = MODEL_NODE_SECOND_REFERENCE;
constexpr std::int32_t MODEL_NODE_REFERRERS = 25;     // object-list cell
constexpr std::int32_t MODEL_NODE_STATE_PARAMETER = 27;  // parameter value object, 0: none
constexpr std::int32_t MODEL_NODE_ENTITY = 28;        // entity handle, 0 when none
constexpr std::int32_t MODEL_NODE_IDENTITY_TAG = 30;  // kernel identity made by a rebuild
constexpr std::int32_t MODEL_NODE_RESULT = 31;     // kernel body; a group head: its group's number
constexpr std::int32_t MODEL_NODE_SIDE_MODE = 32;  // low half side code, high half mode
// Bytes from the low end: the mark (suppressed after a failure), a further flag, the chain flag.
constexpr std::int32_t MODEL_NODE_FLAGS = 33;
constexpr std::int32_t MODEL_NODE_WORDS = 34;  // the type-name text follows them
constexpr std::int32_t MODEL_NODE_ENTITY_CODE_VALUE = 205;

// Creates a node owned by the model and appends it at the end of the model's ring; its entity
// code is 205, side 0, order key unset, every other word 0.
void node_create_in_model(persistent_object* model, persistent_object** node_out);
// Calls the predicate on the model's nodes from the first until one answers nonzero; 1 when one
// did.
using model_node_predicate = std::int32_t (*)(persistent_object* node, void* user);
std::int32_t model_nodes_any(persistent_object* model, model_node_predicate predicate, void* user);
// The node's type name (the store's text, null when none), and the name set (null clears).
const char* node_type_name_get(const persistent_object* node);
void node_type_name_set(persistent_object* node, const char* text);
// Whether the node's type name is the fixed text (a null node has no type).
inline bool node_type_is(const persistent_object* node, fixed_text name) {
    return node != nullptr && fixed_text_is(node_type_name_get(node), name);
}
// Whether the node's type name holds the fragment (a null node has no type).
inline bool node_type_contains(const persistent_object* node, fixed_text fragment) {
    return node != nullptr && fixed_text_within(node_type_name_get(node), fragment);
}
std::uint8_t node_type_is_t6(const persistent_object* node);
// Whether the node's type name is that of a named combination (type_name_name7).
inline bool node_kind_is_name7(const persistent_object* node) {
    return node_type_is(node, type_name_name7);
}
// The first entry of a nested node's parent list; null for a node that is not nested.
persistent_object* node_parent_get(const persistent_object* node);
void node_chain_flag_set(persistent_object* node, std::uint8_t value);
std::uint8_t node_chain_flag_is_clear(const persistent_object* node);
void node_kernel_body_get(const persistent_object* node, std::int32_t* out);

// ---- Identities: a kernel identity made for a node by a rebuild, carrying the node's handle and a
// value; its kernel number names the numbered item of the group whose head the node was copied
// from, so that following the numbers leads to the identity at the root of a node's copies.
void node_identity_tag_create(persistent_object* node, std::int32_t owner, std::int32_t value);
// Warns, naming the node, when it is not live; answers the tag either way.
void node_identity_tag_get(persistent_object* node, std::int32_t* out);
// The identity at the root of the node's copies, 0 when the node has no tag. A chain that comes
// back to a node it passed (a damaged model) is the generic error, as is a first tag that
// resolves to nothing.
void node_identity_resolve(persistent_object* node, std::int32_t* out);
// Every identity met on that walk, in order, as a new array (mem_free; null when none).
void node_identity_chain_get(persistent_object* node, std::int32_t** array_out,
                             std::int32_t* count_out);

// The identity of the node in the context of an identity (0: the node's own resolved identity):
// the node's identity tag when the tag's identity is the context, else the value the context
// pairs with the node, 0 when it pairs none.
void node_identity_for_context(std::int32_t context, persistent_object* node, std::int32_t* out);
// The node's identity as a new one-element array (mem_free): taken from its linked result when
// its class has property 3, else resolved; count 0 and null when it has none.
void node_identity_array(persistent_object* node, std::int32_t* count_out,
                         std::int32_t** array_out);
// The result link of a node whose identity comes from its linked result, 0 when none.
void node_result_link_get(persistent_object* node, std::int32_t* out);

// ---- Groups: a node's group is a numbered item whose member set holds it.
void node_group_number_get(persistent_object* node, std::int32_t* out);
// Null for a nested node; else the first member of its group in feature order.
void node_group_first_member_get(persistent_object* node, persistent_object** out);
// Null for a nested node; else the head node of its group.
void node_group_head_get(persistent_object* node, persistent_object** out);
// The numbered items of the object's model whose related-object set holds the object, in chain
// order, as a new array (mem_free; null and 0 when none).
void node_typed_list(persistent_object* object, persistent_object*** array_out,
                     std::int32_t* count_out);
std::uint8_t object_root_word18_is_set(const persistent_object* object);
// Null and null for a nested node. Else *member the first member of the node's group in feature
// order (null when none); when that member (for a pattern member: the node it refers to, unless
// the node is an instance whose definition names another node) is what the node's reference
// resolves to, *head the member's group head and *member the node itself.
void node_group_reference_pair_get(persistent_object* node, persistent_object** member_out,
                                   persistent_object** head_out);

// ---- Node services through the class operations.
// The related objects of the node (class operation 6); its status.
std::int32_t node_related_list(persistent_object* node, persistent_object*** list_out,
                               std::int32_t* count_out);
// Detaches the node (class operation 1); when that succeeds, the attachment records of the
// handles its definition refers to are dropped.
void node_detach(persistent_object* node, std::int32_t* status_out);
void node_class_op15_off(persistent_object** node);
void node_class_op15_on(persistent_object** node, void* unused);
// Registers the nodes' three routines kept by name with the shared model services: the
// containment check of subset nodes, the entity-pair forwarder and the copy remapper.
void node_callbacks_register();
// The containment check: status (read first: nothing is done unless it is 0) becomes 3 when the
// node is a subset node whose entity's object, or one of the nodes its relation records refer
// to, is missing from the target set.
void node_containment_check(persistent_object* node, void* unused, persistent_object* target,
                            std::int32_t* status);
// The entity-pair forwarder: the node in the record's first word, when it has an entity and is
// no subset node, hands the pair to the entity's object.
void node_entity_pair_forward(const std::uint32_t* record, std::int32_t a, std::int32_t b);
// The copy remapper: the copy's object-valued words (24, 11, 12, 13, 18, 19, 22, 25) mapped
// through the copy map; a copied reference node joins the leader of the copy's group.
void node_copy_remap(persistent_object* source, persistent_object* copy,
                     persistent_object* copy_map);

// Whether the model layer takes an attachment of a changed entity into its own queue of feature
// nodes (then the entity nodes do not attach it): 1 when it took it.
std::uint8_t feature_node_queue_take(std::uint32_t tag);

// ==== What the model files call after a restore ==================================================
// The conversion of a restored model's stored records into nodes (named apart from the conversion
// of an older release's stored-record stream, objdb/stored_records.h), the upgrade of the model record
// of versions up to 20, the refresh of the containers record, and the registration of the model's
// link objects.
void restored_records_convert(std::uint32_t model_record, std::int32_t kernel_data);
void model_record_upgrade_20(std::uint32_t model_record);
void containers_refresh(std::uint32_t containers_record);
void model_links_register(std::uint32_t model_record);

// ---- Parameter values as the annotation hand-off reads them -----------------------------------
// The value of a parameter of kind 1 or 4 as text (at most 132 characters) and its length.
void parameter_value_text(const std::int32_t* kind, std::uint32_t value, char* buffer,
                          std::int32_t* length_out);
// The value as a real for the decimal formatter.
double parameter_value_real(std::uint32_t value, double* out);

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
constexpr std::int32_t PROPERTY_HANDLE_SLOTS = 1;
constexpr std::int32_t PROPERTY_CONVERTIBLE = 2;  // a node may be converted to another kind
// A node of such a class is never live, and its identity comes from its linked result.
constexpr std::int32_t PROPERTY_IDENTITY_FROM_RESULT = 3;
constexpr std::int32_t PROPERTY_REFRESH_WITH_GROUP = 4;  // refresh and group step of a rebuild
constexpr std::int32_t PROPERTY_APPLICATION = 5;         // removal through the application
constexpr std::int32_t PROPERTY_SUPPRESSIBLE = 8;        // a failed node may be suppressed
// Start-up: defines the eleven properties in their order (after the class operations, before the
// class modules set their values).
void class_properties_define();
// Property 1 to 11 of a class set to the value (its low byte for properties 2 to 11); another
// property number is the generic error.
void class_prop_set(std::int32_t property, class_id cls, std::uint32_t value);
std::uint8_t class_prop_get(std::int32_t property, const persistent_object* node);
std::uint8_t class_prop_of_class(std::int32_t property, class_id cls);

// ==== Definition classes =========================================================================
// The schema of the feature system's definition classes: rows 1 to 65 and the base of the solid
// features, defined under the definition root class at start-up with the words their inputs use;
// the entity lists are the classes derived from row 60. The class modules bind their operations
// and properties to these classes. Every row but the two bases (the entity lists' row and the
// solid features' base) has at least the words 0 to 11, followed by the words of the definition's
// texts and name; a class derived from a base defines those after its own words
// (definition_text_words_define), so that the base keeps its derived classes' word numbers.
constexpr std::int32_t DEFINITION_ROWS = 65;
constexpr std::int32_t DEFINITION_ROW_SOLID_FEATURE = 66;
constexpr std::int32_t DEFINITION_ROW_ENTITY_LIST = 60;
// A group whose only member is of this row is labelled by that member.
constexpr std::int32_t DEFINITION_ROW_SINGLE_MEMBER = 26;
// A node of this row stands for another node: its definition names it in word 7.
constexpr std::int32_t DEFINITION_ROW_REFERENCED_NODE = 30;
constexpr std::int32_t REFERENCED_NODE_TARGET = 7;
// The rows of the two chained item classes whose instances are limited by counts: a grid (the
// counts of its two directions in words 0 and 1) and a row (its count in word 7).
constexpr std::int32_t DEFINITION_ROW_CHAIN_ITEM_A = 11;
constexpr std::int32_t DEFINITION_ROW_CHAIN_ITEM_B = 14;
void definition_classes_define();
// The int arrays of the solid features' base: one face code per side face of the last run, and
// the codes of the start and of the end caps.
inline constexpr char SOLID_FACE_CODES_ATTRIBUTE[] = "solid_face_codes";
inline constexpr char SOLID_START_CODES_ATTRIBUTE[] = "solid_start_codes";
inline constexpr char SOLID_END_CODES_ATTRIBUTE[] = "solid_end_codes";
// The class of a row; the row of a class (0 for a class of no row, its own derived ones included).
class_id definition_class(std::int32_t row);
std::int32_t definition_row_of(class_id cls);
std::uint8_t class_is_solid_feature(class_id cls);

// ---- Dispatch by definition class: the routine of a role for a definition or a node.
// Creation: a null definition takes the variant "&" for a node without definition; rows 25 and 27
// choose by the variant. An unlisted class is warned of and gets the default handler.
node_create_fn definition_create_handler_get(const persistent_object* definition, char variant);
node_evaluate_fn definition_evaluator_get(const persistent_object* node);
// The refresh is one routine for every class.
node_refresh_fn definition_refresh_handler_get();
// Rows 12 to 14 have the second of the two routines, every other node the first; a node of row
// 30 stands for the node its reference resolves to (a chain that comes back is the generic
// error).
node_evaluate2_fn definition_evaluator2_get(const persistent_object* node);
node_collect_fn definition_children_collector_get(const persistent_object* node);
// The type-name tests come before the class tests.
node_collect_fn definition_references_collector_get(const persistent_object* node);

// ---- Parameter definitions and the targets of relation records: their classes by row of their
// own tables, defined at start-up with the definition classes, and their handlers. A relation
// record names its target in its word 7.
// A parameter node keeps its current value from word 7 (one double, or three for a vector or a
// point, so words 7 to 12), the count of its values in word 13, the lists of the one-ended and
// two-ended links that take their values from it in words 14 and 15, the node it sets in word 16
// and its definition in word 17.
constexpr std::int32_t PARAMETER_DEFINITION_ROWS = 6;
constexpr std::int32_t PARAMETER_NODE_VALUE = 7;
constexpr std::int32_t PARAMETER_NODE_VALUE_LIMIT = 3;
constexpr std::int32_t PARAMETER_NODE_VALUE_COUNT = 13;
constexpr std::int32_t PARAMETER_NODE_ONE_ENDED_USERS = MODEL_NODE_OBJECT_WORD_A;
constexpr std::int32_t PARAMETER_NODE_TWO_ENDED_USERS = MODEL_NODE_OBJECT_WORD_B;
constexpr std::int32_t PARAMETER_NODE_REFERENCE = MODEL_NODE_PARAMETER_OWNER;
constexpr std::int32_t PARAMETER_NODE_DEFINITION = 17;
constexpr std::int32_t PARAMETER_NODE_WORDS = 18;
class_id parameter_definition_class(std::int32_t row);   // 1 to 6
// The rows of the parameter definitions that have routines of their own: a point projected onto
// a geometry, a vector (or a point with a normal), a scalar, and the plain values.
constexpr std::int32_t PARAMETER_DEFINITION_PROJECTED = 1;
constexpr std::int32_t PARAMETER_DEFINITION_VECTOR = 2;
constexpr std::int32_t PARAMETER_DEFINITION_SCALAR = 5;
constexpr std::int32_t PARAMETER_DEFINITION_PLAIN = 6;
std::int32_t parameter_definition_row_of(class_id cls);  // 0 for another class
// Rows of the targets: A, B, C, the six D rows, the 31 E rows and F (whose derived classes are
// F's).
constexpr std::int32_t RELATION_TARGET_A = 1;
constexpr std::int32_t RELATION_TARGET_B = 2;
constexpr std::int32_t RELATION_TARGET_C = 3;
constexpr std::int32_t RELATION_TARGET_D_FIRST = 4;
constexpr std::int32_t RELATION_TARGET_E_FIRST = 10;
constexpr std::int32_t RELATION_TARGET_F = 41;
constexpr std::int32_t RELATION_TARGET_ROWS = 41;
constexpr std::int32_t RELATION_RECORD_TARGET = 7;
class_id relation_target_class(std::int32_t row);
std::int32_t relation_target_row_of(class_id cls);
// Null for a null definition; rows 3 and 4 are the generic error. A parameter node without a
// definition has no evaluator (null).
node_value_fn parameter_handler_get(const persistent_object* definition);
node_value_fn parameter_evaluator_get(const persistent_object* node);
// By the class of a target (null: the default), or of a relation record's target (none: null
// for handler B, the default for the kind handler).
node_value_fn reference_handler_a_get(const persistent_object* target);
node_value_fn reference_handler_b_get(const persistent_object* record);
node_value_fn relation_kind_handler_get(const persistent_object* record);

// ---- Inputs: the words of a node's definition that name its inputs, in the order of its class.
// A new array (mem_free) of the inputs; 0 and null for a node without definition.
std::int32_t definition_flatten(const persistent_object* node, std::uint32_t** array_out);
// Writes the values back in the same order. For row 63 a nonzero first value clears word 47 and a
// nonzero second value word 39 first, and word 49 is not written; value blocks keep their counts.
void definition_restore(persistent_object* node, const std::uint32_t* values);

// ---- Removal and exchange
// Removes what the node's kind keeps outside its definition: the entities its lists, bodies or
// entries hold its handle on are freed of it, or the application modules release the handle.
void node_definition_remove(persistent_object* node);
// Exchanges everything two nodes hold but their ring words and owner: identity, result, entity,
// side and mode, order key, the flag byte and the chain flag, the object words, the type names,
// the definition and the words after it, the sets and the referrers; each node's group takes the
// other node in its place.
void node_contents_swap(persistent_object* a, persistent_object* b);
// The entities of the node's entity lists or bodies take the other node's handle in place of the
// node's (nothing for other kinds).
void node_entities_rebind(persistent_object* node, persistent_object* other);
// The item records among the node's related objects, in their order, as a new array (mem_free)
// whose tail past them is zeroed; 0 and null when there are none.
std::int32_t node_related_collect(persistent_object* node, persistent_object*** array_out);

// ==== Node attributes ============================================================================
// Eighteen kernel attribute definitions that record facts about kernel entities, each holding a
// fixed number of integers per instance. Entries 1 and 8 may have several instances on an entity
// and are read only through node_attr_get_all; only entries 2 to 6 are written through
// attr_set_checked. Values naming stored objects are kept as store handles: a write keeps the
// handle of the object it names (0 for none), a read refuses a handle that names no object. A
// definition outside the table, a read of the wrong kind or a refused write is the generic error.
constexpr std::int32_t NODE_ATTRIBUTE_COUNT = 18;
constexpr std::int32_t NODE_ATTRIBUTE_IDENTITY_NODE = 2;   // the node of an identity
constexpr std::int32_t NODE_ATTRIBUTE_IDENTITY_VALUE = 3;  // the value of an identity
constexpr std::int32_t NODE_ATTRIBUTE_MISSING = 99;        // status: the entity has no instance
constexpr std::int32_t NODE_ATTRIBUTE_LINK = 1;  // link records: (node handle, slot), several
constexpr std::int32_t NODE_ATTRIBUTE_LINK_VALUE = 4;  // on a link record: its value (one integer)
// Finds the eighteen definitions with the kernel; *out the last one.
void attr_handles_lookup(std::int32_t* out);
std::int32_t node_attribute_definition(std::int32_t entry);  // entry 1 to 18
void node_attr_write(std::int32_t entity, std::int32_t attribute, const std::int32_t* values,
                     std::int32_t count, std::int32_t* error, bool convert);
void attr_set_checked(std::int32_t entity, std::int32_t attribute, const std::int32_t* values,
                      std::int32_t count, std::int32_t* error);
void node_attr_set_raw(std::int32_t entity, std::int32_t attribute, const std::int32_t* values,
                       std::int32_t count, std::int32_t* error);
// One instance's values (room for the entry's count, which comes back in *count).
void attr_get_int_by_instance(std::int32_t attribute, std::int32_t instance, std::int32_t* values,
                              std::int32_t* count, std::int32_t* error, bool convert);
void node_attr_get_int(std::int32_t entity, std::int32_t attribute, std::int32_t* values,
                       std::int32_t* count, std::int32_t* error);
void node_attr_get_int_raw(std::int32_t entity, std::int32_t attribute, std::int32_t* values,
                           std::int32_t* count, std::int32_t* error);
// Every instance's values, instance by instance, as a new pool-1 array (null when none).
void node_attr_get_all(std::int32_t entity, std::int32_t attribute, std::int32_t** array_out,
                       std::int32_t* instances_out, std::int32_t* per_instance_out,
                       std::int32_t* error);
void node_attr_get_all_raw(std::int32_t entity, std::int32_t attribute, std::int32_t** array_out,
                           std::int32_t* instances_out, std::int32_t* per_instance_out,
                           std::int32_t* error);
// Converts values in place as a write of the definition does (objects to their store handles).
void node_attr_values_written(std::int32_t attribute, std::int32_t* values, std::int32_t count);
// Deletes every attribute of the entity; or only those of the eighteen definitions.
void node_attr_clear(std::int32_t entity);
void node_table_attributes_release(std::int32_t entity);

// ==== Referrers and expansions ===================================================================
// The objects that refer to a handle's object: a model node keeps them in its referrer list
// (word 25), a link object in its own list (a two-ended link in its word 12, a one-ended link in
// its word 11), and any other entity holds an attachment of the referring object's handle. An
// object is held once.
void node_referrers_add(persistent_object* object, std::int32_t count,
                        const std::uint32_t* handles);
void node_referrers_remove(persistent_object* object, std::int32_t count,
                           const std::uint32_t* handles);
void node_referrers_add_entry(persistent_object* object, std::uint32_t handle);
void node_referrers_remove_entry(persistent_object* object, std::uint32_t handle);
// The node leaves the referrers of the handles its definition names (the value blocks of words
// 10 and 9); the items of the definition's item list (word 11) give up their entities, which go
// to the current working set, and are deleted with the list.
void node_referrers_drop(persistent_object* node);
// The same for the node in the record's first word when it is a pattern row; *out 0.
void node_t11_referrers_drop(const std::uint32_t* record, std::int32_t* out);
// The handles of the definition's value blocks of words 10 and 9, in this order, as a new array
// (mem_free; null when none).
void node_referring_handles(persistent_object* node, std::int32_t* count_out,
                            std::uint32_t** array_out);
// The handles of the definition's value blocks of words 10 and 9 that name neither nodes nor
// links (in block 9, nor one-ended links), appended to a kernel integer list, made when *list is
// 0; only a definition of row 61 has such handles.
void node_referrer_kernel_list(persistent_object* node, std::int32_t* list);
// The classes of one- and two-ended link objects (CLASS_NONE until the links define them).

// What a handle stands for: a pattern row node its list of nodes, another node or a link
// nothing, a list entity its valid members, any other entity itself. Count, or a new array
// (mem_free; null when none).
void entity_related_count(std::uint32_t handle, std::int32_t* count_out);
void entity_related_get(std::uint32_t handle, std::int32_t* count_out, std::uint32_t** array_out);
// The members of a list entity that are usable curve members; count, or a new array.
void entity_list_count_valid(std::uint32_t list, std::int32_t* count_out);
void entity_list_members_valid(std::uint32_t list, std::int32_t* count_out,
                               std::uint32_t** array_out);
// What every handle of a value block stands for, one after another, as a new array.
void record_list_get(const persistent_object* block, std::int32_t* count_out,
                     std::uint32_t** array_out);
// The node list of a pattern node (its type name contains the pattern fragment); 0 and null for
// another node. Count, or a new array (mem_free).
void node_attr_list_get(persistent_object* node, std::int32_t* count_out,
                        std::uint32_t** array_out);
void node_attr_list_count(persistent_object* node, std::int32_t* count_out);
// Removes every occurrence of the value from the first *count values, keeping the others in
// their order, and lowers *count.
void int_array_remove_value(std::int32_t* values, std::int32_t* count, std::int32_t value);
// The nodes a pattern row lists, by handle (pattern rows keep their lists in the feature layer).
void node_list_by_type_count(persistent_object* node, std::int32_t* count_out);
void node_list_by_type_get(persistent_object* node, std::int32_t* count_out,
                           std::uint32_t** array_out);

// ==== Objects in integer kernel lists ===========================================================
// Positions count from 1; a write at position 0 appends. Objects are written as their handles (0
// for null) and read back as the objects of the handles (null for a handle that names none).
void kernel_list_write_objects(std::int32_t list, std::int32_t position, std::int32_t count,
                               persistent_object* const* objects);
void kernel_list_read_objects(std::int32_t list, std::int32_t first, std::int32_t count,
                              persistent_object** objects_out);
void kernel_list_find_object(std::int32_t list, persistent_object* object, std::int32_t start,
                             std::int32_t* position_out);

// ==== Named values and small services of the node layer ==========================================
// A model item of the named-value class naming a value object (status 0), its name and value,
// and such items kept in the list of a node's definition (word 1): added, or deleted with the
// list.
persistent_object* named_value_item_create(const char* name, persistent_object* value,
                                           std::int32_t* status);
const char* named_value_name(const persistent_object* item);
persistent_object* named_value_object(const persistent_object* item);
void named_value_item_add(const char* name, persistent_object* value, persistent_object* node,
                          std::int32_t* status);
void named_value_items_delete(persistent_object* node, std::int32_t* status);
// Attaches the node's handle to the object's handle.
void node_relate_owner(persistent_object* node, persistent_object* object);
void attachment_add_by_address(const std::uint32_t* tag_word, const std::uint32_t* address);
// The object leaves the handle list of the model of its container (made current meanwhile) and
// the feature services' records; 0.
std::int32_t model_object_unregister(persistent_object* object);
// The choice of mode 1 to 4 (another mode is an error): asks through the prompt hook while a
// choice can be made; *status 1 or 2 cancels, else it ends 5 (or the default choice's 2) with
// the choice 0 to 3 that the answer gave, the choice left as it was otherwise.
void choice_prompt(std::int32_t mode, std::int32_t* choice, std::int32_t* status);

// ==== The edit of a node ========================================================================
// Statuses from EDIT_KEPT_FIRST to EDIT_KEPT_LAST end a command keeping its work.
// Chooses a node and walks the four steps of its edit under the session's global checkpoint
// until the navigation says it is done or a step ends it: 0, NODE_EDIT_ENDED after a status that
// keeps the work, -1 when a step asked to end, or the status that stopped it.
std::int32_t node_edit_steps();

// ==== What the object-database services call of the model nodes
// =================================== Start-up: the relation registry with the container layer's
// registry and partition.
void relation_registry_init();
// The model's link objects leave the link registry (before the model record is deleted).
void model_links_unregister(std::uint32_t model_record);
// The groups under rebuild in the running batch, named by their keys: whether a key is marked
// (1) or not (0), marking a key, and freeing the set at the end of the batch.
std::uint8_t node_in_global_set(std::int32_t tag);
void rebuild_number_mark(std::int32_t tag);
void rebuild_numbers_free();
// Copies of groups, each group named by its number (group_copy_create, group_regeneration.h):
// every number is checked before anything is made, then each group gets its copy.
void groups_copy(std::int32_t count, const std::int32_t* numbers, std::int32_t* status);
// The definition of a newly made node: a new definition record of the root definition class, then
// the common set-up with no body.
void node_definition_prepare(persistent_object* node, std::int32_t* status);
// Whether a model node is live, and whether its type is the group-head type.
std::uint8_t node_is_live(const persistent_object* node);
std::uint8_t node_type_is_t4(const persistent_object* node);
// The node order: -1 when the first node sorts before the second, 1 after, 0 for equal.
std::int32_t node_order_compare(const persistent_object* first, const persistent_object* second);
// The class of relation records (defined on first use) and of parameter nodes (CLASS_NONE until
// it is defined); the objects that a relation record's values hold and the item records among a
// parameter node's inputs (at most NODE_HELD_OBJECTS each), by count.
constexpr std::int32_t NODE_HELD_OBJECTS = 7;
class_id relation_record_class();
class_id parameter_node_class();
std::int32_t node_subrecord_values(persistent_object* record, persistent_object** out);
std::int32_t node_expr_children(persistent_object* node, persistent_object** out);
// Writes the objects back in the order the readers above gave them (a null entry clears its word).
void relation_values_set(persistent_object* record, persistent_object* const* values,
                         std::int32_t count);
void parameter_inputs_set(persistent_object* node, persistent_object* const* values,
                          std::int32_t count);
#include "model/nodes/expressions.h"
#include "model/nodes/links.h"
#include "model/nodes/link_services.h"
#include "model/nodes/attribute_handles.h"
#include "model/nodes/handle_nodes.h"
#include "model/nodes/node_inputs.h"
#include "model/nodes/node_predicates.h"
#include "model/nodes/item_registry.h"
#include "model/nodes/relation_definitions.h"
#include "model/nodes/group_regeneration.h"

// ---- The session's last created node: the node the last creation command made (null before any
// and after the session's models are released).
persistent_object* node_last_created_get();
void node_last_created_set(persistent_object* node);
