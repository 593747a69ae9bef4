// The links and relation records that the removal of nodes settles (removal_links.h).
#include "model/nodes/removal_links.h"

#include <vector>

#include "model/features/placements.h"
#include "model/features/reference_handlers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/reference_kinds.h"
#include "model/nodes/removal_records.h"
#include "model/rebuild/rebuild.h"
#include "objdb/edge_link_queries.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"

namespace {

// The one-ended links waiting to be detached (an object-list cell; 0 when none wait).
constinit std::uint32_t removal_pending_detach = 0;

// The direction of a part reference: three doubles kept from word 1 on, two words each.
constexpr std::int32_t REMOVAL_DIRECTION_DOUBLES = 3;

// Copies the list into a vector before the caller acts on it, so a loop over the result may
// unlink, detach or let go of members without upsetting the walk. Payloads that resolve to no
// object are left out, so callers need no null check.
std::vector<persistent_object*> removal_links_members(std::uint32_t cell) {
    std::vector<persistent_object*> members;
    for (const std::uint32_t payload : object_list_payloads(cell))
        if (persistent_object* object = object_at(payload)) members.push_back(object);
    return members;
}

// The cast folds two checks into one: a negative word such as -1 becomes 4294967295, which is past
// any real word count, so it is refused like a word beyond the object's end.
persistent_object* removal_links_word_object(const persistent_object* holder, std::int32_t word) {
    if (holder == nullptr || static_cast<std::uint32_t>(word) >= holder->word_count) return nullptr;
    return object_at(object_word(holder, word));
}

persistent_object* removal_links_reference(const persistent_object* record) {
    return removal_links_word_object(record, RELATION_RECORD_REFERENCE);
}

// Compares the exact class id and answers false for null, so a record without a reference can be
// passed straight through.
bool removal_links_is_class(const persistent_object* object, const char* name) {
    return object != nullptr && object->class_id == class_by_name(name);
}

// The relation records of the links of one of the node's link lists.
void removal_links_records_of(persistent_object* node, std::int32_t links_word,
                              std::uint32_t* collection) {
    for (persistent_object* link : removal_links_members(object_word(node, links_word)))
        link_records_collect(link, object_word(link, LINK_RELATIONS), collection);
}

}  // namespace

// ---- The pending-detach list -------------------------------------------------------------------
void pending_detach_add(persistent_object* link) {
    // The find before the append keeps a link that several walks reach from being queued twice.
    if (link != nullptr) object_list_find_or_append(link, &removal_pending_detach);
}

persistent_object* pending_detach_list() {
    return object_at(removal_pending_detach);
}

void pending_links_detach() {
    for (persistent_object* link : removal_links_members(removal_pending_detach)) {
        // The members were resolved before the loop began, so a link detached along with an
        // earlier one may still be in the vector; it must be skipped before its words are read.
        if (object_is_valid(link) == 0) continue;
        const std::uint32_t slot = object_word(link, LINK_ONE_SLOT);
        if (persistent_object* end = object_at(object_word(link, LINK_END_NODE))) {
            for (persistent_object* pair :
                 removal_links_members(object_word(end, MODEL_NODE_TWO_ENDED))) {
                // Slots alone decide here; which node sits on that side is not compared. With slot
                // 5, pairs with slots 5 and 7, 7 and 5, or 5 and 5 go, while 7 and 8 stays.
                if (object_word(pair, LINK_TWO_SLOT_A) != slot &&
                    object_word(pair, LINK_TWO_SLOT_B) != slot)
                    continue;
                object_unlink_relations(&pair);
            }
        }
        // The link goes after its pairs because its end node and slot, read above, are what find
        // them.
        link_object_detach(&link);
    }
    object_list_delete_all(&removal_pending_detach);
}

void pending_links_reset() {
    // Only the cell is zeroed; the list object is not deleted, unlike at the end of
    // pending_links_detach.
    removal_pending_detach = 0;
}

// ---- Relation records of removed nodes ----------------------------------------------------------
bool record_refers_to_link(const persistent_object* link, const persistent_object* record) {
    const persistent_object* reference = removal_links_reference(record);
    if (link == nullptr || !removal_links_is_class(reference, "part_reference")) return false;
    // Ends are held as object ids, with 0 for an end already let go, so the answer for the same
    // record changes once relation_records_detach_link has run.
    const std::uint32_t id = object_id(link);
    return object_word(reference, PART_REFERENCE_LINK_A) == id ||
           object_word(reference, PART_REFERENCE_LINK_B) == id;
}

void link_records_collect(persistent_object* link, std::uint32_t records,
                          std::uint32_t* collection) {
    // Walks a copy, since the detach below can take the very record being visited out of this
    // link's relation list.
    for (persistent_object* record : removal_links_members(records)) {
        if (!record_refers_to_link(link, record)) {
            object_list_find_or_append(record, collection);
            continue;
        }
        for (persistent_object* node :
             removal_links_members(object_word(record, RELATION_RECORD_USERS)))
            relation_records_detach_link(node, collection);
    }
}

// Works on all of the node's records, not just the one that led here, and is not told which link
// is going: the end is picked by position, A before B. A reference with both ends set therefore
// needs two calls to lose both.
void relation_records_detach_link(persistent_object* node, std::uint32_t* collection) {
    for (persistent_object* record :
         removal_links_members(object_word(node, MODEL_NODE_RELATIONS))) {
        persistent_object* reference = removal_links_reference(record);
        if (removal_links_is_class(reference, "located_reference_3") ||
            removal_links_is_class(reference, "located_reference_4")) {
            object_list_find_or_append(record, collection);
            continue;
        }
        if (!removal_links_is_class(reference, "part_reference")) continue;
        const std::uint32_t end_a = object_word(reference, PART_REFERENCE_LINK_A);
        const std::uint32_t end_b = object_word(reference, PART_REFERENCE_LINK_B);
        // A reference with both ends already 0 still passes through the steps below, but reports
        // nothing and has no word or list to change.
        if (end_a != 0 || end_b != 0) {
            const char* type = node_type_name_get(node);
            message_format_emit("The reference of %s %d lets go of a removed link.",
                                type == nullptr ? "node" : type,
                                static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY)));
        }
        // The direction the reference was placed with outlives the links that gave it.
        double direction[REMOVAL_DIRECTION_DOUBLES];
        // A double fills two words, so the three are read at offsets 0, 2 and 4 from the vector's
        // first word.
        for (std::int32_t k = 0; k < REMOVAL_DIRECTION_DOUBLES; ++k)
            direction[k] = object_double(reference, PART_REFERENCE_VECTOR + 2 * k);
        attr_doubles_set(reference, reference_point_attribute(), 0, REMOVAL_DIRECTION_DOUBLES,
                         direction);
        // With ends 12 and 9 this picks A; with 0 and 9 it picks B.
        const std::int32_t cleared_word =
            end_a != 0 ? PART_REFERENCE_LINK_A : PART_REFERENCE_LINK_B;
        // The link must be resolved before its word is zeroed, or there would be nothing left to
        // find its relation list by.
        persistent_object* cleared = object_at(object_word(reference, cleared_word));
        if (end_a != 0 || end_b != 0) object_word_set(reference, cleared_word, 0);
        if (cleared != nullptr) link_relation_remove(cleared, record);
    }
}

void removal_dependents_process(std::uint32_t node_list, std::int32_t* status_out) {
    *status_out = 0;
    // Records are gathered from all the nodes first and processed afterwards, so no list is walked
    // while processing removes its records, and a record shared by a node and its link is handled
    // once.
    std::uint32_t collection = 0;
    for (persistent_object* node : removal_links_members(node_list)) {
        for (persistent_object* record :
             removal_links_members(object_word(node, MODEL_NODE_RELATIONS)))
            object_list_find_or_append(record, &collection);
        // Beyond collecting, this pass can already make part references let go of an end, through
        // link_records_collect.
        removal_links_records_of(node, MODEL_NODE_CHILDREN, &collection);
        removal_links_records_of(node, MODEL_NODE_TWO_ENDED, &collection);
    }
    records_process_list(&collection, status_out);
    // The collection is a stored object: a failed processing must not leave it for a save.
    object_list_delete_all(&collection);
}

// ---- The link graph
// ------------------------------------------------------------------------------
namespace {

// The roles of relation records whose nodes depend on the links they involve.
constexpr std::uint32_t REMOVAL_ROLE_LINKED = 6;
constexpr std::uint32_t REMOVAL_ROLES_FIRST = 14;
// The end is exclusive: role 39 is in the range, role 40 is not.
constexpr std::uint32_t REMOVAL_ROLES_END = 40;

// The words of a link's lists as the graph walk reads them: the parameters whose nodes it
// collects, the matches, the relation records, the objects that refer to it and the sub-links.
struct removal_link_lists {
    // Holds word offsets rather than list cells, so one walk can serve both link kinds. The
    // constants below fill it by position, so their order must follow this one.
    std::int32_t parameters, matches, records, referrers, sub_links;
};
constexpr removal_link_lists REMOVAL_ONE_ENDED{LINK_ONE_PARAMETERS, LINK_ONE_DEPENDENTS,
                                               LINK_RELATIONS, LINK_ONE_REFERRERS,
                                               LINK_ONE_SLOT_USERS};
constexpr removal_link_lists REMOVAL_TWO_ENDED{LINK_TWO_PARAMETERS, LINK_TWO_DEPENDENTS,
                                               LINK_RELATIONS, LINK_TWO_REFERRERS,
                                               LINK_TWO_SLOT_USERS};

void removal_collect(persistent_object* object, std::uint32_t* collection) {
    if (object != nullptr) object_list_find_or_append(object, collection);
}

}  // namespace

// Starts from the sub-links; the node's own links are not collected, and their records are left to
// removal_dependents_process. The sub-links met here are not queued for detaching either, only
// those link_graph_collect finds below a one-ended link.
void removal_links_collect(persistent_object* node, std::uint32_t* collection) {
    for (persistent_object* link : removal_links_members(object_word(node, MODEL_NODE_CHILDREN)))
        for (persistent_object* sub :
             removal_links_members(object_word(link, LINK_ONE_SLOT_USERS))) {
            link_graph_collect(sub, collection);
            // For a one-ended sub-link the call above has already searched these pairs, and
            // objects met again are not added again; for a two-ended one this is the only search.
            link_pair_collect(sub, collection);
        }
    for (persistent_object* link : removal_links_members(object_word(node, MODEL_NODE_TWO_ENDED)))
        for (persistent_object* sub : removal_links_members(object_word(link, LINK_TWO_SLOT_USERS)))
            link_graph_collect(sub, collection);
}

// Recurses depth first and keeps no mark of visited links, so it relies on the sub-link lists not
// leading back to a link above.
void link_graph_collect(persistent_object* link, std::uint32_t* collection) {
    const bool two_ended = link_is_two_ended(link);
    const removal_link_lists& lists = two_ended ? REMOVAL_TWO_ENDED : REMOVAL_ONE_ENDED;
    // Left out for two-ended links, which are themselves in the lists that link_pair_collect
    // searches, so that search could come back to the link it started from.
    if (!two_ended) link_pair_collect(link, collection);
    for (persistent_object* sub : removal_links_members(object_word(link, lists.sub_links))) {
        link_graph_collect(sub, collection);
        // Queued rather than detached at once, because the walk and its callers are still reading
        // these links; pending_links_detach finishes the job later.
        if (!two_ended) pending_detach_add(sub);
    }
    for (persistent_object* parameter : removal_links_members(object_word(link, lists.parameters)))
        removal_collect(removal_links_word_object(parameter, MODEL_NODE_PARAMETER_OWNER),
                        collection);
    if (object_word(link, lists.matches) != 0) link_links_match(link, collection);
    if (const std::uint32_t records = object_word(link, lists.records); records != 0) {
        // Must come before the two steps below. Processing removes records and with them the node
        // lists read here, and link_records_collect clears ends, after which a role 6 record that
        // named the link would no longer be recognised as naming it.
        record_roles_collect(link, records, collection);
        // A list of its own, so that the records to be processed do not end up among the objects
        // handed back to the caller.
        std::uint32_t settled = 0;
        link_records_collect(link, records, &settled);
        std::int32_t status = 0;
        records_process_list(&settled, &status);
        object_list_delete_all(&settled);
    }
    for (persistent_object* referrer : removal_links_members(object_word(link, lists.referrers)))
        removal_collect(referrer, collection);
}

void link_pair_collect(persistent_object* link, std::uint32_t* collection) {
    std::int32_t end[3] = {};
    link_first_end_get(link, end);
    persistent_object* node = object_at(static_cast<std::uint32_t>(end[0]));
    // A link whose first end resolves to no node has no pairs to search.
    if (node == nullptr) return;
    for (persistent_object* pair : removal_links_members(object_word(node, MODEL_NODE_TWO_ENDED))) {
        std::int32_t ends[5] = {};
        object_get_links(pair, ends);
        // Each side's node is matched with its own slot: ends 0 and 2 belong together, as do 1 and
        // 3. For node E and slot 2, a pair joining another node's slot 9 to E's slot 2 matches;
        // one joining E's slot 7 to another node's slot 2 does not.
        if ((ends[0] == end[0] && ends[2] == end[1]) || (ends[1] == end[0] && ends[3] == end[1]))
            link_graph_collect(pair, collection);
    }
}

void record_roles_collect(persistent_object* link, std::uint32_t records,
                          std::uint32_t* collection) {
    for (persistent_object* record : removal_links_members(records)) {
        const std::uint32_t role = object_word(record, RELATION_RECORD_ROLE);
        // Only role 6 depends on how the record names the link; roles 14 to 39 pass either way. A
        // role 6 part reference with the link as an end is skipped, and so is any record of role 3
        // or 40.
        const bool linked = role == REMOVAL_ROLE_LINKED && !record_refers_to_link(link, record);
        if (!linked && !(role >= REMOVAL_ROLES_FIRST && role < REMOVAL_ROLES_END)) continue;
        for (persistent_object* node :
             removal_links_members(object_word(record, RELATION_RECORD_USERS))) {
            if (node_type_is(node, type_name_t9)) {
                const std::vector<persistent_object*> referrers =
                    removal_links_members(object_word(node, MODEL_NODE_REFERRERS));
                // The referrer goes in ahead of the node itself, and the collection keeps that
                // order. With no referrers only the node is added.
                if (!referrers.empty()) removal_collect(referrers.front(), collection);
            }
            removal_collect(node, collection);
        }
    }
}
