// The step driver: the order of the steps, the exit status and standard-error lines of every
// driver code, the names step's handling of the home variable, and the code texts.
#include "runtime/driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/log.h"
#include "runtime/msgcode.h"

#include "testsupport/capture.h"

namespace {

using testsupport::StderrCapture;

// Counts newline characters, so a last line without one would not be counted; every line that
// program_main prints ends in one.
std::size_t line_count(const std::string& text) {
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines;
}

// What the stub steps of one case do, and what they saw.
enum class Step { none, prepare, args_check, names, check, bind_args, run, finish };
struct StubPlan {
    Step step = Step::none;  // the step that returns `code`
    std::int32_t code = 0;   // nonzero; 12 means: the run step raises an error
    std::vector<Step> ran;   // steps in the order they ran
    bool after_run_ran = false;
};
// The step operations are plain function pointers without a context argument, so all stubs share
// this one plan. A test assigns it anew before each run; otherwise the steps of the previous run
// would still be in the list.
StubPlan plan;

// The step is recorded before its result is chosen, so the step that fails is itself the last
// entry of the list when the driver stops there. With Step::none no stub matches and each of them
// returns 0.
std::int32_t result_of(Step step) {
    plan.ran.push_back(step);
    return plan.step == step ? plan.code : 0;
}
std::int32_t stub_prepare() {
    return result_of(Step::prepare);
}
std::int32_t stub_args_check(std::int32_t, char**) {
    return result_of(Step::args_check);
}
std::int32_t stub_names(driver_args*) {
    return result_of(Step::names);
}
std::int32_t stub_check() {
    return result_of(Step::check);
}
std::int32_t stub_bind_args(char*, char*) {
    return result_of(Step::bind_args);
}
std::int32_t stub_run(std::int32_t) {
    // Code 12 is raised here instead of returned, because driver_run produces it only when an
    // error unwinds to its guard. The step is recorded by hand first, since the unwinding leaves
    // the function before result_of is reached.
    if (plan.step == Step::run && plan.code == DRIVER_ERROR_UNWOUND) {
        plan.ran.push_back(Step::run);
        report_error_code(__FILE__, __LINE__, 630005, "bad attribute key %d", 9);
    }
    return result_of(Step::run);
}
std::int32_t stub_finish() {
    return result_of(Step::finish);
}
// Kept as a flag apart from the list, because driver_run calls after_run on every path, including
// the early return; the expected lists then hold only the steps whose codes decide the sequence.
std::int32_t stub_after_run() {
    plan.after_run_ran = true;
    return 0;
}

// Runs after driver_ops_init, so the slots it does not set keep their defaults. before_run stays
// driver_step_none, which returns 0, and so run directly follows bind_args in the recorded list.
void install_stubs(driver_callback_table* table, driver_name_patterns*) {
    table->prepare = stub_prepare;
    table->args_check = stub_args_check;
    table->names = stub_names;
    table->check = stub_check;
    table->bind_args = stub_bind_args;
    table->run = stub_run;
    table->finish = stub_finish;
    table->after_run = stub_after_run;
}

// The registered text differs from the format that stub_run passes with the same code, so a test
// can tell which of the two was kept.
constexpr message_table store_texts[] = {{630005, "Bad attribute key"}, {0, nullptr}};

// Reports of the run go to a log of their own, so that the standard error stream shows only
// what the entry prints.
std::string log_reports(const char* name) {
    // The process number keeps test processes that run side by side from sharing a log file.
    const std::string path = testing::TempDir() + name + std::to_string(getpid()) + ".log";
    log_set_name(path.c_str());
    diag_init();
    return path;
}

void log_close(const std::string& path) {
    run_summary();
    std::remove(path.c_str());
}

bool ran(Step step) {
    for (const Step s : plan.ran)
        if (s == step) return true;
    return false;
}

}  // namespace

TEST(StepDriver, EveryDriverCodeGivesItsExitStatusAndStandardErrorLines) {
    struct Case {
        Step step;
        std::int32_t code;
        std::size_t stderr_lines;
    };
    // The line counts follow driver_messages: codes 4, 6 and 11 have an empty text and print
    // nothing, while 12 prints its message, the kept text and the exit-status line, which makes
    // three.
    const Case cases[] = {
        {Step::none, 0, 0},  {Step::names, 3, 1},   {Step::names, 4, 0}, {Step::names, 5, 1},
        {Step::names, 6, 0}, {Step::check, 7, 1},   {Step::check, 8, 1}, {Step::bind_args, 9, 1},
        {Step::run, 10, 1},  {Step::finish, 11, 0}, {Step::run, 12, 3},
    };
    message_range_register(630000, 5000, message_table_lookup, store_texts);
    const std::string log = log_reports("driver_codes");
    driver_setup_hook_set(install_stubs);
    char program[] = "mddxf";
    char* argv[] = {program, nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        plan = {c.step, c.code, {}, false};
        // Declared inside the loop, so each count covers the output of one run only.
        StderrCapture capture;
        const std::int32_t status = program_main(1, argv);
        const std::string text = capture.text();
        EXPECT_EQ(status, c.code == 0 ? 0 : 1);
        EXPECT_EQ(line_count(text), c.stderr_lines) << text;
        EXPECT_TRUE(plan.after_run_ran);
        // The guard must be left on the unwinding path too, not only when the steps return
        // normally.
        EXPECT_EQ(guard_depth(), 0);
        // finish runs after a complete sequence and after an unwound error, never after a step
        // that returned a nonzero code.
        const bool finish_expected = c.code == 0 || c.step == Step::finish || c.code == 12;
        EXPECT_EQ(ran(Step::finish), finish_expected);
        // save_unwound_error looks the text up by code, so the kept text is the registered one,
        // without the argument 9 of the report.
        if (c.code == 12) {
            EXPECT_NE(text.find("Bad attribute key"), std::string::npos) << text;
            EXPECT_STREQ(saved_error_text(), "Bad attribute key");
        }
    }
    // The hook lives in the driver's static state and would put these stubs into the table of
    // later tests in the same process.
    driver_setup_hook_set(nullptr);
    log_close(log);
}

// Calls driver_run directly to see the driver code itself, which program_main would reduce to 0 or
// 1.
TEST(StepDriver, StepsRunInTheirOrderAndStopAtTheFirstNonzeroCode) {
    driver_setup_hook_set(install_stubs);
    char program[] = "mddxf";
    char* argv[] = {program, nullptr};
    plan = {};
    EXPECT_EQ(driver_run(1, argv), 0);
    EXPECT_EQ(plan.ran, (std::vector<Step>{Step::prepare, Step::args_check, Step::names,
                                           Step::check, Step::bind_args, Step::run, Step::finish}));
    plan = {Step::check, 8, {}, false};
    EXPECT_EQ(driver_run(1, argv), 8);
    EXPECT_EQ(plan.ran,
              (std::vector<Step>{Step::prepare, Step::args_check, Step::names, Step::check}));
    // A code from prepare or the argument check ends the run before the guarded steps.
    for (const Step first : {Step::prepare, Step::args_check}) {
        // Here driver_run returns before it enters the guard, so names never runs, but after_run
        // is still called on the way out.
        plan = {first, 7, {}, false};
        EXPECT_EQ(driver_run(1, argv), 7);
        EXPECT_FALSE(ran(Step::names));
        EXPECT_TRUE(plan.after_run_ran);
    }
    driver_setup_hook_set(nullptr);
}

TEST(StepDriver, AnUnregisteredErrorCodeIsKeptAsALineWithItsNumber) {
    const std::string log = log_reports("driver_unregistered");
    driver_setup_hook_set(install_stubs);
    char program[] = "mddxf";
    char* argv[] = {program, nullptr};
    plan = {Step::run, 12, {}, false};
    EXPECT_EQ(driver_run(1, argv), DRIVER_ERROR_UNWOUND);
    EXPECT_NE(std::string(saved_error_text()).find("630005"), std::string::npos);
    driver_setup_hook_set(nullptr);
    log_close(log);
}

// Checks the formats against the sizes allowed for their results, terminating zero included.
// driver_format_name returns null for a text that does not fit, so a longer pattern needs a larger
// allowance.
TEST(NamesStep, PatternsFormTheProgramNameAndTheUpperCasedHomeVariable) {
    driver_callback_table table;
    driver_name_patterns patterns;
    driver_ops_init(&table, &patterns);
    char name[32];
    std::snprintf(name, sizeof name, patterns.program_name, "md", "dxf");
    EXPECT_STREQ(name, "mddxf");
    // "mddxf" needs 5 + 1 = 6 bytes of the 2 + 3 + 3 = 8 allowed.
    EXPECT_LE(std::strlen(name) + 1, std::strlen("md") + std::strlen("dxf") + 3);
    std::snprintf(name, sizeof name, patterns.home_variable, "md", "dxf", "_home");
    EXPECT_STREQ(name, "mddxf_home");
    // "mddxf_home" needs 10 + 1 = 11 bytes of the 2 + 3 + 7 = 12 allowed.
    EXPECT_LE(std::strlen(name) + 1, std::strlen("md") + std::strlen("dxf") + 7);
    // The data names fit the allowance of 8 over the home text and the two codes.
    for (const char* pattern :
         {patterns.defaults_file, patterns.default_parameter_text, patterns.fixed_name}) {
        // With a null buffer of size 0, snprintf only measures. "/h/mddxf.def" has 12 characters,
        // so 13 bytes are needed and 15 allowed.
        EXPECT_LE(std::snprintf(nullptr, 0, pattern, "/h", "md", "dxf") + 1, 2 + 2 + 3 + 8)
            << pattern;
    }
}

TEST(DriverTexts, KeptTextsAndTheirFallbacks) {
    // A null text drops whatever was kept, after which the fallback text is given instead of a
    // null pointer.
    save_error_text(nullptr);
    EXPECT_NE(std::string(saved_error_text()), "");
    save_error_text("disk full");
    EXPECT_STREQ(saved_error_text(), "disk full");

    EXPECT_EQ(driver_step_store_code("md", "dxf"), 0);
    EXPECT_STREQ(driver_kept_code(), "md");
    // Both store functions fill the same slot and free its old copy, so a pointer taken from
    // driver_kept_code earlier is dead after this call.
    EXPECT_EQ(driver_store_joined_text("md", "dxf"), 0);
    EXPECT_STREQ(driver_kept_code(), "md_dxf");
}

TEST(DriverGuards, ResolvedVariableOrNullWhenUnset) {
    setenv("MDDXF_DRIVER_TEST", "value", 1);
    const char* value = "unchanged";
    EXPECT_EQ(resolve_file_guarded("MDDXF_DRIVER_TEST", &value), 0);
    EXPECT_STREQ(value, "value");
    unsetenv("MDDXF_DRIVER_TEST");
    // An unset variable is no error: the code is 0 and the output is overwritten with null. Only
    // an error that unwinds leaves the output as it was.
    EXPECT_EQ(resolve_file_guarded("MDDXF_DRIVER_TEST", &value), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(guard_depth(), 0);
}

TEST(DriverGuards, MakeDirectoryGivesTheResultOfTheCall) {
    const std::string base = testing::TempDir();
    const std::string name = "driver_dir_" + std::to_string(getpid());
    EXPECT_EQ(make_directory_guarded(base.c_str(), name.c_str()), 0);
    EXPECT_NE(make_directory_guarded(base.c_str(), name.c_str()), 0);  // exists already
    // A null path must give a nonzero code, whether the call returns it or an unwound error
    // supplies it.
    EXPECT_NE(make_directory_guarded(nullptr, name.c_str()), 0);
    rmdir((base + "/" + name).c_str());
    EXPECT_EQ(guard_depth(), 0);
}
