// Statement items and the name store: words, numbers and stored names as items with their
// delimiters, the fixed major words by format mode, macro arguments before global names, name
// definitions, and a full store that refuses and ends the run without writing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "motion/reader/reader.h"
#include "motion/reader/program_test_support.h"
#include "services/shared/motion_services.h"

namespace {

class Items : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MDDXF_HOME", MDDXF_BINARY_DIR "/home", 1);
        unsetenv("MDDXF_WORDS0");
        reader_errors_reset(READER_ERROR_LIMIT);
        (void)reader_fatal_stops_take();
        name_store_layout(200);
        reader_interpreter_mode_set(2);
        statement_reader_get()->source_kind = SOURCE_STATEMENTS;
    }
    static void line(const std::string& text, std::int32_t format_mode = 0) {
        statement_reader_get()->statement_format_mode = format_mode;
        reader_line_set(text.data(), static_cast<std::int32_t>(text.size()));
    }
    static statement_item next(std::int32_t expected) {
        statement_item_get()->expected_word_kind = expected;
        statement_next_item();
        return *statement_item_get();
    }
    static std::int32_t delimiter() { return statement_reader_get()->token_kind; }
    static std::vector<std::int32_t> errors() {
        const reader_error_list* list = reader_errors_get();
        return {list->error_numbers, list->error_numbers + list->error_count};
    }
    static void define(const char* name, std::int32_t kind, std::int32_t code, double value) {
        char padded[NAME_WIDTH];
        std::memset(padded, ' ', sizeof padded);
        std::memcpy(padded, name, std::strlen(name));
        statement_item* item = statement_item_get();
        item->item_kind = kind;
        item->item_code[0] = code;
        item->item_value = value;
        ASSERT_EQ(name_define(padded), 1);
    }
};

TEST_F(Items, WordsNumbersAndTheirDelimiters) {
    line("GOTO/1.5,-2,COPY, + ,x;");
    statement_item item = next(EXPECT_MAJOR_WORD);
    EXPECT_EQ(item.item_kind, ITEM_MAJOR_WORD);
    EXPECT_EQ(item.item_code[0], WORD_CODE_POINT);
    EXPECT_EQ(delimiter(), TOKEN_WORD_DELIMITER);
    item = next(EXPECT_ANY);
    EXPECT_EQ(item.item_kind, ITEM_NUMBER);
    EXPECT_EQ(item.item_value, 1.5);
    EXPECT_EQ(delimiter(), TOKEN_LIST_DELIMITER);
    EXPECT_EQ(next(EXPECT_ANY).item_value, -2.0);
    item = next(EXPECT_ANY);
    EXPECT_EQ(item.item_kind, ITEM_MINOR_WORD);
    EXPECT_EQ(item.item_code[0], WORD_CODE_COPY_RUN);  // mode 2
    // A sign alone fails its conversion: no item, the delimiter is still scanned.
    EXPECT_EQ(next(EXPECT_ANY).item_kind, ITEM_NONE);
    EXPECT_EQ(delimiter(), TOKEN_LIST_DELIMITER);
    EXPECT_EQ(next(EXPECT_ANY).item_kind, ITEM_NONE);  // X is no word of the vocabulary
    EXPECT_EQ(delimiter(), TOKEN_END);
    EXPECT_EQ(next(EXPECT_ANY).item_kind, ITEM_NONE);  // the end itself is no item
    EXPECT_EQ(delimiter(), TOKEN_NONE);

    reader_interpreter_mode_set(1);
    line("COPY");
    EXPECT_EQ(next(EXPECT_MINOR_WORD).item_code[0], WORD_CODE_COPY);
}

// The fixed major words, in any letter case, only in the format modes that know them; a match
// acts as if a word delimiter followed, without scanning further.
TEST_F(Items, FixedMajorWordsByFormatMode) {
    struct Case {
        const char* text;
        std::int32_t mode;
        std::int32_t code;  // 0: an ordinary word (none of the vocabulary)
    };
    const Case cases[] = {
        {"PARTNO ANY TEXT", 0, 0},
        {"PARTNO ANY TEXT", 1, WORD_CODE_FIXED_A},
        {"pprint x", 2, WORD_CODE_FIXED_B},
        {"INSERT x", 1, WORD_CODE_FIXED_C},
        {"INSERT x", 2, 0},
        {"Remark x", 2, WORD_CODE_FIXED_D},
        {"TITLE x", 1, WORD_CODE_FIXED_E},
        {"TITLE x", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.mode));
        line(c.text, c.mode);
        const statement_item item = next(EXPECT_MAJOR_WORD);
        if (c.code == 0) {
            EXPECT_EQ(item.item_kind, ITEM_NONE);
            EXPECT_EQ(delimiter(), TOKEN_WORD);  // the next word was scanned as the delimiter
            continue;
        }
        EXPECT_EQ(item.item_kind, ITEM_MAJOR_WORD);
        EXPECT_EQ(item.item_code[0], c.code);
        EXPECT_EQ(delimiter(), TOKEN_WORD_DELIMITER);
        EXPECT_EQ(statement_reader_get()->reader_column,
                  static_cast<std::int32_t>(std::strchr(c.text, ' ') - c.text));
    }
}

// Inside a macro the call's arguments come first: a number argument wins over a global name of
// the same text; an argument holding a major word is not taken where a minor word is expected,
// and the search goes on to the global names.
TEST_F(Items, MacroArgumentsBeforeGlobalNames) {
    define("ALPHA", ITEM_NUMBER, 0, 5.0);
    define("BETA", ITEM_MINOR_WORD, 3009, 0.0);
    const std::int32_t bottom = 0, words = 1 + 2 * (NAME_WORDS + 3);
    std::int32_t table = 0;
    ASSERT_EQ(name_store_alloc(&bottom, &words, &table), 1);
    *name_store_word(NAME_STORE_ARGUMENTS) = table;
    const auto argument = [&](std::int32_t at, const char* name, std::int32_t kind, double value) {
        char padded[NAME_WIDTH];
        std::memset(padded, ' ', sizeof padded);
        std::memcpy(padded, name, std::strlen(name));
        std::memcpy(name_store_word(at), padded, NAME_WIDTH);
        statement_item* item = statement_item_get();
        item->item_kind = kind;
        item->item_code[0] = static_cast<std::int32_t>(value);
        item->item_value = value;
        const std::int32_t value_at = at + NAME_WORDS;
        name_value_store(&value_at);
        ++*name_store_word(table);
    };
    argument(table + 1, "ALPHA", ITEM_NUMBER, 7.0);
    argument(table + 1 + NAME_WORDS + 3, "BETA", ITEM_MAJOR_WORD, WORD_CODE_CIRCLE);

    for (const std::int32_t source : {SOURCE_MACRO_BODY, SOURCE_FILE, SOURCE_STATEMENTS}) {
        SCOPED_TRACE(source);
        statement_reader_get()->source_kind = source;
        line("ALPHA,BETA,BETA");
        EXPECT_EQ(next(EXPECT_ANY).item_value, source == SOURCE_STATEMENTS ? 5.0 : 7.0);
        statement_item item = next(EXPECT_MINOR_WORD);
        EXPECT_EQ(item.item_kind, ITEM_MINOR_WORD);
        EXPECT_EQ(item.item_code[0], 3009);
        item = next(EXPECT_MAJOR_WORD);
        if (source == SOURCE_STATEMENTS) {
            EXPECT_EQ(item.item_kind, ITEM_NONE);  // the global minor word is not a major one
        } else {
            EXPECT_EQ(item.item_kind, ITEM_MAJOR_WORD);
            EXPECT_EQ(item.item_code[0], WORD_CODE_CIRCLE);
        }
    }
}

// A name is defined with the position of its line as a macro; defined again it is refused and
// the first definition stays. The body is skipped up to the macro end.
TEST_F(Items, NameDefinedTwiceKeepsTheFirst) {
    motion_reader_test::program_rows_set({"ALPHA = MACRO", "GOTO/1,2,3", "TERMAC", "ALPHA = MACRO",
                                          "TERMAC", "BETA = GOTO/1", "GOTO = MACRO"});
    statement_reader_get()->in_memory_position[0] = 1;
    const auto definition = [] {
        ASSERT_EQ(statement_fetch(), 0);
        ASSERT_EQ(next(EXPECT_MAJOR_WORD).item_kind == ITEM_NONE ||
                      statement_item_get()->item_kind == ITEM_MAJOR_WORD,
                  true);
        ASSERT_EQ(delimiter(), TOKEN_ASSIGNMENT);
        name_definition();
    };
    definition();
    EXPECT_EQ(errors(), std::vector<std::int32_t>{});
    EXPECT_EQ(motion_statement_get()->statement_number, 3.0);  // the body was skipped
    definition();
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_REDEFINITION});
    line("ALPHA");
    statement_reader_get()->token_length = 0;
    const std::int32_t width = ITEM_WIDTH, macros = 0;
    reader_next_token(&width);
    name_store_find(&macros);
    EXPECT_EQ(statement_item_get()->item_kind, ITEM_SOURCE_POSITION);
    EXPECT_EQ(statement_item_get()->item_code[0], 1);  // row 1, not row 4

    statement_reader_get()->in_memory_position[0] = 6;
    definition();  // a name assigned something other than a macro
    definition();  // a value for a major word
    EXPECT_EQ(errors(),
              (std::vector<std::int32_t>{READER_ERROR_REDEFINITION, READER_ERROR_NOT_A_MACRO,
                                         READER_ERROR_REDEFINITION}));
}

// A macro header whose end never comes: the statement number goes back to the header's.
TEST_F(Items, MacroWithoutEnd) {
    motion_reader_test::program_rows_set({"ALPHA = MACRO", "GOTO/1,2,3"});
    statement_reader_get()->in_memory_position[0] = 1;
    ASSERT_EQ(statement_fetch(), 0);
    (void)next(EXPECT_MAJOR_WORD);
    name_definition();
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_MACRO_WITHOUT_END});
    EXPECT_EQ(reader_errors_get()->error_statements[0], 1);
}

// A full store refuses the request with the fatal error, which stops the run once, and writes
// nothing: the store is exactly its size, so ASan sees any word written past it.
TEST_F(Items, FullStoreRefusesAndEndsTheRun) {
    const std::int32_t size = NAME_STORE_HEADER_WORDS + 2 + 2 * (NAME_WORDS + 2);  // two records
    name_store_layout(size);
    define("A", ITEM_MINOR_WORD, 1, 0.0);
    define("B", ITEM_MINOR_WORD, 2, 0.0);
    const std::vector<std::int32_t> before(name_store_word(1), name_store_word(1) + size);
    char name[NAME_WIDTH];
    std::memset(name, 'C', sizeof name);
    EXPECT_EQ(name_define(name), 0);
    const std::int32_t bottom = 0, top = NAME_STORE_FROM_TOP, one = 1, huge = 1 << 30;
    std::int32_t position = -5;
    EXPECT_EQ(name_store_alloc(&bottom, &one, &position), 0);
    EXPECT_EQ(name_store_alloc(&top, &one, &position), 0);
    EXPECT_EQ(name_store_alloc(&bottom, &huge, &position), 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(std::vector<std::int32_t>(name_store_word(1), name_store_word(1) + size), before);
    EXPECT_EQ(errors().front(), READER_ERROR_STORE_FULL);
    EXPECT_GE(reader_fatal_stops_take(), 1);
}

}  // namespace

namespace {

// The dialect of format mode 2, read in interpreter mode 1 only: words replaced, dropped,
// refused, completed by the next word or kept with the scanner put back, and the cycle flag.
TEST_F(Items, DialectWordsInFormatModeTwo) {
    reader_interpreter_mode_set(1);
    line("MOVETO/1", 2);
    statement_item item = next(EXPECT_MAJOR_WORD);
    EXPECT_EQ(item.item_kind, ITEM_MAJOR_WORD);
    EXPECT_EQ(item.item_code[0], WORD_CODE_POINT);
    EXPECT_EQ(delimiter(), TOKEN_WORD_DELIMITER);
    EXPECT_EQ(std::string(dialect_last_word()), "GOTO  ");

    line("NOP GOTO/1", 2);
    EXPECT_EQ(next(EXPECT_MAJOR_WORD).item_code[0], WORD_CODE_POINT);
    line("SPLINE/1", 2);
    EXPECT_EQ(next(EXPECT_MAJOR_WORD).item_kind, ITEM_NONE);
    EXPECT_EQ(delimiter(), TOKEN_NONE);
    line("FEED RATE/10", 2);
    EXPECT_EQ(next(EXPECT_MAJOR_WORD).item_code[0], 1009);
    EXPECT_EQ(delimiter(), TOKEN_WORD_DELIMITER);
    line("FEED/10", 2);
    EXPECT_EQ(next(EXPECT_MAJOR_WORD).item_kind, ITEM_NONE);  // kept: no word of ours
    EXPECT_EQ(delimiter(), TOKEN_WORD_DELIMITER);
    EXPECT_EQ(statement_reader_get()->reader_column, 5);

    line("CYCLE,CYCLE,ENDCYC,CYCLE", 2);
    EXPECT_EQ(next(EXPECT_MAJOR_WORD).item_code[0], 2505);
    EXPECT_EQ(dialect_flag(), 1);
    EXPECT_EQ(next(EXPECT_ANY).item_kind, ITEM_NONE);  // the second stays CYCLE
    (void)next(EXPECT_ANY);
    EXPECT_EQ(next(EXPECT_ANY).item_code[0], 2505);  // the end word cleared the flag

    reader_interpreter_mode_set(2);
    line("MOVETO/1", 2);
    EXPECT_EQ(next(EXPECT_MAJOR_WORD).item_kind, ITEM_NONE);
}

}  // namespace
