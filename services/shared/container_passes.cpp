/*
 * Counts nested passes per container in one map, where a container has an entry only while its
 * depth is above zero.
 */
#include "services/shared/container_passes.h"

#include <unordered_map>

namespace {

std::unordered_map<std::uint32_t, std::int32_t>& open_passes() {
    static std::unordered_map<std::uint32_t, std::int32_t> passes;
    return passes;
}

}  // namespace

void container_pass_begin(std::uint32_t container) {
    // Container 0 never gets an entry, so its depth reads 0 whatever begins and ends arrive.
    if (container != 0) ++open_passes()[container];
}

void container_pass_end(std::uint32_t container) {
    const auto found = open_passes().find(container);
    if (found == open_passes().end()) return;
    if (--found->second <= 0) open_passes().erase(found);
}

std::int32_t container_pass_depth(std::uint32_t container) {
    const auto found = open_passes().find(container);
    return found == open_passes().end() ? 0 : found->second;
}
