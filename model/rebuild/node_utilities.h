// Small services on model nodes and kernel tags that the feature and rebuild layers call by name:
// a node's kernel body replaced with the back-links of its items, and readers and tests of kernel
// tags that answer 0 for no tag.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The write barrier on the node and, when it has one, on its definition record.
void node_and_definition_barrier(persistent_object* node);

// Replaces the node's kernel body: the old body (when any) is deleted, the new one (0 for none)
// stored. Unless the node keeps its entities' links itself (entity lists, subset nodes, solid
// and entity-list features), the new body's items get the node's link record at their position
// from 1, up to the first item that already carries one. The status is not set.
void node_handle_update(kernel_tag body, persistent_object* node, std::int32_t* status);

// The node gives up its entity: it leaves the current model's list of outline nodes when its type
// contains type_text_outline and its list of axis nodes when it contains type_text_l; its entity
// is released (deleted unless still referred to) and added to the working set for disposal, and
// its entity handle cleared. The second argument is not read.
void node_entity_release(persistent_object** node, const void*);

// 0 for 0; else the entity's first data word.
std::int32_t entity_data_word_or_0(std::uint32_t handle);
// 0 for 0; else the entity the kernel tag index gives the tag (0 when none).
std::uint32_t entity_of_kernel_tag_or_0(kernel_tag tag);
// 0 for 0; else the tag's related value of kind 5006 (its body) or 2003 (a face's surface).
std::int32_t kernel_value_5006(kernel_tag tag);
std::int32_t kernel_value_2003(kernel_tag tag);
// 0 for 0; else the kind word of the tag's classification when it is a surface geometry (1001,
// 2003), else 0.
std::int32_t kernel_property3_value(kernel_tag tag);
// 0 for 0; else 1 when the tag has property 10, 0 when the kernel answers that it does not apply
// (that answer is expected and not reported).
std::int32_t entity_is_kind22(kernel_tag tag);

// The index (from 0) of the last element equal to the value; -1 when none (also for count 0).
std::int32_t int_array_find_last(std::int32_t value, std::int32_t count, const std::int32_t* array);
std::int32_t int_array_find_last_b(std::int32_t value, std::int32_t count,
                                   const std::int32_t* array);

// ---- Feature body entities
// Mode 1 attaches the entity to the owner unless it is attached already; mode 2 detaches it when
// it is attached; another mode is the generic error and changes nothing.
constexpr std::int32_t ATTACHMENT_ATTACH = 1;
constexpr std::int32_t ATTACHMENT_DETACH = 2;
void entity_attachment_apply(std::int32_t mode, std::uint32_t entity, std::uint32_t owner);
// A new integer kernel list of the block's elements in order (empty for a null block), and their
// count.
std::int32_t value_block_to_kernel_list(const persistent_object* block, std::int32_t* count);
// The status set to 0; the first answers 1.
std::int32_t status_clear_true(std::int32_t* status);
void status_clear(std::int32_t* status);

// ---- Link dependents
// A link object keeps the feature nodes that depend on it in a list: one-ended links in their
// slot users' word, two-ended links in theirs. Mode 1 adds the node (once) to the list of the link
// that owns the entity; mode 2 removes it when present; mode 3 removes it and gives the node's
// identities back to the entity. Nothing for a null entity or node, or an entity that no link
// owns.
constexpr std::int32_t LINK_DEPENDENT_ADD = 1;
constexpr std::int32_t LINK_DEPENDENT_REMOVE = 2;
constexpr std::int32_t LINK_DEPENDENT_RELEASE = 3;
void link_dependent_update(std::int32_t mode, std::uint32_t entity, persistent_object* node);
void link_dependent_update_entry(std::int32_t mode, std::uint32_t entity, persistent_object* node);
// The same for every entity of a kernel list.
void link_dependents_update_list(std::int32_t mode, std::int32_t list, persistent_object* node);

// The end nodes of the links that own the entities of section lists (a kernel list of kernel
// lists of entities), gathered into the node list (a kernel list of node handles, made when 0),
// each once: a link's first end node, and its second when it differs. Mode 1 answers 1 at the
// first entity a model object owns (gathering nothing); mode 3 answers 1 after the first link's
// first end node; mode 2 answers 1 when the node list is not empty at the end; otherwise 0.
constexpr std::int32_t SECTION_ENDS_ANY_OWNED = 1;
constexpr std::int32_t SECTION_ENDS_ANY_NODE = 2;
constexpr std::int32_t SECTION_ENDS_FIRST_NODE = 3;
bool sections_end_nodes_collect(std::int32_t mode, std::int32_t lists, std::int32_t* node_list);

// The targets of the link for an identity of its first end (link_targets_get) replace the
// caller's array and count only when there are two or more (the old array freed when the old
// count was nonzero); the caller frees the array with mem_free.
void link_targets_replace_if_many(persistent_object* link, std::int32_t identity,
                                  kernel_tag** array, std::int32_t* count);

// The words of a kernel list of integers or tags as a new array (mem_free) and their count: 0 and
// null for a null list or one the kernel cannot read; a list of another kind (reals) is the
// generic error. With the delete flag the list is deleted afterwards.
void feature_entities_get(bool delete_list, std::int32_t list, std::int32_t* count,
                          std::int32_t** array);

// ---- Link users
// A link's users are the objects among its referrers. Mode 0 matches an entity-list feature user
// (any, or the node itself); mode 1 matches the node itself, whatever its kind.
constexpr std::int32_t LINK_USERS_ENTITY_LIST_FEATURES = 0;
constexpr std::int32_t LINK_USERS_THE_NODE = 1;
bool link_user_feature_test(std::int32_t mode, persistent_object* link, persistent_object* node);
// Whether a link the node owns (status LINK_USED_BY_FEATURE) or a link ending at it
// (LINK_ENDING_USED_BY_FEATURE) is used by an entity-list feature; the status is left alone
// otherwise.
bool node_links_used_by_entity_list_feature(persistent_object* node, std::int32_t* status);
// Whether a model item or node has users besides the node: one of its use words 8, 9, 10 and 12
// is set (_b: 9, 10, 11 and 13), or its word 11 (_b: 12) is and the node is not among the users
// that word lists.
bool node_has_other_users_a(persistent_object* object, persistent_object* node);
bool node_has_other_users_b(persistent_object* object, persistent_object* node);

// ---- Containment
// Whether the entities of the kernel list (kernel tags) lie inside the first body of the body
// list: true for no entities. Each entity's vertices, or the centre of its box when it has none,
// are classified by the kernel; a point outside or on the boundary, or an entity whose vertices
// the kernel cannot list, answers false. With the degenerate test the entities are not looked
// at: true when the body's box is thinner than BODY_DEGENERATE_EXTENT on all three axes.
constexpr double BODY_DEGENERATE_EXTENT = 1.0e-6;
constexpr double BOX_CENTRE_WEIGHT = 0.5;  // each corner's weight in a box's centre
bool entities_inside_body_check(std::int32_t bodies, std::int32_t entities, persistent_object* node,
                                bool degenerate_test);
// True for a stale handle, an entity that is no line, arc, conic or spline, or one of those
// whose curve has no shape (CURVE_SHAPE_NONE).
bool curve_kind_is_none(std::uint32_t entity);

// ---- Session checks
// The feature services' notice, unless the notices are switched off (they are on at start).
void feature_notice_unless_off();
// The count of the main entity node table's members; *out 1 when there is any, else 0.
std::int32_t node_table_has_members(std::uint8_t* out);
// 1 when the current length unit factor is the default one (UNIT_FACTOR_INCHES) within
// LENGTH_UNIT_DEFAULT_TOLERANCE, else 0.
constexpr double LENGTH_UNIT_DEFAULT_TOLERANCE = 1.0e-6;
std::int32_t length_unit_is_default();

// ---- Match releases
// A definition keeps the match bookkeeping of its node: the array of its match items (word 1), an
// array of the links its node is matched to (word 2, object references) and the two links that
// name its ends (words 5 and 6).
constexpr std::int32_t DEFINITION_MATCH_ITEMS = 1;
constexpr std::int32_t DEFINITION_MATCH_LINKS = 2;
constexpr std::int32_t DEFINITION_END_LINK_FIRST = 5;
constexpr std::int32_t DEFINITION_END_LINK_SECOND = 6;
// When the definition holds match items: both arrays emptied, the node first taken out of the
// match list of each link of the second. Nothing for a node without definition.
void definition_link_arrays_release(persistent_object* node);
// The node taken out of the match lists of the definition's two end links, and both end
// references cleared.
void definition_end_links_release(persistent_object* node);

// ---- Kernel integer lists as the rebuild reads them
// The items of the list from position 1; none for list 0 or a list the kernel cannot read.
std::vector<std::int32_t> kernel_list_entries(std::int32_t list);
// Whether the list names a live kernel object.
bool kernel_list_is_live(std::int32_t list);
// Appends the handle unless the list holds it (or it is 0); true when it was appended.
bool kernel_list_handle_add_once(std::int32_t list, std::uint32_t handle);
