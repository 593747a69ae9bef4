// The regeneration of groups until group copies are built: nothing is replaced and nothing fails.
#include "model/nodes/group_regeneration.h"

void groups_replace_then_regenerate(std::int32_t, const std::int32_t*, std::int32_t* status) {
    *status = 0;
}
