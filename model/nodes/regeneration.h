// Regeneration of the feature nodes: the key sets the node layer remembers visited keys in, the
// evaluation under checkpoints, the chain marks and the batch update, the dependency graph with
// the collection of dependents, and the regeneration of the current model.
#pragma once

#include <cstdint>

#include "objdb/objdb.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// ==== Walking an object list ====================================================================
// Calls visit(payload) on each element of the list held in the cell, from its first element; the
// next element is read after the visit, so that elements appended meanwhile are reached in turn.
// One step per element, where indexing from the head would walk the list again for each.
template <typename Visit>
void node_list_each(const std::uint32_t* cell, Visit&& visit) {
    persistent_object* head = object_at(*cell);
    persistent_object* element =
        head == nullptr ? nullptr : object_at(object_word(head, LIST_HEAD_FIRST));
    for (; element != nullptr; element = object_at(object_word(element, LIST_ELEMENT_NEXT)))
        visit(object_at(object_word(element, LIST_ELEMENT_PAYLOAD)));
}

// ==== Key sets ==================================================================================
// A transient set of 32-bit keys (object handles, entity handles or kernel tags) on the run-time
// hash table, every key stored with the value 1. Lives for one operation; its walk and its
// collected array follow the table's bucket order, not the order of insertion.
struct hash_table;
using key_set = hash_table;
// A set sized for 42 keys, or for the expected count.
key_set* key_set_create();
key_set* key_set_create_sized(std::int32_t expected);
// Adding a key already present leaves the set as it is.
void key_set_add(key_set* set, std::uint32_t key);
// 1 when the key was present and is now removed, 0 when it was absent.
std::int32_t key_set_remove(key_set* set, std::uint32_t key);
std::int32_t key_set_contains(key_set* set, std::uint32_t key);
// Adds every item of an integer kernel list.
void key_set_add_kernel_list(key_set* set, std::int32_t list);
// Calls the callback on each key until one answers a value whose low byte is nonzero (then 1)
// or the keys run out (then 0).
using key_set_callback = std::int32_t (*)(std::uint32_t key, void* user);
std::int32_t key_set_walk(key_set* set, key_set_callback callback, void* user);
// The keys as a new array (mem_free; null with a count of 0 when the set is empty).
std::int32_t key_set_collect(key_set* set, std::uint32_t** array_out, std::int32_t* count_out);
void key_set_free(key_set* set);

// ==== Regeneration of the current model =========================================================
// A regeneration ended by a failing node (or by a phase's nonzero answer).

// A step: the nodes regenerated for one group (or for one node of no group), chained in the
// order the steps were made. Zero-filled from the pooled heap; the chain's owner frees it with
// regeneration_steps_free.
struct regeneration_step {
    std::int32_t unnumbered;   // 1 while the step's group has number 0
    std::int32_t has_head;     // 1 when the step's group has a head node
    std::int32_t number;       // the group's number when the step was made
    std::uint32_t group;       // the numbered item whose members the step regenerates; 0: none
    std::uint32_t nodes;       // object-list cell: the nodes the step regenerated, in order
    std::uint32_t first_node;  // first and last of them
    std::uint32_t last_node;
    regeneration_step* next;  // next step of the chain
};
regeneration_step* regeneration_step_create(regeneration_step** chain);
// The step whose node list holds the node; null when none.
regeneration_step* regeneration_step_of_node(regeneration_step* steps, persistent_object* node);
// Registers the numbers of the steps' groups with the session's entity lists.
void regeneration_steps_register(regeneration_step* steps);
void regeneration_steps_free(regeneration_step* steps);

// Nonzero: a failing node may end the regeneration (failure action 1).
void regeneration_message_flag_set(std::uint8_t value);
std::uint8_t regeneration_message_flag_get();

// The evaluation of one node in a regeneration: nothing for a node of the skip set; class
// operation 9 gives the node's kernel body; a node of no parent list is then rebuilt
// (node_needs_rebuild with a, b, *flag and the set), after which *flag is cleared when the
// current object of the current model has a number. *status 0, or the first nonzero answer.
void node_evaluate_step(persistent_object* node, std::int32_t a, std::int32_t b, std::int32_t* flag,
                        persistent_object* skip_set, std::int32_t* status);

// The checkpointed loop over the session's regenerated list: a checkpoint about every tenth of the
// list (before every node after a failure, never before a marked node), a failing node rolled
// back and, as the failure action says, the regeneration ended (670024) or the node suppressed
// with its dependents.
void regeneration_evaluate_nodes(std::int32_t mode, regeneration_step* steps,
                                 persistent_object* skip_set);
// The evaluation phase: the ordered nodes become the regenerated list and are evaluated; the
// relinks of the skip set are applied, the session's lists refreshed and class operation 19 run
// on every regenerated node; then the list and the steps are freed. *status 0 or the first
// nonzero answer of a phase.
void regeneration_evaluate(persistent_object* skip_set, std::int32_t mode, regeneration_step* steps,
                           std::uint32_t* ordered_cell, std::int32_t* status);
// The action for a failed node (1, 2 or 4): the failure is printed; with no action allowed the
// node's error code itself is raised.
void regeneration_failure_action_ask(persistent_object* node, message_code error,
                                     regeneration_step* step, std::int32_t has_checkpoint,
                                     std::int32_t* action);
// Carries out the action: 1 ends the regeneration with 670024; 2 suppresses the node (and its
// partner), 4 every node from the cursor's element on, each with its dependents. A node that
// stays unsuppressed after 2 or 4 ends the regeneration as for 1.
void regeneration_failure_apply(persistent_object* node, message_code error, std::int32_t action,
                                persistent_object* cursor_element);
// 1 when the node may be marked suppressed (a live node of a suppressible class); the dependents
// of failed nodes appended to a list.
std::int32_t regeneration_node_suppressible(persistent_object* node);
void regeneration_suppress_extend(std::uint32_t* cell);
// 1 when a regeneration in mode 3 leaves the node out of its progress messages.
std::int32_t regeneration_node_is_quiet(persistent_object* node);
void regeneration_progress_report(persistent_object* node, std::int32_t position,
                                  std::int32_t total);
// The relinks of the objects of the set: 0 or the status that stopped them.
std::int32_t set_relinks_apply(persistent_object* set);
// The kernel topology of the entity behind the handle rebuilt after a regeneration pass.
void kernel_topology_rebuild_a(std::uint32_t* entity_handle);
void kernel_topology_rebuild_b(std::uint32_t* entity_handle);

// ==== Chain marks and the batch update ==========================================================
// The value of a state parameter that leaves its node's chain as it is.
constexpr double NODE_STATE_PARAMETER_OFF = 0.0;

// The node layer's two switches: the dependents-collection switch is the trace level
// (trace_level_set); the batch-update flag, while set, keeps chain relatives out of dependency
// graphs.
void batch_update_flag_set(std::int32_t value);
std::int32_t batch_update_flag_get();

// 1 when the node is marked: its mark byte is set, or it is live with its chain flag set and its
// live parent in the chain (the group node above it) counts as marked with its chain flag set.
std::int32_t node_chain_mark_find(persistent_object* node);
// The node's live parent in the chain: the head node of its group when that is another, live node.
void node_live_parent_get(persistent_object* node, persistent_object** out);
// The same test of a one-ended link's end node, of either end node of a two-ended link.
std::int32_t link_end_chain_marked(persistent_object* link);
std::int32_t pair_link_chain_marked(persistent_object* link);
// The first node of the current model that counts as marked, in *node; 1 when there is one.
std::int32_t model_first_chain_marked(persistent_object** node);
// 1 when the node has a state parameter whose value is not NODE_STATE_PARAMETER_OFF.
std::int32_t node_state_param_set(persistent_object* node);
// 1 when the node may take part in a batch update.
std::int32_t node_batch_candidate(persistent_object* node);
// Updates the list of nodes (the excluded ones left out) as one batch under a guard, with the
// dependents collectors off; 670024 ends it as *status, any other error passes on. Both switches
// are 0 afterwards on every path.
void node_batch_update(std::uint32_t* list_cell, persistent_object* excluded, std::int32_t* status);
// The batch's list: widened, then the excluded nodes and those that cannot take part removed.
void batch_list_prepare(persistent_object* excluded, std::uint32_t* list_cell);
// The nodes the node refers to, after the node itself, each once: an instance's pattern, or what
// the reference of an instance of a member pattern stands on (its base node, or the nodes of a
// solid feature's entities); else the nodes the feature services relate to it (a group whose
// label asks for all its members in the mode that takes them).
void node_refs_collect(persistent_object* node, std::uint32_t* cell);
// The nodes that refer to the node: those among its dependents whose references hold it, in node
// order, with the owners of the member patterns they hang from (and a nested instance's parents);
// mode 1 keeps only the datum points.
void node_referrers_collect(std::int32_t mode, persistent_object* node, std::uint32_t* cell);
// The node of the object (a model node, or a one-ended link's end node) appended once when it
// refers to the node whose referrers are being collected; 0, so that a walk goes on.
std::int32_t referrer_member_test(persistent_object* object, std::uint32_t* cell);
// The batch's list widened until a pass adds nothing: the references of its group nodes, and
// those of the marked dependents of its nodes that must follow them.
void batch_list_extend(std::uint32_t* cell);
// A dependent joins the batch when it is an unmarked node: a nested node when the first node
// referring to it is unmarked, with the owners of its unmarked member patterns; another when it
// has no partner. 0.
std::int32_t batch_member_add(persistent_object* member, std::uint32_t* cell);
// The unmarked relatives of a node joining the batch that are not in it yet: the referrers of a
// nested instance, or the owners of the member patterns the entity nodes of a datum point hang
// from. Each one appended marks the widening as grown.
void batch_node_relatives_add(persistent_object* node, std::uint32_t* cell);
// Marks the nodes that depend on the given nodes into the set (with the nodes themselves and the
// links of every marked node): the model's nodes from the earliest given one (the first node when
// none is given) are asked in order through their class's marking, with the mode byte; a node
// that marks an earlier node than the earliest so far sends the walk back over it. The first
// nonzero answer of a class's marking ends the walk and is answered; else 0.
std::int32_t node_mark_dependents_in_order(persistent_object** nodes, std::int32_t count,
                                           std::uint8_t mode, persistent_object* set);
// The same in mode 1, and in mode 0.
std::int32_t nodes_dependents_mark(persistent_object** nodes, std::int32_t count,
                                   persistent_object* set);
std::int32_t nodes_dependents_mark_b(persistent_object** nodes, std::int32_t count,
                                     persistent_object* set);

// The update of entity nodes with the regeneration messages on; the flag is cleared on every
// path. The guarded form turns 670024 into *status 1.
void regeneration_update_run();
void regeneration_update_guarded(std::int32_t* status);

// ==== The dependency graph of a regeneration =====================================================
// The nodes one regeneration pass must regenerate, kept in node order (node_order_compare) in an
// ordered set whose walk sees members admitted behind the cursor. Made and freed by the pass.
struct dependency_graph {
    persistent_object* stop_set;        // nodes whose referrers the expansion does not follow
    persistent_object* members;         // ordered set of the nodes to regenerate
    persistent_object* first_of_group;  // group owner -> its in-scope member that sorts first
};
void dependency_graph_create(dependency_graph** graph);
// Fills the graph from a list of nodes and everything that depends on them. Mode 3 takes the list
// whole: the referrers of its nodes are not followed. The model is not used.
void dependency_graph_fill(persistent_object* model, std::int32_t mode, persistent_object* list,
                           dependency_graph* graph);
// Adds a node met during the regeneration and what depends on it.
void dependency_graph_add_dependents(persistent_object* node, dependency_graph* graph);
void dependency_graph_free(dependency_graph* graph);
// 1 when the node is live and has an identity or is not marked.
std::int32_t node_in_scope(persistent_object* node, dependency_graph* graph);
// The list extended with the group nodes above its members.
void list_extend_with_chains(std::uint32_t* cell);
// The list extended with the dependents of its nodes, the dependents collectors switched off.
void node_list_extend_dependents(std::uint32_t* cell);

// ==== Collection of dependents ==================================================================
// Appends the object unless the list holds it. While a collection walks the list, its objects are
// indexed and this is a look-up; any other list is searched.
void dependents_append_unseen(persistent_object* object, std::uint32_t* cell);
// Extends the list with every node that depends on its nodes; *status 0 or the first failure.
void collect_dependents_into_set(std::uint32_t* cell, std::int32_t* status);
// The objects of the node's group owner's related set whose order key is not below the node's,
// each appended once.
void collect_dependents_of_group(persistent_object* node, std::uint32_t* cell);
// Every object of the node's parent list, each appended once.
void collect_dependents_listed(persistent_object* node, std::uint32_t* cell);
// The referrers (word 11) of each one-ended link of the node's reference object, each appended
// once.
void collect_dependents_of_reference(persistent_object* node, std::uint32_t* cell);
// The nodes set by the parameter nodes of the node's one-ended and two-ended links, each appended
// once.
void collect_dependents_of_parameters(persistent_object* node, std::uint32_t* cell);
// The end nodes of the links whose slot names one of the node's one-ended links, each appended
// once; nothing at trace level 1.
void collect_dependents_of_child_links(persistent_object* node, std::uint32_t* cell);
// For a wrapped target: its wrappings (the local nodes of that type attached to its entity) and
// the embossings attached to the complete entities of its one-ended links, each appended once.
void collect_dependents_by_attachment(persistent_object* node, std::uint32_t* cell);
// The dependent nodes of the node's links (of its reference's, for a follower that stands for
// another node; a follower takes from two-ended links no node that comes before it), each
// appended once; nothing at trace level 1.
void collect_dependents_of_links(persistent_object* node, std::uint32_t* cell);
// The users of the relation records of the node's links (with their entities' dependents for the
// user types that bring them), or for an imported node its entity's dependents; each appended
// once; nothing at trace level 1.
void collect_dependents_of_link_users(persistent_object* node, std::uint32_t* cell);
// The nodes that refer to the node (or to the source it aliases): the referrers of its links, the
// model nodes of its referrer list and those attached to the items of its pattern list, each
// appended once; nothing at trace level 1.
void collect_dependents_by_type(persistent_object* node, std::uint32_t* cell);
// The nodes that depend on an entity: the end nodes of its links and its users, each appended
// once; nothing for entity 0.
void entity_dependents_append(std::uint32_t entity, std::uint32_t* cell);
// 1 when the node's definition is of the row whose nodes stand for another node.
std::uint8_t node_is_referenced_node_kind(const persistent_object* node);
// For a node of a shared entity update (definition word 19 holding the code) with an identity:
// the update word of every entity that carries a kernel entity of the identity is cleared.
constexpr std::int32_t DEFINITION_RECORD_CODE = 19;
constexpr std::uint32_t RECORD_CODE_SHARED_UPDATE = 200;
void node_kind200_fixup(persistent_object* node);
void node_kind200_fixup_clear(const std::uint32_t* entity);
// The dependents of the node through its links' parameter nodes and its attachments, less the
// nodes that share the node's identity; the node itself is not listed.
void collect_dependents_except_identity(persistent_object* node, std::uint32_t* cell);
// For a group head of mode 2: the dependents of the nodes of the group it heads that are neither
// those nodes nor already listed. A head whose group is being collected adds nothing, so that
// heads reaching each other end. *status 0 or the failure of the inner collection; an error that
// unwinds leaves no head marked as being collected.
void collect_dependents_guarded(persistent_object* node, std::uint32_t* cell, std::int32_t* status);

// ==== Regenerating the current model ============================================================
// Regenerates the current model from the session's start list: the nodes that depend on it are
// ordered through a dependency graph, grouped into steps and evaluated. flag 0 also prepares the
// entity nodes and processes the pending entities afterwards. *status 0; -1 when a failing node
// ended the regeneration (670024, handled); another code when a phase failed.
void model_regenerate(std::int32_t flag, std::int32_t* status);
// The session's start list regenerated in the given mode with the given skip set, the trace
// level kept and the model's last object made current. An error of the evaluation unwinds on
// after the run's steps and lists are freed.
void regeneration_run_start_list(persistent_object* set, std::int32_t mode, std::int32_t* status);
// The ordering phase: the steps and the regenerated nodes in node order (a new object list in
// *ordered_cell); every ordered node's identity tag is cleared.
void regeneration_run(persistent_object* start_list, std::int32_t mode, regeneration_step** steps,
                      std::uint32_t* ordered_cell, std::int32_t* status);
// Regenerates the nodes of a group: each is appended once to the session's regenerated list.
void regeneration_group_step(persistent_object* group, std::uint32_t* nodes_cell, std::int32_t mode,
                             std::int32_t has_head, regeneration_step* step);
// The model objects of the given objects (a node stands for itself) added to the set; 0.
std::int32_t kernel_entities_to_set(persistent_object** objects, std::int32_t count,
                                    persistent_object* set);

// ==== The group step =============================================================================
// Regenerates the group owner's nodes of the list through the feature services, at most twice
// under a checkpoint (a second pass, with the group's first identified node added, when the first
// asks for one); its combined result replaced, the chain flags of the regenerated nodes cleared
// and their link caches invalidated. step[0] becomes 1 when the group's result was cleared or
// there was none.
void group_regenerate(persistent_object* group, std::uint32_t* nodes_cell, std::int32_t mode,
                      std::int32_t flag, std::int32_t* step);
// The computed flags of the caches of the node's links cleared.
void regenerated_caches_invalidate(persistent_object* node);
