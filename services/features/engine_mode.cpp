// The engine's mode value and the one value it keeps saved.
#include "services/features/engine_mode.h"

namespace {

// The stack is one deep: from 0, setting 5 and then 7 leaves value 7 and saved 5, and the 0 is
// lost.
struct EngineModeState {
    std::int32_t value = 0;
    std::int32_t saved = 0;
};
constinit EngineModeState engine_mode_state;

}  // namespace

std::int32_t mode_value_op(std::int32_t operation, std::int32_t value) {
    EngineModeState& s = engine_mode_state;
    switch (operation) {
        case MODE_VALUE_SET:
            s.saved = s.value;
            s.value = value;
            return s.value;
        case MODE_VALUE_SAVED:
            return s.saved;
        case MODE_VALUE_RESTORE:
            // The saved value stays, so a second restore gives the same result.
            s.value = s.saved;
            return s.value;
        default:
            return s.value;
    }
}
