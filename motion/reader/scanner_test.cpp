// The line scanner: tokens and their kinds, the column each leaves, the errors of overlong
// tokens, comment and record marks, continuation lines read through the statement fetch, and
// lines that fill or overfill the line buffer or hold bytes outside the language.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "motion/reader/reader.h"
#include "runtime/fileunit.h"
#include "runtime/fileunit_testing.h"
#include "motion/reader/program_test_support.h"
#include "services/shared/motion_services.h"
#include "testsupport/files.h"

namespace {

struct Token {
    std::int32_t kind;
    std::string text;  // the stored characters of a word or number
    bool operator==(const Token&) const = default;
};

std::string token_text() {
    const statement_reader* r = statement_reader_get();
    return std::string(r->token_text, static_cast<std::size_t>(r->token_length));
}

Token next(std::int32_t width) {
    reader_next_token(&width);
    const std::int32_t kind = statement_reader_get()->token_kind;
    return {kind, kind == TOKEN_WORD || kind == TOKEN_NUMBER ? token_text() : std::string()};
}

void line(const std::string& text, std::int32_t format_mode = 0) {
    statement_reader_get()->statement_format_mode = format_mode;
    reader_line_set(text.data(), static_cast<std::int32_t>(text.size()));
}

std::vector<std::int32_t> error_numbers() {
    const reader_error_list* list = reader_errors_get();
    return {list->error_numbers, list->error_numbers + list->error_count};
}

// Each line scanned with the width to its end: the tokens, the column behind the last and the
// reader errors recorded.
TEST(LineScanner, TokensColumnsAndErrorsByLine) {
    struct Case {
        const char* text;
        std::int32_t width;
        std::vector<Token> tokens;
        std::int32_t column;
        std::vector<std::int32_t> errors;
    };
    const std::string letters25(25, 'Q');
    const std::string digits20(20, '7');
    const Case cases[] = {
        {"AB,CD", 6, {{2, "AB"}, {4, ""}, {2, "CD"}, {1, ""}}, 5, {}},
        {"GOTO/1,2 = x",
         6,
         {{2, "GOTO"}, {5, ""}, {3, "1"}, {4, ""}, {3, "2"}, {6, ""}, {2, "X"}, {1, ""}},
         12,
         {}},
        {".5", 6, {{3, ".5"}, {1, ""}}, 2, {}},
        {"-1.", 6, {{3, "-1."}, {1, ""}}, 3, {}},
        {"+", 6, {{3, "+"}, {1, ""}}, 1, {}},  // a sign alone: its conversion fails later
        {".", 6, {{0, ""}}, 1, {}},
        {"1.2.3", 6, {{0, ""}}, 3, {}},  // stops on the second point, not consumed
        {letters25.c_str(),
         20,
         {{2, std::string(20, 'Q')}, {1, ""}},
         25,
         {READER_ERROR_WORD_TOO_LONG}},
        {digits20.c_str(),
         6,
         {{3, std::string(16, '7')}, {1, ""}},
         20,
         {READER_ERROR_NUMBER_TOO_LONG}},
        {"A1B2 (", 6, {{2, "A1B2"}, {0, ""}}, 5, {}},
        {"ab", 6, {{2, "AB"}, {1, ""}}, 2, {}},  // the scanner folds letters
        {"A $$ comment", 6, {{2, "A"}, {1, ""}}, 3, {}},
        {"$$BCL", 6, {{1, ""}}, 1, {}},  // format mode 0: an ordinary comment
        {"A\tB", 6, {{2, "A"}, {0, ""}}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reader_errors_reset(READER_ERROR_LIMIT);
        line(c.text);
        std::vector<Token> tokens;
        do tokens.push_back(next(c.width));
        while (tokens.back().kind > TOKEN_END && tokens.size() < 20);
        EXPECT_EQ(tokens, c.tokens);
        EXPECT_EQ(statement_reader_get()->reader_column, c.column);
        EXPECT_EQ(error_numbers(), c.errors);
    }
}

// Two comment marks and B, C, L are a record mark only in format mode 1, which makes the
// statement a record-mark line; lower-case letters fold.
TEST(LineScanner, RecordMarkOnlyInFormatModeOne) {
    for (const std::int32_t mode : {0, 1, 2}) {
        for (const char* text : {"$$BCL", "$$bcl rest"}) {
            SCOPED_TRACE(std::to_string(mode) + text);
            motion_statement_get()->statement_class = STATEMENT_WORD;
            line(text, mode);
            EXPECT_EQ(next(6).kind, mode == 1 ? TOKEN_RECORD_MARK : TOKEN_END);
            EXPECT_EQ(motion_statement_get()->statement_class,
                      mode == 1 ? STATEMENT_RECORD_MARK : STATEMENT_WORD);
        }
    }
    line("$$BC", 1);
    EXPECT_EQ(next(6).kind, TOKEN_END);
}

TEST(LineScanner, FoldFlagOneLeavesLowerCaseOutsideTheLanguage) {
    line("a");
    std::int32_t char_class = 0, character = 0;
    const std::int32_t keep = 1, fold = 0;
    reader_char_class(&keep, &char_class, &character);
    EXPECT_EQ(char_class, CHAR_FOREIGN);
    EXPECT_EQ(character, 'a');
    reader_char_class(&fold, &char_class, &character);
    EXPECT_EQ(char_class, CHAR_LETTER);
    EXPECT_EQ(character, 'A');
    line("\xE9");  // a byte above 127 is a negative code of class 1
    reader_char_class(&fold, &char_class, &character);
    EXPECT_EQ(char_class, CHAR_FOREIGN);
    EXPECT_EQ(character, -23);
}

// A continuation mark ignores the rest of its line and goes on at column 0 of the next; an
// error read on that line carries its statement number. At the end of the source the missing
// line is an error and the scan goes on with the line it has.
TEST(LineScanner, ContinuationReadsTheNextLineAndItsNumber) {
    const std::string letters25(25, 'W');
    const std::string row3 = "C," + letters25;
    motion_reader_test::program_rows_set({"A,$ ignored", "B", row3, "D $ tail"});
    reader_errors_reset(READER_ERROR_LIMIT);
    statement_reader_get()->source_kind = SOURCE_STATEMENTS;
    statement_reader_get()->in_memory_position[0] = 1;
    ASSERT_EQ(statement_fetch(), 0);
    ASSERT_EQ(motion_statement_get()->statement_class, STATEMENT_TEXT_LINE);
    motion_statement_get()->statement_class = STATEMENT_WORD;
    EXPECT_EQ(next(6), (Token{2, "A"}));
    EXPECT_EQ(next(6).kind, TOKEN_LIST_DELIMITER);
    EXPECT_EQ(next(6), (Token{2, "B"}));                                 // row 2, from its column 0
    EXPECT_EQ(motion_statement_get()->statement_class, STATEMENT_WORD);  // kept over the fetch
    EXPECT_EQ(motion_statement_get()->statement_number, 2.0);
    EXPECT_EQ(next(6).kind, TOKEN_END);

    ASSERT_EQ(statement_fetch(), 0);
    EXPECT_EQ(next(6), (Token{2, "C"}));
    EXPECT_EQ(next(6).kind, TOKEN_LIST_DELIMITER);
    EXPECT_EQ(next(6), (Token{2, "WWWWWW"}));
    ASSERT_EQ(reader_errors_get()->error_count, 1);
    EXPECT_EQ(reader_errors_get()->error_statements[0], 3);

    ASSERT_EQ(statement_fetch(), 0);
    EXPECT_EQ(next(6), (Token{2, "D"}));
    EXPECT_EQ(next(6), (Token{2, "TAIL"}));  // no line 5: the scan goes on behind the mark
    ASSERT_EQ(reader_errors_get()->error_count, 2);
    EXPECT_EQ(reader_errors_get()->error_numbers[1], READER_ERROR_CONTINUATION_MISSING);
    EXPECT_EQ(reader_errors_get()->error_statements[1], 4);
}

// A line as long as the buffer or longer is cut to 263 characters with the terminator behind;
// NUL bytes and bytes above 127 stop a token as characters outside the language. Scanned with
// every width to the end of the line, nothing is read or written outside the reader (ASan).
TEST(LineScanner, LongLinesAndForeignBytesStayInsideTheBuffer) {
    std::string nul_line = "A,B";
    nul_line += '\0';
    nul_line += "C\xFF\x80,";
    const std::string lines[] = {std::string(263, 'A'),
                                 std::string(264, '1'),
                                 std::string(1000, 'Z'),
                                 std::string(1000, '$'),
                                 nul_line,
                                 std::string(300, '\x90'),
                                 "A $"};
    for (const std::string& text : lines) {
        motion_reader_test::program_rows_set({text});
        // the rows keep NUL bytes only when set from a string: feed the line directly too
        for (const bool direct : {false, true}) {
            for (const std::int32_t width : {1, 6, 20, 21, 40, 300}) {
                reader_errors_reset(READER_ERROR_LIMIT);
                if (direct) {
                    reader_line_set(text.data(), static_cast<std::int32_t>(text.size()));
                } else {
                    statement_reader_get()->source_kind = SOURCE_STATEMENTS;
                    statement_reader_get()->in_memory_position[0] = 1;
                    motion_statement_get()->statement_number = 0.0;
                    ASSERT_EQ(statement_fetch(), 0);
                }
                ASSERT_LE(statement_reader_get()->line_length, READER_LINE_MAX);
                for (std::int32_t tokens = 0; tokens < 600; ++tokens) {
                    const std::int32_t before = statement_reader_get()->reader_column;
                    const std::int32_t kind = next(width).kind;
                    ASSERT_GE(statement_reader_get()->reader_column, 0);
                    ASSERT_LE(statement_reader_get()->reader_column, READER_LINE_SIZE);
                    if (kind <= TOKEN_END || kind == TOKEN_RECORD_MARK) break;
                    if (kind == TOKEN_WORD || kind == TOKEN_NUMBER) {
                        ASSERT_LE(statement_reader_get()->token_length,
                                  width > READER_WORD_WIDTH_MAX
                                      ? READER_LINE_SIZE
                                      : std::max(width, READER_NUMBER_WIDTH));
                    }
                    ASSERT_GT(statement_reader_get()->reader_column, before);
                }
            }
        }
    }
}

// A statement file with lines of 263, 264 and 1,000 characters, NUL bytes and bytes above 127:
// each line is read whole or cut to 263 characters with the terminator behind, in order, and the
// file ends with the end of the source.
TEST(StatementFetch, StatementFileLinesAreCutToTheBuffer) {
    fileunit_testing::layer_start();
    testsupport::TempDir dir{"stm."};
    std::string nul_line = "A,";
    nul_line += '\0';
    nul_line +=
        "\xFF\x80"
        "B";
    const std::string lines[] = {std::string(263, 'A'),  std::string(264, 'B'),
                                 std::string(1000, 'C'), nul_line,
                                 "GOTO/1,2,3\r",         ""};
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::string path = dir.file("program.stm");
    testsupport::write_file(path, text);
    counted_string name{};
    counted_set(name, path);
    const std::int32_t read_only = 1, mode = 0;
    std::int32_t unit = -1;
    file_unit_open_mode2(&name, &read_only, &mode, &unit);
    ASSERT_GE(unit, 0);
    statement_reader* r = statement_reader_get();
    r->source_kind = SOURCE_FILE;
    r->file_unit = unit;
    const std::string expected[] = {std::string(263, 'A'), std::string(263, 'B'),
                                    std::string(263, 'C'), nul_line,
                                    "GOTO/1,2,3",          ""};
    for (const std::string& line : expected) {
        SCOPED_TRACE(line.substr(0, 12));
        ASSERT_EQ(statement_fetch(), 0);
        ASSERT_EQ(motion_statement_get()->statement_class, STATEMENT_TEXT_LINE);
        ASSERT_EQ(r->line_length, static_cast<std::int32_t>(line.size()));
        EXPECT_EQ(std::string(r->reader_line, line.size()), line);
        EXPECT_EQ(r->reader_line[line.size()], READER_TERMINATOR);
        EXPECT_EQ(r->reader_column, 0);
    }
    ASSERT_EQ(statement_fetch(), 0);
    EXPECT_NE(motion_statement_get()->statement_class, STATEMENT_TEXT_LINE);
    std::int32_t status = 0;
    const std::int32_t keep = 0;
    (void)file_unit_close(&unit, &keep, &status);
}

// A long name runs to a blank, list delimiter or end; the file layer checks it.
TEST(LineScanner, LongNamesAreCheckedAsFileNames) {
    line("/no/such/motion/file.stm , X");
    EXPECT_EQ(next(40).kind, TOKEN_NAME_REFUSED);
    EXPECT_EQ(statement_reader_get()->token_long_name.length, 24);
    EXPECT_EQ(std::string(statement_reader_get()->token_long_name.text, 24),
              "/no/such/motion/file.stm");  // a file name keeps its letter case
    EXPECT_EQ(statement_reader_get()->reader_column, 24);

    const std::string here = MDDXF_SOURCE_DIR "/motion/reader/scanner.cpp";
    line(here + " X");
    EXPECT_EQ(next(300).kind, TOKEN_WORD);
    EXPECT_EQ(statement_reader_get()->token_length, static_cast<std::int32_t>(here.size()));

    reader_errors_reset(READER_ERROR_LIMIT);
    line(std::string(200, '/') + " X");  // 200 characters kept in width 300: too long a name
    EXPECT_EQ(next(300).kind, TOKEN_NAME_REFUSED);
    EXPECT_EQ(reader_errors_get()->error_count, 0);
    line(std::string(30, 'x'));
    EXPECT_EQ(next(25).kind, TOKEN_NAME_REFUSED);  // 25 of 30 kept: one error
    EXPECT_EQ(statement_reader_get()->token_long_name.length, 30);
    EXPECT_EQ(statement_reader_get()->token_length, 25);
    EXPECT_EQ(reader_errors_get()->error_count, 1);
}

}  // namespace
