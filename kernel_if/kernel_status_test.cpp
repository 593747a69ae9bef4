// The status checks of kernel calls made with the caller's own error word: the state, the text
// and the consequence of each kind of status, the line breaking of the text, and the stop that
// ends the run.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_if_inner.h"
#include "kernel_if/kernel_if_testing.h"
#include "runtime/driver.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/msgcode.h"
#include "services/model_data/model_data.h"
#include "testsupport/capture.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;
using testsupport::StderrCapture;

constexpr std::int32_t NO_TAG = 424242;  // names no kernel object

// Failures of the kernel itself, which leave the routine that failed as the kernel's context.
void fail_in_025() {
    // Both result words are thrown away. The call is made only for the context it leaves behind,
    // from which the later status check takes its text.
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&NO_TAG, &count, &error);
}
void fail_in_102() {  // a property that does not apply to a list: 22
    std::int32_t list = 0, record[3] = {}, count = 0, error = 0;
    const std::int32_t kind = KERNEL_LIST_INTS, key = 4;
    // The list is made first so that 102 gets a live tag and fails on the property key. With a bad
    // tag it would fail for a different reason, and the row that expects 22 would no longer be
    // tested.
    kernel_entry_060(&kind, &list, &error);
    kernel_entry_102(&list, &key, record, &count, &error);
}
void fail_in_003() {
    std::int32_t error = 0;
    kernel_entry_003(&NO_TAG, &NO_TAG, &error);
}
void fail_in_032() {
    std::int32_t result = 0, error = 0;
    const std::int32_t none = 0;
    kernel_entry_032(&NO_TAG, &none, &none, &none, &result, &error);
}
void fail_in_105() {
    std::int32_t result = 0, error = 0;
    kernel_entry_105(&NO_TAG, &result, &NO_TAG, &NO_TAG, &error);
}
void fail_in_162() {
    std::int32_t words[7] = {}, error = 0;
    const double tolerance = 0.01;
    const std::int32_t none = 0;
    kernel_entry_162(&NO_TAG, &tolerance, &none, &none, &words[0], &words[1], &words[2], &words[3],
                     &words[4], &words[5], &words[6], &error);
}
void fail_in_175() {
    // Every pointer the entry takes gets a place of its own, although nothing reads the results
    // after the failure.
    std::int32_t curve = 0, kind = 0, sense = 0, error = 0;
    double start[3] = {}, end[3] = {}, t0 = 0, t1 = 0;
    const std::int32_t flag = 1;
    kernel_entry_175(&NO_TAG, &flag, &curve, &kind, start, &t0, end, &t1, &sense, &error);
}
void fail_in_089() {
    const std::int32_t first = 1;
    std::int32_t error = 0;
    kernel_entry_089(&NO_TAG, &first, &first, &error);
}

// Gives each test a working heap before the kernel callbacks are registered. If mem_init fails,
// the ASSERT leaves SetUp before the registration, and googletest skips the test body.
class KernelStatus : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        kernel_callbacks_register();
    }
};

// One row of the status table. A row expects either a return value or a raised code: when raised
// is not 0, returned is not compared and stays 0 in the row.
struct Case {
    const char* what;
    std::function<void()> before;  // a kernel failure, the words set
    std::int32_t status;
    std::int32_t returned;              // when the check returns
    message_code raised;                // when it unwinds (0: it returns)
    std::int32_t state;                 // kernel_status_state afterwards
    const char* text;                   // the status text, whole
    bool context;                       // the kernel's context was printed
    // Rows that give 9 expect the check itself to change the operation word. For example, status
    // 900 in operation 3 leaves 9, not 3.
    std::int32_t operation_after = -1;  // the operation word afterwards (-1: as set)
};

void operation(std::int32_t word) {
    kernel_status_operation_set(word);
}
// Takes the status by value so that a row can pass a literal, while kernel_status_note needs an
// address.
void note(std::int32_t status) {
    kernel_status_note(&status);
}

TEST_F(KernelStatus, EachKindOfStatusGetsItsStateTextAndConsequence) {
    // Many rows share one failure and differ in a single word, which shows what that word decides.
    // After fail_in_025, status 854 returns 3 with the limit at 0, but with the limit at 40 it
    // unwinds with KERNEL_ERROR_FACILITY + 854 and state 5.
    const Case cases[] = {
        {"notice", [] {}, 931, 1, 0, 1, "THE KERNEL OPERATION ENDED WITH A NOTICE", false},
        {"not applicable, a routine of the table", [] { fail_in_102(); }, 22, 3, 0, 3,
         "THE PROPERTY OR RELATION DOES NOT APPLY*WHILE A PROPERTY WAS READ", true},
        {"22 prints the context even as a notice", [] { fail_in_105(); }, 22, 1, 0, 1,
         "THE TAG NAMES NO LIVE KERNEL OBJECT*WHILE AN ITEM WAS CHECKED", true},
        {"10 in operation 5", [] { fail_in_025(), operation(5); }, 10, 3, 0, 3,
         "THE ITEM NO LONGER EXISTS IN THE KERNEL", true},
        {"10 in another operation stops", [] { fail_in_025(), operation(2); }, 10, 4, 0, 4,
         "THE TAG NAMES NO LIVE KERNEL OBJECT IN*kernel_entry_025", true},
        {"replaced text", [] { fail_in_025(); }, 854, 3, 0, 3, "THE BODY IS NOT CLOSED", true},
        {"operation limit", [] { fail_in_025(), kernel_status_operation_limit_set(40); }, 854, 0,
         KERNEL_ERROR_FACILITY + 854, 5, "THE BODY IS NOT CLOSED", true},
        {"947 without a status line", [] { fail_in_025(); }, 947, 0, KERNEL_ERROR_FACILITY + 947, 5,
         "THE TAG NAMES NO LIVE KERNEL OBJECT IN*kernel_entry_025", true, 9},
        {"947 on the status line", [] { fail_in_025(), kernel_status_output_word_set(2); }, 947,
         MODEL_DATA_ABANDONED, 0, 5, "THE TAG NAMES NO LIVE KERNEL OBJECT IN*kernel_entry_025",
         true, 9},
        {"952 in operation 8", [] { fail_in_025(), operation(8); }, 952, 7, 0, 7,
         "THE ITEM CANNOT BE USED HERE - CHOOSE*ANOTHER ITEM", true},
        {"952 elsewhere keeps the state", [] { fail_in_025(), note(854); }, 952, 3, 0, 3,
         "THE TAG NAMES NO LIVE KERNEL OBJECT", true},
        {"967 by the display class", [] { fail_in_162(), kernel_status_display_class_set(4002); },
         967, 0, KERNEL_ERROR_FACILITY + 967, 6,
         "THE CYLINDER CANNOT BE SHOWN - IT CANNOT*BE APPROXIMATED", true},
        {"967 abandoned on the status line",
         [] { fail_in_089(), kernel_status_output_word_set(2); }, 967, MODEL_DATA_ABANDONED, 0, 6,
         "THE ITEM CANNOT BE SHOWN - THE KERNEL*REFUSED IT", true},
        {"967 of class -3", [] { fail_in_025(), kernel_status_display_class_set(-3); }, 967, 1, 0,
         1, "THE ITEM IS NOT SHOWN - THE KERNEL*REFUSED IT", false},
        {"answer of a check", [] { fail_in_025(), operation(1); }, KERNEL_ANSWER_DONE, 1, 0, 1,
         "THE CHECK OF THE FACE: the operation was*done", false},
        {"900 in operation 13", [] { fail_in_025(), operation(13); }, 900, 1, 0, 1,
         "THE KERNEL OPERATION WAS NOT NEEDED", false, 9},
        {"900 elsewhere", [] { fail_in_025(), operation(3); }, 900, 4, 0, 4,
         "THE TAG NAMES NO LIVE KERNEL OBJECT IN*kernel_entry_025", true, 9},
        {"901 in operation 4",
         [] { fail_in_025(), operation(4), kernel_status_output_word_set(2); }, 901,
         MODEL_DATA_ABANDONED, 0, 5, "THE MODEL COULD NOT BE REBUILT", true, 9},
        {"operation 11", [] { fail_in_025(), operation(11); }, 561, 3, 0, 3,
         "THE TAG NAMES NO LIVE KERNEL OBJECT -*THE SECTION COULD NOT BE MADE", true},
        {"routine rule, a notice code", [] { fail_in_162(); }, 961, 1, 0, 1,
         "THE TAG NAMES NO LIVE KERNEL OBJECT*WHILE A CURVE WAS APPROXIMATED", false},
        {"routine rule, another code", [] { fail_in_162(); }, 962, 3, 0, 3,
         "THE TAG NAMES NO LIVE KERNEL OBJECT*WHILE A CURVE WAS APPROXIMATED", true},
        {"routine whose codes are notices", [] { fail_in_105(); }, 77, 1, 0, 1,
         "THE TAG NAMES NO LIVE KERNEL OBJECT*WHILE AN ITEM WAS CHECKED", false},
        {"routine rule for 1052", [] { fail_in_175(); }, 1052, 1, 0, 1,
         "THE CURVE OF THE EDGE IS TOO SHORT WHILE*THE CURVE OF AN EDGE WAS READ", false},
        {"routine rule by operation", [] { fail_in_032(), operation(1); }, 5, 1, 0, 1,
         "THE TAG NAMES NO LIVE KERNEL OBJECT -*THE SURFACE KEEPS ITS OWN BOUNDS", false},
        {"routine outside the table stops", [] { fail_in_003(); }, 5, 4, 0, 4,
         "THE TAG NAMES NO LIVE KERNEL OBJECT IN*kernel_entry_003", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The four words outlive a row, so they are cleared before each one; otherwise the limit
        // of 40 or the display class 4002 could decide a later row. The state is not cleared here,
        // so a row that depends on the earlier state sets it itself, as the 952 row does with
        // note(854).
        kernel_status_operation_set(0);
        kernel_status_output_word_set(0);
        kernel_status_operation_limit_set(0);
        kernel_status_display_class_set(0);
        c.before();
        // Read after before() has run, because that is where a row sets its operation. Read
        // earlier, it would be 0 for every row.
        const std::int32_t operation_before = kernel_status_operation_get();
        std::int32_t returned = -1;
        // The capture begins after before(), so anything the prepared failure prints does not
        // count as output of the check.
        StderrCapture capture;
        // raised gives 0 when the call returns and the code when it unwinds. In the second case
        // the assignment never happens and returned keeps its -1, which is why it is compared only
        // for rows with raised 0.
        EXPECT_EQ(raised([&] { returned = check_kernel_status(&c.status); }), c.raised);
        const std::string printed = capture.text();
        if (c.raised == 0) {
            EXPECT_EQ(returned, c.returned);
        }
        EXPECT_EQ(kernel_status_state(), c.state);
        // The length covers the whole text, with each * that marks a line break counted as one
        // character.
        std::int32_t length = 0;
        const std::string text = kernel_status_text(&length);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(length, static_cast<std::int32_t>(text.size()));
        EXPECT_EQ(printed.find("Kernel routine") != std::string::npos, c.context) << printed;
        // A row without a word of its own expects the operation to be exactly what before() left.
        EXPECT_EQ(kernel_status_operation_get(),
                  c.operation_after >= 0 ? c.operation_after : operation_before);
        // Three rows give this value, and no row that unwinds does. Twenty characters are enough
        // to recognise the text, and in these rows they end before the first *, so the search does
        // not depend on how line breaks are printed.
        if (c.returned == MODEL_DATA_ABANDONED) {
            // The text went to the status line; state 5 also showed the command status.
            EXPECT_NE(printed.find(text.substr(0, 20)), std::string::npos) << printed;
            EXPECT_EQ(printed.find("Command status 671027") != std::string::npos, c.state == 5)
                << printed;
        }
    }
}

TEST_F(KernelStatus, StatusZeroAndNotesLeaveTheTextAndHaveNoConsequence) {
    const std::int32_t notice = 931;
    // The notice comes first to leave a known text and a state other than 0. Only then can the
    // zero status show that it resets the state and keeps the text.
    EXPECT_EQ(check_kernel_status(&notice), 1);
    const std::int32_t zero = 0;
    EXPECT_EQ(check_kernel_status(&zero), 0);
    std::int32_t length = 0;
    EXPECT_STREQ(kernel_status_text(&length), "THE KERNEL OPERATION ENDED WITH A NOTICE");
    EXPECT_EQ(kernel_status_state(), 0);
    // A note of a stopping status sets its state and text, and the run goes on.
    fail_in_025();
    // This status goes through kernel_status_note because check_kernel_status would end the test
    // process with it, as the death test below shows.
    const std::int32_t stop = 948;
    kernel_status_note(&stop);
    EXPECT_EQ(kernel_status_state(), KERNEL_STATE_STOP);
    kernel_status_note(&zero);
    EXPECT_EQ(kernel_status_state(), 0);
}

// A program error that a kernel callback raised: its message becomes the status text, cut to 80
// characters and broken into lines in output mode 1.
TEST_F(KernelStatus, TheTextOfAProgramErrorIsCutTo80AndBrokenInOutputMode1) {
    // The static table below keeps a pointer into this string, so the string must live as long as
    // the table.
    static const std::string long_text =
        "The twelfth placement of the assembly refers to a model file that cannot be found "
        "in any of the search directories";
    // No count is passed with the table, so the row with code 0 marks its end.
    static const message_table texts[] = {{7710001, long_text.c_str()}, {0, nullptr}};
    message_range_register(7710000, 5000, message_table_lookup, texts);
    // The program error must be raised before the check, which takes its text from it. The check
    // then unwinds with its own code, KERNEL_ERROR_FACILITY + 1065, and not with 7710001.
    EXPECT_EQ(raised([] { report_error_code(__FILE__, __LINE__, 7710001, "placement"); }), 7710001);
    secondary_mode_word_set(1);
    const std::int32_t unwound = KERNEL_CALLBACK_UNWOUND;
    EXPECT_EQ(raised([&] { check_kernel_status(&unwound); }), KERNEL_ERROR_FACILITY + 1065);
    EXPECT_EQ(kernel_status_state(), KERNEL_STATE_ABANDON_REPORTED);
    std::int32_t length = 0;
    const std::string text = kernel_status_text(&length);
    // The first two lines have 37 characters each, and the space after each becomes *, which makes
    // 76. Four more characters reach 80, so "found" loses its last letter. Breaking replaces
    // spaces and adds nothing, so the length stays 80.
    EXPECT_EQ(length, 80);
    EXPECT_EQ(text.substr(0, 80),
              "The twelfth placement of the assembly*refers to a model file that cannot be*foun");
}

TEST(KernelStatusText, LinesBreakAtTheLastSpaceWithin40CharactersOrHardAfter40) {
    // Hides the outer Case within this test.
    struct Case {
        std::string text;
        std::string broken;
    };
    // The first four words take 37 characters and "eeee" would bring the line to 42, so the space
    // at index 37 becomes *. The next line is also 37 long and breaks at index 75. The remaining
    // 24 characters fit on one line.
    const std::string words =
        "aaaa bbbbbbbbbb cccccccccc dddddddddd eeee ffffffffff gggggggggg hhhhhhhhhh iiiiii "
        "jjjjjjjjjjjjjjjjj";
    ASSERT_EQ(words.size(), 100u);
    // In the second row the space is the 41st character, just after a full line, and still becomes
    // the break. The 100 letters without a space stay unchanged.
    const Case cases[] = {
        {words,
         "aaaa bbbbbbbbbb cccccccccc dddddddddd*eeee ffffffffff gggggggggg hhhhhhhhhh*iiiiii "
         "jjjjjjjjjjjjjjjjj"},
        {std::string(40, 'x') + " y", std::string(40, 'x') + "*y"},
        {std::string(100, 'z'), std::string(100, 'z')},
        {"short text", "short text"},
    };
    for (const Case& c : cases) {
        // The break is written into the buffer itself, so each row works on a copy and keeps its
        // input.
        std::string text = c.text;
        kernel_status_text_break(text.data(), static_cast<std::int32_t>(text.size()));
        EXPECT_EQ(text, c.broken);
    }
}

// A small program whose run step calls a kernel entry with its own error word: the entry
// answers 948, and the status check ends the run with exit status 1 and the status text.
std::int32_t run_step_with_948(std::int32_t) {
    // The answer has to be scripted before the call below, which then puts 948 into this step's
    // own error word.
    fake_kernel::script(193, 948);
    std::int32_t kind = 0, error = 0;
    double point[3], first[3], second[3], length_a, length_b;
    const std::int32_t curve = 5;
    fake_kernel::entry<193>::call(&curve, &kind, point, first, second, &length_a, &length_b,
                                  &error);
    // With 948 this call does not come back, so the return below is not reached.
    check_kernel_status(&error);
    return 0;
}
// Replaces only the run step and leaves the other callbacks and the name patterns as they were.
void install_run_step(driver_callback_table* table, driver_name_patterns*) {
    table->run = run_step_with_948;
}

void run_program() {
    // The hook must be in place before program_main starts, since it is what puts the failing step
    // into the run.
    driver_setup_hook_set(install_run_step);
    char program[] = "mddxf";
    char* argv[] = {program, nullptr};
    std::exit(program_main(1, argv));
}

// EXPECT_EXIT runs the program in a child process, so the exit, the hook and the scripted answer
// do not affect the other tests. The child must end with status 1 and also print the matching text
// on stderr.
TEST(KernelStatusDeathTest, Code948EndsTheRunWithExitStatus1) {
    EXPECT_EXIT(run_program(), testing::ExitedWithCode(1), "kernel status 948");
}

}  // namespace
