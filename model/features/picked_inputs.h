// What the user picked for the creation in progress, as the creation handlers read it: kernel
// int lists of links to the picked entities (0 when nothing was picked). One list gives a length
// up to its first entity; two lists, the profile's point on the first list's entity and the
// length up to the second's. The picked direction is a kernel entity whose geometry gives it.
// The handlers read these and do not clear them; a batch run never picks.
#pragma once

#include <cstdint>

std::int32_t pending_profile_list();
std::int32_t pending_profile_list_a();
std::int32_t pending_profile_list_b();
std::int32_t pending_curve_value();
void pending_profile_list_set(std::int32_t list);
void pending_profile_lists_ab_set(std::int32_t list_a, std::int32_t list_b);
void pending_curve_value_set(std::int32_t entity);
