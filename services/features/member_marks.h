// What the feature services know of a list entity's members: the feature item a member stands
// for, that item's state and its value (an entity, or a flag).
#pragma once

#include <cstdint>

// The feature item of a member (0 when none), its state (1 when the item is marked) and its value.
void list_member_item_get(std::uint32_t member, std::int32_t* item_out);
void list_member_state_get(std::int32_t item, std::int32_t* state_out);
void list_member_value_get(std::int32_t item, std::uint32_t* value_out);
