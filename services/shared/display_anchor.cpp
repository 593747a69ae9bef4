// The point a display record is placed at when its entity has no extent in the view: the position
// of the entities that are shown at a point.
#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/shortcuts.h"
#include "services/shared/model_services.h"

namespace {
constexpr std::int32_t ANCHOR_NONE = 0;
}  // namespace

std::int32_t entity_display_anchor_get(std::uint32_t entity, std::int32_t, std::int32_t,
                                       double point_out[3]) {
    point_out[0] = point_out[1] = point_out[2] = 0.0;
    if (entity == 0) return ANCHOR_NONE;
    std::int32_t type = 0, subtype = 0;
    entity_type_subtype(&entity, &type, &subtype);
    if (type == CLASS_POINT.value) {
        (void)entity_point_get_ref(&entity, point_out);
        return DISPLAY_ANCHOR_FOUND;
    }
    if (type == CLASS_PLACED_DEFINITION.value && subtype == PLACED_DEFINITION_AT_POINT) {
        (void)class10_point_get(&entity, point_out);
        return DISPLAY_ANCHOR_FOUND;
    }
    return ANCHOR_NONE;
}
