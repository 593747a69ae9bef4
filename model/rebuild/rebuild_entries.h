// The rebuilds of features from their inputs: the translation of the kernel's rebuild answers
// into message codes, the link counterparts of nodes that replace others, and the relinking of a
// rebuilt result's new entities to the links of the old entities they replace.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ==== Answers of the kernel's rebuild entry
// The kind of a rebuild: 1 for the nodes whose type name holds the rebuild's own fragment, 2 for
// every other.
constexpr std::int32_t REBUILD_OWN = 1;
constexpr std::int32_t REBUILD_OTHER = 2;

// The message code of a kernel answer of the rebuild entry; a nonzero value is kept as the last
// answer value and, for the answers that carry one, a nonzero detail as the last answer detail.
message_code rebuild_answer_code(std::int32_t kind, std::int32_t answer, std::int32_t value,
                                 std::int32_t detail);
std::int32_t rebuild_last_answer_value();
std::int32_t rebuild_last_answer_detail();
// Both kept words back to 0.
void rebuild_answers_forget();

// ==== Link counterparts: the link on a replacement node that corresponds to a link into the
// node it replaces.
// Called by the link services with one argument; there is nothing to do here.
void link_counterpart_hook(std::int32_t value);
// The payloads of the node's member list (word 18) in list order, as a new pool-1 array (null
// when empty), and their number. A node that is no model node, or whose type name does not hold
// the member fragment, is the generic error.
std::int32_t node_members_get(persistent_object* node, std::uint32_t** array_out,
                              std::int32_t* count_out);
// Word 7 of the node's definition (the object that lists the node among its members).
persistent_object* definition_word7_get(persistent_object* node);
// For a one-ended link into the node: the candidate that stands for the link's end node (through
// their references), and on it the child link of the same slot on the member at the node's
// position; the given link when no candidate stands for the end node or the end node is not
// nested. A node without an owner or not in its owner's list, a member or child link missing, is
// the generic error.
persistent_object* link_counterpart_find(persistent_object* node, persistent_object* const* candidates,
                                         std::int32_t count, persistent_object* link);
// The checked body's fault items (kernel check): kind 2 when the last is a crossing or an open
// boundary, else 1. Answers their number, or the kernel error word when there is none (kind left
// as it was).
std::int32_t kernel_items_kind_test(const kernel_tag* tag, std::int32_t* kind);
constexpr std::int32_t ITEMS_OTHER_FAULT = 1;
constexpr std::int32_t ITEMS_BOUNDARY_FAULT = 2;

// ==== Relinking a rebuilt result
// Gives each new entity of a rebuilt result (tag list A, count d) the link record of the link,
// among the node's two-ended links (the object list at *links), whose ends are those of the two
// old entities beside it (list B: per new entity a tag list of its two old neighbours, 0 for a
// missing one), or of its owner (integer list C of owner tags, 0 for none; C itself may be 0).
// A single new entity takes the first link at once. An entity that cannot take the node's
// identity is skipped; one matched on one side only is reported and flags the node.
void result_entities_relink(persistent_object* node, persistent_object* links, std::int32_t a,
                            std::int32_t b, std::int32_t c, std::int32_t d);
// The link record (node, link) on the entity.
void entity_link_record_set(persistent_object* link, persistent_object* node, kernel_tag entity);
// The node's byte that says some new entity of its result was matched on one side only.
std::uint8_t node_unmatched_flag_get(const persistent_object* node);

// ==== Rebuild steps shared by the rebuilds from inputs
// The number of the numbered item the inputs (an object list of links) belong to: the root
// identity of each link's end node, skipping ends without identity and items whose head node is
// marked; the current object's number when none names one. has_related is set to whether that
// item has a head node, only when the inputs named one (it keeps the caller's value otherwise).
// *status 0, or 670531 when the inputs belong to more than one numbered item.
void rebuild_inputs_number(persistent_object* inputs, std::int32_t* number,
                           std::int32_t* has_related, std::int32_t* status);

// ==== Rebuilds by type name. Arguments of every rebuild: the node, the mode (1: the node takes
// the model's next order key), b (0 lets the session's kernel lists be refreshed; the input
// check writes into it), c (creation context), d (an object set, not read here), and the status.
// A directional sweep of the tools of the inputs: each tool body placed at the feature's point
// and swept along its direction by its distance; the swept bodies gather on the node's identity.
// A zero distance or a marked node sweeps nothing but still registers the node. 670177 when a
// sweep fails; kernel option 7 and the tool lists are put back on every way out.
void node_rebuild_t5(persistent_object* node, std::int32_t mode, std::int32_t b, std::int32_t c,
                     persistent_object* d, std::int32_t* status);
// The tools of the inputs grown by the feature's distance and combined with the part's body by
// the definition's operation (kernel entry 157); 670282 unless the kernel answers 17001. With a
// zero distance or a marked node no kernel operation runs.
void node_rebuild_t6(persistent_object* node, std::int32_t mode, std::int32_t b, std::int32_t c,
                     persistent_object* d, std::int32_t* status);
// A member list's rebuild: under a checkpoint the faces of its members' bodies are gathered and
// checked; the node's identity then holds them (definition word 5 at or above one half), or the
// whole body of the part (below). A failure gives 670313 and rolls the model back. A marked node
// gathers nothing. The node is moved behind the earlier members of its group.
void node_rebuild_t6b(persistent_object* node, std::int32_t mode, std::int32_t b, std::int32_t c,
                      persistent_object* d, std::int32_t* status);
constexpr std::int32_t T6B_VALUE_WORD = 5;
// The definition words of the two rebuilds: t5's point (three values, in the kernel's length
// unit), direction (three values), distance and inputs; t6's operation word and tolerance word
// (as stored), inputs and distance.
constexpr std::int32_t T5_POINT_WORD = 0;
constexpr std::int32_t T5_DIRECTION_WORD = 3;
constexpr std::int32_t T5_DISTANCE_WORD = 6;
constexpr std::int32_t T5_INPUTS_WORD = 7;
constexpr std::int32_t T6_OPERATION_WORD = 1;
constexpr std::int32_t T6_TOLERANCE_WORD = 2;
constexpr std::int32_t T6_INPUTS_WORD = 3;
constexpr std::int32_t T6_DISTANCE_WORD = 4;
// The value carried by the identity a rebuild gives its node.
constexpr std::int32_t REBUILD_IDENTITY_VALUE = 1;

// ==== The rebuild with entity lists
// Recomputes the node's result from the edges its inputs name through the kernel's rebuild
// entry under a checkpoint: a rebuild of the other kind that the kernel answers "model changed"
// is rolled back once and run again. On every way out the checkpoint is released and kernel
// option 7 is as it was. A marked node gets no identity, no checkpoint and no failure code.
void node_rebuild_varargs(persistent_object* node, std::int32_t mode, std::int32_t b,
                          std::int32_t c, persistent_object* d, std::int32_t* status);
// The definition words of a rebuild with entity lists: the radius value and its inputs.
constexpr std::int32_t VARARGS_RADIUS_WORD = 0;
constexpr std::int32_t VARARGS_INPUTS_WORD = 3;
// The inputs of the node (the object list of its definition) and the edges they name, as a new
// kernel tag list; *status 0. And the edges named again, as after a rollback.
void node_inputs_prepare(persistent_object* node, persistent_object** inputs,
                         std::int32_t* entity_list, std::int32_t mode, std::int32_t* status);
void node_inputs_apply(persistent_object* node, std::int32_t* entity_list, std::int32_t* status);
// The registration a rebuild gives its node: the identity on the number (not for a marked node)
// and the chain flag; then the kernel's eight lists of the last operation's changes are read
// into lists (new lists the caller deletes; a kernel status goes to the status check).
void rebuild_node_register(persistent_object* node, std::int32_t number, bool marked,
                           std::int32_t lists[8]);
// The node's result: the first body of the result list becomes its kernel body (none: kept).
void node_result_store(persistent_object* node, persistent_object* inputs, std::int32_t result);
// The identities among the entities (a tag list with its kind list) whose node is another: that
// node and the rebuilt node are linked both ways (its dependents list, the node's list of what
// it follows). A node ordered before what it follows is the generic error.
void rebuild_relink_dependents(std::int32_t entities, std::int32_t kinds, persistent_object* node);
// The node's new-tag byte: set when a face of the entities is none of the given tags.
void rebuild_check_new_tags(const kernel_tag* tags, std::int32_t count, std::int32_t entities,
                            std::int32_t kinds, persistent_object* node);
std::uint8_t node_new_tag_flag_get(const persistent_object* node);

// ==== The result-body rebuild
// Side codes of a node (low half of its side-and-mode word): the creation of a body, a cut, a
// join, the sewing of a pair of bodies, the second kind of cut. Any other code intersects.
constexpr std::int32_t NODE_SIDE_ADD = 1;
constexpr std::int32_t NODE_SIDE_CUT = 2;
constexpr std::int32_t NODE_SIDE_JOIN = 3;
constexpr std::int32_t NODE_SIDE_SEW = 4;
constexpr std::int32_t NODE_SIDE_CUT_B = 5;
// The definition words of a combining feature: the links whose targets it may also act on, and
// its inputs (an object list of links to the nodes whose bodies are its tools).
constexpr std::int32_t BODY_LINKS_WORD = 2;
constexpr std::int32_t BODY_INPUTS_WORD = 3;
// Recomputes the node's tool body from its inputs and combines it with the part's body (the
// inputs' numbered item, else the current object) by the operation of its side code: cut,
// join, second cut, else intersection. The whole rebuild runs under a checkpoint (outside a
// creation context, c 0) that a failure rolls back, so that only the status remains. A marked
// node is registered as one resulting body without any combination. In a creation context the
// current object takes the body for side code 1; other side codes give 670056. Further codes:
// 670029 and 670030 by the side code for no body, a result nothing of is left or a node that
// follows nothing; 670031 an empty result of side code 1; 670032 several bodies; the combining
// answer's code for an answer of the kernel.
void node_rebuild_body(persistent_object* node, std::int32_t mode, std::int32_t b, std::int32_t c,
                       persistent_object* d, std::int32_t* status);
// 0 for a node of the base-body type rebuilt in mode 1 with a body in a creation context (its
// body is kept as it is); otherwise 1 (the body is copied before the rebuild).
std::int32_t rebuild_copy_needed(const persistent_object* node, std::int32_t mode, std::int32_t c);
// 1 when the body is no live body or has no face, else 0.
std::int32_t body_query_fails(kernel_tag body);
// For a node of the type that acts on several targets: the targets of its definition's links
// that belong to the first target's body are appended to the tag list; nonzero when any was.
std::uint8_t tool_targets_collect(persistent_object* node, std::int32_t list);
// The entity the kernel tag index holds for the tag is re-registered for the body.
void tag_index_rekey(kernel_tag body, kernel_tag tag);
// 1 when every face and edge of the body has an owning node.
std::int32_t items_all_owned(kernel_tag tag);
// The tool lists of a combination: *tool becomes the first live body of the node's inputs (kept
// as given when they name none); m (the bodies of a target list the tool acts on) and o (the target
// list) are kept empty: the tool acts on the part's body alone. *status 0. And their finishing
// step, which keeps nothing apart here (*status 0).
void tool_lists_build(persistent_object* node, std::int32_t simple, std::int32_t v,
                      kernel_tag* tool, std::int32_t m, std::int32_t o, std::int32_t* status);
void tool_lists_finish(persistent_object* node, std::int32_t zero, kernel_tag* tool,
                       std::int32_t m, std::int32_t spare, std::int32_t* status);
// Whether a combination's result is usable: its first body is a live body with faces.
std::uint8_t combine_result_ok(std::int32_t result, std::int32_t m, persistent_object* node,
                               std::int32_t v);

// ==== The multiple-instance body rebuild
// The node repeats the tool of the node it refers to (word 20, resolved): one placed copy of that
// node's body per instance of its member list (word 18) is combined with the part's body (the
// current object's number) in turn, by the operation of the node's side code (1 intersection, 2
// subtraction, 3 union, others none), each instance with one retry when the referenced node asks
// for one. An instance without a tool is skipped. Codes as for the result-body rebuild, with
// 670352 in place of 670029, 670030 and 670032 for a simple tool. A failure leaves the placed
// copies of the instances to be shown. Mode 2 first drops the instances past the definition's
// counts (node_rebuild_body_b_prepare).
void node_rebuild_body_b(persistent_object* node, std::int32_t mode, std::int32_t b, std::int32_t c,
                         persistent_object* d, std::int32_t* status);
// The instances of the node past the counts of its definition (a grid: words 0 and 1, a row:
// word 7; each a value rounded to the nearest whole count) leave its member list and are put
// into the set d; any other definition keeps every instance. Answers the status of the set's
// filling (0).
std::int32_t node_rebuild_body_b_prepare(persistent_object* node, persistent_object* d);
// The two position indices of an instance (its definition's words 11 and 12; 0 when it has no
// definition).
void object_int_pair_get(const persistent_object* object, std::int32_t* first,
                         std::int32_t* second);
constexpr std::int32_t INSTANCE_POSITION_FIRST_WORD = 11;
constexpr std::int32_t INSTANCE_POSITION_SECOND_WORD = 12;
// The instances of a node that repeats its referenced node's tool: per instance of its member
// list the tool entity, a copy of the referenced node's body placed by the instance's transform
// (0 for a marked instance), which carries the instance's identity; the tools that were made, and
// the instances. Three new arrays (mem_free) with their counts; a nonzero status of an instance's
// evaluation ends the collection with the copies made so far left in the arrays.
void pattern_instances_collect(persistent_object* node, std::int32_t mode, kernel_tag** entities,
                               std::int32_t* count, kernel_tag** tags, std::int32_t* tag_count,
                               persistent_object*** nodes, std::int32_t* node_count,
                               std::int32_t* status);
// One copy of the referenced node's body, without node attributes, per instance of the node's
// member list, placed by the instance's transform (0 for a marked instance): a new array (mem_free)
// of count tags.
void instance_copies_pending(persistent_object* node, kernel_tag** array, std::int32_t* count);
// Whether the solid feature is of sub-kind 107 or 203 (a feature whose combination keeps its
// pieces merged).
std::uint8_t feature_kind_is_107_or_203(const persistent_object* node);
// The check of a solid feature's result after its combination: *status 0 when the body of the
// current object (the part's body the feature was combined with) is a live body with faces, else
// 670030.
void feature_result_check(persistent_object* node, std::int32_t* status);
