// The two-ended link queries of the object-database services until they are built: a link
// designates its own edge within the body that edge belongs to, and nothing elsewhere (the edge of
// the link's family in another body is not sought).
#include "model/nodes/links.h"
#include "model/rebuild/link_targets.h"

void object_relation_resolve(persistent_object* link, kernel_tag other, kernel_tag* tag_out) {
    *tag_out = 0;
    const kernel_tag own = link == nullptr ? 0 : node_reference2_get(link);
    kernel_tag body = 0;
    if (own != 0 && other != 0 && kernel_entity_ref_b(own, &body) == 0 && body == other)
        *tag_out = own;
}
