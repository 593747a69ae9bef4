// The copy handlers of the model services: routines kept by name that a copy of model objects
// runs with the source, the copy and the copy map, so that each module carries its own words
// across. A name registered again keeps its place and takes the new routine.
#include <cstring>
#include <vector>

#include "services/shared/model_services.h"

namespace {
struct CopyHandler {
    const char* name;
    copy_handler_fn handler;
};
std::vector<CopyHandler>& copy_handlers() {
    static std::vector<CopyHandler> handlers;
    return handlers;
}
}  // namespace

void handler_register_b(const char* name, copy_handler_fn handler) {
    for (CopyHandler& kept : copy_handlers())
        if (std::strcmp(kept.name, name) == 0) {
            kept.handler = handler;
            return;
        }
    copy_handlers().push_back({name, handler});
}

copy_handler_fn copy_handler_lookup(const char* name) {
    for (const CopyHandler& kept : copy_handlers())
        if (std::strcmp(kept.name, name) == 0) return kept.handler;
    return nullptr;
}

void copy_handlers_run(persistent_object* source, persistent_object* copy,
                       persistent_object* copy_map) {
    for (const CopyHandler& kept : copy_handlers()) kept.handler(source, copy, copy_map);
}
