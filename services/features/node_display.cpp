// The highlighted nodes, by store id.
#include "services/features/node_display.h"

#include <algorithm>
#include <vector>

namespace {

// Remembers which nodes are highlighted by their store ids, in a vector that the first switch of a
// node creates and the clearing deletes. Lookups are linear, and a null node is never highlighted.
struct NodeDisplayState {
    std::vector<std::uint32_t>* highlighted = nullptr;  // store ids, each once; null when none
};
constinit NodeDisplayState node_display_state;

}  // namespace

void node_highlight_switch(const persistent_object* node, bool on) {
    if (node == nullptr) return;
    std::vector<std::uint32_t>*& ids = node_display_state.highlighted;
    if (ids == nullptr) ids = new std::vector<std::uint32_t>;
    const std::uint32_t id = object_id(node);
    const auto at = std::find(ids->begin(), ids->end(), id);
    // Switching is idempotent: turning id 7 on twice stores it once, and turning off an absent id
    // changes nothing.
    if (on && at == ids->end()) ids->push_back(id);
    if (!on && at != ids->end()) ids->erase(at);
}

bool node_highlight_is_on(const persistent_object* node) {
    const std::vector<std::uint32_t>* ids = node_display_state.highlighted;
    return node != nullptr && ids != nullptr &&
           std::find(ids->begin(), ids->end(), object_id(node)) != ids->end();
}

void node_highlights_clear() {
    delete node_display_state.highlighted;
    // Resetting the pointer lets later queries answer false and the next switch start a new
    // vector.
    node_display_state = {};
}
