// The class-51 hit test until the motion display is built: a motion run shows nothing.
#include "graphics/pick/pick.h"

std::int32_t motion_entity_hit_test(const entity_tag*, double[3], std::int32_t* status,
                                    std::int32_t* hit) {
    *hit = 0;
    *status = 0;
    return 0;
}
