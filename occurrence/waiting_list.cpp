// The occurrence layer's pending list: the entities whose occurrences wait until a restore ends.
// A restore clears it before it reads anything and drops it once the model is in.
#include <algorithm>
#include <vector>

#include "occurrence/occurrence.h"

namespace {
struct PendingListState {
    std::vector<std::uint32_t> tags;  // in the order added, each once
};
constinit PendingListState pending_list;
}  // namespace

void pending_list_add(std::uint32_t tag) {
    if (tag == 0 || std::find(pending_list.tags.begin(), pending_list.tags.end(), tag) !=
                        pending_list.tags.end())
        return;
    pending_list.tags.push_back(tag);
}

std::int32_t pending_list_count() {
    return static_cast<std::int32_t>(pending_list.tags.size());
}

void clear_pending_list() {
    pending_list.tags.clear();
}

void drop_pending_list() {
    pending_list.tags.clear();
    pending_list.tags.shrink_to_fit();
}

void entity_refresh(std::uint32_t tag) {
    if (tag == 0) return;
    if (is_proxy_handle(tag) != 0)
        (void)occurrences_refresh(0, tag);
    else
        rebuild_if_not_proxy(tag);
}
