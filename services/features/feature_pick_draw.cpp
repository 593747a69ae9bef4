// The feature classes as picking draws them (feature_pick_draw.h): their records carry no geometry
// of their own to draw, so nothing shows and every result is set.
#include "services/features/feature_pick_draw.h"

namespace {
std::int32_t nothing_shown(double point[3], std::int32_t* status, std::int32_t* hit) {
    *hit = 0;
    *status = 0;
    point[0] = point[1] = point[2] = 0.0;
    return 0;
}
}  // namespace

std::int32_t feature_pick_draw_rerun(const entity_tag*, double point[3], std::int32_t* status,
                                     std::int32_t* hit) {
    return nothing_shown(point, status, hit);
}
std::int32_t feature_pick_draw_rerun_b(const entity_tag*, double point[3], std::int32_t* status,
                                       std::int32_t* hit) {
    return nothing_shown(point, status, hit);
}
std::int32_t feature_pick_draw_record(const entity_tag*, double point[3], std::int32_t* status,
                                      std::int32_t* hit) {
    return nothing_shown(point, status, hit);
}
std::int32_t feature_pick_draw_list(const entity_tag*, double point[3], std::int32_t* status,
                                    std::int32_t* hit) {
    return nothing_shown(point, status, hit);
}
