// Options, the context of the last failed call, and the kernel's texts for its codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::KernelTest;

class KernelContext : public KernelTest {};

// Callers save an option, set it for an operation and put the saved state back.
TEST_F(KernelContext, OptionsAreSavedSetAndRestored) {
    for (const std::int32_t option : {7, 16, 18}) {
        // The outputs start at -1, so a getter that wrote nothing could not pass for one that
        // answered 0.
        std::int32_t state = -1, error = -1;
        double value = -1;
        kernel_entry_179(&option, &state, &value, &error);
        ASSERT_EQ(error, KERNEL_OK);
        // Expects the option to be off on entry. The state lives as long as the process, which is
        // why each pass ends by switching its option off again.
        EXPECT_EQ(state, 0);
        EXPECT_EQ(value, 0.0);
        const std::int32_t on = 1;
        const double tolerance = 0.25;
        kernel_entry_226(&option, &on, &tolerance, &error);
        kernel_entry_179(&option, &state, &value, &error);
        EXPECT_EQ(state, 1);
        EXPECT_EQ(value, 0.25);
        const std::int32_t off = 0;
        const double none = 0;
        kernel_entry_226(&option, &off, &none, &error);
        kernel_entry_179(&option, &state, &value, &error);
        EXPECT_EQ(state, 0);
    }
    // 8 is not among the options, and 2 is neither off nor on, so each refusal has a cause of its
    // own.
    const std::int32_t unknown = 8, two = 2, seven = 7;
    const double value = 0;
    std::int32_t state = -7, error = 0;
    double out = -7;
    kernel_entry_179(&unknown, &state, &out, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    // Still -7: the refused getter left the output alone.
    EXPECT_EQ(state, -7);
    kernel_entry_226(&seven, &two, &value, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
}

struct Context {
    std::int32_t number;
    std::string text;
};
// Asks for one key that is expected to succeed. The buffer is filled with 'x' first, so the check
// of length against strlen depends on the NUL that the call itself writes. Its 300 characters
// cover the largest answer, 256.
Context context(std::int32_t key) {
    Context out{-99, {}};
    char text[300];
    std::memset(text, 'x', sizeof text);
    std::int32_t length = -1, error = -1;
    kernel_entry_180(&key, &out.number, text, &length, &error);
    EXPECT_EQ(error, KERNEL_OK) << key;
    EXPECT_EQ(length, static_cast<std::int32_t>(std::strlen(text))) << key;
    out.text = text;
    return out;
}

// The context tells the routine and the code of the last failure, and asking for it is not a
// failure that replaces it.
TEST_F(KernelContext, TheLastFailureIsKept) {
    // A tag that names no object, used to cause a failure with a known routine and code.
    const std::int32_t dead = 999999;
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&dead, &count, &error);
    ASSERT_EQ(error, KERNEL_BAD_TAG);
    const std::int32_t ok_kind = KERNEL_LIST_INTS;
    std::int32_t list = 0;
    kernel_entry_060(&ok_kind, &list, &error);  // a success leaves the context alone
    // Several queries follow one another on purpose: each would spoil the next if asking replaced
    // the context.
    EXPECT_EQ(context(KERNEL_CONTEXT_ROUTINE).text, "kernel_entry_025");
    EXPECT_EQ(context(KERNEL_CONTEXT_ROUTINE).number, KERNEL_BAD_TAG);
    EXPECT_EQ(context(KERNEL_CONTEXT_NAME).text, "bad tag");
    EXPECT_EQ(context(KERNEL_CONTEXT_TEXT).text, "the tag names no live kernel object");
    for (const std::int32_t key : {KERNEL_CONTEXT_ARGUMENT, 13105, 13106, 13107})
        EXPECT_EQ(context(key).number, -1) << key;
    // This text belongs to the key itself, so it does not depend on the bad tag above.
    EXPECT_EQ(context(KERNEL_ANSWER_FAILED).text, "the operation failed");

    // One past 13107, the last of the keys answered with an empty text.
    const std::int32_t bad_key = 13108;
    std::int32_t number = -7, length = -7;
    // Eight characters are enough only because a refused key writes no text.
    char text[8] = "keep";
    kernel_entry_180(&bad_key, &number, text, &length, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(number, -7);
    EXPECT_STREQ(text, "keep");
    // The refused query has not taken the place of the earlier failure either.
    EXPECT_EQ(context(KERNEL_CONTEXT_ROUTINE).text, "kernel_entry_025");
}

TEST_F(KernelContext, MessageTextsUnderTwoKeys) {
    struct Case {
        const char* key;
        std::int32_t status;
        const char* text;
    };
    // 4711 has no row in the table and gets the fallback name. "other" is no known key, so even
    // KERNEL_OK, which has texts, gives an empty one.
    const Case cases[] = {
        {KERNEL_MESSAGE_NAME, KERNEL_DAMAGED_DATA, "damaged data"},
        {KERNEL_MESSAGE_TEXT, KERNEL_DAMAGED_DATA, "stored kernel data fail their checks"},
        {KERNEL_MESSAGE_NAME, 4711, "unknown code"},
        {"other", KERNEL_OK, ""},
    };
    for (const Case& c : cases) {
        char text[300];
        std::int32_t length = -1;
        kernel_message_text_get(c.key, &length, text, &c.status);
        EXPECT_STREQ(text, c.text) << c.key << " " << c.status;
        // The length leaves out the NUL: 12 for "damaged data".
        EXPECT_EQ(length, static_cast<std::int32_t>(std::strlen(c.text)));
    }
}

}  // namespace
