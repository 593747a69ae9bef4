// The selection of a group by its number in the current model, copying another model's group
// into it when the model has none of that number (group_copies.cpp).
#pragma once

#include <cstdint>

// Makes the group of the number current in the current model: its numbered item when the model
// has one; otherwise the number's kernel attributes are released and the group (another model's)
// is copied into the current model, the copy becoming current. While the copy runs the session's
// start list holds only the group's numbered item; the former list is put back on every path.
// *status 0 or the copy's status.
struct group_select_request {
    std::int32_t number;
    std::int32_t* status;
};
void model_group_select_or_copy(const group_select_request& request);
