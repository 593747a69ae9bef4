// The groups under rebuild: while a batch regenerates or copies groups, the keys of its groups are
// marked here, so that the steps it runs keep what the batch itself replaces (a group's combined
// result, the entity of a numbered item being deleted, the links of a group being rebuilt). The
// set lives for one batch; the batch frees it at its end, and the next batch frees what a failed
// one left.
#include <algorithm>
#include <vector>

#include "model/nodes/nodes.h"

static constinit std::vector<std::int32_t> rebuild_numbers_marked;

std::uint8_t node_in_global_set(std::int32_t tag) {
    if (tag == 0) return 0;
    return std::ranges::find(rebuild_numbers_marked, tag) != rebuild_numbers_marked.end() ? 1 : 0;
}

void rebuild_number_mark(std::int32_t tag) {
    if (tag == 0 || node_in_global_set(tag) != 0) return;
    rebuild_numbers_marked.push_back(tag);
}

void rebuild_numbers_free() {
    rebuild_numbers_marked.clear();
    rebuild_numbers_marked.shrink_to_fit();
}
