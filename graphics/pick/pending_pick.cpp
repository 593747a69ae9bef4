// Picking until it is built: the conic test hits nothing, no pick mode records segments and no
// range key is current.
#include "graphics/pick/pick.h"

std::int32_t pick_test_conic(const std::int32_t*, const double*, double point_out[3],
                             std::int32_t* hit_out) {
    point_out[0] = point_out[1] = point_out[2] = 0.0;
    *hit_out = 0;
    return 0;
}
std::int32_t pick_segment_recording() {
    return 0;
}
std::uint32_t pick_range_key_get() {
    return 0;
}
