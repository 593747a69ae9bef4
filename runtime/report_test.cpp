// Reporters and guards: how reports are kept, counted and printed, and where each kind of
// unwinding lands.
#include "runtime/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/counted.h"
#include "runtime/log.h"
#include "testsupport/capture.h"

namespace {

// The message stream goes to a temporary file for the life of the object.
class MessageCapture {
public:
    // From here until the destructor runs, reports land in an unnamed temporary file that text()
    // can read back as often as a test asks.
    MessageCapture() : file_(std::tmpfile()) { message_stream_set(file_); }
    ~MessageCapture() {
        // The stream is moved off the file before the file is closed; in the other order a report
        // could still be written to a closed FILE. It goes back to stderr, whatever was set
        // before, so captures are not meant to be nested.
        message_stream_set(stderr);
        std::fclose(file_);
    }
    std::string text() const { return testsupport::stream_text(file_); }

private:
    FILE* file_;
};

// Picks one of the three totals that error_counts fills in together. Tests take the value before
// their reports and compare differences, so they do not depend on where the counter stands when
// they start.
std::int32_t error_count() {
    std::int32_t warnings = 0, errors = 0, generic = 0;
    error_counts(&warnings, &errors, &generic);
    return errors;
}
std::int32_t warning_count() {
    std::int32_t warnings = 0, errors = 0, generic = 0;
    error_counts(&warnings, &errors, &generic);
    return warnings;
}
std::int32_t generic_count() {
    std::int32_t warnings = 0, errors = 0, generic = 0;
    error_counts(&warnings, &errors, &generic);
    return generic;
}

// Message text of the last report, without the header line that is printed above it. The two
// arrays have the sizes last_error_get requires, 256 and 4096 bytes; file and line are dropped.
std::string kept_text() {
    char file[256];
    char text[4096];
    std::int32_t line = 0;
    last_error_get(file, &line, text);
    return text;
}

}  // namespace

// Runs one coded report per case inside a section of the given kind. A cleanup guard stops an
// error just as a jump guard does, and codes 0 and UNWIND_CODE are kept as GENERIC_ERROR_CODE,
// with a header that shows no number.
TEST(GuardStack, KindTwoReportsStopAtTheInnermostGuardOfEitherKind) {
    struct Case {
        std::int32_t guard_kind;
        message_code reported;
        message_code kept;
        const char* printed_prefix;
    };
    const Case cases[] = {
        {GUARD_JUMP, 630005, 630005, "ERROR 630005"},
        {GUARD_CLEANUP, 630005, 630005, "ERROR 630005"},
        {GUARD_JUMP, 0, GENERIC_ERROR_CODE, "ERROR at line"},
        {GUARD_JUMP, GENERIC_ERROR_CODE, GENERIC_ERROR_CODE, "ERROR at line"},
        // code 66 is refused and reported as the generic error
        {GUARD_JUMP, UNWIND_CODE, GENERIC_ERROR_CODE, "ERROR at line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        // A new capture for each case, so that the search for the prefix cannot be satisfied by
        // the output of an earlier case.
        MessageCapture capture;
        const std::int32_t errors_before = error_count();
        // Stays false because the report does not return: guard_longjmp throws out of the body,
        // and guard_section answers false.
        bool after_report = false;
        const bool finished = guard_section(c.guard_kind, [&] {
            report_error_code(__FILE__, __LINE__, c.reported, "bad key %d", 7);
            after_report = true;
        });
        EXPECT_FALSE(finished);
        EXPECT_FALSE(after_report);
        EXPECT_EQ(last_error_code(), c.kept);
        // The kind belongs to the report and not to the guard that stopped it, so it is GUARD_JUMP
        // even in the case that ran under a cleanup guard.
        EXPECT_EQ(last_report_kind(), GUARD_JUMP);
        EXPECT_EQ(error_count(), errors_before + 1);
        // The guard that takes control is already off the stack when guard_section returns, so the
        // caller must not pop it again.
        EXPECT_EQ(guard_depth(), 0);
        EXPECT_NE(capture.text().find(c.printed_prefix), std::string::npos) << capture.text();
    }
}

// The two totals overlap but differ. Of the four reports the generic total takes the plain one,
// code 0 and the abort with 65; the error total takes the plain one, code 0 and 590001. Both rise
// by 3, for different reasons.
TEST(GuardStack, GenericCounterCountsCodeZeroAndSixtyFiveOfEitherKind) {
    MessageCapture capture;
    const std::int32_t generic_before = generic_count();
    const std::int32_t errors_before = error_count();
    EXPECT_FALSE(guard_jump([] { report_error(__FILE__, __LINE__, "plain"); }));
    EXPECT_FALSE(guard_jump([] { report_error_code(__FILE__, __LINE__, 0, "zero"); }));
    EXPECT_FALSE(guard_cleanup([] { report_abort_code(__FILE__, __LINE__, 65, "abort"); }));
    EXPECT_FALSE(guard_jump([] { report_error_code(__FILE__, __LINE__, 590001, "coded"); }));
    EXPECT_EQ(generic_count() - generic_before, 3);
    EXPECT_EQ(error_count() - errors_before, 3);  // the abort is not counted as an error
}

// An abort unwinds with kind 1, so the inner jump guard is skipped and the exception passes
// through its guard_take, whose buffer is not the target. The outer cleanup section then answers
// false. Nothing is printed, but code, kind and text are kept as the last error.
TEST(GuardStack, AbortPassesJumpGuardsAndLandsAtTheCleanupGuardSilently) {
    MessageCapture capture;
    const std::int32_t errors_before = error_count();
    bool inner_returned = false;
    // Starts as true so that the check below can tell that the assignment from guard_jump never
    // took place; a false would mean the jump guard had stopped the abort.
    bool inner_finished = true;
    const bool finished = guard_cleanup([&] {
        inner_finished = guard_jump(
            [] { report_abort_code(__FILE__, __LINE__, 31012, "stop input %s", "a.mdl"); });
        inner_returned = true;
    });
    EXPECT_FALSE(finished);
    EXPECT_FALSE(inner_returned);  // the jump guard was dropped without being called
    EXPECT_TRUE(inner_finished);
    EXPECT_EQ(last_error_code(), 31012);
    EXPECT_EQ(last_report_kind(), GUARD_CLEANUP);
    EXPECT_EQ(kept_text(), "stop input a.mdl");
    EXPECT_EQ(error_count(), errors_before);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(guard_depth(), 0);
}

// The record has 256 bytes for the file text, one of them for the terminator. Longer paths lose
// their beginning, since the end holds the file name: with 300 characters the first 45 go and 255
// stay.
TEST(GuardStack, KeptFileTextIsItsLast255Characters) {
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    const Case cases[] = {{10, 10}, {254, 254}, {255, 255}, {300, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string file(c.length, 'a');
        // Different first and last characters show which end was cut: the 'z' must survive in each
        // case, the 'b' only while the text fits.
        file.back() = 'z';
        file.front() = 'b';
        MessageCapture capture;
        EXPECT_FALSE(guard_jump([&] { report_error(file.c_str(), 42, "x"); }));
        char kept[256];
        char text[4096];
        std::int32_t line = 0;
        last_error_get(kept, &line, text);
        EXPECT_EQ(std::strlen(kept), c.kept);
        EXPECT_EQ(std::string(kept), file.substr(file.size() - c.kept));
        EXPECT_EQ(line, 42);
    }
}

// The message is cut at the other end than the file text: of 6000 characters the first 4095 stay,
// which with the terminator fill the 4096-byte buffer.
TEST(GuardStack, OverlongMessageIsCutToItsBuffer) {
    MessageCapture capture;
    const std::string long_text(6000, 'm');
    EXPECT_FALSE(guard_jump([&] { report_error(__FILE__, __LINE__, "%s", long_text.c_str()); }));
    EXPECT_EQ(kept_text(), long_text.substr(0, 4095));
}

// Marking handled takes one error back out of the count, and only while the error state is on. The
// count above base goes 1, still 1 after the mark of the generic error, 2 with code 630010, 1
// after its mark, and 2 again when the second mark itself raises an error.
TEST(GuardStack, MarkHandledDecrementsOnceAndOnlyForCodesThatMayBeHandled) {
    MessageCapture capture;
    const std::int32_t base = error_count();
    // The generic error leaves the error state off: marking it handled does nothing.
    EXPECT_FALSE(guard_jump([] { report_error(__FILE__, __LINE__, "generic"); }));
    EXPECT_EQ(error_count() - base, 1);
    error_mark_handled();
    EXPECT_EQ(error_count() - base, 1);

    EXPECT_FALSE(guard_jump([] { report_error_code(__FILE__, __LINE__, 630010, "row"); }));
    EXPECT_EQ(error_count() - base, 2);
    error_mark_handled();
    EXPECT_EQ(error_count() - base, 1);
    // A second mark for the same error raises a new error.
    EXPECT_FALSE(guard_jump([] { error_mark_handled(); }));
    EXPECT_EQ(last_error_code(), GENERIC_ERROR_CODE);
    EXPECT_EQ(error_count() - base, 2);
}

// A handler may mark an error handled and then decide to pass it on after all. The count above
// base goes 1, 0 and back to 1, so the error is counted once in the end, and the outer guard still
// sees code 630055.
TEST(GuardStack, ReraiseAfterMarkHandledRestoresTheCountAndGoesToTheOuterGuard) {
    MessageCapture capture;
    const std::int32_t base = error_count();
    bool outer_went_on = false;
    const bool outer = guard_jump([&] {
        const bool inner = guard_jump([] { report_error_code(__FILE__, __LINE__, 630055, "x"); });
        EXPECT_FALSE(inner);
        EXPECT_EQ(error_count() - base, 1);
        error_mark_handled();
        EXPECT_EQ(error_count() - base, 0);
        error_reraise();
        outer_went_on = true;
    });
    EXPECT_FALSE(outer);
    EXPECT_FALSE(outer_went_on);
    EXPECT_EQ(error_count() - base, 1);
    EXPECT_EQ(last_error_code(), 630055);
}

// error_reraise goes on with the kind of the last report. The inner cleanup guard stops the abort
// first; raised again, it must skip the jump guard in the middle and land at the outer cleanup
// guard.
TEST(GuardStack, ReraiseOfAnAbortKeepsItsKind) {
    MessageCapture capture;
    // Turns true only if the middle guard_jump returns false, that is, if the abort came back as a
    // kind 2 unwind. When the abort passes through, the assignment is skipped.
    bool jump_guard_called = false;
    const bool outer = guard_cleanup([&] {
        // The jump guard between the two must be passed again by the re-raised abort.
        jump_guard_called = !guard_jump([] {
            const bool inner =
                guard_cleanup([] { report_abort_code(__FILE__, __LINE__, 31013, "x"); });
            EXPECT_FALSE(inner);
            error_reraise();
        });
    });
    EXPECT_FALSE(outer);
    EXPECT_FALSE(jump_guard_called);
    EXPECT_EQ(last_report_kind(), GUARD_CLEANUP);
}

// An id is the depth right after its push, so valid ids run from 1 to the present depth. An id
// outside that range is answered with a warning and leaves the stack alone.
TEST(GuardStack, PopOfAnIdNotOnTheStackWarnsAndChangesNothing) {
    MessageCapture capture;
    // Both guards may share this buffer because nothing unwinds to it here; the guards are only
    // pushed and popped.
    guard_jump_buffer buffer;
    const std::int32_t first = guard_push_jump(guard_longjmp, &buffer);
    const std::int32_t second = guard_push_cleanup(guard_longjmp, &buffer);
    ASSERT_EQ(second, first + 1);
    // Two ids below the range and one just above the top entry.
    for (const std::int32_t id : {0, -3, second + 1}) {
        SCOPED_TRACE(id);
        const std::int32_t warnings_before = warning_count();
        guard_pop(id);
        EXPECT_EQ(guard_depth(), second);
        EXPECT_EQ(warning_count(), warnings_before + 1);
    }
    EXPECT_NE(capture.text().find("not on the stack"), std::string::npos);
    // Popping the outer id drops the inner guard too.
    guard_pop(first);
    EXPECT_EQ(guard_depth(), first - 1);
}

// Returns without taking control, so an unwind that calls it goes on to the next guard. It serves
// to fill the stack with entries that need no buffer.
static void no_op_callback(message_code, void*) {}

TEST(GuardStack, ThePushBeyondTheLastEntryOfAJumpGuardIsAnError) {
    MessageCapture capture;
    // One entry is left free for the guard of the section below. That guard gives the overflow
    // error a place to land; without it the no-op guards would let the error run on. The expected
    // ids also require an empty stack at the start.
    for (std::int32_t i = 0; i < GUARD_STACK_SIZE - 1; ++i)
        EXPECT_EQ(guard_push_jump(no_op_callback, nullptr), i + 1);
    bool pushed = false;
    // The section's own guard is the 1024th; the push inside it is the 1025th.
    const bool finished = guard_jump([&] {
        guard_push_jump(no_op_callback, nullptr);
        pushed = true;
    });
    EXPECT_FALSE(finished);
    EXPECT_FALSE(pushed);
    EXPECT_EQ(last_error_code(), GENERIC_ERROR_CODE);
    // The failed push left nothing behind, and the section's own guard is gone, so just the 1023
    // no-op guards remain. Popping id 1 then drops them all at once.
    EXPECT_EQ(guard_depth(), GUARD_STACK_SIZE - 1);
    guard_pop(1);
    EXPECT_EQ(guard_depth(), 0);
}

// Overflow by a cleanup guard ends the process, where overflow by a jump guard raises an error
// that can be caught. EXPECT_EXIT runs its statement in a child process, so the 1024 guards pushed
// there do not reach the stack of the other tests.
TEST(GuardStackDeathTest, ThePushBeyondTheLastEntryOfACleanupGuardIsFatal) {
    EXPECT_EXIT(
        {
            for (std::int32_t i = 0; i < GUARD_STACK_SIZE; ++i)
                guard_push_cleanup(no_op_callback, nullptr);
            guard_push_cleanup(no_op_callback, nullptr);
        },
        testing::ExitedWithCode(1), "FATAL ERROR");
}

TEST(GuardStackDeathTest, APushBeforeTheSetUpIsFatal) {
    // The path is built in the parent, so that the parent can delete a log file the child leaves
    // behind when it exits.
    const std::string log = testing::TempDir() + "push_before_setup.log";
    EXPECT_EXIT(
        {
            log_set_name(log.c_str());
            diag_init();
            run_summary();  // the diagnostics are down again
            guard_push_jump(no_op_callback, nullptr);
        },
        testing::ExitedWithCode(1), "FATAL ERROR");
    std::remove(log.c_str());
}

namespace {
// Points at the vector of the running test, because a guard callback is a plain function pointer
// and cannot capture. It must be set before an unwind calls note_guard.
std::vector<std::int32_t>* called_guards = nullptr;
// Records the guard's number and returns, which makes the unwind go on. The argument is a number
// stored in the pointer itself and is never dereferenced.
void note_guard(message_code, void* argument) {
    called_guards->push_back(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(argument)));
}
void* tag(std::intptr_t n) {
    return reinterpret_cast<void*>(n);
}
}  // namespace

// Numbers the guards in push order and checks the order of the calls. An error calls both kinds
// from the top down, 4, 3, 2, 1; an abort calls the cleanup guards alone, 3 and 1. The section's
// own guard lies under all four and takes control last.
TEST(GuardStack, CallbacksThatReturnLetTheUnwindGoOnInOrder) {
    MessageCapture capture;
    std::vector<std::int32_t> called;
    called_guards = &called;
    const bool finished = guard_jump([] {
        guard_push_cleanup(note_guard, tag(1));
        guard_push_jump(note_guard, tag(2));
        guard_push_cleanup(note_guard, tag(3));
        guard_push_jump(note_guard, tag(4));
        report_error_code(__FILE__, __LINE__, 660001, "x");
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(called, (std::vector<std::int32_t>{4, 3, 2, 1}));

    // The same vector serves both halves, so the four numbers of the error must go before the
    // abort adds its own.
    called.clear();
    const bool aborted = guard_cleanup([] {
        guard_push_cleanup(note_guard, tag(1));
        guard_push_jump(note_guard, tag(2));
        guard_push_cleanup(note_guard, tag(3));
        guard_push_jump(note_guard, tag(4));
        report_abort_code(__FILE__, __LINE__, 660001, "x");
    });
    EXPECT_FALSE(aborted);
    EXPECT_EQ(called, (std::vector<std::int32_t>{3, 1}));  // kind-2 guards dropped silently
}

namespace {
// Leaves two more entries on the stack than it found, which a callback that returns must not do.
void push_while_unwinding(message_code, void*) {
    guard_push_cleanup(no_op_callback, nullptr);
    guard_push_cleanup(no_op_callback, nullptr);
}
}  // namespace

// The unwind compares the depth after the callback returns, reports the change and sets the depth
// back. The two stray guards are dropped, and the section's guard below is still found, so the
// depth ends at 0.
TEST(GuardStack, ACallbackThatPushesIsNotedAndTheDepthIsSetBack) {
    MessageCapture capture;
    std::int32_t depth_at_outer = -1;
    const bool finished = guard_jump([&] {
        guard_push_jump(push_while_unwinding, nullptr);
        report_error_code(__FILE__, __LINE__, 660002, "x");
    });
    depth_at_outer = guard_depth();
    EXPECT_FALSE(finished);
    EXPECT_EQ(depth_at_outer, 0);
    EXPECT_NE(capture.text().find("changed the guard stack"), std::string::npos);
}

// Together with the next test this fixes the limit: 100 guards may return in one unwind, and the
// next one ends the run. The different final messages tell the two cases apart.
TEST(GuardStackDeathTest, TheHundredAndFirstEntryPoppedWithoutAJumpIsFatal) {
    EXPECT_EXIT(
        {
            for (int i = 0; i < 101; ++i) guard_push_cleanup(no_op_callback, nullptr);
            report_error_code(__FILE__, __LINE__, 660003, "x");
        },
        testing::ExitedWithCode(1), "More than 100 guards");
}

// With exactly 100 returning guards the limit is not exceeded; the run ends because the stack is
// empty and nobody took the error.
TEST(GuardStackDeathTest, HundredEntriesPoppedWithoutAJumpReachTheEndOfTheStack) {
    EXPECT_EXIT(
        {
            for (int i = 0; i < 100; ++i) guard_push_cleanup(no_op_callback, nullptr);
            report_error_code(__FILE__, __LINE__, 660003, "x");
        },
        testing::ExitedWithCode(1), "No guard took control of error 660003");
}

TEST(GuardStackDeathTest, AnAbortWithoutACleanupGuardEndsTheRunWithItsMessagePrinted) {
    // An abort passes every jump guard; with no cleanup guard on the stack the run ends, and its
    // message, never printed before, must be shown.
    EXPECT_EXIT(
        {
            message_stream_set(stderr);
            (void)guard_jump(
                [] { report_abort_code(__FILE__, __LINE__, 31014, "input %s given up", "b.mdl"); });
        },
        testing::ExitedWithCode(1), "ABORT 31014.*\n.*input b.mdl given up");
}

// The error is printed when it is reported, before the search for a guard begins, so its header
// must come first and the note about the missing guard after it.
TEST(GuardStackDeathTest, AnErrorWithoutAnyGuardEndsTheRun) {
    EXPECT_EXIT(
        {
            message_stream_set(stderr);
            report_error_code(__FILE__, __LINE__, 630002, "no guard");
        },
        testing::ExitedWithCode(1), "ERROR 630002(.|\n)*No guard took control");
}

namespace {
// The hook receives only a code and the registered number, so its results go to these variables
// for the test to read.
std::int32_t hook_calls = 0;
message_code hook_code = 0;
std::int32_t hook_value = 0;
void unwind_hook(message_code code, std::int32_t value) {
    ++hook_calls;
    hook_code = code;
    hook_value = value;
}
}  // namespace

// The hook is set with 77 and must get that number back with each call. The abort, kind 1, leaves
// hook_calls at 0; the error, kind 2, raises it to 1.
TEST(GuardStack, UnwindHookSeesKindTwoUnwindsOnly) {
    MessageCapture capture;
    error_hook_set(unwind_hook, 77);
    unwind_hook_fn hook = nullptr;
    std::int32_t value = 0;
    error_hook_get(&hook, &value);
    EXPECT_EQ(hook, &unwind_hook);
    EXPECT_EQ(value, 77);
    EXPECT_FALSE(guard_cleanup([] { report_abort_code(__FILE__, __LINE__, 31015, "x"); }));
    EXPECT_EQ(hook_calls, 0);
    EXPECT_FALSE(guard_jump([] { report_error_code(__FILE__, __LINE__, 630006, "x"); }));
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(hook_code, 630006);
    EXPECT_EQ(hook_value, 77);
    // Takes the hook out again, so that errors of later tests do not call it.
    error_hook_set(nullptr, 0);
}

// An unwind report lands at a jump guard like an error, yet leaves the error count as it was. This
// reporter may carry code 66, whereas report_error_code turns the same code into the generic
// error.
TEST(GuardStack, UnwindReportCarriesCodeSixtySixAndIsNotCounted) {
    MessageCapture capture;
    const std::int32_t base = error_count();
    EXPECT_FALSE(guard_jump([] { report_unwind_args(__FILE__, __LINE__, 1, 2, 3); }));
    EXPECT_EQ(last_error_code(), UNWIND_CODE);
    EXPECT_EQ(error_count(), base);
    // Code 66 leaves the error state off: there is nothing to mark handled.
    error_mark_handled();
    EXPECT_EQ(error_count(), base);
}

// guard_section catches a foreign exception, then reports it while its guard is still on the
// stack, so the resulting unwind ends in the same section. The inner call answers false and the
// outer body goes on to its end. The thrown int shows that the type need not derive from
// std::exception.
TEST(GuardStack, ForeignExceptionsBecomeReportsAtTheInnermostGuard) {
    struct Case {
        void (*thrower)();
        message_code code;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, 903},
        {[] { throw std::runtime_error("broken"); }, GENERIC_ERROR_CODE},
        {[] { throw 5; }, GENERIC_ERROR_CODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        MessageCapture capture;
        bool outer_went_on = false;
        const bool outer = guard_jump([&] {
            const bool inner = guard_jump([&] { c.thrower(); });
            EXPECT_FALSE(inner);
            outer_went_on = true;
        });
        EXPECT_TRUE(outer);
        EXPECT_TRUE(outer_went_on);
        EXPECT_EQ(last_error_code(), c.code);
        EXPECT_EQ(guard_depth(), 0);
    }
}

TEST(Reporters, SystemErrorLeadsWithTheLibraryText) {
    MessageCapture capture;
    EXPECT_FALSE(guard_jump([] {
        // Set inside the body, right before the report, because pushing the guard or other calls
        // in between could change errno.
        errno = ENOENT;
        report_system_error("opening %s", "x.dat");
    }));
    EXPECT_EQ(kept_text(), std::string(std::strerror(ENOENT)) + ": opening x.dat");
    EXPECT_EQ(last_error_code(), GENERIC_ERROR_CODE);
}

// The by-address forms take a counted string whose length cannot be relied on. A length of 500 is
// shown as 132 characters, 3 as it is, and -4 as an empty text.
TEST(Reporters, ByAddressFormsShowAtMost132Characters) {
    MessageCapture capture;
    counted_string name = {};
    // The whole array is filled, with no terminator, so the length alone decides how much is
    // shown.
    std::memset(name.text, 'n', sizeof name.text);
    name.length = 500;
    const std::int32_t code = 1135002;
    EXPECT_FALSE(guard_jump([&] { report_error_code_array(&code, &name); }));
    EXPECT_EQ(last_error_code(), 1135002);
    EXPECT_EQ(kept_text(), std::string(132, 'n'));

    name.length = 3;
    const std::int32_t number = 12;
    EXPECT_FALSE(guard_jump([&] { report_error_number_array(&number, &name); }));
    EXPECT_EQ(kept_text(), "12: nnn");

    name.length = -4;
    EXPECT_FALSE(guard_jump([&] { report_error_array(&name); }));
    EXPECT_EQ(kept_text(), "");

    const std::int32_t pair[2] = {7, -8};
    report_warning_pair(pair);
    msg_print_pair(pair);
    EXPECT_NE(capture.text().find("7 -8\n"), std::string::npos);
}

namespace {
std::string hooked_file;
std::int32_t hooked_line = 0;
std::string hooked_text;
// Formats the arguments itself, since a hook gets the raw format and list. Texts of 100 characters
// or more would be cut to 99 by vsnprintf.
void warning_hook(const char* file, std::int32_t line, const char* format, va_list args) {
    hooked_file = file;
    hooked_line = line;
    char text[100];
    std::vsnprintf(text, sizeof text, format, args);
    hooked_text = text;
}
}  // namespace

// The hook reads the argument list and the warning is still printed correctly afterwards, so the
// hook does not use up the arguments of the print. The exact output also fixes the header's form.
TEST(Reporters, WarningIsHookedPrintedAndCounted) {
    MessageCapture capture;
    const std::int32_t warnings_before = warning_count();
    warning_hook_set(warning_hook);
    report_warning("unit.cpp", 12, "value %d", 9);
    EXPECT_EQ(hooked_file, "unit.cpp");
    EXPECT_EQ(hooked_line, 12);
    EXPECT_EQ(hooked_text, "value 9");
    EXPECT_EQ(capture.text(), "WARNING at line 12 of unit.cpp\nvalue 9\n");
    EXPECT_EQ(warning_count() - warnings_before, 1);
    warning_hook_clear();
    report_warning("unit.cpp", 13, "again");
    EXPECT_EQ(hooked_line, 12);
}

// Warnings 1 to 100 carry no note, while 101 and 102 each do. The second search starts one
// character past the first hit, so it proves that the note is repeated and not given once.
TEST(Reporters, WithTracebacksOnEveryWarningAfterTheHundredthGetsANote) {
    MessageCapture capture;
    report_state_reset();  // the count starts at 0
    traceback_switch_set(true);
    for (int i = 0; i < 100; ++i) report_warning(__FILE__, __LINE__, "w");
    EXPECT_EQ(capture.text().find("no traceback after"), std::string::npos);
    report_warning(__FILE__, __LINE__, "w");
    report_warning(__FILE__, __LINE__, "w");
    const std::string text = capture.text();
    const std::size_t first = text.find("no traceback after 100 warnings");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("no traceback after 100 warnings", first + 1), std::string::npos);
    // The switch outlives the test, so it is turned off for those that follow.
    traceback_switch_set(false);
}

namespace {
std::int32_t stopped_length = -1;
std::string stopped_text;
// Copies by length and not up to a terminator, because the message is a counted string.
void stop_hook(counted_string* message) {
    stopped_length = message->length;
    stopped_text.assign(message->text, static_cast<std::size_t>(message->length));
}
}  // namespace

// With mode 1 the call returns to its caller after the hook has run. The given length of 500 is
// cut to 132 before the hook sees it.
TEST(Reporters, StopWithMessageHandsAtMost132CharactersToTheHook) {
    stop_hook_set(stop_hook);
    const std::string text(500, 's');
    const std::int32_t mode = 1;
    const std::int32_t length = 500;
    stop_with_message(&mode, &length, text.c_str(), nullptr);
    EXPECT_EQ(stopped_length, 132);
    EXPECT_EQ(stopped_text, text.substr(0, 132));
    stop_hook_set(nullptr);
}

// Mode 2 runs the hook first and then ends the process with status 1. The hook set in the first
// child process does not exist in the second, which therefore shows the case without a hook.
TEST(ReportersDeathTest, StopWithMessageModeTwoEndsTheRunAfterTheHook) {
    EXPECT_EXIT(
        {
            stop_hook_set([](counted_string* message) {
                // Writes to stderr because that is the stream EXPECT_EXIT compares with its
                // pattern.
                std::fprintf(stderr, "hook saw %d\n", message->length);
            });
            const std::int32_t mode = 2;
            const std::int32_t length = 5;
            stop_with_message(&mode, &length, "stop!", nullptr);
        },
        testing::ExitedWithCode(1), "hook saw 5");
    // Without a hook the text is shown on the standard error stream before the run ends.
    EXPECT_EXIT(
        {
            const std::int32_t mode = 2;
            const std::int32_t length = 9;
            stop_with_message(&mode, &length, "last word", nullptr);
        },
        testing::ExitedWithCode(1), "last word");
}
