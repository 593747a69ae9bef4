// The stored mode value of the solid-feature engine as a one-slot stack, and the rotation of a
// tag list that moves the saved value from its head to the second place.
#pragma once

#include <cstdint>

std::int32_t mode_stack_get();
void mode_stack_set(std::int32_t value);
std::int32_t mode_stack_saved();
std::int32_t mode_stack_restore();
// A status other than 2 is answered as it is. With status 2 the saved mode value is looked up in
// the tag list from position 1: its position is answered (0 when absent); when it stands first it
// moves to the second place (a list of one item stays as it is).
std::int32_t mode_list_rotate(std::int32_t list, std::int32_t status);
// The module's own stored integer: operation 1 stores *value, any other reads it into *value.
void mode_value_access(std::int32_t operation, std::int32_t* value);
