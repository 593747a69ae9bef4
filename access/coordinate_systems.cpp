// The active coordinate system of a container: the first of its class-45 entities of subtype 1,
// found by the walk over the class.
#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/session.h"

namespace {

constexpr std::int32_t CLASS_COORDINATE_SYSTEM = 45;
constexpr std::int32_t ACTIVE_SUBTYPE = 1;

}  // namespace

entity_tag class45_active_entity(std::uint32_t container_id) {
    const std::int32_t class_code = CLASS_COORDINATE_SYSTEM;
    entity_tag cursor = 0;
    for (class_iter_next(&container_id, &class_code, &cursor); cursor != 0;
         class_iter_next(&container_id, &class_code, &cursor))
        if (entity_subtype_code(&cursor) == ACTIVE_SUBTYPE) return cursor;
    return 0;
}

entity_tag class45_current_entity() {
    return class45_active_entity(current_container());
}
