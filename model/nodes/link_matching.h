// The match bookkeeping of links and what goes when a link goes. A link keeps the list of the
// nodes matched to it (its match list, word 11); the definition of such a
// node keeps an array of match items naming links (word 1) and an array of the links it is
// matched to (word 2). When a link goes, the link matching takes it out of the items and lists
// that name it, collects the nodes to process again, queues one-ended links for detaching, and
// detaches a one-ended link with what hangs from it.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// ---- Match items. An item of two links names them in words 2 and 3; an item of one link names it
// in word 6 and keeps in word 5 an array of records (the ids of match records), each record
// naming up to two objects (its words 3 and 4) that were made for the match.
constexpr std::int32_t MATCH_ITEM_FIRST = 2;
constexpr std::int32_t MATCH_ITEM_SECOND = 3;
constexpr std::int32_t MATCH_ITEM_RECORDS = 5;
constexpr std::int32_t MATCH_ITEM_LINK = 6;
constexpr std::int32_t MATCH_RECORD_FIRST = 3;
constexpr std::int32_t MATCH_RECORD_SECOND = 4;
// The definition's words of its match items and matched links (arrays of object ids) are
// DEFINITION_MATCH_ITEMS and DEFINITION_MATCH_LINKS (model/rebuild/node_utilities.h).
class_id match_item_a_class();  // two links
class_id match_item_b_class();  // one link and its records
class_id match_record_class();
// The word of the link's match list: word 11 of either kind.
std::int32_t link_match_list_word(const persistent_object* link);
// The links the item names: two for an item of two links (either may be null), one otherwise.
void match_item_links(const persistent_object* item, persistent_object* out[2]);
// The definition's match items and matched links, in order (none for a null definition).
std::int32_t definition_match_count(const persistent_object* definition);
persistent_object* definition_match_at(const persistent_object* definition, std::int32_t index);
// Appends the object to the definition's array in the word (made when missing).
void definition_array_append(persistent_object* definition, std::int32_t word,
                             persistent_object* object);
// Removes the element at the index from the definition's array in the word.
void definition_array_remove(persistent_object* definition, std::int32_t word, std::int32_t index);

// Removes the node from the link's match list when it is there; the list's cell is cleared when
// the list becomes empty. Nothing for a null link or node.
void link_match_list_remove(persistent_object* link, persistent_object* node);
// The definition's match items walked from the last: the first that names the two-ended link is
// released (the node out of the match lists of the links it names, its records' objects removed)
// and deleted, and taken out of the array; the node leaves the link's match list.
void list_match_links(persistent_object* link, persistent_object* node,
                      persistent_object* definition);
// What an item of one link made for its matches removed: the objects its records name that are
// removable items (with the node's attachment to them), the records deleted.
void match_item_release(persistent_object* node, persistent_object* item);
// The nodes matched to the link let go of it and, when nothing of theirs is left matched,
// collected (once each) into the object list in the cell; the link's match list is deleted.
void link_links_match(persistent_object* link, std::uint32_t* collection);
// The link matching of each two-ended link of the one-ended link's end node that shares its slot.
void link_end_pairs_match(persistent_object* link, std::uint32_t* collection);
// The nodes the parameter lists of the one-ended link (a) and of the two-ended link (b) set,
// collected, and the lists deleted; either link may be null.
void link_lists_collect(persistent_object* one_ended, persistent_object* two_ended,
                        std::uint32_t* collection);
// The sub-links of the one-ended link leave their nodes' lists and are queued for detaching.
void link_sublinks_release(persistent_object* link);
// The one-ended link detached with everything that hangs from it: the two-ended links at its end
// (with their own sub-links) unlinked, its matches let go, its sub-links queued. The cell is
// cleared.
void link_detach_deep(persistent_object** link, std::uint32_t* collection);
// The two-ended links of the node's pair-link list that end on the slot on either side, as a new
// object list in the cell.
void link_pairs_at_end(persistent_object* node, std::int32_t slot, std::uint32_t* cell);
// 1 when no node of the pattern's instance list (from its last for the row and table patterns,
// from its first otherwise) has a definition whose word 7 holds something; else 0.
std::int32_t node_is_kind_12char(persistent_object* node);
// 0 for an instance node, or when some referrer of the node fails node_is_kind_12char; else 1.
std::int32_t node_referrers_unlinked(persistent_object* node);
