// The primitive state machine's poll for an interrupt. The frame's interrupt hook is stood in for
// here: it counts the times it is asked and answers as the test says (the library's own answer
// otherwise, found past this definition).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cassert>
#include <vector>

#include "graphics/display/display.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/primitive.h"
#include "runtime/hooks.h"
#include "services/kernel/kernel.h"

// Sends identical line items through the kernel's segment output and checks on which one the state
// machine asks for an interrupt. The definition below answers in the library's place, driven by
// these two variables, which the fixture resets before each test. A yes must come back as a stop
// reply from the item that asked, with the outcome in the status word.
static std::int32_t interrupt_asked = 0;
static bool interrupt_answer_yes = false;
std::int32_t interrupt_pending() {
    using Hook = std::int32_t (*)();
    // Looked up once, by mangled name: a change to the hook's signature changes that name and the
    // lookup returns null.
    static const Hook library_hook =
        reinterpret_cast<Hook>(dlsym(RTLD_NEXT, "_Z17interrupt_pendingv"));
    assert(library_hook != nullptr && "the core library defines the hook");
    ++interrupt_asked;
    return interrupt_answer_yes ? 1 : library_hook();
}

namespace {

std::int32_t hook_reason_seen = 0;
std::int32_t on_interrupt(std::int32_t, std::int32_t, display_pass_state* state) {
    hook_reason_seen = state->hook_reason;
    // This value is expected back as the display status word.
    return 4005;
}

std::int32_t put_line() {
    // Six doubles, not two points, because this line type counts its geometry in doubles; with no
    // tags the tag pointer may be null.
    std::int32_t type = FACET_SEGMENT_POLYGON, tags = 0, doubles = 6, words = 4, reply = 0;
    double geometry[6] = {0, 0, 0, 1, 0, 0};
    std::int32_t descriptors[4] = {1, FACET_LINE_SEGMENT, 1, 1006};
    kernel_segment_put(&type, &tags, nullptr, &doubles, geometry, &words, descriptors, &reply);
    return reply;
}

class PrimitivePoll : public testing::Test {
protected:
    void SetUp() override {
        (void)display_test::displayed_entity(70);
        primitive_callbacks_install();
        interrupt_asked = 0;
        interrupt_answer_yes = false;
    }
    void TearDown() override { free_display_state(); }
};

TEST_F(PrimitivePoll, TheFiftiethItemAsksAndAYesStopsTheOutput) {
    struct Case {
        display_callback interrupt_hook;
        std::int32_t status, reason;
    };
    // Without a hook the status word becomes -1 and the seen reason stays 0.
    for (const Case& c : {Case{nullptr, -1, 0}, Case{on_interrupt, 4005, 2}}) {
        hook_reason_seen = 0;
        interrupt_asked = 0;
        const display_callback_record record = {{nullptr, nullptr, nullptr, c.interrupt_hook},
                                                {0, 0, 0, 0}};
        new_display_state(PASS_DRAW, &record, 0);
        interrupt_answer_yes = true;
        // Yes is already the answer here, so an early ask would stop an item and fail the loop.
        for (int k = 1; k < PRIMITIVE_POLL_INTERVAL; ++k) ASSERT_EQ(put_line(), 0) << k;
        EXPECT_EQ(interrupt_asked, 0);
        EXPECT_EQ(put_line(), DISPLAY_REPLY_STOP);
        EXPECT_EQ(interrupt_asked, 1);
        EXPECT_EQ(display_status_word_get(), c.status);
        EXPECT_EQ(hook_reason_seen, c.reason);
        free_display_state();
    }
}

TEST_F(PrimitivePoll, ItemsUnderAnOperationThatForbidsPollingNeverAsk) {
    interrupt_answer_yes = true;
    display_operation_code_set(20);
    new_display_state(PASS_DRAW, nullptr, 0);
    for (int k = 0; k < 120; ++k) ASSERT_EQ(put_line(), 0) << k;
    EXPECT_EQ(interrupt_asked, 0);
    // Outside the range the count goes on where it stood.
    display_operation_code_set(27);
    // Shows the 120 items were not counted: at an interval of 50 they would leave 20, and the stop
    // would come at the 30th item here.
    for (int k = 0; k < PRIMITIVE_POLL_INTERVAL - 1; ++k) ASSERT_EQ(put_line(), 0);
    EXPECT_EQ(put_line(), DISPLAY_REPLY_STOP);
}

}  // namespace
