// The tolerance that the link result caches facet edges to: one value, set by whoever is about to
// ask for facets (a node's length tolerance), read by the faceting.
#include "model/rebuild/link_results.h"

#include <bit>

namespace {
double facet_tolerance = 0.0;
}

void cache_facet_tolerance_set(std::uint32_t low, std::uint32_t high) {
    facet_tolerance = std::bit_cast<double>(static_cast<std::uint64_t>(high) << 32 |
                                            static_cast<std::uint64_t>(low));
}

double cache_facet_tolerance_get() {
    return facet_tolerance;
}
