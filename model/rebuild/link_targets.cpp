// The identities a link is defined in: those of its first end node.
#include "model/rebuild/link_targets.h"

#include "model/nodes/end_identities.h"

void node_definition_links(persistent_object* link, std::int32_t* count_out,
                           std::int32_t** array_out) {
    link_first_end_identities(link, count_out, array_out);
}
