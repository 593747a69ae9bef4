// The stored mode value as a one-slot stack, and the rotation of a tag list by the saved value on
// the real kernel's lists: other statuses answered as they are, the position of the saved value,
// and its move from the head to the second place.
#include "model/nodes/mode_values.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

using tags = std::vector<std::int32_t>;

class ModeValues : public testing::Test {
protected:
    void SetUp() override { (void)mem_init(mem_error_report); }  // false when already up
    static std::int32_t list_of(const tags& items) {
        std::int32_t list = 0, error = 0;
        const std::int32_t kind = KERNEL_LIST_TAGS, at_end = 0;
        kernel_entry_060(&kind, &list, &error);
        const auto count = static_cast<std::int32_t>(items.size());
        if (count > 0) kernel_entry_206(&list, &at_end, &count, items.data(), &error);
        EXPECT_EQ(error, 0);
        return list;
    }
    static tags read(std::int32_t list) {
        std::int32_t count = 0, error = 0;
        kernel_entry_025(&list, &count, &error);
        tags items(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        if (count > 0) kernel_entry_125(&list, &first, &count, items.data(), &error);
        EXPECT_EQ(error, 0);
        return items;
    }
};

TEST_F(ModeValues, TheModeValueIsAOneSlotStack) {
    mode_stack_set(5);
    mode_stack_set(7);
    EXPECT_EQ(mode_stack_get(), 7);
    EXPECT_EQ(mode_stack_saved(), 5);
    EXPECT_EQ(mode_stack_restore(), 5);
    EXPECT_EQ(mode_stack_get(), 5);

    std::int32_t value = 12;
    mode_value_access(1, &value);
    value = 0;
    mode_value_access(0, &value);
    EXPECT_EQ(value, 12);
}

TEST_F(ModeValues, TheSavedValueMovesFromTheHeadOfAListToTheSecondPlace) {
    // Tags the kernel never made: the list only compares them.
    constexpr std::int32_t S = 901, A = 902, B = 903;
    mode_stack_set(S);
    mode_stack_set(S + 100);  // S is now the saved value
    ASSERT_EQ(mode_stack_saved(), S);
    struct Case {
        const char* name;
        tags before;
        std::int32_t status, answer;
        tags after;
    };
    const Case cases[] = {
        {"another status: as it is", {S, A, B}, 1, 1, {S, A, B}},
        {"first: moved to second", {S, A, B}, 2, 1, {A, S, B}},
        {"third: its position", {A, B, S}, 2, 3, {A, B, S}},
        {"absent: 0", {A, B}, 2, 0, {A, B}},
        {"alone: stays", {S}, 2, 1, {S}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t list = list_of(c.before);
        EXPECT_EQ(mode_list_rotate(list, c.status), c.answer);
        EXPECT_EQ(read(list), c.after);
    }
}

}  // namespace
