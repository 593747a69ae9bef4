// The result caches of two-ended links: per key object an entry of the edge's facet entity, its
// end points, its direction, or a point and direction of a straight edge, computed on first use
// under a guard, invalidated when the nodes are regenerated, re-keyed, transformed with the link
// and deleted with it. The entry point and the facets reader are declared in link_results.h.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "model/nodes/links.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The cache entry kinds after the facets (link_results.h): end points, direction, point and
// direction of a straight edge.
constexpr std::int32_t LINK_CACHE_POINTS = 2;
constexpr std::int32_t LINK_CACHE_DIRECTION = 3;
constexpr std::int32_t LINK_CACHE_POINT_DIRECTION = 4;

// Words of a cache entry: the next entry of the link's chain (owned), the key object, the
// computed byte (0: to be computed), then the data of its kind from word 3 on.
constexpr std::int32_t LINK_CACHE_NEXT = 0;
constexpr std::int32_t LINK_CACHE_KEY = 1;
constexpr std::int32_t LINK_CACHE_COMPUTED = 2;
constexpr std::int32_t LINK_CACHE_FACET_ENTITY = 3;  // facets: the facet entity's handle
constexpr std::int32_t LINK_CACHE_FACET_FLAG = 4;    // facets: a byte, 0 after computing
constexpr std::int32_t LINK_CACHE_FIRST_POINT = 3;   // points: two points of three doubles
constexpr std::int32_t LINK_CACHE_SECOND_POINT = 9;
constexpr std::int32_t LINK_CACHE_POINT_COUNT = 15;  // points: how many were stored (0 to 2)
constexpr std::int32_t LINK_CACHE_POINT_ROOM = 2;    // the points an entry has room for

// The readers: each makes the key's entry when the link has none and computes it when its
// computed flag is clear; a failed computation answers one of the reader's accepted codes and
// leaves the entry to be computed again. The entry's data is given in every case.
std::int32_t link_cache_points_get(persistent_object* link, persistent_object* key,
                                   std::int32_t* count, double point_1[3], double point_2[3]);
std::int32_t link_cache_direction_get(persistent_object* link, persistent_object* key,
                                      double direction[3]);
std::int32_t link_cache_point_direction_get(persistent_object* link, persistent_object* key,
                                            double point[3], double direction[3]);
// The entry of the old key takes the new key. Nothing when only the new key has one; the
// generic error when both or neither have one.
void link_cache_rekey(persistent_object* link, persistent_object* old_key,
                      persistent_object* new_key);
// Every computed entry moved by the matrix (16 doubles by rows, translation in model units).
void link_cache_transform(persistent_object* link, const double matrix[16]);
// An entry taken out of its chain: its facet entity to the working set, its next word cleared,
// deleted.
void link_cache_entry_delete(persistent_object* entry);

// The kernel entity the link names in its first end node's body (or resolved identity while that
// node's chain flag is set). 670020 when an end node is chain-marked, 670019 when nothing
// resolves; both unwind.
kernel_tag link_kernel_entity_get(persistent_object* link);
// The kernel edge of the link (unwinds as link_kernel_entity_get).
kernel_tag link_kernel_edge_get(persistent_object* link);
// The same, 0 instead of unwinding when the link names no kernel edge now.
kernel_tag link_kernel_edge_get_b(persistent_object* link);
// Which of the entity's faces is the link's first side: *index 0 when one of the item's links
// starts at the link's first end (node and slot), else 1; answers 1. An item without links
// answers 0, or is the generic error when required.
std::int32_t link_end_item_index(std::int32_t required, persistent_object* link, kernel_tag entity,
                                 kernel_tag item, std::int32_t* index);
// 1 when the first face of the link's edge is the link's first side (its index is 0).
std::int32_t link_end_item_test(persistent_object* link);
// The point and direction of a straight edge in its own sense; 670015 (unwinding) when its curve
// is no line.
void line_point_direction_get(kernel_tag edge, double point[3], double direction[3]);
// After a jump guard fired: the last error's code when it is one of the codes (a 0 ends the list),
// marked handled; any other error goes on unwinding.
message_code error_accept_listed(std::initializer_list<message_code> codes);
