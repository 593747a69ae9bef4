// The re-matching of links after a rebuild (see link_rematching.h). The ends of a link are
// followed to the nodes that carry them now: a pattern instance's end to the other instances of
// its pattern, a node's end to the nodes its referrers list; the links between the new ends are
// looked up in the link registry (and made outside mode 3).
#include "model/rebuild/link_rematching.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "model/nodes/end_identities.h"
#include "model/nodes/item_registry.h"
#include "model/nodes/link_matching.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/reference_ends.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/link_matches.h"
#include "model/rebuild/match_releases.h"
#include "model/rebuild/node_utilities.h"
#include "objdb/edge_link_queries.h"
#include "objdb/node_accessors.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/parameter_tables.h"
#include "objdb/startup.h"
#include "objdb/typed_accessors.h"
#include "runtime/heap.h"
#include "services/features/entity_services.h"
#include "services/features/match_records.h"

namespace {

// A link-type node names its link by the handle in its entity word; the walk through such nodes
// stops after this many steps (a chain of link-type nodes that comes back to itself).
constexpr std::int32_t LINK_NODE_DEPTH_LIMIT = 64;

bool rematch_holds(const std::vector<persistent_object*>& list, const persistent_object* object) {
    return std::find(list.begin(), list.end(), object) != list.end();
}
void append_once(std::vector<persistent_object*>* list, persistent_object* object) {
    if (object != nullptr && !rematch_holds(*list, object)) list->push_back(object);
}
// Repeated calls reverse the order: prepending a and then b gives b, a. The order matters, because
// link_rematch compares the front members of two lists and pairs their nodes by position. An
// object already in the list keeps its place.
void prepend_once(std::vector<persistent_object*>* list, persistent_object* object) {
    if (object != nullptr && !rematch_holds(*list, object)) list->insert(list->begin(), object);
}

// Ids that lead to no object are dropped, so a position here can differ from the position in the
// stored list. The result is a copy, which lets callers empty or refill the cell while they go
// through it.
std::vector<persistent_object*> members_of(std::uint32_t cell) {
    std::vector<persistent_object*> members;
    for (const std::uint32_t id : object_list_payloads(cell))
        if (persistent_object* object = object_at(id)) members.push_back(object);
    return members;
}
// The cell is emptied first, so the links must come from a vector and not be read from the cell
// during the loop.
void list_store(const std::vector<persistent_object*>& links, std::uint32_t* cell) {
    object_list_delete_all(cell);
    for (persistent_object* link : links) object_list_append(link, cell);
}

bool node_is_link_type(const persistent_object* node) {
    return node != nullptr &&
           (node_type_is(node, type_name_link2_a) || node_type_is(node, type_name_link2_b));
}
bool is_t8(const persistent_object* node) {
    return node != nullptr && node_type_is(node, type_name_t8);
}
bool has_definition_link(const persistent_object* node) {
    const persistent_object* definition =
        node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
    return definition != nullptr && object_word(definition, DEFINITION_OWN_LIST_C) != 0;
}
// A pattern instance that takes no part: one that is not live.
bool is_excluded(const persistent_object* node) {
    return node_is_live(node) == 0;
}
persistent_object* partner_of(const persistent_object* node) {
    persistent_object* partner = nullptr;
    if (node != nullptr) object_get_link23(node, &partner);
    return partner;
}
bool chain_marked(persistent_object* node) {
    return node != nullptr && node_chain_mark_find(node) != 0;
}

// The two-ended link a link-type node names; null when it names none.
persistent_object* named_link(const persistent_object* node) {
    persistent_object* link = handle_lookup_or_null(object_word(node, MODEL_NODE_ENTITY));
    return link != nullptr && link_is_two_ended(link) ? link : nullptr;
}

// Searches depth first, end 0 before end 1, and returns the first terminal node. When neither end
// leads to one, the node asked about comes back, not some node halfway down. Neither slot nor flag
// affects the result.
persistent_object* end_resolve(persistent_object* node, std::int32_t slot, std::int32_t flag,
                               std::int32_t depth) {
    if (!node_is_link_type(node) || depth > LINK_NODE_DEPTH_LIMIT) return node;
    const persistent_object* link = named_link(node);
    if (link == nullptr) return node;
    const link_ends_record ends = link_ends_of(link);
    for (std::int32_t i = 0; i < 2; ++i) {
        persistent_object* resolved = end_resolve(ends.node[i], ends.slot[i], flag, depth + 1);
        if (link_end_is_terminal(resolved) != 0) return resolved;
    }
    (void)slot;
    return node;
}

// The link of the ends: found or made outside mode 3, only found in it.
persistent_object* link_of_ends(const link_ends_record& e, bool make) {
    // A pair with a missing end is not looked up at all, so callers may pass on incomplete ends.
    if (e.node[0] == nullptr || e.node[1] == nullptr) return nullptr;
    persistent_object* link = nullptr;
    if (make)
        object_find_related_fallback_2(e.node[0], e.node[1], e.slot[0], e.slot[1], e.index, &link);
    else
        object_find_related_fallback(e.node[0], e.node[1], e.slot[0], e.slot[1], e.index, &link);
    return link;
}

// The ends with the first end carried by the node, the second resolved again; false when either
// is missing.
bool link_pair_rematch(const link_ends_record& e, persistent_object* carrier,
                       link_ends_record* out) {
    *out = e;
    // Only the nodes change: the slots and the index stay those of the link being re-matched, even
    // when the second end resolves to another node.
    out->node[0] = carrier;
    out->node[1] = link_end_resolve(e.node[1], e.slot[1], 0);
    return out->node[0] != nullptr && out->node[1] != nullptr;
}

// In pair mode the node at a position of the used list meets the node at the same position of
// the other list.
persistent_object* link_rematch_pair(const link_ends_record& e, persistent_object* carrier,
                                     persistent_object* partner, bool make) {
    link_ends_record paired = e;
    paired.node[0] = carrier;
    paired.node[1] = partner;
    return link_of_ends(paired, make);
}
void link_rematch_by_pairs(const link_ends_record& e, const std::vector<persistent_object*>& used,
                           const std::vector<persistent_object*>& other, std::size_t position,
                           bool make, std::vector<persistent_object*>* out) {
    // The used list is the longer one, or of equal length, so its surplus nodes have no
    // counterpart. With 3 used nodes and 2 others, positions 0 and 1 give links and position 2
    // gives none.
    if (position >= other.size()) return;
    append_once(out, link_rematch_pair(e, used[position], other[position], make));
}

// The nodes that carry end i now, unless that end's node sorts after the node.
bool link_end_rematch(const link_ends_record& e, std::int32_t i, persistent_object* node,
                      std::vector<persistent_object*>* list) {
    // A result of 1 means that the end's order key is greater than the node's. The list is then
    // left empty, and link_rematch treats this end as having no carriers.
    if (node_after(node, e.node[i]) == 1) return false;
    node_match_nodes_collect(link_end_resolve(e.node[i], e.slot[i], 0), node, list);
    return !list->empty();
}

void links_add_node_to_match(const std::vector<persistent_object*>& links, std::int32_t mode,
                             persistent_object* node) {
    // Release mode leaves the match lists alone. In the other modes the node is added to a link's
    // list only if it is not there yet.
    if (mode == LINK_ITEMS_RELEASE) return;
    for (persistent_object* link : links) {
        const std::int32_t word = link_match_list_word(link);
        object_barrier(link);
        object_list_find_or_append(node, &object_words(link)[word]);
    }
}

// One end that sorts after the node, or whose chain is marked, is enough to rule the link out.
// Missing ends are passed over.
bool end_after_or_marked(persistent_object* link, persistent_object* node) {
    const link_ends_record e = link_ends_of(link);
    for (persistent_object* end : e.node)
        if (end != nullptr && (node_after(node, end) == 1 || chain_marked(end))) return true;
    return false;
}

// The text that describes the definition: its value printed when its first word is a parameter,
// else its full name.
std::string definition_description(const persistent_object* definition) {
    const persistent_object* first = object_ref(definition, 0);
    if (first != nullptr && class_is_a(first->class_id, param_value_class()) != 0) {
        char text[64];
        // %g keeps six significant digits and drops trailing zeros: 12.50 gives "12.5" and 1234567
        // gives "1.23457e+06". The buffer holds far more than such a number needs.
        std::snprintf(text, sizeof text, "%g", param_value_get(first));
        return text;
    }
    return item_full_name(definition);
}

}  // namespace

// A null or one-ended link gives the record as constructed. For a two-ended link, object_get_links
// fills five words: the two end node ids, their two slots, then the index.
link_ends_record link_ends_of(const persistent_object* link) {
    link_ends_record e;
    if (link == nullptr || !link_is_two_ended(link)) return e;
    std::int32_t words[5] = {};
    object_get_links(link, words);
    e.node[0] = object_at(static_cast<std::uint32_t>(words[0]));
    e.node[1] = object_at(static_cast<std::uint32_t>(words[1]));
    e.slot[0] = words[2];
    e.slot[1] = words[3];
    e.index = words[4];
    return e;
}

// Nodes of the match-collected type get their list rebuilt from the definition's match items; for
// others, the links already in the list are the starting point.
void node_link_items_collect(persistent_object* node, std::uint32_t* list, std::uint32_t* out,
                             std::int32_t mode, std::int32_t* status) {
    if (node_type_is(node, type_name_match_collected))
        link_items_rematch(node, list, out, mode, status);
    else
        link_items_collect(node, list, out, mode, status);
}

// Replaces the links in the list by the accepted links derived from them, then enters the node in
// their match lists. Outside release mode a node with a marked chain returns at once, its list
// untouched. This path sets *status and *out to 0 and reports nothing through them.
void link_items_collect(persistent_object* node, std::uint32_t* list, std::uint32_t* out,
                        std::int32_t mode, std::int32_t* status) {
    *status = 0;
    *out = 0;
    if (mode != LINK_ITEMS_RELEASE && chain_marked(node)) return;
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    std::vector<persistent_object*> candidates;
    std::vector<std::int32_t> values;  // the entities the candidates designate
    for (persistent_object* link : members_of(*list)) {
        persistent_object* first = link;
        link_candidates_collect(node, link, mode, &candidates, &values, &first);
        // A first link other than the listed one means that the listed link was refused and
        // another stands in for it, so the definition may have to name the new one as well.
        if (mode == LINK_ITEMS_RELEASE || first == link || definition == nullptr) continue;
        std::uint32_t listed = 0;
        node_ref_resolve(definition, &listed);
        // Copied out before the temporary list is deleted on the next line.
        const std::vector<persistent_object*> kept = members_of(listed);
        object_list_delete_all(&listed);
        // The replacement is appended only if the definition names the old link and does not yet
        // name the new one, so running this again adds no duplicate.
        if (rematch_holds(kept, link) && !rematch_holds(kept, first))
            definition_array_append(definition, DEFINITION_MATCH_LINKS, first);
    }
    // If no candidate was accepted, the list keeps its earlier links. The next line reads the list
    // back, so the node is entered in the match lists of whichever links it now holds.
    if (!candidates.empty()) list_store(candidates, list);
    links_add_node_to_match(members_of(*list), mode, node);
}

// The link itself heads the derived links and is therefore tried first. If L is refused while M
// and N, derived from it, are accepted, the candidates gain M and N and *first becomes M. If L is
// accepted or nothing is, *first stays L.
void link_candidates_collect(persistent_object* node, persistent_object* link, std::int32_t mode,
                             std::vector<persistent_object*>* candidates,
                             std::vector<std::int32_t>* values, persistent_object** first) {
    *first = link;
    std::vector<persistent_object*> derived{link};
    link_rematch(node, link, &derived, mode);
    bool first_taken = false;
    for (persistent_object* candidate : derived) {
        if (link_candidate_accept(candidate, node, mode, values) == 0) continue;
        append_once(candidates, candidate);
        if (!first_taken) *first = candidate;
        first_taken = true;
    }
}

// Release mode accepts without any test. Otherwise neither end may sort after the node or be
// marked, and the link must designate at least one target. The targets are gathered in values once
// each, but a target already there does not cause a refusal.
std::int32_t link_candidate_accept(persistent_object* link, persistent_object* node,
                                   std::int32_t mode, std::vector<std::int32_t>* values) {
    if (mode == LINK_ITEMS_RELEASE) return 1;
    if (end_after_or_marked(link, node)) return 0;
    std::int32_t identity = 0;
    link_first_end_identity_get_live(link, &identity);
    if (identity == 0) return 0;  // a first end without a live identity designates nothing
    kernel_tag* targets = nullptr;
    std::int32_t count = 0;
    edge_link_targets_of(link, identity, &targets, &count);
    for (std::int32_t k = 0; k < count; ++k)
        if (std::find(values->begin(), values->end(), targets[k]) == values->end())
            values->push_back(targets[k]);
    // The array of targets belongs to this routine, since values received copies.
    mem_free(targets);
    return count > 0 ? 1 : 0;
}

void link_candidates_list(persistent_object* node, persistent_object* link,
                          std::vector<persistent_object*>* list, std::int32_t mode) {
    list->assign(1, link);
    // A definition derives links when it says so; nothing in this system sets that flag on a
    // definition, so the list is the link itself.
    (void)node;
    (void)mode;
}

// Appends to out the links that stand for this one at the nodes now carrying its ends. One end's
// carriers drive the loop. The other end is either matched to them position by position or kept
// and resolved again for each carrier.
void link_rematch(persistent_object* node, persistent_object* link,
                  std::vector<persistent_object*>* out, std::int32_t mode) {
    link_ends_record e;
    // From here on e holds the ends as followed by this call, which can differ from those stored
    // in the link.
    if (link_ends_matchable(link, node, &e) == 0) return;
    std::vector<persistent_object*> lists[2];
    bool exists[2] = {};
    for (std::int32_t i = 0; i < 2; ++i) exists[i] = link_end_rematch(e, i, node, &lists[i]);
    bool pairs = false;
    std::size_t used = exists[0] ? 0 : 1;
    if (exists[0] && exists[1]) {
        // The longer list drives the loop. The later steps replace end 0, so when list 1 is longer
        // the ends and slots are swapped to keep end 0 in step with the used list. With sizes 2
        // and 3, used becomes 1 and three carriers are tried.
        if (lists[0].size() < lists[1].size()) {
            std::swap(e.node[0], e.node[1]);
            std::swap(e.slot[0], e.slot[1]);
            used = 1;
        }
        // The same front node means that both ends are taken to be carried by the same nodes.
        // Pairing would join each node to itself, so pairs stays false and only end 0 moves.
        if (lists_same_first(lists[0], lists[1]) != 0)
            lists[1 - used].clear();
        else
            pairs = true;
    } else if (exists[1]) {
        // Only end 1 has carriers, and used is already 1, so the swap puts the end to be replaced
        // in place 0.
        std::swap(e.node[0], e.node[1]);
        std::swap(e.slot[0], e.slot[1]);
    }
    if (!exists[0] && !exists[1]) return;
    const bool make = mode != LINK_ITEMS_RELEASE;
    persistent_object* owner = partner_of(node);
    const std::vector<persistent_object*>& carriers = lists[used];
    for (std::size_t k = 0; k < carriers.size(); ++k) {
        persistent_object* carrier = carriers[k];
        // Skipping a carrier still advances k, so the remaining pairs keep their positions.
        if (is_t8(carrier) && is_excluded(carrier)) continue;
        persistent_object* carrier_owner = partner_of(carrier);
        // A carrier with the same owner as the node does not replace an end: the link of the ends
        // as they stand is looked up, and it is not made even outside release mode.
        if (carrier_owner != nullptr && carrier_owner == owner) {
            append_once(out, link_of_ends(e, false));
        } else if (pairs) {
            link_rematch_by_pairs(e, carriers, lists[1 - used], k, make, out);
        } else {
            link_ends_record moved;
            if (link_pair_rematch(e, carrier, &moved)) append_once(out, link_of_ends(moved, make));
        }
    }
}

// Gives 1 when other sorts later than node, so the argument order matters. Keys 3 and 5 give 1; 5
// and 3, or equal keys, give 0. A node key of 0 counts as unordered and gives 0 against any other.
// The keys are compared as signed numbers.
std::int32_t node_after(const persistent_object* node, const persistent_object* other) {
    if (node == nullptr || other == nullptr) return 0;
    const auto key = static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY));
    const auto other_key = static_cast<std::int32_t>(object_word(other, NODE_ORDER_KEY));
    return key != 0 && key < other_key ? 1 : 0;
}

// The test is not symmetric. A node without an owner passes against any other, while a node with
// one passes only if the other has the same owner.
std::int32_t same_link23_owner(const persistent_object* node, const persistent_object* other) {
    const persistent_object* owner = partner_of(node);
    return owner == nullptr || owner == partner_of(other) ? 1 : 0;
}

persistent_object* link_end_resolve(persistent_object* node, std::int32_t slot, std::int32_t flag) {
    return end_resolve(node, slot, flag, 0);
}

std::int32_t link_end_is_terminal(const persistent_object* node) {
    return is_t8(node) || has_definition_link(node) ? 1 : 0;
}

// Gives 0 for a node that is not link-type, even a terminal one, which is why link_ends_matchable
// makes both tests.
std::int32_t link_end_is_usable(persistent_object* node, std::int32_t slot, std::int32_t flag) {
    if (!node_is_link_type(node)) return 0;
    return link_end_is_terminal(link_end_resolve(node, slot, flag));
}

// The outputs start as the end and slot given, so an early return means that the end stays as it
// is. A link-type end keeps its node and changes only its slot, to the handle of the link between
// its followed ends. Another end may change both node and slot.
void link_end_follow(persistent_object* end, persistent_object* other, std::int32_t slot,
                     persistent_object** node_out, std::int32_t* slot_out) {
    *node_out = end;
    *slot_out = slot;
    if (end == nullptr) return;
    if (node_is_link_type(end)) {
        const persistent_object* link = named_link(end);
        if (link == nullptr) return;
        link_ends_record e = link_ends_of(link);
        // Link-type ends are not followed further, so the recursion goes one level deep at most.
        // The end and slot are passed by value, so writing the results into the same entries of e
        // does not disturb the call.
        for (std::int32_t i = 0; i < 2; ++i)
            if (e.node[i] != nullptr && same_link23_owner(e.node[i], other) != 0 &&
                !node_is_link_type(e.node[i]))
                link_end_follow(e.node[i], other, e.slot[i], &e.node[i], &e.slot[i]);
        if (persistent_object* found = link_of_ends(e, true))
            *slot_out = static_cast<std::int32_t>(object_to_handle(found));
        return;
    }
    persistent_object* reached = end;
    if (is_t8(end)) node_t8_chain_end(end, &reached);
    *node_out = reached;
    // Only a t8 node with a definition link, whose reference is of type t4, is looked up for a
    // paired end. In the other cases the node reached by the chain stands, with the slot given.
    if (!is_t8(reached) || !has_definition_link(reached)) return;
    persistent_object* reference = nullptr;
    node_t8_reference_get(&reached, &reference);
    if (reference == nullptr || !node_type_is(reference, type_name_t4)) return;
    std::int32_t paired[2] = {};
    node_reference_end_find(reached, other, 0, paired);
    // The first word is the id of the paired node and the second its slot; an id of 0 means that
    // no pair was found.
    if (paired[0] == 0) return;
    *node_out = object_at(static_cast<std::uint32_t>(paired[0]));
    *slot_out = paired[1];
}

// Gives 0, with the ends as stored, when neither end is terminal or leads to a terminal node. One
// such end is enough for both to be followed.
std::int32_t link_ends_matchable(persistent_object* link, persistent_object* node,
                                 link_ends_record* ends) {
    *ends = link_ends_of(link);
    bool leads_on = false;
    for (std::int32_t i = 0; i < 2; ++i) {
        persistent_object* end = ends->node[i];
        leads_on = leads_on || link_end_is_terminal(end) != 0 ||
                   link_end_is_usable(end, ends->slot[i], 0) != 0;
    }
    if (!leads_on) return 0;
    // Following an end can make a link in the registry, so it waits until the link is known to
    // lead on. Ends with an owner different from the node's are left as stored.
    for (std::int32_t i = 0; i < 2; ++i)
        if (ends->node[i] != nullptr && same_link23_owner(ends->node[i], node) != 0)
            link_end_follow(ends->node[i], node, ends->slot[i], &ends->node[i], &ends->slot[i]);
    return 1;
}

// The order of the result matters to link_rematch. For a t8 end whose reference has instances a,
// b, with mapped target m and referrers' instances r, s, the list becomes s, r, m, a, b. An end
// that is not live, or whose reference is not of the required kind, gives an empty list.
void node_match_nodes_collect(persistent_object* end, persistent_object* node,
                              std::vector<persistent_object*>* list) {
    list->clear();
    if (end == nullptr) return;
    if (is_t8(end) && same_link23_owner(end, node) != 0) {
        if (is_excluded(end)) return;
        persistent_object* reference = nullptr;
        node_t8_reference_get(&end, &reference);
        if (reference == nullptr || node_is_kind_12char(reference) == 0) return;
        *list = members_of(object_word(reference, MODEL_NODE_INSTANCES));
        persistent_object* mapped = nullptr;
        node_t8_target(end, &mapped);
        prepend_once(list, mapped);
        if (object_word(end, MODEL_NODE_PARENTS) != 0) node_referrers_match_collect(end, list);
        return;
    }
    // This part takes ends that are not t8 and t8 ends of another owner. Without a partner, owner
    // stays null and the list stays empty.
    persistent_object* owner = nullptr;
    if (partner_of(end) != nullptr) object_get_link_of_t3(end, &owner);
    if (owner != nullptr && object_word(owner, MODEL_NODE_PARENTS) != 0)
        node_referrers_match_collect(owner, list);
}

// Adds to the front of the list without clearing it, so what the caller gathered before stays
// behind the new nodes. The visited nodes end the walk when the references come back on
// themselves.
void node_referrers_match_collect(persistent_object* node, std::vector<persistent_object*>* list) {
    std::vector<persistent_object*> visited;
    persistent_object* current = node;
    while (current != nullptr && !rematch_holds(visited, current)) {
        visited.push_back(current);
        persistent_object* next = nullptr;
        for (persistent_object* referrer : members_of(object_word(current, MODEL_NODE_REFERRERS))) {
            if (node_is_kind_12char(referrer) == 1) continue;
            const std::vector<persistent_object*> instances =
                members_of(object_word(referrer, MODEL_NODE_INSTANCES));
            // A t14 referrer ends the scan of the current node's referrers, and the walk goes on
            // from its first instance. Instances from earlier referrers are kept, and later
            // referrers are not looked at. Without instances the walk ends.
            if (node_type_is(referrer, type_name_t14)) {
                next = instances.empty() ? nullptr : instances.front();
                break;
            }
            for (persistent_object* instance : instances) prepend_once(list, instance);
        }
        current = next;
    }
}

void link_items_rematch(persistent_object* node, std::uint32_t* list, std::uint32_t* out,
                        std::int32_t mode, std::int32_t* status) {
    *status = 0;
    *out = 0;
    // What the list held is dropped: the links come from the definition, and a node without one
    // ends with an empty list and status 0.
    object_list_delete_all(list);
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    // A marked chain outside release mode gets the links that the definition resolves to, without
    // matching, and no match list changes.
    if (mode != LINK_ITEMS_RELEASE && chain_marked(node)) {
        node_ref_resolve(definition, list);
        return;
    }
    if (definition == nullptr) return;
    // The scratch record of the matches; collecting writes nothing, so it makes none.
    const bool writing = mode != LINK_ITEMS_RELEASE;
    persistent_object* record =
        writing ? feature_match_record_create(object_word(definition, 0), 0) : nullptr;
    // Gathers the links across all match items, each once and in the order found; this becomes the
    // node's list.
    std::vector<persistent_object*> taken;
    for (std::int32_t k = 0; k < definition_match_count(definition); ++k) {
        persistent_object* item = definition_match_at(definition, k);
        persistent_object* named[2] = {};
        match_item_links(item, named);
        if (item != nullptr && class_is_a(item->class_id, match_item_b_class()) != 0) {
            // A link already taken through an earlier item is not recorded again for this one.
            if (named[0] == nullptr || rematch_holds(taken, named[0])) continue;
            std::vector<persistent_object*> candidates;
            link_candidates_list(node, named[0], &candidates, mode);
            for (persistent_object* candidate : candidates) {
                if (!rematch_holds(taken, candidate)) {
                    if (!writing) {
                        taken.push_back(candidate);
                        continue;
                    }
                    // Outside release mode a candidate must have no later or marked end, and its
                    // first end's live identity must resolve to an entity. A refused candidate
                    // enters neither the list nor the record.
                    if (end_after_or_marked(candidate, node)) continue;
                    std::int32_t identity = 0;
                    kernel_tag resolved = 0;
                    link_first_end_identity_get_live(candidate, &identity);
                    if (identity != 0) object_relation_resolve(candidate, identity, &resolved);
                    if (resolved == 0) continue;
                    taken.push_back(candidate);
                }
                // In release mode a candidate that was already taken also reaches this line, and
                // there is no record to write to.
                if (writing) feature_match_record_one(record, candidate, item);
            }
        } else if (item != nullptr) {
            std::vector<persistent_object*> firsts, seconds;
            if (named[0] != nullptr) link_candidates_list(node, named[0], &firsts, mode);
            if (named[1] != nullptr) link_candidates_list(node, named[1], &seconds, mode);
            // All first links go in ahead of any partner, which fixes their order in the list.
            for (persistent_object* first : firsts) append_once(&taken, first);
            for (persistent_object* first : firsts) {
                persistent_object* partner = nullptr;
                // The partner stays null when no second link shares an end with this one.
                // append_once ignores a null, while the record is given it as it is.
                link_partner_find(first, seconds, &partner);
                if (!writing)
                    append_once(&taken, partner);
                else
                    feature_match_record_two(record, first, partner, item);
            }
        }
    }
    // Stored before the matches are applied, so the list is set even if applying fails. In that
    // case *out stays 0 and the node is not added to the match lists.
    list_store(taken, list);
    if (!taken.empty() && writing) {
        feature_matches_hand(record, definition_description(definition).c_str());
        *status = feature_matches_apply(definition);
        if (*status == 0) {
            feature_matches_global(out);
            links_add_node_to_match(taken, mode, node);
        }
    }
    // The record is handed over and applied above, so it can be deleted only here.
    feature_match_record_delete(record);
}

// Two links are partners when they share an end, meaning the same node with the same slot, in
// either position. Ends (A, 1), (B, 2) match (C, 4), (A, 1) through A. The index is not compared,
// missing ends do not match, and the first match in the list wins.
void link_partner_find(const persistent_object* link, const std::vector<persistent_object*>& list,
                       persistent_object** out) {
    *out = nullptr;
    const link_ends_record x = link_ends_of(link);
    for (persistent_object* candidate : list) {
        const link_ends_record y = link_ends_of(candidate);
        for (std::int32_t i = 0; i < 2; ++i)
            for (std::int32_t j = 0; j < 2; ++j)
                if (x.node[i] != nullptr && x.node[i] == y.node[j] && x.slot[i] == y.slot[j]) {
                    *out = candidate;
                    return;
                }
    }
}

// Only the front members are compared: {a, b} and {a, c} give 1, while {a, b} and {b, a} give 0.
// An empty list gives 0.
std::int32_t lists_same_first(const std::vector<persistent_object*>& a,
                              const std::vector<persistent_object*>& b) {
    return !a.empty() && !b.empty() && a.front() == b.front() ? 1 : 0;
}
