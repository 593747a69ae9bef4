// The bookkeeping of the nodes matched to links, as the node utilities use it: a link keeps the
// list of the nodes matched to it (its match list), and a node's definition keeps match items
// naming links. The routines here belong to the link matching of the model nodes.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Removes the node from the link's match list when it is there; the list attribute is cleared
// when the list becomes empty. Nothing for a null link or node.
void link_match_list_remove(persistent_object* link, persistent_object* node);

// The definition's match items naming the two-ended link given up by the node, and the node out
// of the match lists of the links they name.
void list_match_links(persistent_object* link, persistent_object* node,
                      persistent_object* definition);
// The links of the node's link items in the mode, into the object list whose cell is given; out
// receives the nodes to process again; the status is set.
void node_link_items_collect(persistent_object* node, std::uint32_t* list, std::uint32_t* out,
                             std::int32_t mode, std::int32_t* status);
constexpr std::int32_t LINK_ITEMS_RELEASE = 3;  // the mode that matches nothing anew
// The feature services take over the node's matched links (count, array of links).
void feature_match_links_hand_over(persistent_object* node, std::int32_t count,
                                   persistent_object* const* links);
