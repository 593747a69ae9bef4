// The links of model objects until the feature modules that make them keep them by handle: no
// object has a link of either kind yet.
#include "services/shared/model_links.h"

void link_count_c(const std::uint32_t*, std::int32_t* count_out) {
    *count_out = 0;
}
void link_item_c(const std::uint32_t*, const std::int32_t*, std::uint32_t* item_out) {
    *item_out = 0;
}
void link_count_d(const std::uint32_t*, std::int32_t* count_out) {
    *count_out = 0;
}
void link_item_d(const std::uint32_t*, const std::int32_t*, std::uint32_t* item_out) {
    *item_out = 0;
}
