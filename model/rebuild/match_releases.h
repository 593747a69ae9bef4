// What a node gives up of the links matched to it, by its type name: the node leaves the match
// lists of the links it gathers, the lists its definition keeps by kind are deleted, and its child
// links leave the sub-link lists of the two-ended links their slots name.
#pragma once

#include <cstdint>

#include "model/nodes/fixed_texts.h"
#include "services/objstore/objstore.h"

// Type names that gather links: the link-item collection, the definition's link list followed
// by that collection, the definition's list handed to the feature services, the definition's
// link list (two names).
inline constexpr fixed_text type_name_match_collected{"MATCH", 5};
inline constexpr fixed_text type_name_match_listed_collected{"MATCHED", 7};
inline constexpr fixed_text type_name_match_handed_over{"GIVEN", 5};
inline constexpr fixed_text type_name_match_listed_a{"LINKED", 6};
inline constexpr fixed_text type_name_match_listed_b{"JOINED", 6};
// A node of this name gives its match items up for each gathered link.
inline constexpr fixed_text type_name_match_items{"PAIRS", 5};
// Type names whose definition lists by kind are deleted (words 3, 7, 3 and 4, 3).
inline constexpr fixed_text type_name_match_list3{"TRACKED", 7};
inline constexpr fixed_text type_name_match_list7{"TRACE", 5};
inline constexpr fixed_text type_name_match_lists34{"ROUTED", 6};
inline constexpr fixed_text type_name_match_list3b{"MARKED", 6};
// A node of this name keeps its child links in the sub-link lists.
inline constexpr fixed_text type_name_match_keeps_children{"KEPTUP", 6};
static_assert(fixed_text_consistent(type_name_match_collected) &&
                  fixed_text_consistent(type_name_match_listed_collected) &&
                  fixed_text_consistent(type_name_match_handed_over) &&
                  fixed_text_consistent(type_name_match_listed_a) &&
                  fixed_text_consistent(type_name_match_listed_b) &&
                  fixed_text_consistent(type_name_match_items) &&
                  fixed_text_consistent(type_name_match_list3) &&
                  fixed_text_consistent(type_name_match_list7) &&
                  fixed_text_consistent(type_name_match_lists34) &&
                  fixed_text_consistent(type_name_match_list3b) &&
                  fixed_text_consistent(type_name_match_keeps_children),
              "the match type names are counted");

// The object lists a definition keeps by kind (words 3, 4 and 7), deleted by type name.
constexpr std::int32_t DEFINITION_OWN_LIST_A = 3;
constexpr std::int32_t DEFINITION_OWN_LIST_B = 4;
constexpr std::int32_t DEFINITION_OWN_LIST_C = 7;

void node_match_links_release(persistent_object* node);
