// The picks of the creation in progress (picked_inputs.h).
#include "model/features/picked_inputs.h"

namespace {

struct PendingPicks {
    std::int32_t profile_list = 0;    // one list: a length up to its first entity
    std::int32_t profile_list_a = 0;  // two lists: the profile's point ...
    std::int32_t profile_list_b = 0;  // ... and the length up to this one's first entity
    std::int32_t curve_value = 0;     // the kernel entity the direction is taken along
};
constinit PendingPicks pending_picks;

}  // namespace

std::int32_t pending_profile_list() {
    return pending_picks.profile_list;
}
std::int32_t pending_profile_list_a() {
    return pending_picks.profile_list_a;
}
std::int32_t pending_profile_list_b() {
    return pending_picks.profile_list_b;
}
std::int32_t pending_curve_value() {
    return pending_picks.curve_value;
}
void pending_profile_list_set(std::int32_t list) {
    pending_picks.profile_list = list;
}
void pending_profile_lists_ab_set(std::int32_t list_a, std::int32_t list_b) {
    pending_picks.profile_list_a = list_a;
    pending_picks.profile_list_b = list_b;
}
void pending_curve_value_set(std::int32_t entity) {
    pending_picks.curve_value = entity;
}
