// The entities changed while a model is open, as deferred processing tells them: kept in the
// order told, each once, until a reader of the model data takes them.
#include <algorithm>
#include <vector>

#include "services/model_data/model_data.h"

namespace {
struct ChangesState {
    std::int32_t notify_switch = 0;   // 1: deferred processing tells finished entities
    std::vector<entity_tag> changed;  // told and not yet taken, in the order told
};
constinit ChangesState changes_state;
}  // namespace

void model_data_notify_switch_set(std::int32_t value) {
    changes_state.notify_switch = value;
}

std::int32_t model_data_notify_switch() {
    return changes_state.notify_switch;
}

void model_data_entity_changed(entity_tag tag) {
    std::vector<entity_tag>& entities = changes_state.changed;
    if (tag != 0 && std::find(entities.begin(), entities.end(), tag) == entities.end())
        entities.push_back(tag);
}

std::vector<entity_tag> model_data_changed_take() {
    std::vector<entity_tag> taken;
    taken.swap(changes_state.changed);
    return taken;
}
