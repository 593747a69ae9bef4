// The engine's chain split: curves joined end to end into ordered runs, kept until the split ends.
#include "services/features/engine_chains.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "curves/curves.h"
#include "runtime/heap.h"

namespace {

// Holds the ends of one curve, and also the two free ends of a growing chain, whose start and end
// then come from different curves.
struct ChainEnds {
    double start[3];
    double end[3];
};

// Owns the chains from the split until engine_chain_split_end; there is one slot, so only one
// split can be open at a time.
struct EngineChainState {
    std::vector<std::vector<entity_tag>>* chains = nullptr;  // the open split's chains, or null
};
constinit EngineChainState engine_chain_state;

// A gap equal to the tolerance still joins.
bool within(const double* a, const double* b, double tolerance) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) <= tolerance;
}

ChainEnds ends_of(entity_tag curve) {
    ChainEnds ends{};
    (void)curve_end_points_get(&curve, ends.start, ends.end);
    return ends;
}

}  // namespace

std::int32_t engine_chains_split(std::int32_t count, const entity_tag* curves,
                                 const double tolerances[2], std::int32_t* chain_count) {
    engine_chain_split_end();
    auto* chains = new std::vector<std::vector<entity_tag>>;
    std::vector<ChainEnds> ends;
    for (std::int32_t i = 0; i < count; ++i) ends.push_back(ends_of(curves[i]));
    // A negative count is raised to 0 here, since the cast would turn it into a huge size; the
    // loops then do nothing and the split has no chains.
    std::vector<bool> taken(static_cast<std::size_t>(std::max(count, 0)), false);
    for (std::int32_t first = 0; first < count; ++first) {
        if (taken[static_cast<std::size_t>(first)]) continue;
        taken[static_cast<std::size_t>(first)] = true;
        std::deque<entity_tag> chain{curves[first]};
        ChainEnds free_ends = ends[static_cast<std::size_t>(first)];
        // The scan restarts from the first curve after every join, because the moved free end may
        // now meet a curve passed over before. A full pass without a join ends the chain.
        for (bool grew = true; grew;) {
            grew = false;
            for (std::int32_t i = 0; i < count && !grew; ++i) {
                const auto at = static_cast<std::size_t>(i);
                if (taken[at]) continue;
                const ChainEnds& e = ends[at];
                // The curve's other end becomes the new free end. With a chain running from x = 0
                // to x = 1, a curve from 3 to 1 matches by its end, is appended, and the free end
                // moves to 3. Its reversed direction is not recorded.
                if (within(free_ends.end, e.start, tolerances[0])) {
                    std::copy_n(e.end, 3, free_ends.end);
                    chain.push_back(curves[i]);
                } else if (within(free_ends.end, e.end, tolerances[0])) {
                    std::copy_n(e.start, 3, free_ends.end);
                    chain.push_back(curves[i]);
                } else if (within(free_ends.start, e.end, tolerances[0])) {
                    std::copy_n(e.start, 3, free_ends.start);
                    chain.push_front(curves[i]);
                } else if (within(free_ends.start, e.start, tolerances[0])) {
                    std::copy_n(e.end, 3, free_ends.start);
                    chain.push_front(curves[i]);
                } else {
                    continue;
                }
                taken[at] = grew = true;
            }
        }
        chains->emplace_back(chain.begin(), chain.end());
    }
    engine_chain_state.chains = chains;
    *chain_count = static_cast<std::int32_t>(chains->size());
    return 0;
}

std::int32_t engine_chain_next(std::int32_t index, std::int32_t* count, entity_tag** curves,
                               std::int32_t* closing_count) {
    const auto* chains = engine_chain_state.chains;
    // The null test comes first, so asking after the split has ended answers 1 as well. Chain 1 is
    // element 0 of the vector.
    if (chains == nullptr || index < 1 || static_cast<std::size_t>(index) > chains->size())
        return 1;
    const std::vector<entity_tag>& chain = (*chains)[static_cast<std::size_t>(index) - 1];
    *count = static_cast<std::int32_t>(chain.size());
    *curves =
        static_cast<entity_tag*>(mem_alloc(*count * static_cast<std::int32_t>(sizeof(entity_tag))));
    // A chain holds at least the curve it grew from, so the array is not empty.
    std::copy(chain.begin(), chain.end(), *curves);
    *closing_count = 0;
    return 0;
}

void engine_chain_split_end() {
    delete engine_chain_state.chains;
    // Clearing the pointer makes a second end harmless and lets engine_chain_next see that no
    // split is open.
    engine_chain_state = {};
}
