// Associations of entity handles with node handles, kept for the run in entity order.
#include "services/shared/entity_associations.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Association = std::pair<std::uint32_t, std::uint32_t>;  // entity, node

// Sorted by entity; made on first use.
std::vector<Association>& associations() {
    static std::vector<Association> held;
    return held;
}

// Gives the first pair whose entity is not below the wanted one: with entities 3 and 7 held,
// asking for 5 gives the position of 7. Callers must therefore test for end() and for an equal
// entity before they use the pair.
std::vector<Association>::iterator find_entity(std::uint32_t entity) {
    std::vector<Association>& held = associations();
    return std::lower_bound(held.begin(), held.end(), entity,
                            [](const Association& association, std::uint32_t wanted) {
                                return association.first < wanted;
                            });
}

}  // namespace

// When the entity is absent, the position found is exactly where it belongs, so inserting there
// keeps the order that the binary search depends on.
void entity_node_associate(std::uint32_t entity, std::uint32_t node) {
    auto at = find_entity(entity);
    if (at != associations().end() && at->first == entity)
        at->second = node;
    else
        associations().insert(at, {entity, node});
}

void entity_node_association_clear(std::uint32_t entity) {
    auto at = find_entity(entity);
    if (at != associations().end() && at->first == entity) associations().erase(at);
}

std::uint32_t entity_node_associated(std::uint32_t entity) {
    auto at = find_entity(entity);
    return at != associations().end() && at->first == entity ? at->second : 0;
}
