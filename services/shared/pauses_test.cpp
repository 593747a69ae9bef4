// The pause of paced motion runs: a replacement takes the milliseconds asked in place of the
// sleep, and removing it gives the sleep back (a pause of 0 returns at once).
#include "services/shared/pauses.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::int32_t>& asked() {
    static std::vector<std::int32_t> values;
    return values;
}

TEST(Pauses, AReplacementTakesThePauseInsteadOfTheSleep) {
    asked().clear();
    EXPECT_EQ(pause_replacement_set([](std::int32_t ms) { asked().push_back(ms); }), nullptr);
    for (const std::int32_t ms : {100, 900, 0}) pause_for(&ms);
    EXPECT_EQ(asked(), (std::vector<std::int32_t>{100, 900, 0}));
    EXPECT_NE(pause_replacement_set(nullptr), nullptr);
    const std::int32_t none = 0;
    pause_for(&none);
    EXPECT_EQ(asked().size(), 3u);
}

}  // namespace
