// Picking until it is built: the class handlers not yet built draw nothing.
#include "graphics/pick/pick.h"

#include <cmath>

#include "graphics/display/projection.h"
#include "graphics/display/sheets.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"

// ---- For the class dispatch: until the class handlers are built they draw nothing (hit 0 and
// status 0, the point untouched).
namespace {
std::int32_t nothing_drawn(std::int32_t* status, std::int32_t* hit) {
    *hit = 0;
    *status = PICK_STATUS_DRAWN;
    return 0;
}
}  // namespace

#define PICK_HANDLER_PENDING(name)                                                             \
    std::int32_t name(const entity_tag*, double[3], std::int32_t* status, std::int32_t* hit) { \
        return nothing_drawn(status, hit);                                                     \
    }
PICK_HANDLER_PENDING(pick_class_placed_definition)
PICK_HANDLER_PENDING(pick_class_13)
PICK_HANDLER_PENDING(pick_class_14)
PICK_HANDLER_PENDING(pick_class_35)
PICK_HANDLER_PENDING(pick_class_45)
PICK_HANDLER_PENDING(pick_class_46)
PICK_HANDLER_PENDING(pick_class_52)
PICK_HANDLER_PENDING(pick_subdispatch_a)
PICK_HANDLER_PENDING(pick_class_88)
PICK_HANDLER_PENDING(pick_class_90)
PICK_HANDLER_PENDING(pick_class_98)
PICK_HANDLER_PENDING(pick_class_99)
#undef PICK_HANDLER_PENDING
