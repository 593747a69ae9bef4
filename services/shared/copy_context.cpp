// The copy context and the second registry of copy callbacks (copy_context.h).
#include "services/shared/copy_context.h"

#include <cstring>
#include <vector>

#include "services/objstore/objstore_set.h"

namespace {

struct KeptCallback {
    const char* name;
    copy_handler_fn routine;
};

struct CopyContextState {
    std::vector<KeptCallback> second;          // the second registry, in registration order
    std::vector<const copy_context*> running;  // the contexts of the copies running, innermost last
};
CopyContextState& copy_context_state() {
    static CopyContextState state;
    return state;
}

// Keeps the context reachable from its object map while the callbacks run; an error that unwinds
// out of a callback takes it off again.
class RunningContext {
public:
    explicit RunningContext(const copy_context* context) {
        copy_context_state().running.push_back(context);
    }
    ~RunningContext() { copy_context_state().running.pop_back(); }
    RunningContext(const RunningContext&) = delete;
    RunningContext& operator=(const RunningContext&) = delete;
};

}  // namespace

void handler_register_c(const char* name, copy_handler_fn handler) {
    for (KeptCallback& kept : copy_context_state().second)
        if (std::strcmp(kept.name, name) == 0) {
            kept.routine = handler;
            return;
        }
    copy_context_state().second.push_back({name, handler});
}

copy_handler_fn copy_handler_c_lookup(const char* name) {
    for (const KeptCallback& kept : copy_context_state().second)
        if (std::strcmp(kept.name, name) == 0) return kept.routine;
    return nullptr;
}

void copy_callbacks_run(const copy_context* context, persistent_object* source,
                        persistent_object* copy) {
    const RunningContext running(context);
    copy_handlers_run(source, copy, context->objects);
    // A routine may register another while the copy runs: walk by position.
    for (std::size_t at = 0; at < copy_context_state().second.size(); ++at)
        copy_context_state().second[at].routine(source, copy, context->objects);
}

const copy_context* copy_context_of(const persistent_object* object_map) {
    const std::vector<const copy_context*>& running = copy_context_state().running;
    for (auto at = running.rbegin(); at != running.rend(); ++at)
        if ((*at)->objects == object_map) return *at;
    return nullptr;
}

std::int32_t copy_entity_map_lookup(const copy_context* context, std::int32_t entity) {
    if (context == nullptr || context->entities == nullptr || entity == 0) return 0;
    return intmap_lookup(context->entities, entity);
}
