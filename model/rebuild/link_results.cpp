// The guarded result of a node through the link result caches.
#include "model/rebuild/link_results.h"

#include "model/nodes/links.h"
#include "services/objstore/objstore_service.h"

// A computation that returns normally hands its own status back unchanged, zero or not; the lines
// after the guard run only once it has unwound.
std::int32_t node_result_guarded(persistent_object* node, persistent_object* other) {
    std::int32_t answer = 0;
    if (guard_jump([&] { answer = link_cache_entry_get_or_make(LINK_CACHE_FACETS, node, other); }))
        return answer;
    (void)guard_error_pick({LINK_NO_KERNEL_ENTITY});
    return NODE_RESULT_FAILED;
}

// The report is dropped on return, so findings never reach the caller.
std::int32_t node_store_check_guarded(persistent_object* node) {
    check_report report;
    if (guard_jump([&] { (void)store_check_run(node, &report); })) return 1;
    error_mark_handled();
    return 0;
}
