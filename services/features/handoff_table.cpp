// The hand-off table of the feature services.
#include "services/features/handoff_table.h"

#include <map>
#include <utility>

namespace {
// Keeps one map for the whole run, made on first use, from the pair of key and tag to an entry.
// The same tag can stand under several keys.
std::map<std::pair<std::int32_t, std::uint32_t>, std::int32_t>& table() {
    static std::map<std::pair<std::int32_t, std::uint32_t>, std::int32_t> entries;
    return entries;
}
}  // namespace

void handoff_table_add(std::int32_t key, std::uint32_t tag, std::int32_t entry) {
    // Entering a pair again overwrites its earlier entry.
    table()[{key, tag}] = entry;
}
std::int32_t handoff_table_find(std::int32_t key, std::uint32_t tag) {
    const auto found = table().find({key, tag});
    return found == table().end() ? 0 : found->second;
}
void handoff_table_clear() {
    table().clear();
}
