// The level selection of the views: which of the 256 levels are shown and which may be picked.
// A batch run keeps one selection per mode for every view.
#include <algorithm>
#include <cassert>

#include "runtime/counted.h"
#include "services/shared/model_services.h"

namespace {
constexpr std::int32_t LEVEL_MODES = 2;  // 1 shown, 2 picked
struct LevelSelection {
    bool chosen[LEVEL_MODES] = {false, false};  // a selection was made in the mode
    std::int32_t bits[LEVEL_MODES][LEVEL_SELECTION_WORDS] = {};
};
constinit LevelSelection level_selection;
}  // namespace

void level_selection_set(const std::int32_t bits[LEVEL_SELECTION_WORDS], std::int32_t,
                         std::int32_t mode) {
    assert(mode >= 1 && mode <= LEVEL_MODES && "the callers' modes are 1 and 2");
    std::copy(bits, bits + LEVEL_SELECTION_WORDS, level_selection.bits[mode - 1]);
    level_selection.chosen[mode - 1] = true;
}

std::int32_t level_is_selected(std::int32_t level, std::int32_t mode) {
    if (level < 1 || level > LEVEL_SELECTION_COUNT || mode < 1 || mode > LEVEL_MODES) return 0;
    if (!level_selection.chosen[mode - 1]) return 1;
    const std::int32_t bit = level - 1;
    return bit_test(level_selection.bits[mode - 1], &bit);
}
