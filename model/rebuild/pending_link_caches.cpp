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
