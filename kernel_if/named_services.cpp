// Services of the kernel interface that its callers name (deferred processing, the rule objects,
// the model files) and that have no effect of their own in this system, each answering from the
// state the interface keeps.
#include "kernel_if/kernel_if.h"

// The class checks of deferred processing: coordinate systems (class 10) and annotations
// (class 26) keep no kernel-side data that an edit could leave stale, so the checks update nothing
// and decline nothing; class 81 entities keep none either.
std::int32_t kernel_class_checks(const std::uint32_t*) {
    return 0;
}
std::int32_t kernel_class81_update(const std::uint32_t*) {
    return 0;
}

// No container of this system has a second container beside it (the second current container is
// chosen by the session, not kept by a container), so none is found and no entity is mapped into
// one.
std::uint32_t container_second_of(std::uint32_t) {
    return 0;
}
std::uint32_t entity_map_to_second(std::uint32_t) {
    return 0;
}

// Type 138 is the facet block here; a facet block keeps its vertices in its own record and names no
// separate definition object, so it has no per-object section to save or restore.
std::uint32_t definition_of_138(std::uint32_t) {
    return 0;
}
