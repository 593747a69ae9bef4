// Links of the model nodes: the link objects that give kernel entities of a node's result a
// persistent name, their registry (hashed sets by key and the map from each referenced entity to
// its link), the geometry records a link caches, the nodes that use entities of the entity
// database and the spread of an entity's change, the change records of kernel operations, the
// trace log and the mirror entities of new kernel entities. Included through model/nodes/nodes.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "entitydb/entity_tag.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ==== Link objects
// ================================================================================ A one-ended link
// names a face (kind 5004) of a node's result by (end node, end slot, index); a two-ended link
// names an edge (kind 5002) by the names of the faces beside it: (node A, node B, slot A, slot B,
// index). Both are model items of the current model. Words (references are store object ids, list
// cells object-list heads):
constexpr std::int32_t LINK_INDEX = 6;            // signed; -1 after a reset
constexpr std::int32_t LINK_END_NODE = 7;         // the end node; node A of a two-ended link
constexpr std::int32_t LINK_END_NODE_B = 8;       // two-ended: node B
constexpr std::int32_t LINK_ONE_REFERRERS = 11;   // one-ended: list of the objects referring to it
constexpr std::int32_t LINK_ONE_SLOT_USERS = 12;  // list of the links whose slot names this one
constexpr std::int32_t LINK_ONE_GEOMETRY = 13;    // chain of geometry records
constexpr std::int32_t LINK_ONE_REFERENCE = 14;   // kernel tag of the named face, 0 unbound
constexpr std::int32_t LINK_ONE_SLOT = 15;
constexpr std::int32_t LINK_ONE_MIRROR = 16;  // handle of the face's compound entity
constexpr std::int32_t LINK_TWO_REFERRERS = 12;
constexpr std::int32_t LINK_TWO_SLOT_USERS = 13;  // the dependents list of a two-ended link
constexpr std::int32_t LINK_TWO_SLOT_A = 15;
constexpr std::int32_t LINK_TWO_SLOT_B = 16;
constexpr std::int32_t LINK_TWO_MIRROR = 17;     // handle of the edge's compound entity
constexpr std::int32_t LINK_TWO_REFERENCE = 18;  // kernel tag of the named edge
// A two-ended link keeps its geometry records apart from its dependents list (word 13).
constexpr std::int32_t LINK_TWO_GEOMETRY = 19;
// A two-ended link's chain of result cache entries, newest first (model/rebuild/link_caches.h).
constexpr std::int32_t LINK_TWO_CACHES = 14;
// Both kinds: the object list of the relation records that involve the link (their handlers keep
// it; it is also what the link answers under its relations attribute).
constexpr std::int32_t LINK_RELATIONS = 10;
// The lists of the parameter nodes a link takes its values from.
constexpr std::int32_t LINK_ONE_PARAMETERS = 8;
constexpr std::int32_t LINK_TWO_PARAMETERS = 9;
// The lists of the nodes that depend on a link.
constexpr std::int32_t LINK_ONE_DEPENDENTS = 9;
constexpr std::int32_t LINK_TWO_DEPENDENTS = 11;
// The base class and the two kinds, defined with the store on first use.
class_id link_object_class();
class_id link_one_ended_class();
class_id link_two_ended_class();
bool link_is_two_ended(const persistent_object* link);

// Word accessors; each setter takes the write barrier first. The references keep the registry's
// referrer map: after a set, the old target has no link and the new one exactly this link.
kernel_tag node_reference_get(const persistent_object* link);
void node_reference_set(persistent_object* link, kernel_tag tag);
kernel_tag node_reference2_get(const persistent_object* link);
void node_reference2_set(persistent_object* link, kernel_tag tag);
std::uint32_t node_entity_slot_get(const persistent_object* link);  // the one-ended mirror
void node_entity_slot_set(persistent_object* link, std::uint32_t mirror);
std::uint32_t node_definition_get(const persistent_object* link);  // the two-ended mirror
void node_definition_set(persistent_object* link, std::uint32_t mirror);
// End node (as its object id), end slot and index of a one-ended link, or node A, slot A and index
// of a two-ended one.
void link_first_end_get(const persistent_object* link, std::int32_t out[3]);

// ==== The registry
// ================================================================================ One per run, a
// root object of the store: the referrer map (made on first use), the change records, set A of the
// one-ended links and set B of the two-ended ones. The sets hash nodes by their store ids, so a run
// inserts and walks the same links in the same order as any other.
void link_registry_create();
void link_sets_create();
persistent_object* link_registry_get();  // made on first use
persistent_object* link_set_a();
persistent_object* link_set_b();
// Insert unless held; remove when held.
void link_set_a_add(persistent_object* link);
void link_set_a_remove(persistent_object* link);
void link_set_b_add(persistent_object* link);
void link_set_b_remove(persistent_object* link);
persistent_object* link_set_a_lookup(persistent_object* node, std::int32_t slot,
                                     std::int32_t index);
persistent_object* link_set_b_lookup(persistent_object* node_a, persistent_object* node_b,
                                     std::int32_t slot_a, std::int32_t slot_b, std::int32_t index);

// ---- The referrer map: each referenced kernel entity to the one link that refers to it.
void link_backlink_record(kernel_tag tag, persistent_object* link);
persistent_object* node_owner_lookup(kernel_tag tag);  // null for 0 and for none
// Takes the tag's link out of the map and clears its reference; that link, or null.
persistent_object* link_referrer_detach(kernel_tag tag);

// ==== One-ended links
// ============================================================================= The link of (node,
// slot, index); with index -1 and no such link, the link of index 0.
void relation_lookup(persistent_object* node, std::int32_t slot, std::int32_t index,
                     persistent_object** out);
// As relation_lookup, creating the link when there is none.
persistent_object* link_lookup_or_create(persistent_object* node, std::int32_t slot,
                                         std::int32_t index, persistent_object** out);
// A new one-ended link of (node, value, state), registered like every other; a node that is not
// of the current model (its owner is not the model's) is the generic error.
void one_ended_link_create(persistent_object* node, std::int32_t value, std::int32_t state,
                           persistent_object** out);
// The node's own link record: the link of (node, slot, index 0), made when there is none (the
// second argument is null).
void relation_lookup_exists_warn(persistent_object* node, persistent_object* unused,
                                 std::int32_t slot, persistent_object** out);
// A new link; an existing link of the key is the generic error.
void link_create_unique(persistent_object* node, std::int32_t slot, std::int32_t index,
                        persistent_object** out);
// The links of indexes 0, 1, ... up to the first missing index, as a new array (mem_free; null
// when none), and their number.
void link_family_get(persistent_object* node, std::int32_t slot, persistent_object*** array_out,
                     std::int32_t* count_out);
std::int32_t link_family_count(persistent_object* node, std::int32_t slot);
// The family's link of index -1 when there is one, else the link itself.
persistent_object* link_family_first(persistent_object* link);
// The index of the family's link whose reference is the tag; 0 when the family has one link or
// none matches.
std::int32_t link_family_index_of(kernel_tag tag, persistent_object* node, std::int32_t slot);
// Moves the one-ended links of the node from one slot to another (a new index unless negative)
// and the two-ended links ending at it, each out of its set while its key changes.
void node_links_reslot(persistent_object* node, std::int32_t old_slot, std::int32_t unused,
                       std::int32_t new_index, std::int32_t new_slot);
// Removes a one-ended link: out of set A, the node's and the model's lists and the referrer map;
// its mirror to the working set unless its node is being rebuilt; deleted, the cell cleared.
void link_object_detach(persistent_object** cell);

// ---- Link attributes on kernel entities: (node handle, slot) records of the nodes that made them.
// A zero slot, or an entity that already carries a link attribute, is the generic error.
void node_link_attribute_set(kernel_tag entity, persistent_object* node, std::int32_t slot,
                             std::int32_t unused);
void node_link_attribute_drop(kernel_tag entity);
// The records of the entity as (node handle, slot, family index), sorted by node then slot; only
// the first when first_only. A new array (mem_free; null when none).
void handle_links_list(kernel_tag entity, bool first_only, std::int32_t** records_out,
                       std::int32_t* count_out);
// The first record (node handle, slot, index); zeros when the entity has none.
void node_link_first_get(kernel_tag entity, std::int32_t out[3]);
void entity_link_records_get(kernel_tag entity, std::int32_t** records_out,
                             std::int32_t* count_out);
// The entity's referrer link; when none, the link its first record names (created when missing;
// node_owner_get2 creates none).
void node_owner_get(kernel_tag entity, persistent_object** out);
void node_owner_get2(kernel_tag entity, persistent_object** out);
// Every distinct link its records name, with missing ones created (node_links_all) or not.
void node_links_all(kernel_tag entity, persistent_object*** array_out, std::int32_t* count_out);
void entity_links_list(kernel_tag entity, persistent_object*** array_out, std::int32_t* count_out);
// The distinct one-ended links registered for the entity's link records (node, value, state), in
// record order, with missing ones made by one_ended_link_create when create is set (the third
// argument is not read). A new array (mem_free; null when none).
void node_links_array(kernel_tag entity, std::int32_t create, std::int32_t unused,
                      persistent_object*** array_out, std::int32_t* count_out);
// The kernel entity the link names within the body that an identity of its first end node names
// (identity 0: the end node's own result body): its own reference when that lies in the body,
// else the family's entity of its index among the candidates in the body; 0 when none.
// link_targets_get answers every candidate, in geometric order.
void link_target_find(persistent_object* link, std::int32_t identity, kernel_tag* tag_out);
// The body that link_target_find searches: the body the identity names for the link's first end
// node, or that node's own result body for identity 0; 0 when the link has no first end node.
kernel_tag link_search_body(persistent_object* link, std::int32_t identity);
void link_targets_get(persistent_object* link, std::int32_t identity, kernel_tag** array_out,
                      std::int32_t* count_out);

// ---- What the re-binding of links after kernel operations answers: whether the link may be bound
// again (not when its end node is a subset node or imported geometry, nor slot 0 of an entity
// list of sub-kind 8 to 10), the candidates of a family of (node, slot, index) in geometric
// order (in place: by the corners of their boxes, lowest first, coordinates within the session
// tolerance equal; equal candidates keep the kernel's order; when the first candidate is a face
// of a sheet, the edges among them by the corners of their extreme points), and the identity of
// the link's first end (the resolved identity of its first end node; 0 when it has none) that its
// target is sought in.
std::uint8_t link_is_rebindable(const persistent_object* link);
void link_candidates_sort(persistent_object* node, std::int32_t slot, std::int32_t index,
                          kernel_tag* candidates, std::int32_t count);
std::int32_t link_first_end_identity_get(persistent_object* link);
// ---- Re-binding after a kernel operation. The family of a link (the links of its key with
// indexes 0, 1, ...) resolved against its candidates in the context (a body or an identity; 0
// takes the body of the link's reference, else the identity of its end node): the members
// renumbered in family order and one made for each candidate beyond them; a new array of the
// members (mem_free) and one of the candidates in geometric order (a two-ended key's repeated
// candidates once), none when there is no candidate.
void link_family_resolve(persistent_object* link, kernel_tag context,
                         persistent_object*** family_out, std::int32_t* family_count,
                         kernel_tag** candidates_out, std::int32_t* candidate_count);
// A link in use that may be bound again loses its entity (index -1, no mirror, no reference).
void link_reset(persistent_object* link);
// The link reset, then its family bound to the candidates in order (a link that held a
// candidate before gives it up with its mirror); each member takes its candidate's mirror.
void link_rebind(persistent_object* link, kernel_tag context);
// The per-link step after an operation: the family bound in two passes, first to the candidates
// that have mirrors (the mirrors following), then to the rest; members without a candidate lose
// their reference (and a mirror of a changed entity).
void link_family_rebind(persistent_object* link, kernel_tag* context);
// The faces (kind 5004) and then the edges (5002) an operation reports, the changed ones (second
// list) before the new ones (first list): each claims the link that named its entity; a link
// claimed twice, or by another entity of the same body, has its family bound again.
void links_rebind_after_operation(std::int32_t unused, const kernel_tag* first_tags,
                                  const std::int32_t* first_codes, std::int32_t first_count,
                                  const kernel_tag* second_tags, const std::int32_t* second_codes,
                                  std::int32_t second_count);
// The same from kernel lists (tags and kind codes): the links of the removed entities lose their
// references first.
void kernel_list_pairs_apply(std::int32_t first_list, std::int32_t first_kinds,
                             std::int32_t second_list, std::int32_t second_kinds,
                             std::int32_t removed_list, std::int32_t removed_kinds);
// The links of an upgraded model bound again from the bodies of its numbered items.
void model_links_rebind(persistent_object* model);
// Steps of the re-binding. The link of a face (its first link record with index 0, made when
// missing) and of an edge (the first free link of the key the links of its faces make; an edge
// beside no face or more than two is an internal error); null when there is none.
persistent_object* face_link_get(kernel_tag face);
persistent_object* edge_link_get(kernel_tag edge);
// A one-ended link is free; a two-ended one while no one-ended link among its dependents holds a
// reference. Open: two-ended between two nodes and without a mirror.
std::uint8_t edge_link_is_free(const persistent_object* link);
bool edge_link_is_open(const persistent_object* link);
// 0 when the entity of the code (this pass's kind) must be bound to *link; a link claimed again,
// or by another entity of its body, goes to done.
std::uint8_t link_needs_rebind(kernel_tag tag, std::int32_t code, std::int32_t pass_code,
                               persistent_object** link, std::vector<persistent_object*>* done,
                               const std::vector<persistent_object*>* seen);
// A link already seen goes to done; else it is seen and takes the tag as its reference.
void link_bind_first(persistent_object* link, kernel_tag tag, std::int32_t code,
                     std::vector<persistent_object*>* done, std::vector<persistent_object*>* seen);
// The mirror of the tag follows the link: mirrors exchanged, or links exchanged, or the tag's
// mirror released.
void link_mirror_update(persistent_object* link, kernel_tag tag);
// A one-ended link whose face was merged into the candidate carries its mirror over to it.
void link_mirror_adopt(persistent_object* link, kernel_tag candidate, const kernel_tag* candidates,
                       std::int32_t count);
// The tag's mirror given up: held, out of the kernel tag index, standing for nothing; the tag
// counts as made.
void entity_mirror_release(kernel_tag tag);
// An open two-ended link takes the mirror of a link of the edge's keys whose edge is gone, or of
// a closed link referring to the edge.
void edge_link_merge_check(persistent_object** cell, kernel_tag tag);
// The references of the listed faces' and edges' links cleared.
void link_references_clear_listed(const std::vector<kernel_tag>& tags,
                                  const std::vector<std::int32_t>& codes);
// The edges between a face of the family (node A, slot A) and a face whose one-ended link ends at
// (node B, slot B), each once; only the first without all. When the family's references give
// none, the pair search: the edges between the faces of context A that carry a link record of
// (node A, slot A) and the faces of context B that carry one of (node B, slot B). A new array
// (mem_free; null when none).
void edge_link_candidates_find(persistent_object* node_a, std::int32_t slot_a,
                               persistent_object* node_b, std::int32_t slot_b, kernel_tag context_a,
                               kernel_tag context_b, bool all, kernel_tag** array_out,
                               std::int32_t* count_out);
// The pair search: the faces of a context body (or of the body of a context identity) that carry
// a link record of (node, slot), in the kernel's order. A new array (mem_free; null when none).
// A context of another kind is the generic error.
void node_pair_links_find(persistent_object* node, std::int32_t slot, std::int32_t index,
                          kernel_tag context, std::int32_t flag, kernel_tag** array_out,
                          std::int32_t* count_out);

// ---- What node creation asks of the node layer: whether the node's type name holds one of the
// two texts of kinds that groups never hold (partner nodes and pattern instances).
std::uint8_t node_type_contains_either(const persistent_object* node);

// ==== Two-ended links
// ============================================================================= (handle of A,
// handle of B, a, b), and back to objects.
void edge_link_record_make(persistent_object* node_a, persistent_object* node_b, std::int32_t a,
                           std::int32_t b, std::int32_t unused, std::int32_t out[4]);
void edge_link_record_resolve(const std::int32_t record[4], persistent_object** node_a,
                              persistent_object** node_b);
// Five-word key records (node A handle, node B handle, slot A, slot B, index) of an edge from the
// records of the faces beside it: pairs of one node first, sorted with their halves in order;
// only the first when first_only. A new array (mem_free; null when none).
void edge_link_records_get(kernel_tag entity, bool first_only, std::int32_t** records_out,
                           std::int32_t* count_out);
void entity_two_ended_links_get(kernel_tag entity, bool create, bool all,
                                persistent_object*** array_out, std::int32_t* count_out);
void edge_link_create(persistent_object* node_a, persistent_object* node_b, std::int32_t slot_a,
                      std::int32_t slot_b, std::int32_t index, persistent_object** out);
void edge_link_reslot(persistent_object* link, persistent_object* a, persistent_object* b,
                      std::int32_t old_slot_a, std::int32_t old_slot_b, std::int32_t unused_a,
                      persistent_object* c, persistent_object* d, std::int32_t new_slot_a,
                      std::int32_t new_slot_b, std::int32_t unused_b);
// Of the entities beside the entity, the one that is not the known one (the only one when there
// is one); 0 when all are the known one.
kernel_tag kernel_entity_other_adjacent(kernel_tag entity, kernel_tag known);

// ==== Link geometry records
// ======================================================================= A link caches geometry of
// its target under keys the caller chooses: kind 1 a kernel copy of the target, kind 2 its analytic
// description, kind 3 the links of its component entities. A record is filled on first use and
// again after it was invalidated; a fill that meets a missing target, a suppressed end node or a
// component without links answers that code and stays unfilled.
constexpr std::int32_t LINK_RECORD_COPY = 1;
constexpr std::int32_t LINK_RECORD_ANALYTIC = 2;
constexpr std::int32_t LINK_RECORD_PARTS = 3;
class_id link_geometry_analytic_class();
class_id link_geometry_parts_class();
// The analytic description: point, direction, two parameters, kind code, orientation (1 when
// the geometry runs against the link).
struct link_analytic {
    double point[3];
    double direction[3];
    double parameters[2];
    std::int32_t kind;
    std::int32_t orientation;
};
[[nodiscard]] message_code link_geometry_record_add(std::int32_t kind, persistent_object* link,
                                                    std::int32_t key);
void link_geometry_fill(persistent_object* link, persistent_object* record);
persistent_object* link_geometry_record_find(persistent_object* link, std::int32_t key);
[[nodiscard]] message_code link_geometry_entity_of_kind(persistent_object* link, std::int32_t key,
                                                        kernel_tag* out);
[[nodiscard]] message_code link_geometry_copy_get(persistent_object* link, std::int32_t key,
                                                  kernel_tag* out);
[[nodiscard]] message_code link_geometry_analytic_get(persistent_object* link, std::int32_t key,
                                                      link_analytic* out);
[[nodiscard]] message_code link_geometry_parts_get(persistent_object* link, std::int32_t key,
                                                   persistent_object*** array_out,
                                                   std::int32_t* count_out);
void link_geometry_record_remove(persistent_object* link, std::int32_t key);
void link_geometry_record_delete(persistent_object* record);
// Sixteen doubles by rows; the translation is given in model units.
void link_geometry_records_transform(persistent_object* link, const double matrix[16]);
void link_geometry_record_transform(persistent_object* record, const double matrix[16]);
void link_geometry_records_invalidate(persistent_object* link);
// An unknown old key or a used new key is the generic error and changes nothing.
void link_geometry_record_rekey(persistent_object* link, std::int32_t old_key,
                                std::int32_t new_key);
// The model object of an entity handle (a proxy's target's), checked to be a model item or node
// (0 gives null); and whether the model-data services hold the object shared.
void handle_model_object_of_entity(const std::uint32_t* handle, persistent_object** out);
void entity_has_shared_flag(const persistent_object* object, std::int32_t* out);
// After a jump guard fired: the last error code when it is one of the codes (marked handled),
// else the unwinding goes on.
message_code guard_error_pick(std::initializer_list<message_code> codes);

// ==== Node entity lists and the spread of an entity's change
// ====================================== A curve of the entity database that a node may use:
// classes 3, 5 and 9 not of the construction subtype 101, and class 6; the construction test is the
// opposite for 3, 5 and 9.
std::uint8_t entity_is_curve_member(entity_tag entity);
std::uint8_t entity_is_curve_construction(entity_tag entity);

// The pending entity list: a kernel integer list of the handles of feature nodes whose entities
// wait to get their entity nodes, kept while it is enabled (off at start).
void pending_entity_list_enable();
void pending_entity_list_disable();
std::uint8_t pending_entity_list_enabled();
void pending_entity_list_create();
void pending_entity_list_reset();
// 1 when the list is enabled and the handle names a model node of the services' partition that is
// an entity-list or solid feature or has one of the two pending type names.
std::uint8_t pending_entity_list_accepts(std::uint32_t handle);
// Appends the handle unless held; a missing list is made again while enabled, else the handle is
// refused (0).
std::uint8_t pending_entity_list_add(std::uint32_t handle);
// Each handle held gets its entity node, then the list is made anew (when enabled).
void pending_entity_list_process();
std::int32_t pending_entity_list_get();  // the kernel list, 0 when none

// A change of an entity: its nodes are visited when it is held by a compound entity, otherwise
// the entities that refer to it and its occurrences are marked changed, each once however the
// references loop back.
void entity_change_propagate(entity_tag entity);
std::uint8_t entity_is_held(entity_tag excluded, entity_tag entity);
std::uint8_t entity_change_mark(entity_tag entity);
void entity_change_spread(entity_tag entity);
// The entities the entity refers to through reference attributes of kinds 2 and 6 to 8 (with
// counted only: inverse mode 2), in attribute order.
std::vector<entity_tag> entity_references_of(entity_tag entity, bool counted_only);
// The notice of an entity's coming change: an entity already marked is left (0); view links,
// split targets, parametric curves, dimensions, the feature layer's records and the notes a node
// keeps get their entity node when they have none (*out 1, answer 0); any other entity is touched
// (pre-change hook; the status hook when flag is set and its type refreshes its owner; status bit
// 2 set) and the answer is 1.
std::int32_t entity_change_notify(entity_tag entity, std::int32_t flag, std::int32_t* out);
void entity_change_touch(entity_tag entity, std::int32_t flag);
// The notice carried through the entities that refer to the entity (counted references of kinds
// 2 and 6 to 8, bodies left out) and through occurrences, each entity once; with a mode other
// than 1 each entity touched joins the current working set.
void entity_change_cascade(entity_tag entity, std::int32_t mode);
// The notice (with the status hook unless the entity is a proxy) and, when the entity was
// touched, its cascade; answers the notice's *out.
std::int32_t entity_change_notify_checked(entity_tag entity);
// The mirror entities of a kernel list of tags, inside a batch bracket: told to the model-data
// services while they listen, cascaded unless in the working set, out of the kernel tag index
// with their first data word cleared; then by type each marked changed with the mode (when not
// 0) and given status bit 2, with its occurrences that are no proxies.
void kernel_tag_list_apply(std::int32_t list, std::int32_t mode, std::int32_t* flag);
// The three lists of kernel tags of an operation in turn, with modes 0, 2 and 3 (the fourth
// list, of the operation's integers, is not read).
void kernel_lists_apply_changes(std::int32_t list_a, std::int32_t list_b, std::int32_t list_c,
                                std::int32_t list_d, std::int32_t* flag);

// ---- The users of an entity: the model nodes attached to a curve member, or to the members of a
// list entity, that pass the test of a use kind: type DT for every kind; solid features for kinds
// 1, 2 and 4; entity-list features for 1, 3 and 4; pattern kinds for 1 and 5 (for those the nodes
// on a list entity itself come first); classes removed through the application for 1 and 6.
// Without collecting, 1 as soon as one user is found; collecting, each user's handle once into
// the kernel integer list (made when *list is 0), 1 when it is not empty. 0 for an entity that is
// neither a curve member nor a list entity with members.
std::uint8_t entity_nodes_collect(std::int32_t use_kind, entity_tag entity, bool collect,
                                  std::int32_t* list);
// Use codes 1 to 4 as they are, any other as 5; always collecting.
void entity_nodes_collect_by_address(const std::int32_t* use_code, const entity_tag* entity,
                                     const std::int32_t* flag, std::int32_t* list,
                                     std::int32_t* found);
// The links of an entity are the link objects attached to it: one-ended links are its links of
// the first kind, two-ended ones of the second. The end nodes of the entity's links of the first
// kind and of the second kind of its list's usable members, appended to an object list once each.
void entity_linked_nodes(entity_tag entity, std::uint32_t* cell);
// Links of the first kind, or of the second kind on the first usable member of its list.
std::uint8_t entity_has_links(entity_tag entity);
// Used: links or users of kind 4; unused: neither links nor users of kind 1.
std::uint8_t entity_is_used(entity_tag entity);
std::uint8_t entity_is_unused(entity_tag entity);
// Kind 0 first appends the linked nodes; then the users of use kind kind + 1, each once; and the
// users of kind 1, each with its dependents when asked.
void entity_users_into_list(entity_tag entity, std::int32_t kind, std::uint32_t* cell);
void entity_nodes_into_list(bool with_dependents, entity_tag entity, std::uint32_t* cell);
// The end nodes of the links of a list entity's usable members, appended to an object list once
// each (with their dependents in mode 1): links of both kinds, or of the kind which names.
constexpr std::int32_t LINKS_ONE_ENDED_ONLY = 1;
constexpr std::int32_t LINKS_TWO_ENDED_ONLY = 2;
void entity_list_links_to_nodes(entity_tag list, std::int32_t mode, std::int32_t which,
                                std::uint32_t* cell);
std::uint8_t entity_has_users(entity_tag entity, std::int32_t use_kind);
// Each user of kind 4 gets its entity node.
void entity_nodes_attach(entity_tag entity);

// Old and new tags paired in order (the first three lists against the last three): each new
// tag's entity takes the kernel tag, and every old entity's change spreads. *out -999 when the
// lengths differ, and nothing is done.
constexpr std::int32_t KERNEL_LISTS_UNEQUAL = -999;
void kernel_lists_rebind(const std::int32_t lists[6], std::int32_t* out);

// ==== Change records
// ============================================================================== The changes a
// kernel operation reports, merged per entity: made 14401 (flag 1), changed 14403 (2), moved 14406
// (4), gone 14402 (8). Gone wins over every other change, made absorbs a later change, made then
// gone leaves nothing; a change after gone, or made after any change, is the generic error.
constexpr std::int32_t CHANGE_FLAG_CREATED = 1;
constexpr std::int32_t CHANGE_FLAG_MODIFIED = 2;
constexpr std::int32_t CHANGE_FLAG_TRANSFERRED = 4;
constexpr std::int32_t CHANGE_FLAG_DELETED = 8;
persistent_object* change_set_create(persistent_object* owner, std::int32_t initial_slots);
void change_record_add(persistent_object* set, kernel_tag tag, std::int32_t kind,
                       std::int32_t partner);
// The records by kind, in the order made, 14401, 14403, 14402 and 14406: tags and partners.
struct change_lists {
    std::vector<kernel_tag> tags[4];
    std::vector<std::int32_t> partners[4];
};
void change_lists_get(persistent_object* set, change_lists* out);
void change_set_clear(persistent_object* set);
persistent_object* change_set_registry();
// Records added to the registry's set: count tags of one kind with their partners; and the four
// lists of a change_lists (in its order of kinds) to a set or to the registry's set.
void change_records_add(const kernel_tag* tags, const std::int32_t* partners, std::int32_t count,
                        std::int32_t kind);
void change_lists_add(persistent_object* set, const change_lists& lists);
void change_lists_add_registry(const change_lists& lists);
void statistics_lists_get(change_lists* out);  // the lists of the registry's set
void change_set_clear_registry();
// The flags of the tag's record in the registry's set; 0 when it has none.
std::int32_t change_flags_get(kernel_tag tag);
void change_kind_set(kernel_tag tag, std::int32_t kind);
// The kernel's report of its last operation into eight new kernel lists, by address: tags (kind
// 10003) and partners (10001) of the changes made, changed, gone and moved; *status 0, or the
// kernel's error word.
void model_entity_statistics(std::int32_t* made_tags, std::int32_t* made_partners,
                             std::int32_t* changed_tags, std::int32_t* changed_partners,
                             std::int32_t* gone_tags, std::int32_t* gone_partners,
                             std::int32_t* moved_tags, std::int32_t* moved_partners,
                             std::int32_t* status);

// ==== Mirror entities
// ============================================================================= Compound entities
// (class 70) of the current context that stand for new kernel entities: those of the first kernel
// tag list take subtype 2 (faces), those of the second subtype 3 (edges). With a template (its
// kernel tag, 0 for none) each takes the colour, line style and width class of the template's
// mirror; without one, those of the mirror of its body when the body has one. The new entities'
// handles go to two new integer kernel lists (0 for an empty input).
void mirror_entities_create(const kernel_tag* template_tag, const std::int32_t* first_list,
                            const std::int32_t* second_list, entity_tag* template_mirror,
                            std::int32_t* first_mirrors, std::int32_t* second_mirrors,
                            std::int32_t* status);
// One triple of a statistics report, each a kernel list by address (null or a list word of 0 for
// none): the whole entities (bodies, or a session list not split by kind), the faces and the
// edges.
struct statistics_triple {
    const std::int32_t* entities = nullptr;
    const std::int32_t* faces = nullptr;
    const std::int32_t* edges = nullptr;
};
// The five triples of a report, in their order: made, changed, removed, and the replaced entities'
// old tags with their new handles at the same positions.
constexpr std::int32_t STATISTICS_MADE = 0;
constexpr std::int32_t STATISTICS_CHANGED = 1;
constexpr std::int32_t STATISTICS_REMOVED = 2;
constexpr std::int32_t STATISTICS_PAIR_TAGS = 3;
constexpr std::int32_t STATISTICS_PAIR_HANDLES = 4;
constexpr std::int32_t STATISTICS_TRIPLES = 5;
// Reports what an operation changed: with every list empty nothing happens; otherwise the faces
// and edges made get their mirrors (the mirror lists are not kept), the replaced faces and then
// edges are paired with their replacements on the current model (node_pair_op), and the shared
// services are told (post_change_hook). The pair (the faces and edges moved to another body) is
// counted with the rest. A nonzero trace level times the report in a trace section. The lists
// stay the caller's; *status 0 or the first kernel status, which ends the sequence.
void model_statistics_report(const statistics_triple (&triples)[STATISTICS_TRIPLES],
                             const std::int32_t* pair_faces, const std::int32_t* pair_edges,
                             std::int32_t trace_level, std::int32_t* status);
// The tags of the list that carry a node's identity stay in it (a new list in *list; the old one
// is deleted); the others are appended to the target list.
void kernel_list_filter_nodes(std::int32_t* list, std::int32_t target);
// One mirror of the subtype for a kernel entity, known to the kernel tag index.
entity_tag mirror_entity_make(kernel_tag tag, std::int32_t subtype);

// ==== The trace log
// =============================================================================== Nested timed
// sections of the model layer's work, written to the message stream while the trace switch is on;
// nothing is recorded while it is off.
void trace_switch_set(std::int32_t value);
void trace_switch_get_ref(std::int32_t* value, std::int32_t* zero);
void trace_switch_set_ref(const std::int32_t* value);
void trace_write(std::FILE* stream, const char* text, double elapsed);
struct trace_timer;
void trace_timer_start(const char* name, trace_timer** record);
void trace_timer_report(const trace_timer* record, std::FILE* stream);
void trace_timer_end(trace_timer* record, std::FILE* stream);
void trace_section_push();
void trace_section_pop(const char* name);
std::int32_t trace_depth();
void trace_level_set(const std::int32_t* value);
std::int32_t trace_level_get();
void trace_setting_set(const std::int32_t* value);
std::int32_t trace_setting_get();
