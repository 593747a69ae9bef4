// Fixed-format lines: one table of form-A and form-B lines with their results, kind words and
// values (every value not given stays unset), and the same lines through the classification.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "motion/reader/reader.h"

namespace {

// Feeds fixed-format tool lines to the reader and checks what comes back, first by calling the two
// form readers directly and then through statement_classify. The fixture puts the shared reader
// state into a known condition before each test, and its helper makes a text the current line.
// Results are read back from shared statement, kinds and error structures, so a check must come
// before the next line is read.
class FixedLines : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MDDXF_HOME", MDDXF_BINARY_DIR "/home", 1);
        reader_errors_reset(READER_ERROR_LIMIT);
        // Lays the store out empty, so no name defined by an earlier test can match a word here.
        name_store_layout(200);
        // Reader state outlives a test. With this source no macro arguments are searched, and
        // format mode 0 knows neither the fixed major words nor the dialect.
        statement_reader_get()->source_kind = SOURCE_STATEMENTS;
        statement_reader_get()->statement_format_mode = 0;
    }
    static void line(const std::string& text) {
        reader_line_set(text.data(), static_cast<std::int32_t>(text.size()));
    }
};

TEST_F(FixedLines, ResultsKindsAndValuesByLine) {
    constexpr double U = MOTION_UNSET;
    // In a refused row the kinds, the -1 and the empty list are fillers that are never compared.
    struct Case {
        const char* text;
        char form;
        std::int32_t result;
        std::int32_t definition, sub0, sub1, frame_mode;
        std::vector<double> values;  // all twelve, when the line is read
    };
    // Some values are filled in beyond the numbers written: SLOT with six numbers gets 270 as its
    // seventh value, SLOT CORNER with seven gets 180 as its eighth. Position matters too: of ten
    // MILL numbers in form B, the last three land at indexes 9 to 11 and leave 7 and 8 unset.
    const Case cases[] = {
        {"CUTTER/   NAME/MILL 1,2,3", 'A', 1, 0, 0, 0, -1, {}},
        {"CUTTER/   NAME MILL 1,2,3",
         'A',
         0,
         0,
         0,
         0,
         0,  // blanks inside the name skipped
         {2, 3, U, U, U, U, U, U, U, U, U, U}},
        {"CUTTER/   9,8,7", 'A', 0, 0, 0, 0, 0, {9, 8, 7, U, U, U, U, U, U, U, U, U}},
        {"CUTTER/   9,8,7,6,5", 'A', 0, 0, 0, 0, 0, {9, 8, 7, 6, 5, U, U, U, U, U, U, U}},
        {"CUTTER/   T1.5, MILL FR 10,2,0, TRAILER",
         'A',
         0,
         1,
         0,
         0,
         1,
         {10, 2, 0, U, U, U, U, U, U, U, U, U}},
        {"CUTTER/   T1, TOOLS, MILL 10,2,0",
         'A',
         0,
         1,
         0,
         0,
         0,
         {10, 2, 0, U, U, U, U, U, U, U, U, U}},
        {"CUTTER/   T1, MILL 10,2 0", 'A', 2, 0, 0, 0, -1, {}},
        {"CUTTER/   T1, MILL 10,X,0", 'A', 3, 0, 0, 0, -1, {}},
        {"CUTTER/   T1, MILL 10,2,0, TRAILER EXTRA", 'A', 1, 0, 0, 0, -1, {}},
        {"CUTTER/   T2, SLOT 1,2,3,4,5,6",
         'A',
         0,
         3,
         0,
         0,
         0,
         {1, 2, 3, 4, 5, 6, 270, U, U, U, U, U}},
        {"CUTTER/   T2, SLOT CORNER 1,2,3,4,5,6,7",
         'A',
         0,
         3,
         2,
         0,
         0,
         {1, 2, 3, 4, 5, 6, 7, 180, U, U, U, U}},
        {"CUTTER/   T3, BACKFACE 2,45,45,4,5,6,7",
         'A',
         0,
         5,
         0,
         0,
         0,
         {2, 45, 45, 4, 5, 6, 7, 2, 4, U, U, U}},
        {"TLDATA/NAME, MILL 1,2,3,4,5", 'B', 0, 1, 0, 0, 0, {1, 2, 3, 4, 5, U, U, U, U, U, U, U}},
        {"TLDATA/NAME, MILL 1,2,3,4,5,6,7", 'B', 3, 0, 0, 0, -1, {}},
        {"TLDATA/NAME, MILL 1,2,3,4,5,6,7,8,9,10",
         'B',
         0,
         1,
         0,
         0,
         0,
         {1, 2, 3, 4, 5, 6, 7, U, U, 8, 9, 10}},
        {"TLDATA/NAME, BALL FR 1,2,3", 'B', 0, 6, 0, 0, 1, {1, 2, 3, U, U, U, U, U, U, U, U, U}},
        {"TLDATA/NAME, BALL 1,2", 'B', 3, 0, 0, 0, -1, {}},
        {"TLDATA/NAME, BALL 1,2,3,4", 'B', 3, 0, 0, 0, -1, {}},
        {"TLDATA/NAME, BALL 1 2,3", 'B', 2, 0, 0, 0, -1, {}},
        {"TLDATA/NAME BALL 1,2,3", 'B', 1, 0, 0, 0, -1, {}},
        {"TLDATA/NAME, SPHERE 1,2,3", 'B', 3, 0, 0, 0, -1, {}},
        {"TLDATA/NAME, DRILL 1,2,3,4,5", 'B', 3, 0, 0, 0, -1, {}},  // its sub-keyword missing
        {"TLDATA/NAME, DRILL TWIST 1,2,3,4,5",
         'B',
         0,
         2,
         2,
         0,
         0,
         {1, 2, 3, 4, 5, U, U, U, U, U, U, U}},
        {"TLDATA/NAME, THREAD FORM 1,2,3,4,5,6,7,8", 'B', 3, 0, 0, 0, -1, {}},
        {"tldata/name, thread form lh 1,2,3,4,5,6,7,8",
         'B',
         0,
         4,
         1,
         2,
         0,
         {1, 2, 3, 4, 5, 6, 7, 8, U, U, U, U}},
        {"TLDATA/NAME, SLOT RADIAL 1,2,3,4",
         'B',
         0,
         3,
         1,
         0,
         0,
         {1, 2, 3, 4, U, U, U, U, U, U, U, U}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        line(c.text);
        // No row expects -2, so a reader that leaves the result untouched fails the check.
        std::int32_t result = -2;
        if (c.form == 'A')
            fixed_line_a_read(&result);
        else
            fixed_line_b_read(&result);
        EXPECT_EQ(result, c.result);
        // Checked before the refusal test below, because a refused line must carry the class of
        // its form as well.
        EXPECT_EQ(motion_statement_get()->statement_class,
                  c.form == 'A' ? STATEMENT_TOOL_LINE_A : STATEMENT_TOOL_LINE_B);
        // Must stay ahead of the value loop: a refused row has an empty list, and indexing it
        // would read out of bounds.
        if (result != FIXED_LINE_READ) continue;
        const fixed_line_kinds* kinds = fixed_line_kinds_get();
        EXPECT_EQ(kinds->definition, c.definition);
        EXPECT_EQ(kinds->sub[0], c.sub0);
        EXPECT_EQ(kinds->sub[1], c.sub1);
        EXPECT_EQ(kinds->frame_mode, c.frame_mode);
        const double* values = motion_statement_get()->values;
        for (std::int32_t at = 0; at < STATEMENT_VALUE_COUNT; ++at) {
            if (c.values[at] == U) {  // exact: the unset marker
                EXPECT_EQ(values[at], U) << at;
            } else {
                // BACKFACE 2,45,45 yields the further lengths 2 and 4, and a computed tangent of
                // 45 degrees need not be exactly 1, hence the tolerance.
                EXPECT_NEAR(values[at], c.values[at], 1e-12) << at;  // lengths through tangents
            }
        }
    }
    // A line with another leading word is handed back as an ordinary word statement, with the
    // column at 0 so that it can be read again from its start. The last row left a form-B class
    // behind, so the class seen here was set by this call.
    line("NOTCUT/   9,8,7");
    std::int32_t result = 0;
    fixed_line_a_read(&result);
    EXPECT_EQ(motion_statement_get()->statement_class, STATEMENT_WORD);
    EXPECT_EQ(statement_reader_get()->reader_column, 0);
}

// Through the classification: an accepted line is run with its class; a refused one records the
// error of its result and is not run.
TEST_F(FixedLines, ClassifiedLines) {
    struct Case {
        const char* text;
        std::int32_t again, statement_class, error;
    };
    // The refused rows repeat lines from the table above and tie each result to its error: 2 gives
    // the bad separator, 3 the not-a-number error, 1 the wrong count.
    const Case cases[] = {
        {"CUTTER/   T1, MILL 10,2,0", 0, STATEMENT_TOOL_LINE_A, 0},
        {"CUTTER/   T1, MILL 10,2 0", 1, 0, READER_ERROR_BAD_SEPARATOR},
        {"TLDATA/NAME, MILL 1,2,3,4,5", 0, STATEMENT_TOOL_LINE_B, 0},
        {"TLDATA/NAME, MILL 1,2,3,4,5,6,7", 1, 0, READER_ERROR_NOT_A_NUMBER},
        {"TLDATA/NAME BALL 1,2,3", 1, 0, READER_ERROR_WRONG_COUNT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each row, so the count below covers this line alone.
        reader_errors_reset(READER_ERROR_LIMIT);
        line(c.text);
        // Overwrites the class left by the previous row, which could otherwise satisfy the check
        // below.
        motion_statement_get()->statement_class = STATEMENT_TEXT_LINE;
        std::int32_t again = -1;
        ASSERT_EQ(statement_classify(&again), 0);
        EXPECT_EQ(again, c.again);
        // The class 0 in refused rows is a filler and is not compared.
        if (again == 0) {
            EXPECT_EQ(motion_statement_get()->statement_class, c.statement_class);
        }
        EXPECT_EQ(reader_errors_get()->error_count, c.error == 0 ? 0 : 1);
        // The first entry is read only where an error is expected, as an accepted line leaves the
        // list empty.
        if (c.error != 0) {
            EXPECT_EQ(reader_errors_get()->error_numbers[0], c.error);
        }
    }
}

}  // namespace
