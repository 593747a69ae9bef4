// The feature items of list members as a batch run sees them: no member is picked or marked by a
// user, so none stands for a feature item, and an item has neither state nor value.
#include "services/features/member_marks.h"

void list_member_item_get(std::uint32_t, std::int32_t* item_out) {
    *item_out = 0;
}
void list_member_state_get(std::int32_t, std::int32_t* state_out) {
    *state_out = 0;
}
void list_member_value_get(std::int32_t, std::uint32_t* value_out) {
    *value_out = 0;
}
