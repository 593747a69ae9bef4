// The consistency checks of a model: checkers that walk one structure of the current model each
// (its item chain, replacement pairs, nodes with their parents, order keys and mark bytes, link
// objects with their member lists, the handle list of annotation blocks) and, as their two flags
// say, record what is broken as a finding, repair it, or both. The report run only records and
// answers MODEL_CHECK_FOUND when anything was found; the repair run repairs without recording.
// Findings go to the module's report (model_check_findings) through the store's finding recorder;
// most checkers also write a line to the output record's stream.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "entitydb/handles.h"
#include "runtime/message_codes.h"
#include "services/objstore/objstore.h"

struct check_report;

constexpr std::int32_t MODEL_CHECK_CLEAN = 0;
constexpr std::int32_t MODEL_CHECK_FOUND = 3;

// Where the checkers' lines go: a stream and its two print routines (set before every run).
struct model_check_output {
    std::FILE* stream = nullptr;
    int (*print)(std::FILE* stream, const char* format, ...) = nullptr;
    int (*print_list)(std::FILE* stream, const char* format, va_list args) = nullptr;
};
void model_check_output_set();
// The model nodes other than the node among the references that class operation 3 collects for
// it, each once; none for a node without a definition.
std::vector<persistent_object*> model_check_references(persistent_object* node);
const model_check_output& model_check_output_get();
// The findings recorded since the module started (the report context of every finding).
check_report& model_check_findings();

// Makes the model current, runs the report run and makes the previous model current again;
// answers the run's result (MODEL_CHECK_CLEAN or MODEL_CHECK_FOUND), which starts again at 0.
std::int32_t model_check_run(persistent_object* model);
void model_check_report_all();
// The repair run: model_repair_full cleans the kernel attachments of the container's compound
// entities first; both leave the run result at 0.
void model_repair_full();
void model_repair();
void model_repair_all();
// The tag word under which kernel data hang on compound entities: the first word past the last
// handle page, so that no object's handle (the tag of every other attachment) can be it.
constexpr std::uint32_t MODEL_CHECK_KERNEL_ATTACHMENT =
    static_cast<std::uint32_t>(HANDLE_PAGE_LIMIT) * HANDLE_PAGE_SLOTS;
// Every compound entity of the current container that is no occurrence proxy and whose kernel
// entity is live loses the attachments kernel data hang on it; then the kernel side is tidied.
void kernel_attachments_clean();

// ---- The checkers (report flag, repair flag) ---------------------------------------------------
void check_item_chain(bool report, bool repair);
// MODEL_CHECK_FOUND when a replacement of the model is 0, or live and no compound mirror
// (subtype 0 or 1) of its replaced tag.
std::int32_t check_replaced_tags_consistent(persistent_object* model);
void replaced_tags_rebuild();
void check_noop(bool report, bool repair);
// The member sets of the model's numbered items: each member must name the item as its group.
void check_item_list_owners(bool report, bool repair);
// The dependents lists of the model's edge links: each entry a live node, listed once, and
// among the links the feature system collects for it when its type collects them.
void check_object_references(bool report, bool repair);
// A replaced item that is still a kernel entity: the identities made on it must not name one
// object twice (reported only).
void check_replaced_tag_duplicates(bool report, bool repair);
// Instance nodes holding one kernel body: the first in node order keeps it, the others give it
// up and the body's items lose their link records.
void check_shared_bodies(bool report, bool repair);
// Group heads with a kernel body: the body names no node through an identity (more than one is
// an error), and each identity on the head's way to its root names the head once; the repair
// deletes the identities too many (in the head's own group keeping the head's own identity).
void check_group_head_bodies(bool repair);
// When a live node lacks an identity, every node of the model attaches its data entity.
void repair_nodes_without_identity();
// The links of the model's one-ended and two-ended lists: the item named must be carried by the
// link's mirror, and the link must be the one registered for its ends.
void check_one_ended_links(bool report, bool repair);
void check_two_ended_links(bool report, bool repair);
// The member chain of each edge link against its member list.
void check_object_members(bool report, bool repair);
// Entity lists: the entity the node names must exist, and each entity of its two kernel entity
// lists must exist and carry the node (the repair attaches the node to a live one).
void check_t5_entity_refs(bool report, bool repair);
// Suppressed entity-list features: with the detail flag each is a finding of its own; without it,
// the dependency cycles through it are found, the node and then each member of its cycle.
// Reported only.
void check_node_cycles(bool detail);
void check_mark_bytes(bool report, bool repair);
void check_parent_order(bool report, bool repair);
void check_order_after_references(bool report, bool repair);
void check_order_keys(bool report, bool repair);
void check_annotation_handles(bool repair);
// Whether a live node has no identity and no mark; without the report flag the first such node
// ends the walk.
bool check_nodes_without_identity(bool report);
void check_link_member_lists(bool report, bool repair);
void check_empty_t7_nodes(bool report, bool repair);
// Items of a class that no model keeps: found, and deleted by the repair.
void check_forbidden_items(bool report, bool repair);
// The faces and edges of every kernel body that stands for a model's body: the node whose link
// names one must carry its identity on that body. Not repairable: the repair reports the conflict.
void check_body_identity(bool report, bool repair);
// Class operation 14 on every node; a node that fails it is an error.
void check_nodes_validate();
