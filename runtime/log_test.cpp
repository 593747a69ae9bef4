// The log file and the message stream: opening, keeping or deleting the log at the end of the
// run, cutting it back after a write error, copying its tail, and the signals that end a run.
#include "runtime/log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/capture.h"
#include "testsupport/files.h"

namespace {

// The process id in the name keeps test processes that run side by side from opening or deleting
// each other's logs.
std::string temp_path(const std::string& name) {
    return testing::TempDir() + "log_test_" + std::to_string(getpid()) + "_" + name;
}

bool file_exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

using testsupport::read_file;
using testsupport::StderrCapture;

// The name comes first because log_open reads it. diag_init returns at once in state 2, so a log
// left open by an earlier step must be closed with run_summary, or the new path is never opened. A
// failed ASSERT_EQ leaves only this helper, not the test that called it.
void open_log(const std::string& path) {
    log_set_name(path.c_str());
    diag_init();
    ASSERT_EQ(diag_state(), 2);
}

// The error is reported inside guard_jump, so the test goes on afterwards; the helper expects
// false from the guard when its body reports an error.
void raise_error(message_code code) {
    EXPECT_FALSE(guard_jump([&] { report_error_code(__FILE__, __LINE__, code, "x"); }));
}

}  // namespace

TEST(LogFile, KeepModeDecidesWhetherTheLogOutlivesTheRun) {
    struct Case {
        std::int32_t mode;
        std::int32_t warnings;
        std::int32_t errors;
        bool kept;
    };
    // Mode 2 keeps the log for a warning or an error, mode 3 for errors alone, so two warnings
    // still delete it. Mode 7 has no case of its own in log_kept and takes the default branch,
    // which keeps the log.
    const Case cases[] = {
        {1, 0, 0, true},  {2, 0, 0, false}, {2, 1, 0, true}, {2, 0, 1, true},
        {3, 0, 0, false}, {3, 2, 0, false}, {3, 0, 1, true}, {7, 0, 0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " warnings " << c.warnings << " errors " << c.errors);
        const std::string path = temp_path("keep" + std::to_string(n++) + ".log");
        // The previous case's run_summary left state 0, so this passes through diag_setup again
        // and calls report_state_reset before the new case makes its reports.
        open_log(path);
        // This must follow the opening, since log_open sets the mode to 1. The call also turns on
        // the closing notice that is checked below.
        log_keep_mode_set(c.mode);
        for (int i = 0; i < c.warnings; ++i) report_warning(__FILE__, __LINE__, "w");
        for (int i = 0; i < c.errors; ++i) raise_error(630002);
        StderrCapture stderr_capture;
        EXPECT_EQ(run_summary(), 0);
        const std::string notice = stderr_capture.text();
        EXPECT_EQ(diag_state(), 0);
        EXPECT_EQ(message_stream(), nullptr);
        EXPECT_EQ(file_exists(path), c.kept);
        if (!c.kept) continue;
        EXPECT_EQ(count_of(read_file(path), "Log closed"), 1u);
        // The closing notice is given only when there was something to see.
        EXPECT_EQ(notice.find("See the log file") != std::string::npos, c.warnings + c.errors > 0)
            << notice;
        std::remove(path.c_str());
    }
}

// One warning and two errors take both branches of plural in a single notice.
TEST(LogFile, SummaryNoticeCountsWithSingularAndPluralWords) {
    const std::string path = temp_path("notice.log");
    open_log(path);
    log_keep_mode_set(1);
    report_warning(__FILE__, __LINE__, "w");
    raise_error(630002);
    raise_error(630003);
    StderrCapture stderr_capture;
    run_summary();
    const std::string notice = stderr_capture.text();
    EXPECT_NE(notice.find("1 warning and 2 errors"), std::string::npos) << notice;
    EXPECT_NE(notice.find(path), std::string::npos);
    std::remove(path.c_str());
}

TEST(LogFile, KeepModeSetBeforeOpeningLeavesOnlyTheClosingNotice) {
    const std::string path = temp_path("early.log");
    // log_open overwrites the mode with 1 but does not touch closing_notice, so the flag is all
    // that survives from this early call.
    log_keep_mode_set(3);
    open_log(path);
    EXPECT_EQ(log_keep_mode_get(), 1);
    report_warning(__FILE__, __LINE__, "w");
    StderrCapture stderr_capture;
    run_summary();
    EXPECT_TRUE(file_exists(path));  // mode 1 keeps it despite the earlier 3
    EXPECT_NE(stderr_capture.text().find("1 warning and 0 errors"), std::string::npos);
    std::remove(path.c_str());
}

TEST(LogFile, SecondSummaryDoesNothing) {
    const std::string path = temp_path("twice.log");
    open_log(path);
    run_summary();
    const std::string after_first = read_file(path);
    // The first summary set keep_mode to 0, so the second returns at its opening test and adds no
    // other closing line.
    EXPECT_EQ(run_summary(), 0);
    EXPECT_EQ(read_file(path), after_first);
    // Output after the summary goes to the standard error stream, after one fallback line.
    StderrCapture stderr_capture;
    // The summary left the message stream null; vprint then prints its fallback line and makes
    // stderr the stream for later messages.
    msg_printf("late %d\n", 5);
    EXPECT_EQ(message_stream(), stderr);
    const std::string text = stderr_capture.text();
    EXPECT_NE(text.find("standard error stream"), std::string::npos);
    EXPECT_NE(text.find("late 5"), std::string::npos);
    std::remove(path.c_str());
}

TEST(LogFile, HeaderAndReportsGoToTheLog) {
    const std::string path = temp_path("header.log");
    open_log(path);
    report_warning("part.cpp", 31, "size %d", 4);
    raise_error(630005);
    run_summary();
    const std::string text = read_file(path);
    EXPECT_NE(text.find("Node:"), std::string::npos);
    EXPECT_NE(text.find("System:"), std::string::npos);
    EXPECT_NE(text.find("WARNING at line 31 of part.cpp\nsize 4\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR 630005 at line"), std::string::npos);
    std::remove(path.c_str());
}

// The limit is LOG_NAME_SIZE - 2 = 254. A refused name leaves the earlier one in place, which is
// why "kept.log" survives three calls.
TEST(LogFile, NameOutsideOneTo254CharactersIsIgnored) {
    log_set_name("kept.log");
    log_set_name(nullptr);
    log_set_name("");
    log_set_name(std::string(255, 'n').c_str());
    EXPECT_STREQ(log_name_get(), "kept.log");
    log_set_name(std::string(254, 'n').c_str());
    EXPECT_EQ(std::string(log_name_get()), std::string(254, 'n'));
}

// A directory cannot be opened for writing, so the first fopen fails. std::remove deletes it
// because it is empty, and the second fopen then creates a plain file under the same name.
TEST(LogFile, ADirectoryInTheWayIsDeletedAndTheLogOpened) {
    const std::string path = temp_path("in_the_way");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    StderrCapture stderr_capture;
    open_log(path);
    msg_printf("written\n");
    run_summary();
    EXPECT_NE(stderr_capture.text().find(path), std::string::npos);
    EXPECT_NE(read_file(path).find("written"), std::string::npos);
    std::remove(path.c_str());
}

TEST(LogFileDeathTest, ALogThatCannotBeMadeEndsTheRun) {
    // The parent directory does not exist, so both fopen and std::remove fail, and log_open exits
    // before it would try the default name.
    const std::string path = temp_path("no_such_directory/run.log");
    EXPECT_EXIT(open_log(path), testing::ExitedWithCode(1), "could not be deleted");
}

TEST(LogFile, TailCopiesTheEndOfTheLogAndKeepsItsPosition) {
    const std::string path = temp_path("tail.log");
    open_log(path);
    for (int i = 0; i < 10; ++i) msg_printf("line %d\n", i);
    FILE* log = message_stream();
    const long position = std::ftell(log);
    struct Case {
        std::int32_t bytes;
        const char* first_line;
    };
    // Each "line n\n" is 7 bytes; a short log is copied whole.
    const Case cases[] = {{14, "line 8\n"}, {4000, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        FILE* copy = std::tmpfile();
        log_tail_copy(c.bytes, copy);
        const std::string text = testsupport::stream_text(copy);
        std::fclose(copy);
        EXPECT_EQ(std::ftell(log), position);
        if (c.first_line != nullptr)
            EXPECT_EQ(text, "line 8\nline 9\n");
        else
            EXPECT_EQ(text, read_file(path));
    }
    msg_printf("after\n");
    run_summary();
    EXPECT_NE(read_file(path).find("line 9\nafter\n"), std::string::npos);
    std::remove(path.c_str());
}

TEST(LogFile, TailWithoutALogDoesNothing) {
    FILE* copy = std::tmpfile();
    log_tail_copy(4000, copy);
    EXPECT_EQ(std::ftell(copy), 0);
    std::fclose(copy);
}

// A limit on the size of files makes writes beyond it fail.
static void limit_file_size(rlim_t bytes) {
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
    // vprint can see.
    signal(SIGXFSZ, SIG_IGN);
    // The hard limit is lowered as well, and an ordinary process cannot raise it again, so call
    // this only in the child of a death test.
    rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Each filler line is 100 bytes. At most 30 fit below 3000, and after the cut back to 1536 at most
// 14 more, so the second failure comes well before the bound of 100 lines. Both notices start at
// the same position, so the second replaces the first. std::_Exit skips the exit list, so no
// summary closes the log.
TEST(LogFileDeathTest, WriteErrorsCutTheLogBackAndSayHowManyThereWere) {
    const std::string path = temp_path("cut.log");
    EXPECT_EXIT(
        {
            open_log(path);
            limit_file_size(3000);
            const std::string filler(99, 'f');
            for (int i = 0; i < 100 && log_write_error_count() < 2; ++i)
                msg_printf("%s\n", filler.c_str());
            std::_Exit(log_write_error_count() == 2 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
    const std::string text = read_file(path);
    // substr throws when its start lies beyond the end of the text, so the size is asserted first.
    ASSERT_GT(text.size(), 1536u);
    EXPECT_NE(text.substr(0, 1536).find("Node:"), std::string::npos);  // the start is kept
    const std::string notice = text.substr(1536, 400);
    EXPECT_NE(notice.find("2 write errors so far"), std::string::npos) << notice;
    EXPECT_EQ(count_of(text, "write error so far"), 0u);  // the first notice was overwritten
    std::remove(path.c_str());
}

// stop_on_write_error is on only while the header is written. A failure there goes to
// header_write_failed and exit status 1, not to the cut back used for later messages.
TEST(LogFileDeathTest, AFailingHeaderEndsTheRun) {
    // Every write to this device fails: the header cannot be written.
    EXPECT_EXIT(open_log("/dev/full"), testing::ExitedWithCode(1), "could not be written");
}

TEST(Diagnostics, StateGoesFromSetUpToOpenToSummarised) {
    // run_summary leaves state 0, not 1, so this needs a set-up after any earlier summary in the
    // same process.
    EXPECT_EQ(diag_state(), 1);  // the test main has set up the diagnostics
    const std::string path = temp_path("state.log");
    open_log(path);
    EXPECT_EQ(traceback_stream(), message_stream());
    EXPECT_EQ(log_keep_mode_get(), 1);
    run_summary();
    EXPECT_EQ(diag_state(), 0);
    EXPECT_EQ(traceback_stream(), stderr);
    diag_setup();
    EXPECT_EQ(diag_state(), 1);
    std::remove(path.c_str());
}

TEST(Diagnostics, TracebackSwitchFollowsTheEnvironmentWordExactly) {
    struct Case {
        const char* value;
        bool before;
        bool after;
    };
    // Each recognised word starts from the opposite switch value, so its effect shows. Any other
    // case or spelling, a trailing space, an empty value or an unset variable leaves the switch as
    // it was.
    const Case cases[] = {
        {"on", false, true},   {"ON", false, true},  {"off", true, false},
        {"OFF", true, false},  {"On", false, false}, {"yes", true, true},
        {"on ", false, false}, {"", true, true},     {nullptr, false, false},
    };
    const std::string path = temp_path("switch.log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
        // The log is opened just so that it can be closed: run_summary returns early while
        // keep_mode is 0, and log_open is what sets it to 1.
        open_log(path);
        run_summary();  // state 0: the next set-up reads the environment again
        // Set after open_log, whose own diag_setup may still read the previous case's variable and
        // change the switch.
        traceback_switch_set(c.before);
        if (c.value != nullptr)
            setenv("MDDXF_TRACEBACK", c.value, 1);
        else
            unsetenv("MDDXF_TRACEBACK");
        diag_setup();
        EXPECT_EQ(traceback_switch_get(), c.after);
    }
    unsetenv("MDDXF_TRACEBACK");
    std::remove(path.c_str());
}

namespace {
std::int32_t hooked_signal = 0;
// Result 0 asks signal_handler to return without ending the run; any other result lets the signal
// through.
std::int32_t ignore_signal(std::int32_t number) {
    hooked_signal = number;
    return 0;
}
std::int32_t let_signal_through(std::int32_t) {
    return 1;
}
}  // namespace

TEST(Signals, ASignalTheHookIgnoresLeavesNoTrace) {
    std::int32_t warnings = 0, errors = 0, generic = 0;
    error_counts(&warnings, &errors, &generic);
    const message_code code_before = last_error_code();
    signal_hook_set(ignore_signal);
    EXPECT_EQ(signal_hook_get(), &ignore_signal);
    for (const int number : {SIGINT, SIGTERM}) {
        // raise returns only after the handler has run, so hooked_signal can be checked at once.
        // The hook is asked before last_error_signal_keep is called, so an ignored signal does not
        // reach the error record.
        ASSERT_EQ(raise(number), 0);
        EXPECT_EQ(hooked_signal, number);
    }
    std::int32_t warnings_after = 0, errors_after = 0, generic_after = 0;
    error_counts(&warnings_after, &errors_after, &generic_after);
    EXPECT_EQ(warnings_after, warnings);
    EXPECT_EQ(errors_after, errors);
    EXPECT_EQ(last_error_code(), code_before);
    // The hook is shared by the whole process and would otherwise swallow signals in later tests.
    signal_hook_set(nullptr);
}

TEST(SignalsDeathTest, EverySignalEndsTheRunWithItsClosingLines) {
    for (const int number : {SIGINT, SIGILL, SIGTERM, SIGSEGV, SIGABRT, SIGFPE}) {
        SCOPED_TRACE(number);
        // The handler ends the process with _exit(1), so the child counts as exited with a status,
        // not as killed by the signal.
        EXPECT_EXIT(raise(number), testing::ExitedWithCode(1),
                    "stopped by signal " + std::to_string(number));
    }
}

// Mode 3 would delete the log for the warning alone. It is kept because end_run_after_signal
// records the signal as an error before the summary decides. _exit then skips the exit list, so
// there is one closing line.
TEST(SignalsDeathTest, ASignalClosesTheLogWithItsSummary) {
    const std::string path = temp_path("signal.log");
    EXPECT_EXIT(
        {
            open_log(path);
            log_keep_mode_set(3);
            report_warning(__FILE__, __LINE__, "w");
            signal_hook_set(let_signal_through);
            (void)guard_jump([] { raise(SIGTERM); });
        },
        testing::ExitedWithCode(1), "1 warning and 1 error");
    const std::string text = read_file(path);
    EXPECT_NE(text.find("The run was stopped by signal 15"), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "Log closed"), 1u);
    std::remove(path.c_str());
}

// std::exit runs the summary that diag_setup put on the exit list; nothing here calls it directly.
TEST(SignalsDeathTest, AtTheNormalEndOfARunWithOnlyWarningsModeThreeDeletesTheLog) {
    const std::string path = temp_path("exit.log");
    EXPECT_EXIT(
        {
            open_log(path);
            log_keep_mode_set(3);
            report_warning(__FILE__, __LINE__, "w");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_FALSE(file_exists(path));
}

// Writing to a read-only page raises SIGSEGV with a positive si_code, which synchronous_fault
// recognises, so the hook's 0 is overruled. Returning would only repeat the faulting store. A
// SIGSEGV sent by raise has no positive code and could be ignored.
TEST(SignalsDeathTest, AFaultCannotBeIgnoredByTheHook) {
    EXPECT_EXIT(
        {
            signal_hook_set(ignore_signal);
            void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
        },
        testing::ExitedWithCode(1), "stopped by signal 11");
}
