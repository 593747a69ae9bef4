// Host hooks: the fixed answers that callers go on with, the mode word, and the field helper.
#include "runtime/hooks.h"

#include <gtest/gtest.h>

#include <string>

// Null stands in for arguments the stubs do not read. A stub that starts to read one of them has
// to change these calls too.
TEST(Hooks, AnswersTheCallersRelyOn) {
    EXPECT_EQ(interrupt_pending(), 0);
    const std::int32_t three = 3, flag = 1;
    EXPECT_EQ(list_choice_hook(nullptr, nullptr, &three, &flag, &flag), 0);
    std::int32_t out = -1;
    EXPECT_EQ(list_prompt_stub_b(nullptr, nullptr, &three, &flag, &out), 0);
    EXPECT_EQ(list_prompt_stub_c(nullptr, nullptr, &three, &flag, &out), 0);
    EXPECT_EQ(
        list_prompt_stub_a(nullptr, nullptr, &three, nullptr, nullptr, nullptr, nullptr, nullptr),
        0);
    // The number is written out instead of using DEVICE_HANDLE_ANSWER, so a change of the constant
    // fails here.
    EXPECT_EQ(device_handle_stub_a(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              357);
    EXPECT_EQ(device_handle_stub_b(nullptr, nullptr, nullptr), 357);
    EXPECT_EQ(device_handle_stub_c(nullptr, nullptr, nullptr), 357);
    EXPECT_EQ(device_handle_stub_d(nullptr, nullptr, nullptr), 357);
    std::int32_t shown = 0;  // the callers set the flag to 0 and go on with what the hook left
    item_flag_query_hook(nullptr, &shown);
    EXPECT_EQ(shown, 0);
    const int value = 5;
    // Compares addresses, not the values behind them.
    EXPECT_EQ(return_first_arg(&value, nullptr), &value);
}

// The rows take both neighbours of 2, the starting word 0 and the negative -2.
TEST(Hooks, SecondaryModeAnswersTwoOnlyForTwo) {
    struct {
        std::int32_t word;
        std::int32_t answer;
    } const cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 1}, {-2, 1}};
    for (const auto& c : cases) {
        // The word is shared by the whole process and stays at -2 after the last row, so a later
        // test that depends on the mode must set its own.
        secondary_mode_word_set(c.word);
        EXPECT_EQ(secondary_mode_get(), c.answer) << c.word;
    }
}

// The first thirteen rows repeat the table in hooks.cpp, so a changed width must be changed here
// as well. The other seven are kinds without a row: gaps such as 2 and 9, and -5 and 17 beyond
// either end.
TEST(Hooks, StatusWidthsByKind) {
    struct {
        std::int32_t kind;
        std::int32_t width;
    } const cases[] = {{-4, 30}, {-3, 14}, {1, 40}, {3, 19},  {4, 25}, {5, 44}, {7, 12},
                       {8, 19},  {10, 31}, {13, 1}, {14, 17}, {15, 2}, {16, 5}, {0, 0},
                       {2, 0},   {6, 0},   {-1, 0}, {17, 0},  {-5, 0}, {9, 0}};
    for (const auto& c : cases) EXPECT_EQ(status_width_for_kind(&c.kind), c.width) << c.kind;
}

// The rows cover a text shorter than the field, one that is cut, an empty one and a field of width
// 0.
TEST(Hooks, CountedTextIntoABlankFilledField) {
    struct {
        const char* text;
        std::int32_t width;
        const char* field;
    } const cases[] = {{"abc", 6, "abc   "}, {"abcdef", 4, "abcd"}, {"", 3, "   "}, {"xy", 0, ""}};
    for (const auto& c : cases) {
        counted_string text{};
        counted_set(text, c.text);
        // Eight marks are more than the widest field of 6, so each row leaves some behind the
        // field.
        std::string field(8, '#');
        counted_to_field(&text, &c.width, field.data());
        EXPECT_EQ(field.substr(0, static_cast<std::size_t>(c.width)), c.field) << c.text;
        // Marks behind the field must survive: with width 4 the last four are still there, which
        // shows that neither blanks, text nor a terminator went past the width.
        EXPECT_EQ(field.substr(static_cast<std::size_t>(c.width)),
                  std::string(8 - static_cast<std::size_t>(c.width), '#'))
            << c.text;
    }
}
