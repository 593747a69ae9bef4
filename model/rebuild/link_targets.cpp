// The identities a link is defined in, and the kernel entities that links name within them.
#include "model/rebuild/link_targets.h"

#include "model/features/body_records.h"
#include "model/nodes/end_identities.h"
#include "model/nodes/links.h"
#include "objdb/edge_link_queries.h"
#include "services/objstore/objstore_class.h"
#include "runtime/heap.h"

namespace {

// What a link's target is sought in: the first identity of its first end node, or, when that
// node has none, the kernel body of its first end. A link without a first end node is sought in
// nothing and has no target.
kernel_tag link_search_context(persistent_object* link) {
    if (object_word(link, LINK_END_NODE) == 0) return 0;
    std::int32_t count = 0;
    std::int32_t* identities = nullptr;
    node_definition_links(link, &count, &identities);
    const kernel_tag context = count > 0 ? identities[0] : link_first_end_identity_get(link);
    mem_free(identities);
    return context;
}

}  // namespace

void node_definition_links(persistent_object* link, std::int32_t* count_out,
                           std::int32_t** array_out) {
    link_first_end_identities(link, count_out, array_out);
}

kernel_tag link_target_get(persistent_object* link) {
    if (link == nullptr || class_is_a(link->class_id, link_one_ended_class()) == 0) return 0;
    const kernel_tag context = link_search_context(link);
    kernel_tag target = 0;
    if (context != 0) link_target_find(link, context, &target);
    return target;
}

kernel_tag link2_target_get(persistent_object* link) {
    if (link == nullptr || !link_is_two_ended(link)) return 0;
    const kernel_tag context = link_search_context(link);
    kernel_tag target = 0;
    if (context != 0) object_relation_resolve(link, context, &target);
    return target;
}
