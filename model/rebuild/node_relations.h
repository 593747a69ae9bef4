// The relations the rebuild keeps between a node and the entities of its sections.
#pragma once

#include <cstdint>

struct persistent_object;

// One relation kind per entity of the list once mapped to the node's bodies: the sense of each
// curve along the chain they form (+1 forwards, -1 backwards, 0 unconnected; the chain reversed
// with bit value 2 of the flags). *count and *relations (mem_free) are 0 and null when the list
// maps to nothing; a failing mapping is reported.
void node_relation_build(std::int32_t list, std::uint32_t flags, persistent_object* node,
                         double tolerance, std::int32_t* count, std::int32_t** relations);

// Kinds of sections (the definition type of an entity-list feature, 1 to 5) that keep their pairs
// in a sub-list: the fourth always, the second in the first role (relations kept).
constexpr std::int32_t SECTION_KIND_SUBLIST = 4;
constexpr std::int32_t SECTION_KIND_SUBLIST_IN_FIRST_ROLE = 2;
constexpr std::int32_t SECTION_ROLE_FIRST = 1;
// Whether a section of the kind taken in the role (1 or 2) keeps its pairs in a sub-list: kind 4
// always, kind 2 in role 1.
bool section_kind_uses_sublist(std::int32_t kind, std::int32_t role);
