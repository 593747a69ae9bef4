// The stored mode value: the engine keeps it, the nodes read and rotate by it.
#include "model/nodes/mode_values.h"

#include "kernel_if/kernel_wrappers.h"
#include "services/features/engine_mode.h"

namespace {

constexpr std::int32_t ROTATE_STATUS = 2;  // the status that asks for the rotation
constexpr std::int32_t MODE_ACCESS_STORE = 1;

// This integer belongs to mode_value_access alone. The mode_stack functions keep nothing here and
// pass every call on to mode_value_op.
struct ModeValuesState {
    std::int32_t stored = 0;
};
constinit ModeValuesState mode_values_state;

}  // namespace

std::int32_t mode_stack_get() {
    return mode_value_op(MODE_VALUE_GET);
}
void mode_stack_set(std::int32_t value) {
    (void)mode_value_op(MODE_VALUE_SET, value);
}
std::int32_t mode_stack_saved() {
    return mode_value_op(MODE_VALUE_SAVED);
}
std::int32_t mode_stack_restore() {
    return mode_value_op(MODE_VALUE_RESTORE);
}

// The answer is the place where the saved value stood before any move. With status 2 and S saved,
// the list S, A, B becomes A, S, B and the answer is 1; A, B, S stays as it is and answers 3.
std::int32_t mode_list_rotate(std::int32_t list, std::int32_t status) {
    if (status != ROTATE_STATUS) return status;
    const std::int32_t saved = mode_stack_saved();
    std::int32_t position = 0, length = 0;
    (void)kernel_list_tags_find_checked(list, saved, 1, &position);
    if (position != 1) return position;
    (void)kernel_list_length_checked(list, &length);
    // A list of one has no second place to move to.
    if (length < 2) return position;
    (void)kernel_list_remove_checked(list, 1, 1);
    (void)kernel_list_tags_add_checked(list, 2, 1, &saved);
    return position;
}

void mode_value_access(std::int32_t operation, std::int32_t* value) {
    if (operation == MODE_ACCESS_STORE)
        mode_values_state.stored = *value;
    else
        *value = mode_values_state.stored;
}
