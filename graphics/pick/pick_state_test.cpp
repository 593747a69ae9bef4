// The interrupt poll weighs each drawn entity by its class and starts over at the limit; a start
// resets it and the quiet drawing kinds leave it alone.
#include "graphics/pick/pick_state.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class DrawInterruptPoll : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // The drawing kind goes back to 0 first, because under a quiet kind the reset poll would
    // return early and leave the old weight standing.
    static void reset() {
        drawing_kind_set(0);
        pick_state_get() = {};
        const std::int32_t start = POLL_RESET;
        EXPECT_EQ(draw_interrupt_poll(&start), 0);
        EXPECT_EQ(draw_interrupt_weight(), 0);
    }
    // Expects 0 from every poll, so a case that reaches the limit with the interrupt kind also
    // relies on no interrupt being pending.
    static void poll_as(std::int32_t entity_class, std::int32_t kind, std::int32_t times) {
        pick_state_get().entity_class = entity_class;
        for (std::int32_t i = 0; i < times; ++i) EXPECT_EQ(draw_interrupt_poll(&kind), 0);
    }
};

TEST_F(DrawInterruptPoll, EachClassWeighsItsShareAndTheLimitStartsOver) {
    struct weight_case {
        std::int32_t entity_class, kind, times, weight;
    };
    // The cases run in order on one counter, each starting from the weight the last one left: 125,
    // then 4 times 25 more is 225, 24 ones make 249, and a single one reaches 250 and clears it.
    const weight_case cases[] = {
        {CLASS_COMPOUND.value, POLL_SLOT, 1, 125},
        {CLASS_NESTED.value, POLL_INTERRUPT, 4, 225},
        {CLASS_PLACED_MODEL.value, POLL_SLOT, 24, 249},
        {CLASS_PLACED_MODEL.value, POLL_INTERRUPT, 1, 0},  // 250 reached: start over
        {CLASS_COMPOUND.value, POLL_INTERRUPT, 2, 0},      // exactly 250 again
        {CLASS_NESTED.value, 4, 3, 0},                     // an unknown kind weighs nothing
        {CLASS_COMPOUND.value, POLL_SLOT, 1, 125},
        {CLASS_COMPOUND.value, POLL_RESET, 1, 0},
    };
    for (const weight_case& c : cases) {
        poll_as(c.entity_class, c.kind, c.times);
        EXPECT_EQ(draw_interrupt_weight(), c.weight)
            << "class " << c.entity_class << " kind " << c.kind << " times " << c.times;
    }
}

TEST_F(DrawInterruptPoll, QuietDrawingKindsNeitherWeighNorReset) {
    poll_as(CLASS_COMPOUND.value, POLL_SLOT, 1);
    // Both ends of the quiet range and a kind inside it; three compounds would otherwise pass the
    // limit and the reset would clear the 125.
    for (const std::int32_t quiet : {16, 21, 26}) {
        drawing_kind_set(quiet);
        poll_as(CLASS_COMPOUND.value, POLL_INTERRUPT, 3);
        poll_as(CLASS_COMPOUND.value, POLL_RESET, 1);
        EXPECT_EQ(draw_interrupt_weight(), 125) << quiet;
    }
    // The kinds just outside the range weigh again, 25 each, which takes 125 to 175.
    for (const std::int32_t loud : {15, 27}) {
        drawing_kind_set(loud);
        poll_as(CLASS_NESTED.value, POLL_SLOT, 1);
    }
    EXPECT_EQ(draw_interrupt_weight(), 175);
}

}  // namespace
