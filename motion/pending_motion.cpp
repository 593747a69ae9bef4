// The motion interpreter until it is built: no class-109 list holds entities yet.
#include "motion/motion.h"

void class109_list_item_get(const std::uint32_t*, const std::int32_t*, const std::int32_t*,
                            std::uint32_t* entity_out, std::int32_t*) {
    *entity_out = 0;
}
