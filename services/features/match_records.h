// What the feature services keep of a re-matching of links: the scratch record of the matches
// found for a definition's match items (one link, or a pair of links, per item), their
// application to the definition, the record of the links the last application matched, and the
// links a definition references.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// A new scratch record for a definition: its first word and its derived-links flag.
persistent_object* feature_match_record_create(std::uint32_t first_word, std::uint8_t derived);
// A match of the item: one link, or a pair of links.
void feature_match_record_one(persistent_object* record, persistent_object* link,
                              persistent_object* item);
void feature_match_record_two(persistent_object* record, persistent_object* first,
                              persistent_object* second, persistent_object* item);
// The record handed to the services with the description of its definition (its name, or its
// value printed); the application and the global record below work on it.
void feature_matches_hand(persistent_object* record, const char* description);
// The handed record's matches applied to the definition: each item takes the first link (pair)
// recorded for it and the definition's matched links become the links recorded, each once.
// Answers 0; without a handed record nothing changes.
std::int32_t feature_matches_apply(persistent_object* definition);
// The links the last application matched, as a new object list in the cell (0 when none).
void feature_matches_global(std::uint32_t* cell);
// The scratch record deleted with its entries; a handed record is forgotten.
void feature_match_record_delete(persistent_object* record);
// The count of a record's entries (one- and two-link).
std::int32_t feature_match_record_count(const persistent_object* record);

// The links the definition's match items name, then its matched links, appended once each to the
// object list in the cell (node_ref_resolve, entity_services.h, answers them after the links its
// words name).
void definition_matched_links_append(persistent_object* definition, std::uint32_t* cell);
