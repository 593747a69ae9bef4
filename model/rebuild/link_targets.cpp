// The identities a link is defined in, and the kernel entities that links name within them.
#include "model/rebuild/link_targets.h"

#include "model/features/body_records.h"
#include "model/nodes/end_identities.h"
#include "model/nodes/links.h"
#include "objdb/edge_link_queries.h"
#include "services/objstore/objstore_class.h"
#include "runtime/heap.h"

namespace {

// The identity a link's target is sought in: the first identity of its first end node, or, when
// that node has none, the resolved identity of its first end (0 when it has none: the target is
// then sought in the first end's own body).
std::int32_t link_search_context(persistent_object* link) {
    if (object_word(link, LINK_END_NODE) == 0) return 0;
    std::int32_t count = 0;
    std::int32_t* identities = nullptr;
    node_definition_links(link, &count, &identities);
    const std::int32_t context = count > 0 ? identities[0] : link_first_end_identity_get(link);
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
    kernel_tag target = 0;
    if (object_word(link, LINK_END_NODE) != 0)
        link_target_find(link, link_search_context(link), &target);
    return target;
}

kernel_tag link2_target_get(persistent_object* link) {
    if (link == nullptr || !link_is_two_ended(link)) return 0;
    // The edge queries seek in a body: the one the identity names, or the first end's own.
    const kernel_tag body = link_search_body(link, link_search_context(link));
    kernel_tag target = 0;
    if (body != 0) object_relation_resolve(link, body, &target);
    return target;
}
