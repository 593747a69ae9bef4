// The result of a node for another through the link result caches, computed under a guard so
// that a link that names no kernel entity answers "failed" instead of ending the caller's work.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// The cache entry kinds of a link: 1 facets, 2 points, 3 direction, 4 point and direction.
constexpr std::int32_t LINK_CACHE_FACETS = 1;

// The link's cache entry of the kind for the key, made (and computed) when missing: 0, or the
// status of the computation (link_caches.h holds the caches).
std::int32_t link_cache_entry_get_or_make(std::int32_t kind, persistent_object* link,
                                          persistent_object* key);

// Every entry of the two-ended link's cache chain marked as to be computed again.
void link_cache_invalidate(persistent_object* link);
// 1 when the object is a two-ended link whose cache chain holds an entry for the key.
std::int32_t link_cache_has_key(persistent_object* link, persistent_object* key);
// The link (that ends at no object) registered with the caches for the node under the key.
void link_cache_owner_register(persistent_object* link, persistent_object* key,
                               persistent_object* node);
// The link's cache entry for the key dropped (made again when next asked for).
void link_cache_remove(persistent_object* link, persistent_object* key);
// The facet entity of the link's facets entry for the key (computed when not yet); the status of
// the computation, 0 when it succeeded.
std::int32_t link_cache_facets_get(persistent_object* link, persistent_object* key,
                                   std::uint32_t* facets);

// The computed entries of the link's cache chain moved by the matrix (stored order, model lengths).
void link_cache_transform(persistent_object* link, const double matrix[16]);

// The tolerance that faceting works to, set from its low and high 32-bit halves.
void cache_facet_tolerance_set(std::uint32_t low, std::uint32_t high);
double cache_facet_tolerance_get();

// Nonzero when the facets entry of the object for the other node cannot be made: the
// computation's own status, or NODE_RESULT_FAILED when it unwound with LINK_NO_KERNEL_ENTITY
// (handled here). Any other error goes on unwinding.
constexpr std::int32_t NODE_RESULT_FAILED = 1;
std::int32_t node_result_guarded(persistent_object* node, persistent_object* other);

// 1 when the store's consistency check of the node and what it owns runs to its end (whatever
// it finds), 0 when an error unwinds out of it (handled here).
std::int32_t node_store_check_guarded(persistent_object* node);

// Marks a facet entity held: the entity status hook, then its first-hold status bit on.
void facet_entity_mark(std::uint32_t entity);
