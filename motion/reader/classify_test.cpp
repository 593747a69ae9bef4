// The statement classification: one table of lines with the class each becomes, whether it is
// run, its values and the reader errors it records; relative points against the last move; word
// code 17 by interpreter mode; the end of the source and the stop position.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "motion/reader/reader.h"
#include "motion/reader/program_test_support.h"
#include "services/shared/motion_services.h"

namespace {

// Runs single lines and in-memory programs through the classifier and checks the class, values and
// errors it leaves behind. Reader, statement and error list are shared global state reached
// through getters, so SetUp puts the parts these tests rely on into a known state before each
// test. A check reads what the latest call left there, so it has to come before the next classify
// or fetch.
class Classify : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 1 overwrites a value inherited from the environment, so the test does
        // not depend on the shell that starts it.
        setenv("MDDXF_HOME", MDDXF_BINARY_DIR "/home", 1);
        unsetenv("MDDXF_WORDS0");
        reader_errors_reset(READER_ERROR_LIMIT);
        name_store_layout(200);
        reader_interpreter_mode_set(2);
        statement_reader_get()->source_kind = SOURCE_STATEMENTS;
    }
    // Classifies the text as a fetched line; *again.
    static std::int32_t classify(const std::string& text, std::int32_t format_mode = 0) {
        statement_reader_get()->statement_format_mode = format_mode;
        reader_line_set(text.data(), static_cast<std::int32_t>(text.size()));
        // The text is set directly instead of being fetched, so the class that a fetched line
        // carries is set by hand.
        motion_statement_get()->statement_class = STATEMENT_TEXT_LINE;
        // Neither 0 nor 1, so a classifier that leaves the flag unwritten matches no expected
        // value.
        std::int32_t again = -1;
        EXPECT_EQ(statement_classify(&again), 0);
        return again;
    }
    static std::vector<std::int32_t> errors() {
        const reader_error_list* list = reader_errors_get();
        // Copies the range, so the result stays valid after a later reset of the list. The order
        // of recording is kept and compared too.
        return {list->error_numbers, list->error_numbers + list->error_count};
    }
    // The count is not checked here; the caller must keep it within the statement's value array.
    static std::vector<double> values(std::int32_t count) {
        const double* first = motion_statement_get()->values;
        return {first, first + count};
    }
};

TEST_F(Classify, ClassesValuesAndErrorsByLine) {
    struct Case {
        const char* text;
        std::int32_t format_mode;
        std::int32_t statement_class;  // when run (again 0)
        std::int32_t again;
        std::vector<double> values;
        std::vector<std::int32_t> errors;
    };
    // A placeholder for rows with again 1; it is never compared, since the class is checked only
    // when again is 0.
    const std::int32_t none = 0;
    // GOTO takes three or six values and CIRCLE eleven. The rows with 4, 5 and 7 values, and with
    // 10 and 12, test the counts on either side. In "GOTO/1,2,3,4,5,6/7" the wrong separator is
    // reported, not the count.
    const Case cases[] = {
        {"GOTO/1,2,3", 0, STATEMENT_MOVE, 0, {1, 2, 3}, {}},
        {"goto / 1 , 2 , -3.5", 0, STATEMENT_MOVE, 0, {1, 2, -3.5}, {}},
        {"GOTO/1,2,3,0,0,1", 0, STATEMENT_MOVE_AXIS, 0, {1, 2, 3, 0, 0, 1}, {}},
        {"GOTO/1,2,3,4", 0, none, 1, {}, {READER_ERROR_WRONG_COUNT}},
        {"GOTO/1,2,3,4,5", 0, none, 1, {}, {READER_ERROR_WRONG_COUNT}},
        {"GOTO/1,2,3,4,5,6,7", 0, none, 1, {}, {READER_ERROR_WRONG_COUNT}},
        {"GOTO/1,2,3,4,5,6/7", 0, none, 1, {}, {READER_ERROR_BAD_SEPARATOR}},
        {"GOTO,1,2,3", 0, none, 1, {}, {READER_ERROR_BAD_SEPARATOR}},
        {"GOTO/1,CYAN,3", 0, none, 1, {}, {READER_ERROR_NOT_A_NUMBER}},
        {"GOTO/1,2,3,", 0, none, 1, {}, {READER_ERROR_NOT_A_NUMBER}},
        {"CIRCLE/1,2,3,4,5,6,7,8,9,10,11",
         0,
         STATEMENT_CIRCLE,
         0,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {}},
        {"CIRCLE/1,2,3,4,5,6,7,8,9,10", 0, none, 1, {}, {READER_ERROR_WRONG_COUNT}},
        {"CIRCLE/1,2,3,4,5,6,7,8,9,10,11,12", 0, none, 1, {}, {READER_ERROR_WRONG_COUNT}},
        {"CIRCLE 1,2,3,4,5,6,7,8,9,10,11", 0, none, 1, {}, {READER_ERROR_BAD_SEPARATOR}},
        {"", 0, none, 1, {}, {}},
        {"  $$ a comment", 0, none, 1, {}, {}},
        {"$$BCL", 1, STATEMENT_RECORD_MARK, 0, {}, {}},
        {"$$BCL", 0, none, 1, {}, {}},
        {"5,6", 0, STATEMENT_WORD, 0, {}, {}},
        {"DRAW/CYAN", 0, STATEMENT_WORD, 0, {}, {}},
        {"REDEF/1", 0, STATEMENT_WORD, 0, {}, {}},  // 5129: above 4000 but no move
        {"UNKNOWN/1", 0, STATEMENT_WORD, 0, {}, {}},
        {"MK page one MK", 0, STATEMENT_MARKER, 0, {}, {}},
        {"mk page one mk", 0, STATEMENT_MARKER, 0, {}, {}},
        {"MK page one", 0, STATEMENT_WORD, 0, {}, {}},
        {"CUTTER/   NAME", 0, STATEMENT_KEYWORD_LINE, 0, {}, {}},
        {"cutter/   9", 0, none, 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this the errors of earlier rows would pile up and the comparison below would
        // fail from the second faulty row on.
        reader_errors_reset(READER_ERROR_LIMIT);
        const std::int32_t again = classify(c.text, c.format_mode);
        EXPECT_EQ(again, c.again);
        if (again == 0) {
            EXPECT_EQ(motion_statement_get()->statement_class, c.statement_class);
        }
        // Rows without expected values skip this check, so it says nothing about what a rejected
        // line leaves in the array.
        if (!c.values.empty()) {
            EXPECT_EQ(values(static_cast<std::int32_t>(c.values.size())), c.values);
        }
        EXPECT_EQ(errors(), c.errors);
        // A word statement must leave the scanner at the start of the line, although classifying
        // it has already looked at its text.
        if (again == 0 && c.statement_class == STATEMENT_WORD) {
            EXPECT_EQ(statement_reader_get()->reader_column, 0);
        }
    }
}

// A relative point before any move records its error and is accepted with the starting values;
// after a move it is added to the last point.
TEST_F(Classify, RelativePointAddsTheLastMove) {
    EXPECT_EQ(classify("GODLTA/1,2,3"), 0);
    EXPECT_EQ(motion_statement_get()->statement_class, STATEMENT_MOVE);
    EXPECT_EQ(values(3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_NO_PREVIOUS_MOVE});
    const double last[3] = {10, 20, 30};
    statement_last_move_set(1, last);
    // The three coordinates are added to the last point, 10+1, 20+2 and 30+3, while the axis 0,0,1
    // is taken as written.
    EXPECT_EQ(classify("GODLTA/1,2,3,0,0,1"), 0);
    EXPECT_EQ(motion_statement_get()->statement_class, STATEMENT_MOVE_AXIS);
    EXPECT_EQ(values(6), (std::vector<double>{11, 22, 33, 0, 0, 1}));
    // The list is not reset between the two calls, so the one entry is the error of the first; the
    // second call added none.
    EXPECT_EQ(errors().size(), 1u);
}

// Word code 17 arrives as 23 in modes 2 and 3 and as itself in mode 1.
TEST_F(Classify, CopyCodeByInterpreterMode) {
    // The mode outlives the loop; SetUp sets it back to 2 for the next test.
    for (const std::int32_t mode : {1, 2, 3}) {
        reader_interpreter_mode_set(mode);
        EXPECT_EQ(classify("COPY/1"), 0);
        EXPECT_EQ(motion_statement_get()->statement_class, STATEMENT_WORD);
        EXPECT_EQ(statement_item_get()->item_code[0],
                  mode == 1 ? WORD_CODE_COPY : WORD_CODE_COPY_RUN);
    }
}

// The end of the source becomes class 10; the stop position ends the source where the run has
// reached it, except in mode 1; the reset value -1 never stops.
TEST_F(Classify, EndOfSourceAndStopPosition) {
    motion_reader_test::program_rows_set({"GOTO/1,2,3", "GOTO/4,5,6", "GOTO/7,8,9"});
    for (const std::int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        reader_interpreter_mode_set(mode);
        // Rewinds to the first row and restarts the numbering, as the pass before has used up rows
        // and advanced the position.
        statement_reader_get()->in_memory_position[0] = 1;
        motion_statement_get()->statement_number = 0.0;
        statement_stop_position_set(2.0);
        std::vector<std::int32_t> classes;
        // Three rows need at most four fetches; the bound of ten keeps a source end that never
        // comes from hanging the test.
        for (std::int32_t fetches = 0; fetches < 10; ++fetches) {
            ASSERT_EQ(statement_fetch(), 0);
            std::int32_t again = 0;
            ASSERT_EQ(statement_classify(&again), 0);
            classes.push_back(motion_statement_get()->statement_class);
            if (classes.back() == STATEMENT_SOURCE_END) break;
        }
        // With the stop at 2, mode 2 runs two moves and the third fetch gives the end. Mode 1
        // ignores the stop, runs all three rows and ends on the fourth.
        EXPECT_EQ(classes, mode == 1 ? (std::vector<std::int32_t>{2, 2, 2, 10})
                                     : (std::vector<std::int32_t>{2, 2, 10}));
    }
    // The loop above finished in mode 2, where a stop position does take effect, so reading all
    // three rows shows that -1 disables it.
    statement_stop_position_set(-1.0);
    statement_reader_get()->in_memory_position[0] = 1;
    motion_statement_get()->statement_number = 0.0;
    std::int32_t lines = 0;
    // Only fetches, without classifying, so the class tested is the one the fetch itself set;
    // anything but a text line ends the count.
    while (statement_fetch() == 0 && motion_statement_get()->statement_class == STATEMENT_TEXT_LINE)
        ++lines;
    EXPECT_EQ(lines, 3);
}

}  // namespace
