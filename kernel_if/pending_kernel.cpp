// The kernel interface until its own parts are built: no kernel entity related to any other.
#include "kernel_if/kernel_if.h"

#include <algorithm>
#include <string>

#include "runtime/counted.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ---- For deferred processing and the groups --------------------------------------------------
// The class checks and the class-81 update change and decline nothing, no group is re-created
// from kernel relations, and there is no second container to map an entity into.

std::int32_t kernel_class_checks(const std::uint32_t*) {
    return 0;
}
std::int32_t kernel_class81_update(const std::uint32_t*) {
    return 0;
}
void group_members_rebuild(const std::uint32_t*, const std::int32_t*, std::int32_t* status_out) {
    *status_out = 0;
}
std::uint32_t container_second_of(std::uint32_t) {
    return 0;
}
std::uint32_t entity_map_to_second(std::uint32_t) {
    return 0;
}

void default_density_get(std::int32_t* kind_out, double* value_out) {
    *kind_out = 0;
    *value_out = 0.0;
}
void kernel_default_density_value(double* value_out) {
    *value_out = 0.0;
}
void kernel_display_index_default(std::int32_t* index_out) {
    *index_out = 1;
}

// Placed definitions (type 138) come with the definitions issue: none names a definition yet.
std::uint32_t definition_of_138(std::uint32_t) {
    return 0;
}
