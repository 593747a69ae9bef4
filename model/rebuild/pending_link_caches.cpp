// The link result caches until they are built: an object that is no two-ended link names no
// kernel entity (the caches' own failure); a link's entry is taken as made.
#include "model/nodes/links.h"
#include "model/rebuild/link_results.h"

std::int32_t link_cache_entry_get_or_make(std::int32_t, persistent_object* link,
                                          persistent_object*) {
    if (link == nullptr || !link_is_two_ended(link))
        report_error_code(__FILE__, __LINE__, LINK_NO_KERNEL_ENTITY,
                          "no kernel entity for the link");
    return 0;
}

// No link keeps a cache chain yet; reading the facets of a link that names no kernel entity is
// the caches' own failure, any other entry is taken as made with no facet entity.
std::int32_t link_cache_has_key(persistent_object*, persistent_object*) {
    return 0;
}
std::int32_t link_cache_facets_get(persistent_object* link, persistent_object*,
                                   std::uint32_t* facets) {
    *facets = 0;
    return link == nullptr || !link_is_two_ended(link) ? LINK_NO_KERNEL_ENTITY : 0;
}

// No link keeps a cache chain yet: there is no entry to mark.
void link_cache_invalidate(persistent_object*) {}

// No link keeps a cache chain yet: there is no entry to drop.
void link_cache_remove(persistent_object*, persistent_object*) {}

// No link keeps a cache chain yet: registering a link's owner for a node keeps nothing.
void link_cache_owner_register(persistent_object*, persistent_object*, persistent_object*) {}

// No link keeps a cache chain yet: there is no computed entry to move with the link.
void link_cache_transform(persistent_object*, const double[16]) {}
