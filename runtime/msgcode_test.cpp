// The message-code registry: which block answers for a code, the built-in codes, and the texts
// of codes and file statuses.
#include "runtime/msgcode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// No pair exists for 620002, so a code inside the block can still have no text. The table needs
// static storage because the registry keeps the pointer, not a copy.
constexpr message_table attachment_texts[] = {
    {620001, "Attachment not found"},
    {620003, "Attachment key in use"},
    {0, nullptr},
};
// Shares 620003 with the table above and adds 620004, so one code shows which block is asked first
// and the other shows the search moving on.
constexpr message_table second_texts[] = {
    {620003, "Second block's text"},
    {620004, "Only the second block knows this"},
    {0, nullptr},
};
// The lookup tests for code 0 before it compares, so even a search for 0 returns null and not this
// text.
constexpr message_table empty_table[] = {{0, "never read"}};

// A block with this routine still holds its codes for message_range_first, although it never
// supplies a text.
const char* refuses_everything(message_code, const void*) {
    return nullptr;
}

// A running total: compare it with an earlier reading, not with a fixed number.
std::int32_t warnings() {
    std::int32_t warning_total = 0, errors = 0, generic = 0;
    error_counts(&warning_total, &errors, &generic);
    return warning_total;
}
}  // namespace

TEST(MessageRegistry, BuiltInCodesComeOnlyFromTheBuiltInTable) {
    // A block that claims every code from 1 on, answering for each.
    message_range_register(
        1, 100000, [](message_code, const void*) { return "block"; }, nullptr);
    EXPECT_STREQ(message_text_for_code(66), "Unwinding to the previous guard");
    EXPECT_STREQ(message_text_for_code(65), "Error (its report above gives the details)");
    EXPECT_STREQ(message_text_for_code(2), "Interrupt signal");
    // A built-in code without a text does not fall through to the blocks, so the block above is
    // not asked.
    EXPECT_EQ(message_text_for_code(40), nullptr);  // built in, without a text
    EXPECT_STREQ(message_text_for_code(67), "block");
    // 0 means that no registered block is named; built-in codes return before the search.
    EXPECT_EQ(message_range_first(66), 0);
    EXPECT_EQ(message_range_first(67), 1);
}

TEST(MessageRegistry, TheFirstBlockThatGivesATextWins) {
    message_range_register(620000, 5000, message_table_lookup, attachment_texts);
    // Overlapping blocks are accepted; both stay registered and are asked in order of
    // registration.
    message_range_register(620000, 5000, message_table_lookup, second_texts);
    struct Case {
        message_code code;
        const char* text;
    };
    const Case cases[] = {
        {620001, "Attachment not found"},
        {620003, "Attachment key in use"},             // both know it: the first registered
        {620004, "Only the second block knows this"},  // the first gives null: the next is asked
        {620002, nullptr},
        {625000, nullptr},  // one past the block
        {619999, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.text == nullptr)
            EXPECT_EQ(message_text_for_code(c.code), nullptr);
        else
            EXPECT_STREQ(message_text_for_code(c.code), c.text);
    }
}

TEST(MessageRegistry, RangeFirstNamesTheFirstBlockHoldingTheCode) {
    // Needs a registry in which no earlier registration covers 620003, since entries are never
    // removed.
    EXPECT_EQ(message_range_first(620003), 0);
    message_range_register(620000, 5000, refuses_everything, nullptr);
    EXPECT_EQ(message_range_first(620003), 620000);
    EXPECT_EQ(message_range_first(620000), 620000);
    // The last code of the block: 620000 + 5000 - 1.
    EXPECT_EQ(message_range_first(624999), 620000);
    EXPECT_EQ(message_range_first(625000), 0);
    EXPECT_EQ(message_text_for_code(620003), nullptr);
}

TEST(MessageRegistry, ManyRegistrationsKeepEveryEntryInOrder) {
    // Static because the registry keeps these table pointers after the test returns, and any later
    // search may follow them.
    static char texts[100][16];
    static message_table tables[100][2];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(texts[i], sizeof texts[i], "block %d", i);
        tables[i][0] = {1000000 + i * 10, texts[i]};
        tables[i][1] = {0, nullptr};
        EXPECT_EQ(message_range_register(1000000 + i * 10, 10, message_table_lookup, tables[i]),
                  tables[i]);
    }
    // Checked only after all the registrations, so the entries have been through registry_grow,
    // whose capacity doubles from 16.
    for (int i = 0; i < 100; ++i) {
        EXPECT_STREQ(message_text_for_code(1000000 + i * 10), texts[i]);
        // The last code of each block has no text but still belongs to it: for i = 3, 1000039
        // gives 1000030.
        EXPECT_EQ(message_range_first(1000000 + i * 10 + 9), 1000000 + i * 10);
    }
}

TEST(MessageRegistry, ABlockOfMoreThan5000CodesIsRegisteredWithAWarning) {
    const std::int32_t before = warnings();
    // The limit itself is allowed: 5000 codes give no warning, 5001 give one.
    message_range_register(1400000, 5000, message_table_lookup, attachment_texts);
    EXPECT_EQ(warnings(), before);
    message_range_register(
        2000000, 5001, [](message_code, const void*) { return "wide"; }, nullptr);
    EXPECT_EQ(warnings(), before + 1);
    // The last code of the wide block, 2000000 + 5001 - 1, answers, so the warning does not
    // shorten the block.
    EXPECT_STREQ(message_text_for_code(2005000), "wide");
}

TEST(MessageRegistry, ZeroAndNegativeCodesAreLookedUpInTheBlocks) {
    EXPECT_EQ(message_text_for_code(0), nullptr);
    message_range_register(
        -10, 11, [](message_code, const void*) { return "low"; }, nullptr);
    // The block runs from -10 for 11 codes, so 0 is its last.
    EXPECT_STREQ(message_text_for_code(0), "low");
    EXPECT_STREQ(message_text_for_code(-10), "low");
    EXPECT_EQ(message_text_for_code(-11), nullptr);
}

TEST(MessageTable, LookupStopsAtTheEndPair) {
    EXPECT_EQ(message_table_lookup(0, empty_table), nullptr);
    EXPECT_EQ(message_table_lookup(620001, empty_table), nullptr);
    EXPECT_STREQ(message_table_lookup(620003, attachment_texts), "Attachment key in use");
    EXPECT_EQ(message_table_lookup(620004, attachment_texts), nullptr);
    EXPECT_EQ(message_table_lookup(620001, nullptr), nullptr);
}

TEST(MessageCodes, ErrorCodeTextGivesTheRegisteredTextCutTo132) {
    static const std::string long_text(200, 'x');
    static const message_table texts[] = {
        {1050001, "Container not found"},
        {1050002, long_text.c_str()},
        {0, nullptr},
    };
    static const message_table file_texts[] = {{1020023, "End of file"}, {0, nullptr}};
    message_range_register(1050000, 5000, message_table_lookup, texts);
    message_range_register(1020000, 5000, message_table_lookup, file_texts);
    struct Case {
        std::int32_t code;
        std::int32_t result;
        std::string text;
    };
    // -23 is looked up as 1020000 + 23. -24 has no text there, yet still returns 0 with the status
    // line. The lowest status would give 2148503648, above INT32_MAX, so it skips the lookup.
    const Case cases[] = {
        {1050001, 0, "Container not found"},
        {1050002, 0, std::string(132, 'x')},
        {1050003, 1, "Error with message code 1050003"},
        {-23, 0, "End of file"},
        {-24, 0, "File status -24"},
        {-2147483647 - 1, 0, "File status -2147483648"},
        {66, 0, "Unwinding to the previous guard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Eight spare bytes past the promised size, filled with a marker to reveal an overrun.
        char text[CODE_TEXT_SIZE + 8];
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(error_code_text(c.code, text), c.result);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(text[CODE_TEXT_SIZE], '#');  // nothing written past the buffer
    }
}
