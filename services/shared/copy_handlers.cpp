// Routines kept by name by the model services: the copy handlers that a copy of model objects
// runs with the source, the copy and the copy map, so that each module carries its own words
// across, and the containment checks and entity-pair handlers of the model nodes. A name
// registered again keeps its place and takes the new routine.
#include <cstring>
#include <vector>

#include "services/shared/model_services.h"

namespace {

// A registry of routines of one kind by name, in the order of first registration.
template <typename Routine>
struct NamedRoutines {
    struct Kept {
        const char* name;
        Routine routine;
    };
    std::vector<Kept> kept;
    void put(const char* name, Routine routine) {
        for (Kept& entry : kept)
            if (std::strcmp(entry.name, name) == 0) {
                entry.routine = routine;
                return;
            }
        kept.push_back({name, routine});
    }
    Routine find(const char* name) const {
        for (const Kept& entry : kept)
            if (std::strcmp(entry.name, name) == 0) return entry.routine;
        return nullptr;
    }
};
NamedRoutines<copy_handler_fn>& copy_handlers() {
    static NamedRoutines<copy_handler_fn> routines;
    return routines;
}
NamedRoutines<containment_check_fn>& containment_checks() {
    static NamedRoutines<containment_check_fn> routines;
    return routines;
}
NamedRoutines<entity_pair_fn>& entity_pair_handlers() {
    static NamedRoutines<entity_pair_fn> routines;
    return routines;
}

}  // namespace

void handler_register_b(const char* name, copy_handler_fn handler) {
    copy_handlers().put(name, handler);
}
copy_handler_fn copy_handler_lookup(const char* name) {
    return copy_handlers().find(name);
}
void copy_handlers_run(persistent_object* source, persistent_object* copy,
                       persistent_object* copy_map) {
    for (const auto& entry : copy_handlers().kept) entry.routine(source, copy, copy_map);
}

void containment_check_register(const char* name, containment_check_fn check) {
    containment_checks().put(name, check);
}
containment_check_fn containment_check_lookup(const char* name) {
    return containment_checks().find(name);
}
void handler_register_a(const char* name, entity_pair_fn handler) {
    entity_pair_handlers().put(name, handler);
}
entity_pair_fn entity_pair_handler_lookup(const char* name) {
    return entity_pair_handlers().find(name);
}

void node_pair_op(persistent_object*, std::int32_t, std::int32_t) {}
