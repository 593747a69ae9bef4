// The reference links of a solid feature taken with the link dependents' step: the caller gets the
// links in pair order, each of them having added (or dropped) the dependent node.
#include "model/nodes/nodes.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"

bool solid_feature_references_get(persistent_object* node, std::int32_t mode,
                                  persistent_object* pair[2], persistent_object* dependent) {
    std::int32_t count = 0;
    solid_feature_reference_nodes(node, &count, pair);
    for (std::int32_t k = 0; k < count; ++k)
        link_dependent_update(mode, object_to_handle(pair[k]), dependent);
    return count > 0;
}
