// The re-matching of links after a rebuild: the two-ended links a node's definition names are
// followed through the chains of reference nodes to the nodes that carry their ends now, the links
// between the re-resolved ends are found (or made), and the result is recorded through the
// feature services and in the links' match lists. Mode 3 (LINK_ITEMS_RELEASE) only collects: it
// takes every candidate and writes nothing. node_link_items_collect is declared in
// link_matches.h.
#pragma once

#include <cstdint>
#include <vector>

#include "services/objstore/objstore.h"

// The ends of a two-ended link: node A, node B, slot A, slot B, index.
struct link_ends_record {
    persistent_object* node[2] = {};
    std::int32_t slot[2] = {};
    std::int32_t index = 0;
};
link_ends_record link_ends_of(const persistent_object* link);

// The links of the list collected for the node (each with the links derived from it that it
// accepts); outside mode 3 the node joins the match list of each.
void link_items_collect(persistent_object* node, std::uint32_t* list, std::uint32_t* out,
                        std::int32_t mode, std::int32_t* status);
// The links of the node's match items re-matched, recorded through the feature services and
// applied to its definition (the application's status); out receives the links it matched.
void link_items_rematch(persistent_object* node, std::uint32_t* list, std::uint32_t* out,
                        std::int32_t mode, std::int32_t* status);
// The links derived from the link for the node, appended once each to the list.
void link_rematch(persistent_object* node, persistent_object* link,
                  std::vector<persistent_object*>* out, std::int32_t mode);
// The candidates of the link: itself and what link_rematch derives, those accepted appended to
// candidates once; *first the first accepted one (the link itself when none).
void link_candidates_collect(persistent_object* node, persistent_object* link, std::int32_t mode,
                             std::vector<persistent_object*>* candidates,
                             std::vector<std::int32_t>* values, persistent_object** first);
// 1 in mode 3; otherwise 0 when an end node sorts after the node or is chain-marked, else 1 when
// the link designates at least one entity in its first end's identity (added to values once).
std::int32_t link_candidate_accept(persistent_object* link, persistent_object* node,
                                   std::int32_t mode, std::vector<std::int32_t>* values);
// The link and, when the definition derives links, what link_rematch derives.
void link_candidates_list(persistent_object* node, persistent_object* link,
                          std::vector<persistent_object*>* list, std::int32_t mode);
// 1 when the node has a non-zero order key below the other's.
std::int32_t node_after(const persistent_object* node, const persistent_object* other);
// 1 when the node has no partner (link 23) or both have the same one.
std::int32_t same_link23_owner(const persistent_object* node, const persistent_object* other);
// The end as the node that carries it: a node that is not of a link type is its own answer; a
// link-type node's named link is followed through its ends to the first terminal node.
persistent_object* link_end_resolve(persistent_object* node, std::int32_t slot, std::int32_t flag);
// A pattern instance, or a node whose definition names its reference (word 7).
std::int32_t link_end_is_terminal(const persistent_object* node);
// A link-type node whose end resolves to a terminal node.
std::int32_t link_end_is_usable(persistent_object* node, std::int32_t slot, std::int32_t flag);
// The end followed: a link-type end to the link found or made for its followed ends (its handle
// in *slot_out); another end through its instance chain.
void link_end_follow(persistent_object* end, persistent_object* other, std::int32_t slot,
                     persistent_object** node_out, std::int32_t* slot_out);
// Whether the link's ends lead on (some end terminal or usable); its ends followed into *ends.
std::int32_t link_ends_matchable(persistent_object* link, persistent_object* node,
                                 link_ends_record* ends);
// The nodes that carry the end now, from the instances of the end's pattern or the referrers.
void node_match_nodes_collect(persistent_object* end, persistent_object* node,
                              std::vector<persistent_object*>* list);
void node_referrers_match_collect(persistent_object* node, std::vector<persistent_object*>* list);
// The first link of the list whose end pairs meet the link's in any of the four pairings.
void link_partner_find(const persistent_object* link, const std::vector<persistent_object*>& list,
                       persistent_object** out);
std::int32_t lists_same_first(const std::vector<persistent_object*>& a,
                              const std::vector<persistent_object*>& b);
