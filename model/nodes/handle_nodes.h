// The nodes behind entity handles and the keys of pattern rows: the model objects that handles
// stand for written into an object's words, the node an entity belongs to, the members of pattern
// rows kept in step with list entities and with other rows, the dependents of a node by its
// entities, the release of a key from pattern rows, and the texts a definition keeps. Included
// through model/nodes/nodes.h.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// ==== Object words from handles ==================================================================
// Word 2 + i of the object is the model object of handle i: a face's compound entity stands for
// its link (by the link's id), an outline entity for its node, a screen box for its own handle;
// any other entity repeats the word before it.
void object_words_set_from_handles(persistent_object* object, std::int32_t count,
                                   const std::uint32_t* handles);
// Word 2 + i is the handle of object i when value type i is one whose values are objects, else
// value i.
constexpr std::int32_t OBJECT_VALUED_TYPES[] = {21, 22, 46};
void object_words_set_typed(persistent_object* object, std::int32_t count,
                            const std::int32_t* values, const std::int32_t* types,
                            persistent_object* const* objects);

// ==== Nodes of entity handles ====================================================================
// The node named by the entity's fixed reference row (a proxy stands for its target); null when
// the entity has none.
void node_of_entity(std::uint32_t handle, persistent_object** node_out);
// 1 when the handle's node is of a kind that groups never hold (*node_out the node either way).
std::int32_t node_is_excluded_kind(std::uint32_t handle, persistent_object** node_out);
// The handle's node unless it is of such a kind.
void node_from_handle_checked(std::uint32_t handle, persistent_object** node_out);
// By address: the node's store handle in *out and *found 1, or 0 and 0.
void node_handle_of_entity(const std::uint32_t* handle, std::uint32_t* out, std::int32_t* found);
void node_handle_of_entity_any(const std::uint32_t* handle, std::uint32_t* out,
                               std::int32_t* found);
// 1 when the handle has no usable node or its node has no dependents by type.
std::int32_t node_has_no_dependents(std::uint32_t handle);

// ==== Members of pattern rows ====================================================================
// Each acts only on a node whose type name is the pattern-row name and leaves its outputs at 0 for
// another node. Lists are new arrays of handles (mem_free; null when none).
void node_members_add_t11(persistent_object* node, std::uint32_t value, std::int32_t* error);
void node_members_get_t11(persistent_object* node, std::uint32_t value, std::int32_t* count_out,
                          std::uint32_t** array_out);
void node_members_pair_get_t11(persistent_object* node, persistent_object* other,
                               std::int32_t* count_out, std::uint32_t** array_out);
// The valid members of the list entity (PATTERN_LIST_NO_MEMBERS when there are none) handed out;
// each member of the node's current list that is not among them goes through
// node_members_add_t11. A nonzero error frees both lists and hands out none.
void node_members_sync(persistent_object* node, std::uint32_t list, std::int32_t* count_out,
                       std::uint32_t** array_out, std::int32_t* error);
// The same with the other node's list in place of the list entity's members.
void node_members_sync_pair(persistent_object* node, persistent_object* other,
                            std::int32_t* count_out, std::uint32_t** array_out,
                            std::int32_t* error);
// By the handle's kind: a node its list, a link nothing, a list entity its members, another
// entity itself; *nonempty whether the count is not 0.
void node_members_sync_any(persistent_object* node, std::uint32_t handle, std::int32_t* count_out,
                           std::uint32_t** array_out, std::int32_t* error, std::int32_t* nonempty);

// ---- What the feature layer keeps of pattern rows and dependents (the rows' lists stand in
// model/nodes/pending_pattern_lists.cpp until they are built): the dependents of a node by its
// type, appended once to the object list of the cell (model/nodes/regeneration.h); a value added
// to a row's list, the list by a value and the list paired with another row (new arrays of
// handles, mem_free; null when none).
void collect_dependents_by_type(persistent_object* node, std::uint32_t* list_cell);
void pattern_row_member_add(persistent_object* node, std::uint32_t value, std::int32_t* error);
void pattern_row_members_get(persistent_object* node, std::uint32_t value, std::int32_t* count_out,
                             std::uint32_t** array_out);
void pattern_row_members_pair_get(persistent_object* node, persistent_object* other,
                                  std::int32_t* count_out, std::uint32_t** array_out);

// ==== Dependents and keys of nodes ===============================================================
// The dependents of a pattern node by type and the nodes attached to the entries of its list
// (an attached object that is no model node stops the walk with DEPENDENT_NOT_A_NODE); of another
// node its dependents that are pattern instances. Each added once to the object list of the cell.
void node_dependents_by_type(persistent_object* node, std::uint32_t* list_cell,
                             std::int32_t* error);
// For each node of the object list: its handle, the handles of its children (word 12) and of
// its two-ended links (word 13), and the handles of its pattern-row list, each once, appended to
// the handle list of the cell.
void node_handles_collect(persistent_object* nodes, std::uint32_t* handle_cell);
// The handles of the nodes are collected; each pattern node of the list that is not visited and
// from which none of them releases its last key moves to the list of the out cell.
void node_list_prune_by_key(persistent_object* visited, std::uint32_t* nodes_cell,
                            std::uint32_t* out_cell);
// For a pattern row: every occurrence of the key leaves the definition's value blocks of words 10
// and 9, the items of the definition's item list keyed by what it stands for (word 10) or by the
// key itself (word 9) are released; *out 0 while both blocks still hold entries, else 1.
void node_key_release(std::uint32_t key, persistent_object* node, std::int32_t* out);
void node_key_release_t11(std::uint32_t key, persistent_object* node, std::int32_t* out);
// Each item of the definition's item list whose key (word 8 for kind 1, word 7 for kind 2) is
// the key gives up its entities (to the current working set) and is removed and deleted.
void node_items_release(persistent_object* definition, std::int32_t kind, std::uint32_t key);
// 1, with every attachment of the address removed, when each object attached to it is an
// entity-list or solid feature node whose body entities list the object's handle (or none is
// attached); else 0 and nothing removed.
std::int32_t store_objects_process(std::uint32_t address, persistent_object* object);
std::int32_t attachment_count_of(std::uint32_t address);
// The outline link of the kernel tag's entity takes the entity as its definition, and the
// two-ended link that names the tag among the links of the tag's two related entities takes the
// outline link's old definition (its second reference cleared). An untagged entity is the generic
// error.
void kernel_tag_definition_rebind(const std::int32_t* tag, const std::int32_t* unused);
// The nodes of the entities that a row-61 definition refers to (block word 10, nodes and links
// left out) and that carry reference rows, each added once to the object list of the cell.
void node_referrers_nodes_collect(persistent_object* node, std::uint32_t* list_cell);

// ==== Texts of definitions =======================================================================
// A definition keeps up to three texts (positions 1 to 3) and a name. A text that begins with the
// literal marker names no item; any other names an item of the current container, which the
// reference removal removes.
constexpr std::int32_t DEFINITION_TEXT_COUNT = 3;
constexpr char DEFINITION_TEXT_LITERAL = '#';
// Defines the text words after the class's own (their keys are found by name): the schema's rows
// have them, and a class derived from a base row defines them after its own words. A definition
// of a class without them refuses texts with the generic error.
void definition_text_words_define(class_id cls);
// *status 0, or the generic error for a position outside 1 to 3 or a node without definition
// (nothing changed).
void node_definition_text_set(const char* text, std::int32_t index, persistent_object* node,
                              std::int32_t* status);
// The text at position 1 to 3, null when none.
const char* node_definition_text_get(const persistent_object* node, std::int32_t index);
void definition_name_set(const char* text, persistent_object* node, std::int32_t* status);
const char* definition_name_get(const persistent_object* node);
// The item that the text at the position (counted from 0 here) names is removed; nothing for a
// null node, a position outside 0 to 2, no text or a literal.
void definition_text_reference_remove(persistent_object* node, std::int32_t index,
                                      std::int32_t* status);
// The item of the current container that the text names is removed: *status 0 (none found is
// no error), or the code of the lookup or removal that failed.
void text_item_remove(std::int32_t ignored, const char* text, std::int32_t* status);
