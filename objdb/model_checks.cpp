// The consistency checks of a model and their report and repair runs.
#include "objdb/model_checks.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "access/accessors.h"
#include "access/compound.h"
#include "entitydb/attachments.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/link_collections.h"
#include "model/rebuild/link_matches.h"
#include "model/rebuild/node_cycles.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/node_order.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "app/nodes.h"
#include "objdb/kernel_words.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/kernel/census.h"
#include "services/kernel/kernel.h"
#include "objdb/class_ops.h"
#include "objdb/edge_link_queries.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"
#include "services/shared/kernel_cleanup.h"
#include "services/shared/status_scope.h"

namespace {

// Printed by check_order_keys at most once in a run, at the first group of nodes it renumbers, and
// left out in session modes 1 and 2. The line break is added where it is printed.
constexpr const char* MODEL_CHECK_RENUMBER_NOTICE =
    "Nodes that shared an order key were given keys of their own.";

// State shared by all the checks. The result is sticky: a finding sets it to MODEL_CHECK_FOUND and
// no check sets it back, so model_check_run and model_repair return it to MODEL_CHECK_CLEAN at
// their end. The output record has to be filled by model_check_output_set before a check runs,
// because model_check_log drops its lines while the stream or the list printer is null. Being
// constinit, the record is ready before any dynamic initialization.
constinit struct {
    std::int32_t result = MODEL_CHECK_CLEAN;
    model_check_output output{};
} model_checks;

// One finding: recorded with the module's report and counted in the run's result.
void model_check_finding(const char* format, ...) MDDXF_PRINTF(1, 2);
void model_check_finding(const char* format, ...) {
    // A finding longer than 511 characters is cut here by vsnprintf. The finished text is handed
    // on through "%s", so a percent sign that came in with a node label is not read as a format a
    // second time.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    check_report_finding(&model_check_findings(), "%s", text);
    model_checks.result = MODEL_CHECK_FOUND;
}

// A line on the output record's stream (written in repair runs as well).
void model_check_log(const char* format, ...) MDDXF_PRINTF(1, 2);
void model_check_log(const char* format, ...) {
    const model_check_output& out = model_checks.output;
    // Without a stream the line is dropped, which lets a check be called before the output record
    // is set. The arguments arrive as a va_list, hence the list printer for the text and the plain
    // printer for the line break, which callers therefore leave out of their formats.
    if (out.stream == nullptr || out.print_list == nullptr) return;
    va_list args;
    va_start(args, format);
    out.print_list(out.stream, format, args);
    va_end(args);
    out.print(out.stream, "\n");
}

// The checks take no model parameter and read it from the session instead, so whoever runs them
// must have made the model current. The two entry points model_check_report_all and
// model_repair_all return at once when there is none; the single checks go straight on to the
// model's words.
persistent_object* model_check_current() {
    return session_current_model_get();
}

// The model's nodes in chain order (a chain that comes back to a node ends there).
std::vector<persistent_object*> model_check_nodes(const persistent_object* model) {
    // The nodes are copied into a vector before a check touches them, so a repair can detach a
    // node without disturbing the walk. Each id is entered in the set as the chain is followed: a
    // chain 1, 2, 3 whose last node points back to 2 gives 1, 2, 3 and ends.
    std::vector<persistent_object*> nodes;
    std::set<std::uint32_t> met;
    for (persistent_object* node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
         node != nullptr && met.insert(object_id(node)).second;
         node = object_at(object_word(node, MODEL_NODE_NEXT)))
        nodes.push_back(node);
    return nodes;
}

std::int32_t model_check_key(const persistent_object* node) {
    // Words are stored unsigned, but keys are compared and shifted as signed numbers; this
    // function and model_check_key_set hold the two conversions.
    return static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY));
}
void model_check_key_set(persistent_object* node, std::int32_t key) {
    object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(key));
}
std::uint32_t model_check_mark(const persistent_object* node) {
    // The mark is the lowest byte of the flags word. The other three bytes hold something else, so
    // a writer has to mask the mark in, as check_mark_bytes does, and not store the whole word.
    return object_word(node, MODEL_NODE_FLAGS) & 0xFFu;
}
bool model_check_has_parents(const persistent_object* node) {
    return object_word(node, MODEL_NODE_PARENTS) != 0;
}
std::string model_check_label(persistent_object* node) {
    std::string label;
    node_label_format(node, &label);
    return label;
}

// Nodes whose keys the order-after-references walk does not pass through.
bool model_check_order_stop(const persistent_object* node) {
    // A node that answers true here is neither taken as the highest reference nor followed
    // further. That includes nodes with parents, whose key check_parent_order holds against the
    // parents instead.
    return node_type_is(node, type_name_t3) || model_check_has_parents(node) ||
           node_type_is(node, type_name_t8) || node_type_is(node, type_name_t11) ||
           node_type_is(node, type_name_t13) || node_type_is(node, type_name_t14);
}

// Whether the two nodes are the head of a group and a member of that group.
bool model_check_head_and_member(persistent_object* a, persistent_object* b) {
    // The order of the arguments does not matter: the first turn tries a as the head, then the two
    // local pointers are swapped and b is tried. A node of the head type counts only when the
    // group head looked up for the other node is that same node, so a head beside a member of
    // another group gives false.
    for (int turn = 0; turn < 2; ++turn, std::swap(a, b)) {
        if (!node_type_is(a, type_name_t4)) continue;
        persistent_object* head = nullptr;
        node_group_head_get(b, &head);
        if (head == a) return true;
    }
    return false;
}

}  // namespace

// The model nodes among the references that class operation 3 collects for the node.
std::vector<persistent_object*> model_check_references(persistent_object* node) {
    // Gives the direct references only; callers that need the indirect ones walk on themselves.
    // The node itself and objects of other classes are left out. The returned pointers belong to
    // the store, while the set that class operation 3 fills is made and deleted here.
    std::vector<persistent_object*> found;
    if (object_word(node, NODE_DEFINITION) == 0) return found;  // nothing to dispatch on
    persistent_object* set = objset_create(nullptr);
    (void)class_op_call_03(node, 0, set);
    objset_iter iter;
    objset_iter_begin(set, &iter);
    // The members are copied out while the iterator is open, because the set goes away before the
    // function returns.
    for (persistent_object* member = objset_iter_next(&iter); member != nullptr;
         member = objset_iter_next(&iter))
        if (member != node && member->class_id == model_node_class()) found.push_back(member);
    objset_iter_end(&iter);
    object_delete(set);
    return found;
}

// ---- The output record and the report --------------------------------------------------------
void model_check_output_set() {
    // All three fields are set together, since model_check_log uses the stream with both printers.
    // Calling this again merely stores the same kind of values, so the nested repair entry points
    // may each do it.
    model_checks.output.stream = message_stream();
    model_checks.output.print = std::fprintf;
    model_checks.output.print_list = std::vfprintf;
}
const model_check_output& model_check_output_get() {
    return model_checks.output;
}
check_report& model_check_findings() {
    // Made on first use and shared by all runs. Findings are appended to it, and resetting the
    // result word in model_check_run does not empty it.
    static check_report findings;
    return findings;
}

// ---- The runs -----------------------------------------------------------------------------------
std::int32_t model_check_run(persistent_object* model) {
    // The model is made current for the length of the checks and the previous one is put back
    // afterwards, so a caller sees no change of the session. The result is read before it is
    // reset; the reset keeps a finding of this run from showing up in the answer of the next. A
    // null model runs no check.
    persistent_object* const previous = session_current_model_get();
    session_current_model_set(model);
    model_check_report_all();
    session_current_model_set(previous);
    const std::int32_t result = model_checks.result;
    model_checks.result = MODEL_CHECK_CLEAN;
    return result;
}

// The report run: the two flags of a check are report and repair, so (true, false) names what is
// wrong and changes nothing. check_group_head_bodies and check_annotation_handles have the repair
// flag alone, and false makes them report. The whole run lies inside one status scope, which must
// be closed on the way out.
void model_check_report_all() {
    if (model_check_current() == nullptr) return;
    std::int32_t scope = 0;
    status_scope_begin(&scope);
    // This message goes to the message output and is not a finding, so a model that needs only a
    // feature repair still gives a clean result.
    if (feature_model_test() != 0)
        msg_printf("Model %u needs a repair of its features.\n", object_id(model_check_current()));
    model_check_output_set();
    check_item_chain(true, false);
    check_item_list_owners(true, false);
    check_object_references(true, false);
    if (check_replaced_tags_consistent(model_check_current()) == MODEL_CHECK_FOUND)
        model_check_finding("the replacement pairs of the model do not agree");
    check_replaced_tag_duplicates(true, false);
    check_noop(true, false);
    check_forbidden_items(true, false);
    check_body_identity(true, false);
    check_shared_bodies(true, false);
    check_empty_t7_nodes(true, false);
    check_t5_entity_refs(true, false);
    // With detail set this reports suppressed nodes that keep entity lists and does not search for
    // cycles.
    check_node_cycles(/*detail=*/true);
    check_mark_bytes(true, false);
    check_group_head_bodies(false);
    check_annotation_handles(false);
    (void)check_nodes_without_identity(true);
    check_link_member_lists(true, false);
    check_parent_order(true, false);
    check_order_keys(true, false);
    status_scope_end();
}

// Findings made on the way, if there are any, are not meant for a caller of the repair, so the
// result is put back to clean and the next model_check_run starts from there.
void model_repair() {
    model_check_output_set();
    model_repair_all();
    model_checks.result = MODEL_CHECK_CLEAN;
}
// The kernel attachments are cleaned before the repair begins, so the checks of the repair already
// work on the cleaned entities.
void model_repair_full() {
    model_check_output_set();
    kernel_attachments_clean();
    model_repair();
}

void kernel_attachments_clean() {
    persistent_object* container = container_object_of_id(current_container());
    if (container != nullptr) {
        // Collected first: removing attachments leaves the container's rings as they are, but
        // the walk should not depend on it.
        std::vector<entity_tag> cleaned;
        // The tag and the status together are the cursor of the walk: container_bucket_first fills
        // them and bucket_next moves them on until it answers 0.
        entity_tag tag = 0;
        std::uint16_t status = 0;
        for (std::uint8_t found = container_bucket_first(container_tag_checked(container),
                                                         CLASS_COMPOUND.value, &tag, &status);
             found != 0; found = bucket_next(&tag, &status)) {
            const persistent_object* record = handle_object(tag, /*read_only=*/1);
            // Tags without a record, and proxy objects, have no kernel entity of their own to
            // examine here and are passed over.
            if (record == nullptr || entity_is_proxy_a_object(record) != 0) continue;
            std::int32_t word = 0, valid = 0;
            entity_first_data_word(&tag, &word);
            // A compound whose kernel entity is gone keeps its attachments for the checks that
            // find the dead tag.
            if (word == 0 || kernel_entity_is_valid(word, &valid) != 0 || valid == 0) continue;
            cleaned.push_back(tag);
        }
        // An entity can carry the attachment more than once, so it is removed until none is left
        // and not just a single time.
        for (const entity_tag entity : cleaned)
            while (attachment_has(MODEL_CHECK_KERNEL_ATTACHMENT, entity) != 0)
                attachment_remove(MODEL_CHECK_KERNEL_ATTACHMENT, entity);
    }
    // Runs even when there is no current container, in which case it is the whole of the cleaning.
    kernel_side_cleanup(1, 1);
}

// The repair run: the same kind of checks with (false, true), under a guard. The link checks and
// check_object_members belong to this run alone. When a step raises an error the later steps are
// skipped, the sets are cleared and the error is raised again, so neither the update nor the final
// validation sees a half repaired model.
void model_repair_all() {
    if (model_check_current() == nullptr) return;
    model_check_output_set();
    // A set is opened only when none is active, so a caller that already has one keeps it and the
    // repair joins it.
    if (set_current_active() == 0) set_begin_1();
    // The order of the steps matters. The replacement pairs are rebuilt before their duplicates
    // are looked for; empty nodes are detached early, and check_link_member_lists comes last, so
    // entries that have stopped naming a valid node by then are dropped too. check_parent_order
    // changes keys and therefore precedes check_order_keys, which looks for keys that are shared.
    const bool finished = guard_jump([] {
        check_item_chain(false, true);
        check_item_list_owners(false, true);
        check_object_references(false, true);
        if (check_replaced_tags_consistent(model_check_current()) == MODEL_CHECK_FOUND)
            replaced_tags_rebuild();
        check_replaced_tag_duplicates(false, true);
        check_one_ended_links(false, true);
        check_two_ended_links(false, true);
        check_object_members(false, true);
        check_noop(false, true);
        check_body_identity(false, true);
        check_shared_bodies(false, true);
        check_empty_t7_nodes(false, true);
        check_forbidden_items(false, true);
        feature_repair_step();
        check_t5_entity_refs(false, true);
        check_mark_bytes(false, true);
        check_group_head_bodies(true);
        check_parent_order(false, true);
        check_order_keys(false, true);
        check_annotation_handles(true);
        repair_nodes_without_identity();
        check_link_member_lists(false, true);
    });
    // Not finished means that a step raised an error. The sets are cleared first, because the
    // error leaves this function when it is raised again.
    if (!finished) {
        sets_clear_all();
        error_reraise();
    }
    (void)update_run_guarded(/*mode=*/1, /*display=*/1, /*finish=*/1, /*sets=*/0);
    // Comes after the update, so the nodes are validated in their updated state.
    check_nodes_validate();
}

// ---- Items --------------------------------------------------------------------------------------
void check_item_chain(bool report, bool repair) {
    // Checks that each item's successor names it as predecessor. Repair works in two passes: the
    // walk along the next words corrects the back links and remembers where the wrong ones led,
    // then the items found there are hung on the end. For a chain 1, 2, 3 where 3 names 7 as
    // predecessor and 7 names 6, item 3 is made to name 2, and 6 and 7 follow after 3.
    persistent_object* model = model_check_current();
    std::set<std::uint32_t> visited;
    std::vector<std::uint32_t> orphans;  // starts of the chains a broken link pointed into
    persistent_object* last = nullptr;
    for (persistent_object* item = object_at(object_word(model, MODEL_RECORD_ITEMS));
         item != nullptr && visited.insert(object_id(item)).second;
         item = object_at(object_word(item, ITEM_NEXT))) {
        last = item;
        persistent_object* next = object_at(object_word(item, ITEM_NEXT));
        if (next == nullptr) continue;
        // The back word is kept before it is overwritten below, as it is the one trace of the
        // items that the next words no longer reach.
        const std::uint32_t back = object_word(next, ITEM_PREVIOUS);
        if (back == object_id(item)) continue;
        if (report)
            model_check_finding("item %u: its successor %u names %u as its predecessor",
                                object_id(item), object_id(next), back);
        model_check_log("item chain broken after item %u", object_id(item));
        if (!repair) continue;
        // The chain that the successor pointed back into, followed to its start.
        std::set<std::uint32_t> climbed;
        // Climbs by the previous words until there is no predecessor or an item comes up twice, so
        // a ring of back links ends too. A back word of 0 leaves start at 0, and no orphan chain
        // is noted.
        std::uint32_t start = back;
        for (const persistent_object* at = object_at(back);
             at != nullptr && climbed.insert(object_id(at)).second;
             at = object_at(object_word(at, ITEM_PREVIOUS)))
            start = object_id(at);
        if (start != 0) orphans.push_back(start);
        object_word_set(next, ITEM_PREVIOUS, object_id(item));
    }
    if (!repair) return;
    // The set of visited items is shared with the first pass. An orphan chain that runs into the
    // main chain stops there, and two broken links that lead to the same orphans add them once.
    for (const std::uint32_t start : orphans) {
        for (persistent_object* item = object_at(start);
             item != nullptr && visited.insert(object_id(item)).second;) {
            // Read before the item's next word is cleared below; otherwise the rest of the orphan
            // chain would be lost after its first item.
            persistent_object* const following = object_at(object_word(item, ITEM_NEXT));
            if (last == nullptr) {
                object_word_set(model, MODEL_RECORD_ITEMS, object_id(item));
                object_word_set(item, ITEM_PREVIOUS, 0);
            } else {
                object_word_set(last, ITEM_NEXT, object_id(item));
                object_word_set(item, ITEM_PREVIOUS, object_id(last));
            }
            // The item is the end of the chain until another is added, so the chain is properly
            // closed after each step and an old link cannot lead back into it.
            object_word_set(item, ITEM_NEXT, 0);
            last = item;
            item = following;
        }
    }
}

std::int32_t check_replaced_tags_consistent(persistent_object* model) {
    // The two lists are parallel: tag i and handle i form one pair. Different lengths are
    // therefore a disagreement in themselves, and equal lengths are what makes the indexing in the
    // loop valid.
    const std::vector<std::uint32_t> tags =
        object_list_payloads(object_word(model, MODEL_RECORD_REPLACED_TAGS));
    const std::vector<std::uint32_t> handles =
        object_list_payloads(object_word(model, MODEL_RECORD_REPLACEMENTS));
    if (tags.size() != handles.size()) return MODEL_CHECK_FOUND;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const entity_tag handle = handles[i];
        // A zero handle is a fault, while a handle whose entity is no longer live is passed over:
        // there is nothing left to compare its tag with.
        if (handle == 0) return MODEL_CHECK_FOUND;
        if (handle_is_live(handle) == 0) continue;
        std::int32_t cls = 0, subtype = 0, word = 0;
        (void)entity_class_subtype_get(&handle, &cls, &subtype);
        if (cls != CLASS_COMPOUND.value ||
            (subtype != COMPOUND_GROUP && subtype != COMPOUND_GROUP_DECLARED))
            return MODEL_CHECK_FOUND;
        // The entity's first data word is its kernel tag. A pair agrees when that word equals the
        // listed tag, so a handle with word 41 beside a listed tag 40 makes the whole list
        // inconsistent.
        entity_first_data_word(&handle, &word);
        if (static_cast<std::uint32_t>(word) != tags[i]) return MODEL_CHECK_FOUND;
    }
    return MODEL_CHECK_CLEAN;
}

// The tags are the source and the handles are derived again from them. They are copied out first,
// since both lists are deleted before the new ones are built.
void replaced_tags_rebuild() {
    persistent_object* model = model_check_current();
    const std::vector<std::uint32_t> tags =
        object_list_payloads(object_word(model, MODEL_RECORD_REPLACED_TAGS));
    // The lists are changed through raw pointers into the model's words, which takes no barrier by
    // itself, so it is taken here before the first write.
    object_barrier(model);
    std::uint32_t* const words = object_words(model);
    value_list_delete_all(&words[MODEL_RECORD_REPLACED_TAGS]);
    handle_list_delete_all(&words[MODEL_RECORD_REPLACEMENTS]);
    for (const std::uint32_t tag : tags) {
        const std::int32_t kernel = static_cast<std::int32_t>(tag);
        std::uint32_t entity = 0;
        entity_of_kernel_tag(&kernel, &entity);
        // A tag that no entity stands for is dropped from both lists. Appending to both or to
        // neither keeps the pairs aligned: from tags 40 and 41, where only 40 has an entity, one
        // pair remains.
        if (entity == 0) continue;
        value_list_append(kernel, &words[MODEL_RECORD_REPLACED_TAGS]);
        handle_list_append(entity, &words[MODEL_RECORD_REPLACEMENTS]);
    }
}

// Does nothing in either run and ignores both flags.
void check_noop(bool, bool) {}

// ---- Nodes --------------------------------------------------------------------------------------
void check_empty_t7_nodes(bool report, bool repair) {
    for (persistent_object* node : model_check_nodes(model_check_current())) {
        if (!node_type_is(node, type_name_t7)) continue;
        // One nonzero word among these four is enough for the node to count as having contents.
        if (object_word(node, MODEL_NODE_OBJECT_REFERENCE) != 0 ||
            object_word(node, NODE_DEFINITION) != 0 ||
            object_word(node, MODEL_NODE_SECOND_REFERENCE) != 0 ||
            object_word(node, MODEL_NODE_IDENTITY_TAG) != 0)
            continue;
        if (report) model_check_finding("node %u: a datum point without contents", object_id(node));
        model_check_log("datum point node %u is empty", object_id(node));
        if (!repair) continue;
        std::int32_t error = 0;
        // node_refresh is given the address of a copy, so the loop's own pointer still names the
        // node for the detaching and the message.
        persistent_object* refreshed = node;
        node_refresh(&refreshed, &error);
        // The node is detached only after a refresh without error. Either failure ends in the
        // conflict error below, which stops the repair.
        if (error == 0) node_detach(node, &error);
        if (error != 0)
            report_error_code(__FILE__, __LINE__, MODEL_REPAIR_CONFLICT,
                              "the empty node %u cannot be removed", object_id(node));
    }
}

void check_t5_entity_refs(bool report, bool repair) {
    for (persistent_object* node : model_check_nodes(model_check_current())) {
        if (!node_type_is(node, type_name_t5)) continue;
        // A node that has no handle yet is attached to nothing (a report run gives it none).
        const std::uint32_t handle = object_handle_peek(node);
        const entity_tag named = object_word(node, MODEL_NODE_ENTITY);
        // Reported only; a repair run leaves the named entity as it is.
        if (named != 0 && handle_is_live(named) == 0 && report)
            model_check_finding("entity list %s (%u) names no entity",
                                model_check_label(node).c_str(), handle);
        // The node keeps two entity lists, numbered 1 and 2, and both are held to the same rule: a
        // listed entity must carry an attachment to the node.
        for (const std::int32_t list : {1, 2}) {
            std::int32_t count = 0, status = 0;
            std::uint32_t* entities = nullptr;
            node_kernel_lists_get(node, list, &count, &status, &entities);
            // The array belongs to this function once it has been handed over. It is copied and
            // freed before the status is looked at, so a status that raises an error does not leak
            // it.
            const std::vector<std::uint32_t> listed(entities, entities + count);
            mem_free(entities);
            if (status != 0) (void)check_kernel_status(&status);
            for (const std::uint32_t entity : listed) {
                // Zero entries, and entries that node_entity_list_passes_over exempts for this
                // list, need no attachment.
                if (entity == 0 || node_entity_list_passes_over(list, entity)) continue;
                const bool live = handle_is_live(entity) != 0;
                if (live && handle != 0 && attachment_has(handle, entity) != 0) continue;
                if (report)
                    model_check_finding(live ? "entity list %s (%u): entity %u does not list it"
                                             : "entity list %s (%u) lists %u, which is no entity",
                                        model_check_label(node).c_str(), handle, entity);
                model_check_log("entity list %u and its entity %u", handle, entity);
                // Only a live entity can be attached. An entry that is no entity is logged and
                // stays in the list. object_to_handle is used in place of the handle read above,
                // because a repair may give the node a handle if it has none.
                if (repair && live) attachment_add(object_to_handle(node), entity);
            }
        }
    }
}

void check_node_cycles(bool detail) {
    for (persistent_object* node : model_check_nodes(model_check_current())) {
        // Only nodes that are entity list features and carry a nonzero mark are looked at; the two
        // modes differ in what they do with them.
        if (node_is_entity_list_feature(node) == 0 || model_check_mark(node) == 0) continue;
        if (detail) {
            model_check_finding("order key %d: node %u keeps entity lists and is suppressed",
                                model_check_key(node), object_id(node));
            continue;
        }
        persistent_object* members = objset_create(nullptr);
        std::int32_t count = 0, status = 0;
        // Two searches share the member set. The second runs only when the first finds nothing,
        // and since it returns no count, the size of the set is taken instead.
        std::uint8_t found = node_cycle_search_a(1, 1, node, members, &count, &status);
        if (status != 0) {
            // The set is deleted before the error is raised, as control does not come back to the
            // deletion at the end of the loop.
            object_delete(members);
            report_error(__FILE__, __LINE__, "the references of node %u cannot be collected (%d)",
                         object_id(node), status);
        }
        if (found == 0) {
            found = node_cycle_search_b(0, node, members);
            count = static_cast<std::int32_t>(objset_count(members));
        }
        if (found != 0) {
            model_check_finding("order key %d: node %u lies on a cycle of %d nodes",
                                model_check_key(node), object_id(node), count);
            std::vector<persistent_object*> cycle;
            objset_iter iter;
            objset_iter_begin(members, &iter);
            for (persistent_object* member = objset_iter_next(&iter); member != nullptr;
                 member = objset_iter_next(&iter))
                cycle.push_back(member);
            objset_iter_end(&iter);
            // Sorted into node order, so the members of a cycle are listed in a steady order and
            // not in the order of the set.
            node_order_sort(cycle.data(), static_cast<std::int32_t>(cycle.size()));
            for (persistent_object* member : cycle) {
                const char* type = node_type_name_get(member);
                model_check_finding("  member %u (%s) of order key %d", object_handle_peek(member),
                                    type == nullptr ? "" : type, model_check_key(member));
            }
        }
        object_delete(members);
    }
}

void check_mark_bytes(bool report, bool repair) {
    for (persistent_object* node : model_check_nodes(model_check_current())) {
        // Starts as the present mark, so a node that fits neither case below compares equal and is
        // left alone. Nodes with parents, except those of the t8 type, must have mark 0. Nodes of
        // the t11, t13 and t14 types take theirs from their members.
        std::uint32_t wanted = model_check_mark(node);
        if (model_check_has_parents(node) && !node_type_is(node, type_name_t8)) {
            wanted = 0;
        } else if (node_type_is(node, type_name_t11) || node_type_is(node, type_name_t13) ||
                   node_type_is(node, type_name_t14)) {
            const std::vector<std::uint32_t> members =
                object_list_payloads(object_word(node, MODEL_NODE_MEMBER_SET));
            // The mark is 1 only when there are members and all of them are marked. Marks 1 and 1
            // give 1, marks 1 and 0 give 0, and an empty set or a member that no longer exists
            // gives 0.
            bool all = !members.empty();
            for (const std::uint32_t member : members) {
                const persistent_object* at = object_at(member);
                if (at == nullptr || model_check_mark(at) == 0) all = false;
            }
            wanted = all ? 1u : 0u;
        }
        if (wanted == model_check_mark(node)) continue;
        if (report)
            model_check_finding("node %u: mark byte %u", object_id(node), model_check_mark(node));
        model_check_log("node %u has the wrong mark", object_id(node));
        // Replaces the lowest byte and keeps the rest of the flags: a word of 0x1203 with a wanted
        // mark of 0 becomes 0x1200.
        if (repair)
            object_word_set(node, MODEL_NODE_FLAGS,
                            (object_word(node, MODEL_NODE_FLAGS) & ~0xFFu) | wanted);
    }
}

void check_parent_order(bool report, bool repair) {
    for (persistent_object* node : model_check_nodes(model_check_current())) {
        if (!model_check_has_parents(node) || node_type_is(node, type_name_t8)) continue;
        // The node's key is read again for each parent, so with several parents it comes down step
        // by step to the lowest parent key. A node of key 9 with parents of keys 7 and 4 becomes 7
        // and then 4. A key that is already equal or lower is accepted.
        for (const std::uint32_t id : object_list_payloads(object_word(node, MODEL_NODE_PARENTS))) {
            const persistent_object* parent = object_at(id);
            if (parent == nullptr || model_check_key(parent) >= model_check_key(node)) continue;
            if (report)
                model_check_finding("order key %d of node %u is above key %d of its parent %u",
                                    model_check_key(node), object_id(node), model_check_key(parent),
                                    id);
            if (repair) model_check_key_set(node, model_check_key(parent));
        }
    }
}

void check_order_after_references(bool report, bool repair) {
    for (persistent_object* node : model_check_nodes(model_check_current())) {
        if (node_type_is(node, type_name_t3)) continue;
        // The highest key among the nodes reached through references, followed while it grows.
        persistent_object* found = nullptr;
        // The starting 0 is not compared with anything: the first reference is accepted because
        // found is still null, whatever its key. The node itself is put into the met set at once,
        // so references leading back to it are ignored.
        std::int32_t found_key = 0;
        std::set<std::uint32_t> met{object_id(node)};
        std::vector<persistent_object*> frontier{node};
        while (!frontier.empty()) {
            persistent_object* at = frontier.back();
            frontier.pop_back();
            // Takes the last node pushed and looks at its direct references. One that does not
            // exceed the highest key so far is not followed, and the met set ends the walk on
            // circular references. For a node of key 5 that references keys 3 and 8, where the
            // node of key 8 references key 9, the walk ends with 9.
            for (persistent_object* reference : model_check_references(at)) {
                if (!met.insert(object_id(reference)).second || model_check_order_stop(reference))
                    continue;
                if (found == nullptr || model_check_key(reference) > found_key) {
                    found = reference;
                    found_key = model_check_key(reference);
                    frontier.push_back(reference);
                }
            }
        }
        // Equal keys count as a fault too: a node has to come strictly after what it references.
        if (found == nullptr || found_key < model_check_key(node)) continue;
        if (report)
            model_check_finding("order key %d of node %u is not above key %d of node %u",
                                model_check_key(node), object_id(node), found_key,
                                object_id(found));
        // With a highest reference of key 9 the node gets 10. Another node may already have that
        // key; check_order_keys, which calls this check first, deals with shared keys afterwards.
        if (repair) model_check_key_set(node, found_key + 1);
    }
}

void check_order_keys(bool report, bool repair) {
    // Comes first because it can raise a key onto one that is in use, and the search for shared
    // keys below has to see the raised keys.
    check_order_after_references(report, repair);
    persistent_object* model = model_check_current();
    std::vector<persistent_object*> nodes;
    for (persistent_object* node : model_check_nodes(model))
        if (!node_type_is(node, type_name_t3)) nodes.push_back(node);
    // The rest relies on this order: nodes with the same key lie next to each other, so one pass
    // over the runs finds all that is shared. Nodes of the t3 type were left out above and may
    // share a key with others.
    node_order_sort(nodes.data(), static_cast<std::int32_t>(nodes.size()));
    bool notice_shown = false;
    // Keys 1, 2, 2, 3 show its use: the run at 2 becomes 2 and 3, the shift grows to 1, and the
    // old 3 becomes 4. A run of n nodes adds n - 1.
    std::int32_t shift = 0;  // what the runs renumbered so far add to the later keys
    for (std::size_t i = 0; i < nodes.size();) {
        // This is still the old key, as the loop writes only to nodes it has passed or is passing
        // now. The shift is therefore added exactly once.
        const std::int32_t key = model_check_key(nodes[i]);
        std::size_t end = i + 1;
        while (end < nodes.size() && model_check_key(nodes[end]) == key) ++end;
        // A group head and one of its members may share a key. The exception holds for a run of
        // exactly two; with a third node on the same key the whole run is renumbered.
        const bool allowed_pair =
            end - i == 2 && model_check_head_and_member(nodes[i], nodes[i + 1]);
        if (end - i > 1 && !allowed_pair) {
            // Neighbours are named in pairs, so a run of three nodes gives two findings.
            if (report)
                for (std::size_t j = i; j + 1 < end; ++j)
                    model_check_finding("order key %d of node %u is key %d of node %u too", key,
                                        object_id(nodes[j]), key, object_id(nodes[j + 1]));
            if (repair) {
                // The nodes that the others reference come first, then the node order.
                std::vector<persistent_object*> run(
                    nodes.begin() + static_cast<std::ptrdiff_t>(i),
                    nodes.begin() + static_cast<std::ptrdiff_t>(end));
                std::vector<persistent_object*> ordered;
                // Picks, again and again, the first remaining node that references none of the
                // other remaining ones. If A references B, then B is placed before A and gets the
                // lower key.
                while (!run.empty()) {
                    // Remains 0 when each remaining node references another, as in a circle. The
                    // first one is then taken, which keeps the outer loop going to its end.
                    std::size_t pick = 0;
                    for (std::size_t a = 0; a < run.size(); ++a) {
                        bool referenced = false;
                        for (std::size_t b = 0; b < run.size() && !referenced; ++b) {
                            if (a == b) continue;
                            const std::vector<persistent_object*> refs =
                                model_check_references(run[a]);
                            referenced = std::find(refs.begin(), refs.end(), run[b]) != refs.end();
                        }
                        if (!referenced) {
                            pick = a;
                            break;
                        }
                    }
                    ordered.push_back(run[pick]);
                    run.erase(run.begin() + static_cast<std::ptrdiff_t>(pick));
                }
                for (std::size_t j = 0; j < ordered.size(); ++j)
                    model_check_key_set(ordered[j], key + shift + static_cast<std::int32_t>(j));
                if (!notice_shown) {
                    notice_shown = true;
                    const std::int32_t mode = get_session_mode();
                    if (mode != 1 && mode != 2) msg_printf("%s\n", MODEL_CHECK_RENUMBER_NOTICE);
                }
                // Increased after the run has its new keys, as it applies to the runs that follow,
                // and the run itself started from the old shift.
                shift += static_cast<std::int32_t>(end - i) - 1;
                i = end;
                continue;
            }
        }
        // Reached by single nodes and by allowed pairs. The whole run moves by the same amount, so
        // a head and its member still share one key.
        if (repair && shift != 0)
            for (std::size_t j = i; j < end; ++j) model_check_key_set(nodes[j], key + shift);
        i = end;
    }
    // Without nodes there is no last key, and the model's next key stays as it is.
    if (nodes.empty()) return;
    persistent_object* last = nodes.back();
    const std::int32_t next_key =
        static_cast<std::int32_t>(object_word(model, MODEL_RECORD_NEXT_KEY));
    // The next key is the one a new node would take, so it must lie strictly above the last
    // node's: a last key of 6 agrees with a next key of 7 but not with 6.
    if (report && model_check_key(last) >= next_key)
        model_check_finding("order key %d of the last node %u is not below key %d of model %u",
                            model_check_key(last), object_id(last), next_key, object_id(model));
    if (repair)
        object_word_set(model, MODEL_RECORD_NEXT_KEY,
                        static_cast<std::uint32_t>(model_check_key(last) + 1));
}

// A node is found when it is live, has no identity tag and has mark 0; a marked node may go
// without. With report off this is a plain question, and it stops at the first such node.
bool check_nodes_without_identity(bool report) {
    bool found = false;
    for (persistent_object* node : model_check_nodes(model_check_current())) {
        if (node_is_live(node) == 0 || object_word(node, MODEL_NODE_IDENTITY_TAG) != 0 ||
            model_check_mark(node) != 0)
            continue;
        found = true;
        if (!report) break;
        const std::string label = model_check_label(node);
        model_check_finding("node %u (%s) has no identity", object_id(node), label.c_str());
        model_check_log("node %s has no identity", label.c_str());
    }
    return found;
}

// The last step of a repair. Nodes without a definition have no class operation to call and are
// skipped, and the first node that fails raises the generic error, so later ones are not examined.
void check_nodes_validate() {
    for (persistent_object* node : model_check_nodes(model_check_current()))
        if (object_word(node, NODE_DEFINITION) != 0 && class_op_call_14(node) != 0)
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "node %u does not pass its validation", object_id(node));
}

// ---- Handles and link objects ---------------------------------------------------------------
void check_annotation_handles(bool repair) {
    persistent_object* model = model_check_current();
    std::vector<std::uint32_t> bad;
    for (const std::uint32_t handle :
         object_list_payloads(object_word(model, MODEL_RECORD_HANDLES_D))) {
        const entity_tag tag = handle;
        std::int32_t cls = 0, subtype = 0;
        // A handle of 0 is tested before the liveness query and counts as naming no entity.
        const bool live = handle != 0 && handle_is_live(tag) != 0;
        if (live) (void)entity_class_subtype_get(&tag, &cls, &subtype);
        if (live && cls == CLASS_DIMENSION.value) continue;
        // The handles are collected first and removed after the walk. One that is listed twice is
        // collected twice, so there is a removal call for each occurrence.
        bad.push_back(handle);
        if (repair) continue;
        if (live)
            model_check_finding("handle %u names an entity of class %d subtype %d", handle, cls,
                                subtype);
        else
            model_check_finding("handle %u names no entity", handle);
    }
    if (!repair || bad.empty()) return;
    // The removals write into the model's own word through a pointer, so the barrier has to be
    // taken before the first of them.
    object_barrier(model);
    for (const std::uint32_t handle : bad)
        handle_list_find_remove(
            [](std::uint32_t payload, std::uint32_t value) -> std::int32_t {
                return payload == value;
            },
            handle, &object_words(model)[MODEL_RECORD_HANDLES_D]);
}

void check_link_member_lists(bool report, bool repair) {
    persistent_object* model = model_check_current();
    // One entry describes a kind of link: the model's word that lists the links, the link's word
    // that lists its members, and the two messages. Both messages take the link's id and the
    // entry's id in that order, which the shared call below relies on.
    struct link_kind {
        std::int32_t model_word;
        std::int32_t member_word;
        const char* invalid_format;
        const char* head_format;
    };
    static constexpr link_kind kinds[] = {
        {MODEL_RECORD_TWO_ENDED, LINK_TWO_REFERRERS, "edge link %u lists %u, which is no node",
         "edge link %u lists the group head %u"},
        {MODEL_RECORD_ONE_ENDED, LINK_ONE_REFERRERS, "face link %u lists %u, which is no node",
         "face link %u lists the group head %u"},
    };
    for (const link_kind& kind : kinds) {
        for (const std::uint32_t link_id :
             object_list_payloads(object_word(model, kind.model_word))) {
            persistent_object* link = object_at(link_id);
            if (link == nullptr) continue;
            std::vector<std::uint32_t> removed;
            for (const std::uint32_t entry :
                 object_list_payloads(object_word(link, kind.member_word))) {
                const persistent_object* member = object_at(entry);
                // Existence and validity are tested before the class is read. An entry that passes
                // is accepted unless it is of the t4 type, so a true value further down means a
                // group head and selects the head message.
                const bool node = member != nullptr && object_is_valid(member) != 0 &&
                                  member->class_id == model_node_class();
                if (node && !node_type_is(member, type_name_t4)) continue;
                if (report)
                    model_check_finding(node ? kind.head_format : kind.invalid_format, link_id,
                                        entry);
                // Only noted here; the removal waits until the entries of this link have been
                // walked, and takes the barrier once for all of them.
                removed.push_back(entry);
            }
            if (!repair || removed.empty()) continue;
            object_barrier(link);
            for (const std::uint32_t entry : removed)
                object_list_find_remove(
                    [](persistent_object* payload, persistent_object* value) -> std::int32_t {
                        return payload == value;
                    },
                    object_at(entry), &object_words(link)[kind.member_word]);
        }
    }
}

// The links of one kind: the item a link names must be carried by the entity in its mirror word,
// and the link must be the one registered for its ends.
namespace {
// What differs between one-ended and two-ended links, so that model_check_links can serve both.
// The reference is the kernel item that a link names, and the mirror is the entity that stands for
// it: the entity slot of a one-ended link, the definition of a two-ended one.
struct model_check_link_kind {
    std::int32_t model_word;
    kernel_tag (*reference_get)(const persistent_object* link);
    void (*reference_set)(persistent_object* link, kernel_tag tag);
    std::uint32_t (*mirror_get)(const persistent_object* link);
    void (*mirror_set)(persistent_object* link, std::uint32_t mirror);
    persistent_object* (*registered)(persistent_object* link);
    void (*register_link)(persistent_object* link);
    void (*unregister_link)(persistent_object* link);
    void (*detach)(persistent_object** cell);
    std::int32_t first_list_word;  // the first of the link's four lists of users
    std::int32_t mirror_subtype;   // the compound subtype of the link's own kind of mirror
    const char* name;
};
// Whether anything still refers to the link: its lists of parameters, dependents, relations and
// referrers.
bool model_check_link_referred(const persistent_object* link, std::int32_t first_word) {
    // Relies on the four list words being consecutive, so that the first word is enough to reach
    // them all. A single nonempty list is enough to keep the link.
    for (std::int32_t word = first_word; word < first_word + 4; ++word)
        if (object_word(link, word) != 0) return true;
    return false;
}
persistent_object* model_check_registered_one(persistent_object* link) {
    // The key of a one-ended link is its end node, slot and index. The answer can be another link
    // with the same key, or null when none is registered.
    return link_set_a_lookup(object_ref(link, LINK_END_NODE),
                             static_cast<std::int32_t>(object_word(link, LINK_ONE_SLOT)),
                             static_cast<std::int32_t>(object_word(link, LINK_INDEX)));
}
persistent_object* model_check_registered_two(persistent_object* link) {
    // The key of a two-ended link takes both end nodes, both slots and the index, each end in the
    // place where the link stores it.
    return link_set_b_lookup(object_ref(link, LINK_END_NODE), object_ref(link, LINK_END_NODE_B),
                             static_cast<std::int32_t>(object_word(link, LINK_TWO_SLOT_A)),
                             static_cast<std::int32_t>(object_word(link, LINK_TWO_SLOT_B)),
                             static_cast<std::int32_t>(object_word(link, LINK_INDEX)));
}

// A mirror of the link's own kind (a face's for a face link, an edge's for an edge link) stands
// for one item, and the link that names that item must be this one: two links cannot share one
// mirror, and which of them holds it is not for the check to choose.
void model_check_mirror_agrees(const model_check_link_kind& kind, persistent_object* link,
                               bool report, bool repair) {
    const entity_tag mirror = kind.mirror_get(link);
    // A mirror of another class or subtype is not judged, as the rule of one item for each mirror
    // holds for the link's own kind alone.
    if (mirror == 0 || entity_class_code(&mirror) != CLASS_COMPOUND.value ||
        entity_subtype_code(&mirror) != kind.mirror_subtype)
        return;
    persistent_object* holder = node_owner_lookup(entity_kernel_tag(mirror));
    // When no link is found for the mirror's item, or it is this link, there is nothing to
    // contradict it.
    if (holder == nullptr || holder == link) return;
    model_check_log("%s %u: its mirror %u stands for the item of link %u", kind.name,
                    object_id(link), mirror, object_id(holder));
    if (report)
        model_check_finding("%s %u has mirror %u of link %u", kind.name, object_id(link), mirror,
                            object_id(holder));
    // Raises the conflict error and so ends the repair. Both links are left as they are.
    if (repair)
        report_error_code(__FILE__, __LINE__, MODEL_REPAIR_CONFLICT,
                          "%s %u and %u both hold mirror %u", kind.name, object_id(link),
                          object_id(holder), mirror);
}

// Whether the link is of its owner's current generation, which a report run confines itself to.
// Neither a model nor its links keep a generation number (nothing made here numbers them), so
// every link is of the current one.
bool model_check_current_generation(const persistent_object*) {
    return true;
}

// Three tests for each link, in an order that matters: the item it names against its mirror, the
// mirror against other links, and the registration of its key. The first may store a new mirror,
// and the other two then work with that corrected word.
void model_check_links(const model_check_link_kind& kind, bool report, bool repair) {
    persistent_object* model = model_check_current();
    for (const std::uint32_t id : object_list_payloads(object_word(model, kind.model_word))) {
        persistent_object* link = object_at(id);
        if (link == nullptr || object_is_valid(link) == 0) continue;  // detached on the way
        if (report && !model_check_current_generation(link)) continue;
        const kernel_tag tag = kind.reference_get(link);
        if (tag != 0) {
            std::uint32_t entity = 0;
            entity_of_kernel_tag(&tag, &entity);
            if (entity == 0) {
                // A live item that no entity carries yet waits for its mirror; only an item the
                // kernel no longer has is a fault.
                std::int32_t valid = 0;
                // An item counts as dead when the kernel refuses the question as well as when it
                // answers that the tag is not valid.
                const bool dead = kernel_entity_is_valid(tag, &valid) != 0 || valid == 0;
                if (report && dead)
                    model_check_finding("%s %u names item %d, which the kernel no longer has",
                                        kind.name, id, tag);
                if (repair && dead) kind.reference_set(link, 0);
            } else if (kind.mirror_get(link) != entity) {
                // The entity found through the item is taken as right and the mirror word follows
                // it. With item 30 carried by entity 12 and a mirror of 11, the mirror becomes 12.
                if (report)
                    model_check_finding("%s %u names item %d of entity %u, its mirror is %u",
                                        kind.name, id, tag, entity, kind.mirror_get(link));
                if (repair) kind.mirror_set(link, entity);
            }
        }
        model_check_mirror_agrees(kind, link, report, repair);
        persistent_object* registered = kind.registered(link);
        // The usual case: the link holds its own key and there is nothing to settle.
        if (registered == link) continue;
        model_check_log("%s %u: the link registered for its ends is %u", kind.name, id,
                        object_id(registered));
        if (report)
            model_check_finding("%s %u is not the link registered for its ends", kind.name, id);
        if (!repair) continue;
        // Nobody holds the key, so the link is simply entered and no link has to give way.
        if (registered == nullptr) {
            kind.register_link(link);
            continue;
        }
        // Two links of one key: the one with an entity keeps the key; the other goes when
        // nothing refers to it any more. When both stand for entities neither can give way.
        if (kind.mirror_get(link) != 0 && kind.mirror_get(registered) != 0)
            report_error_code(__FILE__, __LINE__, MODEL_REPAIR_CONFLICT,
                              "%s %u and %u share one key and both stand for an entity (%u, %u)",
                              kind.name, id, object_id(registered), kind.mirror_get(link),
                              kind.mirror_get(registered));
        // The link itself gives way unless it has a mirror and the registered one has none. If
        // neither has one, the registered link keeps the key.
        persistent_object* loser = link;
        if (kind.mirror_get(link) != 0 && kind.mirror_get(registered) == 0) {
            // The old holder is removed before the link is added, as both have the same key and
            // the registry answers with one link for a key.
            kind.unregister_link(registered);
            kind.register_link(link);
            loser = registered;
        }
        // A loser that is still referred to stays in the store without holding the key; detaching
        // it would leave those lists pointing at nothing. One detached here may come up later in
        // the copied id list, which the validity test at the top of the loop handles.
        if (!model_check_link_referred(loser, kind.first_list_word)) kind.detach(&loser);
    }
}

// The initializers go by position, so their order must follow the fields of the type. Several
// fields have the same function type, and exchanging two of them, such as the registry's add and
// remove functions, would still compile.
const model_check_link_kind model_check_one_ended{
    MODEL_RECORD_ONE_ENDED, node_reference_get,         node_reference_set,    node_entity_slot_get,
    node_entity_slot_set,   model_check_registered_one, link_set_a_add,        link_set_a_remove,
    link_object_detach,     LINK_ONE_PARAMETERS,        COMPOUND_CLASS_MEMBER, "face link"};
const model_check_link_kind model_check_two_ended{
    MODEL_RECORD_TWO_ENDED,  node_reference2_get,        node_reference2_set,  node_definition_get,
    node_definition_set,     model_check_registered_two, link_set_b_add,       link_set_b_remove,
    object_unlink_relations, LINK_TWO_PARAMETERS,        COMPOUND_KIND_MEMBER, "edge link"};
}  // namespace

// Called with report off and repair on by model_repair_all; the report run does not include the
// checks of links.
void check_one_ended_links(bool report, bool repair) {
    model_check_links(model_check_one_ended, report, repair);
}
void check_two_ended_links(bool report, bool repair) {
    model_check_links(model_check_two_ended, report, repair);
}

// The nodes that use an edge link are its member list (checked by check_link_member_lists); no
// edge link of this system keeps a member chain beside it, so there is no chain to hold against
// the list.
void check_object_members(bool, bool) {}

// ---- Group member sets, link entries and replaced tags ----------------------------------------
namespace {
// The items of one of the model's item chains (a chain that comes back to an item ends there).
std::vector<persistent_object*> model_check_items(const persistent_object* model,
                                                  std::int32_t chain) {
    // A copy of the chain, so an item can be deleted while a check goes through the result. The
    // chain word selects which of the model's two item chains is read; both are linked by the same
    // next word.
    std::vector<persistent_object*> items;
    std::set<std::uint32_t> met;
    for (persistent_object* item = object_at(object_word(model, chain));
         item != nullptr && met.insert(object_id(item)).second;
         item = object_at(object_word(item, ITEM_NEXT)))
        items.push_back(item);
    return items;
}

bool model_check_is_node(const persistent_object* object) {
    // The order of the tests matters: the class is read only from an object that exists and is
    // valid.
    return object != nullptr && object_is_valid(object) != 0 &&
           object->class_id == model_node_class();
}

// Whether a node whose type gathers its links through the feature system's collection collects
// the link; a node of any other type keeps its place. A collection that fails is an error with its
// status.
bool model_check_collects(persistent_object* node, const persistent_object* link) {
    // A node whose type does not gather links this way has no collection to compare with, so its
    // entry is accepted.
    if (node_links_collect_test(node) == 0) return true;
    std::uint32_t list = 0, extra = 0;
    std::int32_t status = 0;
    node_links_collect(node, &list, &extra, LINK_ITEMS_RELEASE, &status);
    // The links are copied and both lists deleted before the status is examined, so nothing is
    // left behind when the error is raised.
    const std::vector<std::uint32_t> links = object_list_payloads(list);
    object_list_delete_all(&list);
    object_list_delete_all(&extra);
    if (status != 0)
        report_error_code(__FILE__, __LINE__, status, "the links of node %u cannot be collected",
                          object_id(node));
    return std::find(links.begin(), links.end(), object_id(link)) != links.end();
}

// Removes one element holding the object from the list in the word of the owner.
void model_check_list_remove(persistent_object* owner, std::int32_t word, std::uint32_t entry) {
    // Taken here because the list is changed through a pointer to the owner's word, so callers
    // need not do it themselves.
    object_barrier(owner);
    object_list_find_remove(
        [](persistent_object* payload, persistent_object* value) -> std::int32_t {
            return payload == value;
        },
        object_at(entry), &object_words(owner)[word]);
}
}  // namespace

void check_item_list_owners(bool report, bool repair) {
    for (persistent_object* item :
         model_check_items(model_check_current(), MODEL_RECORD_NUMBERED)) {
        persistent_object* members = object_at(object_word(item, NUMBERED_MEMBER_SET));
        if (members == nullptr) continue;
        // Collected while the iterator is open and removed only after it is closed, so the set
        // does not change under the walk.
        std::vector<persistent_object*> strangers;
        objset_iter iter;
        objset_iter_begin(members, &iter);
        for (persistent_object* member = objset_iter_next(&iter); member != nullptr;
             member = objset_iter_next(&iter)) {
            const std::uint32_t owner = object_word(member, NODE_GROUP_OWNER);
            // The member's own owner word decides. A member that names item 8 but lies in the set
            // of item 5 is taken out of the set of 5, and its owner word is not touched.
            if (owner == object_id(item)) continue;
            if (report)
                model_check_finding("group member %u of item %u names %u as its group",
                                    object_id(member), object_id(item), owner);
            model_check_log("item %u lists member %u of another group", object_id(item),
                            object_id(member));
            strangers.push_back(member);
        }
        objset_iter_end(&iter);
        if (repair)
            for (persistent_object* member : strangers) (void)objset_remove(members, member);
    }
}

void check_object_references(bool report, bool repair) {
    persistent_object* model = model_check_current();
    for (const std::uint32_t link_id :
         object_list_payloads(object_word(model, MODEL_RECORD_TWO_ENDED))) {
        persistent_object* link = object_at(link_id);
        if (link == nullptr) continue;
        std::set<std::uint32_t> met;
        std::vector<std::uint32_t> removed;
        for (const std::uint32_t entry :
             object_list_payloads(object_word(link, LINK_TWO_DEPENDENTS))) {
            persistent_object* node = object_at(entry);
            // The first occurrence is judged on its merits and each further one is a repetition.
            // Entries 8, 8, 9 note one 8 for removal, and as a removal takes out one element, one
            // 8 remains.
            const bool repeated = !met.insert(entry).second;
            const bool live = !repeated && model_check_is_node(node) && node_is_live(node) != 0;
            // The collection can raise an error and is asked for live nodes only; repeated entries
            // do not start it again.
            if (live && model_check_collects(node, link)) continue;
            if (report)
                model_check_finding(repeated ? "node %u is listed twice by edge link %u"
                                    : live   ? "node %u does not collect edge link %u"
                                             : "%u, listed by edge link %u, is no live node",
                                    entry, link_id);
            removed.push_back(entry);
        }
        if (repair)
            for (const std::uint32_t entry : removed)
                model_check_list_remove(link, LINK_TWO_DEPENDENTS, entry);
    }
}

// The repair flag has no name because nothing is repaired here: repeated values are reported and
// logged and stay in place in both runs.
void check_replaced_tag_duplicates(bool report, bool) {
    persistent_object* model = model_check_current();
    for (const std::uint32_t word :
         object_list_payloads(object_word(model, MODEL_RECORD_REPLACED_TAGS))) {
        const kernel_tag tag = static_cast<kernel_tag>(word);
        std::int32_t valid = 0;
        // Replaced items that the kernel no longer knows carry no values to compare.
        if (tag == 0 || kernel_entity_is_valid(tag, &valid) != 0 || valid == 0) continue;
        persistent_object** objects = nullptr;
        std::int32_t* values = nullptr;
        std::int32_t count = 0;
        entity_reference_values(tag, &objects, &values, &count);
        std::set<persistent_object*> met;
        for (std::int32_t i = 0; i < count; ++i) {
            // Objects and values are parallel arrays. For objects A, B, A with values 10, 11, 12
            // the finding names value 12, the later one of the two for A.
            if (met.insert(objects[i]).second) continue;
            if (report)
                model_check_finding("value %d repeats object %u for the replaced item %d",
                                    values[i], object_id(objects[i]), tag);
            model_check_log("replaced item %d names object %u twice", tag, object_id(objects[i]));
        }
        mem_free(objects);
        mem_free(values);
    }
}

// ---- Kernel bodies of nodes --------------------------------------------------------------------
void check_shared_bodies(bool report, bool repair) {
    // Nodes of the t8 type that hold a body, grouped by the body. Each body should have one
    // holder.
    std::vector<persistent_object*> holders;
    for (persistent_object* node : model_check_nodes(model_check_current()))
        if (node_type_is(node, type_name_t8) && object_word(node, NODE_KERNEL_BODY_WORD) != 0)
            holders.push_back(node);
    // Holders of one body next to each other, each run in node order.
    node_order_sort(holders.data(), static_cast<std::int32_t>(holders.size()));
    // A stable sort, so holders of the same body stay in the node order made just before. That
    // order decides which of them is first and keeps the body.
    std::stable_sort(
        holders.begin(), holders.end(), [](const persistent_object* a, const persistent_object* b) {
            return object_word(a, NODE_KERNEL_BODY_WORD) < object_word(b, NODE_KERNEL_BODY_WORD);
        });
    // Each turn takes one run of holders of the same body, from i up to but not including end. A
    // run of one is the normal case and passes without a finding.
    for (std::size_t i = 0; i < holders.size();) {
        const kernel_tag body =
            static_cast<kernel_tag>(object_word(holders[i], NODE_KERNEL_BODY_WORD));
        std::size_t end = i + 1;
        while (end < holders.size() &&
               object_word(holders[end], NODE_KERNEL_BODY_WORD) == static_cast<std::uint32_t>(body))
            ++end;
        if (end - i > 1) {
            for (std::size_t j = i; j < end; ++j) {
                if (report)
                    model_check_finding("node %u shares the body %d", object_id(holders[j]), body);
                model_check_log("instance node %u holds the shared body %d", object_id(holders[j]),
                                body);
            }
            // The link attributes come off the body's faces and edges first. Then each holder
            // after the first gets a zero body word before node_handle_update is called, so the
            // update already works on a node without the body. An update that fails raises the
            // conflict error and ends the repair.
            if (repair) {
                // The items lose the links that name them; the first holder keeps the body.
                for (const std::int32_t kind : {KERNEL_FACE, KERNEL_EDGE})
                    for (const std::int32_t item : kernel_words_items(body, kind))
                        node_link_attribute_drop(item);
                for (std::size_t j = i + 1; j < end; ++j) {
                    object_word_set(holders[j], NODE_KERNEL_BODY_WORD, 0);
                    std::int32_t error = 0;
                    node_handle_update(0, holders[j], &error);
                    if (error != 0)
                        report_error_code(__FILE__, __LINE__, MODEL_REPAIR_CONFLICT,
                                          "node %u cannot give up the shared body %d",
                                          object_id(holders[j]), body);
                }
            }
        }
        i = end;
    }
}

void repair_nodes_without_identity() {
    persistent_object* model = model_check_current();
    // Asked with report off, so it makes no findings. If one node lacks an identity, the attaching
    // below is called for all nodes of the chain and not just for that one.
    if (!check_nodes_without_identity(false)) return;
    for (persistent_object* node : model_check_nodes(model)) node_data_entity_attach(node);
}

namespace {
// The identities made on the kernel entity and the nodes they name, in the order made.
struct model_check_values {
    std::vector<persistent_object*> nodes;
    std::vector<kernel_tag> identities;
};
model_check_values model_check_values_of(kernel_tag entity) {
    persistent_object** nodes = nullptr;
    std::int32_t* identities = nullptr;
    std::int32_t count = 0;
    entity_reference_values(entity, &nodes, &identities, &count);
    model_check_values values;
    // The returned arrays are copied only when there is something in them. They are freed in
    // either case, so callers have nothing to release.
    if (count > 0) {
        values.nodes.assign(nodes, nodes + count);
        values.identities.assign(identities, identities + count);
    }
    mem_free(nodes);
    mem_free(identities);
    return values;
}

void model_check_identity_delete(kernel_tag identity) {
    // The kernel takes a count and an array, and the address of the parameter serves as an array
    // of one.
    std::int32_t status = kernel_entities_delete(1, &identity);
    if (status != 0) (void)check_kernel_status(&status);
}
}  // namespace

// Its one flag chooses between the runs: false makes findings, true deletes the surplus
// identities. Log lines are written in both.
void check_group_head_bodies(bool repair) {
    for (persistent_object* head : model_check_nodes(model_check_current())) {
        if (!node_type_is(head, type_name_t4)) continue;
        const kernel_tag body = static_cast<kernel_tag>(object_word(head, NODE_KERNEL_BODY_WORD));
        if (body == 0) continue;
        // A group's body names no node through an identity of its own.
        const model_check_values on_body = model_check_values_of(body);
        // One surplus identity can be dealt with below, but several are an error in both runs, as
        // the report does not continue past this point either.
        if (on_body.identities.size() > 1)
            report_error(__FILE__, __LINE__, "the body %d of group head %u names %zu nodes", body,
                         object_id(head), on_body.identities.size());
        if (on_body.identities.size() == 1) {
            if (!repair)
                model_check_finding("group head %u: its body names a node", object_id(head));
            else
                model_check_identity_delete(on_body.identities[0]);
        }
        // Each identity on the head's way to its root names the head once.
        std::int32_t* chain = nullptr;
        std::int32_t length = 0;
        node_identity_chain_get(head, &chain, &length);
        // Copied so that the array can be freed at once; the loop below may delete identities on
        // the kernel side while it goes on through its own list.
        const std::vector<kernel_tag> identities(chain, chain + length);
        mem_free(chain);
        persistent_object* group = object_at(object_word(head, NODE_GROUP_OWNER));
        // A head without a group gets the number 0 here.
        const kernel_tag group_number =
            group != nullptr ? static_cast<kernel_tag>(object_word(group, NUMBERED_NUMBER)) : 0;
        const kernel_tag own = static_cast<kernel_tag>(object_word(head, MODEL_NODE_IDENTITY_TAG));
        for (const kernel_tag identity : identities) {
            const model_check_values values = model_check_values_of(identity);
            std::vector<kernel_tag> naming;
            // Gathers the identities made on this chain entry that name the head itself; those
            // naming other nodes are not touched. Fewer than two is the proper state.
            for (std::size_t k = 0; k < values.nodes.size(); ++k)
                if (values.nodes[k] == head) naming.push_back(values.identities[k]);
            if (naming.size() < 2) continue;
            // The first is kept; in the head's own group the head's own identity is.
            const bool own_group = identity == group_number &&
                                   std::find(naming.begin(), naming.end(), own) != naming.end();
            // With naming identities 20, 21 and 22, where 21 is the head's own, 21 is kept in the
            // head's own group and 20 and 22 are deleted. On any other identity of the chain 20 is
            // kept and 21 and 22 are deleted.
            const kernel_tag kept = own_group ? own : naming[0];
            for (const kernel_tag further : naming) {
                // Findings and log lines compare each further identity with the first, so three of
                // them give two lines.
                if (further == naming[0]) continue;
                if (!repair)
                    model_check_finding("identity %d names group head %u by %d and by %d", identity,
                                        object_id(head), naming[0], further);
                model_check_log("group head %u is named twice on identity %d", object_id(head),
                                identity);
            }
            if (repair)
                for (const kernel_tag value : naming)
                    if (value != kept) model_check_identity_delete(value);
        }
    }
}

// ---- Items of forbidden classes and the identities of bodies ------------------------------------
namespace {
// The item classes that no model may keep in its item chain. No class of this system's items is
// retired, so the list is empty; a class that is retired is named here.
std::vector<class_id> model_check_forbidden_classes() {
    // While this is empty, check_forbidden_items returns before it walks the item chain.
    return {};
}
}  // namespace

void check_forbidden_items(bool report, bool repair) {
    const std::vector<class_id> forbidden = model_check_forbidden_classes();
    if (forbidden.empty()) return;
    for (persistent_object* item : model_check_items(model_check_current(), MODEL_RECORD_ITEMS)) {
        if (std::find(forbidden.begin(), forbidden.end(), item->class_id) == forbidden.end())
            continue;
        if (report) model_check_finding("item %u is of a class no model keeps", object_id(item));
        model_check_log("item %u of class %d is not kept", object_id(item), item->class_id);
        if (!repair) continue;
        // The deletion takes the address of a pointer, so it gets a copy. The walk goes over a
        // copied list and does not read the next word of a deleted item.
        persistent_object* doomed = item;
        model_item_delete(&doomed);
    }
}

namespace {
// The body that carries the node's identity, 0 when the node has none.
kernel_tag model_check_identity_body(const persistent_object* node) {
    const kernel_tag identity = static_cast<kernel_tag>(object_word(node, MODEL_NODE_IDENTITY_TAG));
    kernel_tag owner = 0;
    // A failing kernel query gives 0 just like a missing identity, so the caller treats both as no
    // body known.
    if (identity == 0 || kernel_entity_ref_a(identity, &owner) != 0) return 0;
    return owner;
}
// The kernel bodies that the current container's compound entities of subtype 0 stand for (read
// from the entities themselves: a report run makes nothing, not even the kernel tag index).
std::set<kernel_tag> model_check_model_bodies() {
    std::set<kernel_tag> bodies;
    persistent_object* container = container_object_of_id(current_container());
    if (container == nullptr) return bodies;
    entity_tag tag = 0;
    std::uint16_t status = 0;
    for (std::uint8_t found = container_bucket_first(container_tag_checked(container),
                                                     CLASS_COMPOUND.value, &tag, &status);
         found != 0; found = bucket_next(&tag, &status)) {
        // Compound entities of other subtypes, such as faces and edges, are not bodies and are
        // passed over.
        if (entity_subtype_code(&tag) != COMPOUND_GROUP) continue;
        std::int32_t word = 0;
        entity_first_data_word(&tag, &word);
        if (word != 0) bodies.insert(word);
    }
    return bodies;
}
}  // namespace

void check_body_identity(bool report, bool repair) {
    const std::set<kernel_tag> model_bodies = model_check_model_bodies();
    // With no body of the model to compare, the kernel is not asked for its bodies at all.
    if (model_bodies.empty()) return;
    std::int32_t count = 0;
    kernel_tag* listed = nullptr;
    std::int32_t status = kernel_root_bodies(&count, &listed);
    if (status != 0) (void)check_kernel_status(&status);
    const std::vector<kernel_tag> bodies(listed, listed + count);
    mem_free(listed);
    for (const kernel_tag body : bodies) {
        // The kernel lists the root bodies of the whole session; only those that an entity of the
        // current container stands for belong to this check.
        if (model_bodies.count(body) == 0) continue;
        for (const std::int32_t kind : {KERNEL_FACE, KERNEL_EDGE}) {
            for (const kernel_tag item : kernel_words_items(body, kind)) {
                // The way from an item to a body goes through the link that names the item, the
                // link's first end node and that node's identity. A break anywhere on it ends the
                // comparison for this item.
                const persistent_object* link = node_owner_lookup(item);
                persistent_object* node =
                    link == nullptr ? nullptr : object_ref(link, LINK_END_NODE);
                if (node == nullptr) continue;
                const kernel_tag other = model_check_identity_body(node);
                // Body 0 means that the node has no identity to compare. A conflict needs two
                // known bodies: an item of body 5 whose node has its identity on body 9 is one.
                if (other == 0 || other == body) continue;
                const std::string label = model_check_label(node);
                if (report)
                    model_check_finding("item %d of body %d is linked to node %s of body %d", item,
                                        body, label.c_str(), other);
                model_check_log("node %s names item %d of body %d but stands for body %d",
                                label.c_str(), item, body, other);
                // A repair cannot tell which of the two bodies is right, so it raises the conflict
                // at the first such item, while a report run goes on and names them all.
                if (repair)
                    report_error_code(__FILE__, __LINE__, MODEL_REPAIR_CONFLICT,
                                      "item %d of body %d is linked to node %s of body %d", item,
                                      body, label.c_str(), other);
            }
        }
    }
}
