// The modules that keep store objects of their own and are told of their changes by the update
// runs: the test of each module's objects, with its refresh, pre-change and change callbacks.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/nodes.h"
#include "services/objstore/objstore.h"

namespace {
struct ModuleCallbacks {
    module_owns_fn owns;
    module_refresh_fn refresh;
    module_node_fn pre_change;
    module_node_fn change;
};
// Few modules register, once each at start-up.
std::vector<ModuleCallbacks>& modules() {
    static std::vector<ModuleCallbacks> registered;
    return registered;
}

const ModuleCallbacks* module_of(const persistent_object* object) {
    if (object == nullptr) return nullptr;
    for (const ModuleCallbacks& module : modules())
        if (module.owns(object)) return &module;
    return nullptr;
}
}  // namespace

void entity_node_callbacks_register(module_owns_fn owns, module_refresh_fn refresh,
                                    module_node_fn pre_change, module_node_fn change) {
    std::vector<ModuleCallbacks>& known = modules();
    known.erase(std::remove_if(known.begin(), known.end(),
                               [owns](const ModuleCallbacks& module) { return module.owns == owns; }),
                known.end());
    known.push_back({owns, refresh, pre_change, change});
}

bool module_node_pre_change(std::uint32_t entity, const persistent_object* object) {
    const ModuleCallbacks* module = module_of(object);
    if (module == nullptr) return false;
    if (module->pre_change != nullptr) module->pre_change(entity);
    return true;
}

bool module_node_change(std::uint32_t entity, const persistent_object* object) {
    const ModuleCallbacks* module = module_of(object);
    if (module == nullptr) return false;
    if (module->change != nullptr) module->change(entity);
    return true;
}

void module_nodes_refresh() {
    // A copy: a refresh may run code that registers a module.
    const std::vector<ModuleCallbacks> known = modules();
    for (const ModuleCallbacks& module : known)
        if (module.refresh != nullptr) module.refresh();
}
