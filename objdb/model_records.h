// The session record, the records of loaded models and their items: model records chained in the
// session newest first, model items and numbered items chained in their model newest first, the
// values, companions, groups and related-object sets of numbered items, the current model and
// the current object, and the old-format parameter records of the container layer, which follow
// the model-item rules in the second default store context.
// Included through objdb/objdb.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// ---- The session record -------------------------------------------------------------------------
// Words (the others are working words of the feature system, cleared with the derived ones):
constexpr std::int32_t SESSION_NEWEST_MODEL = 3;      // head of the model chain
constexpr std::int32_t SESSION_CURRENT_MODEL = 4;     // null when none
constexpr std::int32_t SESSION_REGENERATED_LIST = 8;  // object-list cell
constexpr std::int32_t SESSION_START_LIST = 13;       // object-list cell
constexpr std::int32_t SESSION_ENTITY_LIST = 25;      // kernel tag list
constexpr std::int32_t SESSION_REPLACED_TAGS = 26;    // kernel tag list
constexpr std::int32_t SESSION_REPLACEMENTS = 27;     // kernel integer list, parallel to 26
constexpr std::int32_t SESSION_EXTRA_ENTITIES = 28;   // kernel tag list
constexpr std::int32_t SESSION_LISTS_MARKER = 29;     // nonzero: the four lists exist
// Working words of the feature system's reference handlers: the node being created, and the two
// references a part reference takes its direction from (links, or 0).
constexpr std::int32_t SESSION_CURRENT_NODE = 5;
constexpr std::int32_t SESSION_PENDING_REFERENCE_A = 17;
constexpr std::int32_t SESSION_PENDING_REFERENCE_B = 18;
// Object-list cells of the nodes whose entities a rigid motion moved: those whose point, direction
// and frame moved, and those whose axis moved. After a regeneration pass their entity handles get
// the kernel topology rebuild (axes first).
constexpr std::int32_t SESSION_MOVED_FRAME_VALUES = 19;
constexpr std::int32_t SESSION_MOVED_AXES = 20;
constexpr std::int32_t SESSION_RECORD_WORDS = 43;

// Clears the derived words of the session in their fixed order (words 3, 4, 21, 22, 28, 40 and
// 41 keep their values).
void session_reset();
// Without a session both raise the code 0.
void session_current_model_set(persistent_object* model);
persistent_object* session_current_model_get();
void model_current_set_by_handle(std::uint32_t handle);
std::uint32_t model_current_handle();

// ---- Model records ------------------------------------------------------------------------------
// The record of a loaded model. Words 1 and 2 are kept by the model files (kernel data attached
// at the restore, registered by it); the rest are the session's:
constexpr std::int32_t MODEL_RECORD_KERNEL_DATA = 1;
constexpr std::int32_t MODEL_RECORD_REGISTERED = 2;
constexpr std::int32_t MODEL_RECORD_NEXT = 4;             // older model of the session chain
constexpr std::int32_t MODEL_RECORD_PREVIOUS = 5;         // newer model; null for the newest
constexpr std::int32_t MODEL_RECORD_ITEMS = 6;            // chain of items that are not numbered
constexpr std::int32_t MODEL_RECORD_NAMED_EXPRESSIONS_CELL = 7;  // object-list cell
constexpr std::int32_t MODEL_RECORD_REPLACED_TAGS = 8;    // value-list cell
constexpr std::int32_t MODEL_RECORD_REPLACEMENTS = 9;     // handle-list cell
constexpr std::int32_t MODEL_RECORD_ONE_ENDED = 10;       // object-list cell of link objects
constexpr std::int32_t MODEL_RECORD_TWO_ENDED = 11;       // object-list cell of link objects
constexpr std::int32_t MODEL_RECORD_NEXT_KEY = 3;         // one above its nodes' order keys
constexpr std::int32_t MODEL_RECORD_OBJECTS_C = 12;       // object-list cell
constexpr std::int32_t MODEL_RECORD_HANDLES_D = 13;       // handle-list cell
constexpr std::int32_t MODEL_RECORD_OBJECTS_E = 14;       // object-list cell
constexpr std::int32_t MODEL_RECORD_FIRST_NODE = 15;      // node chain through node word 4
constexpr std::int32_t MODEL_RECORD_OBJECTS_F = 16;       // object-list cell
constexpr std::int32_t MODEL_RECORD_CURRENT_OBJECT = 17;  // the selected numbered item
constexpr std::int32_t MODEL_RECORD_NUMBERED = 18;        // chain of numbered items
constexpr std::int32_t MODEL_RECORD_NUMBER = 19;          // the model number (container id)
constexpr std::int32_t MODEL_RECORD_WORDS = 20;
class_id model_record_class();
// A new model record (its handle) for the number, chained at the head of the session's models;
// it owns itself and is a root named by the name object (null: a name object of the services'
// partition named after the number is made).
std::uint32_t model_record_create(std::uint32_t number, void* name_object);
// Makes a record read back from a model file the session's record of the number, as a new one is
// made: a root named by the name object (as above), its own owner, the newest of the chain.
void model_record_enter(persistent_object* model, std::uint32_t number, void* name_object);
persistent_object* model_record_of_handle(std::uint32_t handle);  // null for 0
// 0 for null; OBJECT_WRONG_CLASS with the object and its class name for any other class.
std::uint32_t model_handle_checked(persistent_object* model);
// The number with which the model record named by the handle was created; 0 for any other object.
std::uint32_t model_number_of_handle(std::uint32_t handle);
void model_number_set(std::uint32_t handle, std::uint32_t number);
// Renames the name object of the handle within the services' partition.
void handle_name_set(std::uint32_t handle, const char* text);
// Callback answering 0 (low byte) to stop.
using model_item_visit_fn = std::int32_t (*)(persistent_object* item, void* user);
void model_for_each_of_class(persistent_object* model, class_id cls, model_item_visit_fn visit,
                             void* user);
// Deletes a model record with its nodes, items and lists, takes it out of the session chain
// (clearing the current model and resetting the session when it was current) and tells its
// owner.
void model_record_delete(persistent_object* model);
void model_delete_by_handle(std::uint32_t handle);
void model_record_unchain(persistent_object* model);
void object_lists_delete_held(persistent_object* object);
void model_kernel_bodies_clear(persistent_object* model);
// 1 when the kernel object of the tag was a body that no entity stands for and was deleted.
std::int32_t kernel_body_release(std::int32_t tag);

// Links the record to the model file of its number: the model file keeps its handle.
void model_record_link(std::uint32_t record_handle);
void model_record_register(std::uint32_t record_handle);
void model_record_kernel_attach(std::uint32_t record_handle, std::int32_t kernel_data);
// Checks a restored record: 0, or the code of what is wrong.
message_code model_record_check(std::uint32_t record_handle);

// ---- Current object -----------------------------------------------------------------------------
void model_current_get(persistent_object* model, persistent_object** out);
void model_current_set(persistent_object* model, persistent_object* object);
void model_current_number(persistent_object* model, std::int32_t* out);
void model_current_select(persistent_object* model, std::int32_t number);

// ---- Model items
// --------------------------------------------------------------------------------- Words of every
// model item, and of numbered items:
constexpr std::int32_t ITEM_PREVIOUS = 4;
constexpr std::int32_t ITEM_NEXT = 5;
constexpr std::int32_t NUMBERED_ENTITY = 2;        // entity handle; its container is told first
constexpr std::int32_t NUMBERED_VALUE = 7;         // a double over words 7 and 8
constexpr std::int32_t NUMBERED_RELATED_SET = 9;   // owned, made on demand
constexpr std::int32_t NUMBERED_MEMBER_SET = 10;   // owned group member set of model nodes
constexpr std::int32_t NUMBERED_COMPANION = 11;    // the value item
constexpr std::int32_t NUMBERED_ITEM_ENTITY = 12;  // entity handle of the item
constexpr std::int32_t NUMBERED_NUMBER = 13;       // kernel tag of the body it stands for
constexpr std::int32_t NUMBERED_ITEM_WORDS = 14;
constexpr std::int32_t VALUE_ITEM_WORDS = 11;  // words 7 to 10 zero at creation
// Words of a model node: its group's numbered item and its order key (the node chain and the
// parent list are named with the node record, model/nodes/nodes.h).
constexpr std::int32_t NODE_GROUP_OWNER = 26;
constexpr std::int32_t NODE_ORDER_KEY = 29;
constexpr std::int32_t NODE_ORDER_KEY_UNSET = -77;
constexpr std::int32_t NODE_DEFINITION = 17;  // the node's definition record
constexpr std::int32_t DEFINITION_GROUP = 5;  // of a head node's definition: its group

// OBJECT_WRONG_CLASS unless the class derives from the model-item class; creates the item in the
// first default context and links it into the current model.
persistent_object* model_item_create(class_id cls);
// OBJECT_NOT_VALID when already registered; the generic error without a current model.
void model_item_link(persistent_object* item);
bool model_item_is_owned(const persistent_object* item);
// Validity is checked before anything is written: OBJECT_NOT_VALID, OBJECT_NOT_REGISTERED,
// OBJECT_NOT_VALID for another store context. The cell is null afterwards.
void model_item_delete(persistent_object** cell);
void model_item_delete_unregistered(persistent_object* item);
persistent_object* object_model_get(const persistent_object* item);
// Walks chain a through item word 5 to its end and appends b there.
void chain_append(persistent_object* first, persistent_object* second);

// ---- Numbered items -----------------------------------------------------------------------------
persistent_object* numbered_item_create_valued();
void numbered_item_delete(persistent_object** cell);
void model_find_numbered_item(std::int32_t number, persistent_object** out);
void model_find_numbered_item_by_entity(std::uint32_t entity, persistent_object** out);
persistent_object* model_numbered_item_lookup(persistent_object* model, std::int32_t number);
void numbered_item_value_get(const persistent_object* item, std::uint32_t* two_words_out);
// Words 7 and 8 of an object (of a numbered item: its value) into the buffer; zeros for null.
void object_words78_get(const persistent_object* object, std::uint32_t buffer[2]);
void numbered_item_value_set(persistent_object* item, std::uint32_t low_word,
                             std::uint32_t high_word);
void numbered_item_value_set_by_number(const std::int32_t* number, const double* value);
persistent_object* numbered_item_companion_get(const persistent_object* item);
void numbered_item_companion_set(persistent_object* item, persistent_object* companion);
std::int32_t object_get_link13(const persistent_object* item);
void object_set_link13(persistent_object* item, std::int32_t tag);
std::uint32_t object_set_link12(persistent_object* item, std::uint32_t handle);
// The item's entity handle (word 12); the entity's status bit 2 when the item stands for a body
// (word 13 set), else 0.
std::int32_t object_link12_resolve(const persistent_object* item, std::uint32_t* handle_out);

// ---- Groups and related objects
// ------------------------------------------------------------------ Member sets (word 10) and
// related sets (word 9) are sets with the services' three named callbacks, registered at start-up.
void related_set_callbacks_register();
persistent_object* related_set_create(persistent_object* owner);
void object_group_add(persistent_object* owner, persistent_object* node);
void object_group_remove(persistent_object* owner, persistent_object* node);
// With an array wanted (array_out not null) and no member set: the generic error.
void object_group_members(persistent_object* item, std::int32_t* count_out,
                          persistent_object*** array_out);
void object_group_owner_get(persistent_object* node, persistent_object** out);
void object_group_first_in_order(persistent_object* item, persistent_object** out);
// Both walks stop with the generic error after as many steps as there are live objects.
void object_group_owner_follow(persistent_object* node, persistent_object** out);
void object_group_outermost(persistent_object* item, persistent_object* limit,
                            persistent_object** out);
void object_group_merge_into(persistent_object* target, persistent_object** source_cell);
// The outermost group of the node's group owner (limit as for object_group_outermost), by its
// number.
void object_group_number_outermost(persistent_object* node, persistent_object* limit,
                                   std::int32_t* number_out);
// Every member of the item's group and of the groups its head members head, inner groups
// included (each once, the item's own group not entered again); or those groups themselves.
// Count, or count and a new array (mem_free) when array_out is not null.
void object_collect_related(persistent_object* item, std::int32_t* count_out,
                            persistent_object*** array_out);
void object_collect_subgroups(persistent_object* item, std::int32_t* count_out,
                              persistent_object*** array_out);
// Nested (its parent list, word 19, is set) and not of the chain type: a head node of this kind
// stands in its parent's place when a walk climbs the groups.
bool object_has_link19_not_t8(const persistent_object* node);
// The group a head node stands for: word 5 of the node's definition record (node word 17).
void node_definition_group_get(const persistent_object* node, persistent_object** out);
void node_definition_group_get_wrap(const persistent_object* node, persistent_object** out);
void node_definition_group_set(persistent_object* node, persistent_object* item);
// The first numbered item of the model's chain without a related head node; null when none.
void model_first_headless_item(persistent_object* model, persistent_object** out);
void object_find_related_of_kind(persistent_object* item, persistent_object** out);
bool object_has_related_of_kind(persistent_object* item);
void object_related_add(persistent_object* item, persistent_object* object);
void object_dictionary_get(persistent_object* item, persistent_object* object);
void object_related_remove(persistent_object* item, persistent_object* object);
void object_related_remove_wrap(persistent_object* item, persistent_object* object);
void object_related_list(persistent_object* item, std::int32_t* count_out,
                         persistent_object*** array_out);

// Copies the related set of a copied numbered item: the copy's set holds the image in the copy
// map of each member of the source's set that has one. Registered with the copy handlers.
void related_set_copy_hook(persistent_object* source, persistent_object* copy,
                           persistent_object* copy_map);
void related_set_copy_hook_register();

// Reads what the numbered items of the current model and the nodes of the model name (numbers,
// entities, group members, the groups of head nodes), so that stubs among them are loaded.
void model_items_touch(persistent_object* model);
// Of the numbered items without a related head node that stand for a body: how many bodies are
// sheets (count A) and how many of another body type (count B).
void model_numbered_bodies_count(persistent_object* model, std::int32_t* sheets_out,
                                 std::int32_t* others_out);

// ---- Kernel copies kept by link objects ---------------------------------------------------------
// A one-ended link object keeps a chain of cached geometry records from its word 13 (through
// record word 0, newest first); a record of the entity kind keeps a kernel copy of the link's
// target in its word 3 (0 when none).
constexpr std::int32_t LINK_GEOMETRY_FIRST = 13;
constexpr std::int32_t LINK_GEOMETRY_NEXT = 0;
constexpr std::int32_t LINK_GEOMETRY_KEY = 1;
constexpr std::int32_t LINK_GEOMETRY_FILLED = 2;
constexpr std::int32_t LINK_GEOMETRY_COPY = 3;
class_id link_geometry_entity_class();
// Deletes the kernel copy of every entity-kind record of the link and clears its word 3.
void link_geometry_copies_release(persistent_object* link);

// ---- Old-format parameter records ---------------------------------------------------------------
// The current container record of the container registry, null while there is none; its word 6
// holds the chain of its old parameter records (through record words 4 and 5).
persistent_object* container_registry_current_record();
constexpr std::int32_t CONTAINER_RECORD_OLD_PARAMETERS = 6;
constexpr std::int32_t CONTAINER_RECORD_NOTE = 12;  // the value block of the note array
constexpr std::int32_t CONTAINER_RECORD_ID = 13;
class_id container_record_class();
// The container record of the container id (the store's record handle for it); null when none.
persistent_object* container_by_id(std::uint32_t container_id);
// The container record's id word as a new 16-byte text (mem_free); the generic error when the
// container has no record.
char* container_number_text(std::uint32_t container_id);
// The note of the container's record: a new text (mem_free) and its two bytes; a record without
// a note answers a fixed text and two zero bytes. Setting one makes the note on first use and
// marks the container modified.
void container_note_get(std::uint32_t container_id, char** text_out, std::uint8_t* a_out,
                        std::uint8_t* b_out);
void container_note_set(std::uint32_t container_id, const char* text, std::uint8_t a,
                        std::uint8_t b);
// A predicate of the store's walks that accepts every object.
std::uint8_t accept_always(const persistent_object* object);
// Whether the object is a valid container record.
std::uint8_t container_record_test(const persistent_object* record);
// Prints, on standard output, the model records of the session and the container records of the
// loaded containers that fail their tests, each list under its header, and a closing line.
void session_models_print();
persistent_object* old_parameter_record_create(class_id cls);
void old_parameter_record_link(persistent_object* record);
void old_parameter_record_delete(persistent_object** cell);
void old_parameter_record_delete_unregistered(persistent_object* record);
persistent_object* old_parameter_record_owner_get(const persistent_object* record);
bool old_parameter_record_is_owned(const persistent_object* record);

// ---- Reference values and copy groups (the typed accessors and the copy groups; their stand-ins
// are in objdb/pending_objdb.cpp until they are built)
// The nodes that the identities made on the identity of that value name, with those identities in
// parallel, as two new arrays (mem_free; null and 0 when none).
void object_reference_values(std::int32_t entity, persistent_object*** nodes_out,
                             std::int32_t** entities_out, std::int32_t* count_out);
// The same, leaving out the identities whose own value is set (those a node made under a value of
// its own).
void handle_reference_values(std::int32_t value, persistent_object*** nodes_out,
                             std::int32_t** entities_out, std::int32_t* count_out);
// The same for the identities made on a kernel entity named by its tag: every one, or (the _all
// form) those whose own value is not set. In every form either array may be left out (null).
void entity_reference_values(std::int32_t entity, persistent_object*** nodes_out,
                             std::int32_t** entities_out, std::int32_t* count_out);
void entity_reference_values_all(std::int32_t entity, persistent_object*** nodes_out,
                                 std::int32_t** entities_out, std::int32_t* count_out);
// Merges a member node into the leader node of its copy group (copy_groups.cpp): the member lets
// go of what it is attached to, takes the absorbed type name and gives up its definition; each of
// its pairs is merged into the leader's pair at the same place (one the leader has no place for
// moves over) and its definition into the leader's (a leader without one takes it whole). The
// leader's definition takes the member's relation texts where it has none, first, so that a leader
// whose definition keeps no texts refuses them with its code before anything changes. The member
// stays in its group.
void group_member_absorb(persistent_object* leader, persistent_object* member,
                         std::int32_t argument);
// Attaches (flag 1) the handle to every entity of the node's two kernel entity lists (one list for
// the single form), or detaches it (any other flag) from each entity it is attached to.
void node_entity_lists_attach(std::int32_t flag, persistent_object* node, std::uint32_t handle);
void node_entity_list_attach(std::int32_t flag, persistent_object* node, std::uint32_t handle);
// Whether the attaching above passes over the entity of the list (1 or 2): the second list keeps
// silhouette pairs and compound entities beside the node's own results.
bool node_entity_list_passes_over(std::int32_t list, std::uint32_t entity);
// The class of the container layer's item records (CLASS_NONE until it is defined).
class_id item_record_class();
// The default choice of the object-database services: a session word brought into 0 to 3 (any
// other value becomes 0) and copied to *out.
void choice_default_index_get(std::int32_t* out);
// The model's last object: the numbered item made last (the head of its chain), null when the
// model has none.
void model_last_object(persistent_object* model, persistent_object** out);
