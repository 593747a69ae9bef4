// The message stream and the log file behind it, the diagnostics set-up, the signal handlers and
// the run summary that closes the log at the end of the process. Reports are formed in
// report.cpp; this file only prints them.
#include "runtime/log.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "runtime/shims.h"
#include "runtime/signal_removal.h"

namespace {
constexpr std::int32_t LOG_NAME_SIZE = 256;
constexpr std::int32_t LOG_TAIL_BYTES = 4000;
constexpr std::int32_t LOG_TAIL_LINE = 1024;  // lines of up to 1023 characters
constexpr std::int32_t SIGNAL_COUNT = 6;

struct signal_entry {
    std::int32_t number;                      // the system's signal number
    void (*handler)(int, siginfo_t*, void*);  // null: the signal is ignored
};

struct LogState {
    FILE* stream = nullptr;            // the message stream; null until the first message
    FILE* log = nullptr;               // the log file while it is open
    FILE* traceback = nullptr;         // where stack tracebacks go
    char name[LOG_NAME_SIZE] = {};     // log file name; empty until log_set_name
    std::int32_t state = 0;            // 0 not set up, 1 set up, 2 set up and log open
    std::int32_t keep_mode = 0;        // 0 none, 1 keep, 2 keep on warnings or errors, 3 on errors
    bool closing_notice = false;       // the summary tells the standard error stream about the log
    bool stop_on_write_error = false;  // on while the log header is written
    std::int32_t write_errors = 0;     // failed writes to the message stream
    bool summary_registered = false;   // run_summary is on the exit list
    long utc_offset = 0;               // seconds east of UTC when the log was opened
    signal_entry signals[SIGNAL_COUNT] = {};  // the installed signals, in installation order
    signal_hook_fn signal_hook = nullptr;     // may tell a signal to be ignored (result 0)
};
}  // namespace
static constinit LogState log_state;

// Set when a signal has begun to end the run; a second signal then ends it at once.
static volatile sig_atomic_t signal_ending = 0;

// The file a run ended by a signal removes (signal_removal.h): the name is written while the
// flag is clear, so the handler never reads a name half written.
static char signal_removal_name[4096];
static volatile sig_atomic_t signal_removal_armed = 0;

void signal_removal_set(const char* path) {
    signal_removal_armed = 0;
    if (path == nullptr) return;
    const std::size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof signal_removal_name) return;
    std::memcpy(signal_removal_name, path, length + 1);
    signal_removal_armed = 1;
}

std::int32_t diag_state() {
    return log_state.state;
}
FILE* message_stream() {
    return log_state.stream;
}
void message_stream_set(FILE* stream) {
    log_state.stream = stream;
}
void traceback_stream_set(FILE* stream) {
    log_state.traceback = stream;
}
FILE* traceback_stream() {
    return log_state.traceback;
}
std::int32_t log_write_error_count() {
    return log_state.write_errors;
}

// ---- Set-up ------------------------------------------------------------------------------------

static void traceback_switch_from_environment() {
    const char* value = std::getenv("MDDXF_TRACEBACK");
    if (value == nullptr) return;
    if (std::strcmp(value, "on") == 0 || std::strcmp(value, "ON") == 0)
        traceback_switch_set(true);
    else if (std::strcmp(value, "off") == 0 || std::strcmp(value, "OFF") == 0)
        traceback_switch_set(false);
}

static void run_summary_at_exit() {
    run_summary();
}

void diag_setup() {
    if (log_state.state != 0) return;
    report_state_reset();
    signals_install();
    traceback_switch_from_environment();
    log_state.traceback = stderr;
    if (!log_state.summary_registered) {
        std::atexit(run_summary_at_exit);
        log_state.summary_registered = true;
    }
    log_state.state = 1;
}

void diag_init() {
    if (log_state.state == 2) return;
    diag_setup();
    log_open();
}

// ---- Printing ----------------------------------------------------------------------------------

// The log could not take the header: nothing is kept, and the run cannot go on without its log.
[[noreturn]] static void header_write_failed() {
    std::fclose(log_state.log);
    log_state.log = nullptr;
    log_state.stream = stderr;
    log_state.keep_mode = 0;
    std::fprintf(stderr,
                 "\n*** mddxf: the log file could not be written.\n"
                 "*** Log file: %s\n"
                 "*** Check that the disk is not full and that the file may be written.\n"
                 "*** The run cannot go on without its log.\n"
                 "*** Exit status 1.\n",
                 log_state.name);
    std::exit(1);
}

// A write to the log failed: the log keeps its first bytes and is overwritten after them, so that
// the messages that follow still have room.
static void cut_back_after_write_error() {
    FILE* log = log_state.log;
    std::clearerr(log);
    ++log_state.write_errors;
    if (std::fseek(log, LOG_CUT_BACK_POSITION, SEEK_SET) != 0) {
        std::clearerr(log);
        return;
    }
    const std::int32_t count = log_state.write_errors;
    std::fprintf(log,
                 "\n"
                 "********************************************************************\n"
                 "*** A write to this log failed; the log is overwritten from here.\n"
                 "*** %d write %s so far.\n"
                 "********************************************************************\n",
                 count, count == 1 ? "error" : "errors");
    std::fflush(log);
    std::clearerr(log);
}

static std::int32_t vprint(const char* format, va_list args) {
    if (log_state.stream == nullptr) {
        std::fprintf(stderr, "(diagnostics continue on the standard error stream)\n");
        log_state.stream = stderr;
    }
    FILE* stream = log_state.stream;
    const int result = std::vfprintf(stream, format, args);
    std::fflush(stream);
    if (!std::ferror(stream)) return result;
    if (stream != log_state.log) {
        std::clearerr(stream);
        ++log_state.write_errors;
        return result;
    }
    if (log_state.stop_on_write_error) header_write_failed();
    cut_back_after_write_error();
    return result;
}

std::int32_t msg_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::int32_t result = vprint(format, args);
    va_end(args);
    return result;
}

void report_print(const char* prefix, const char* file, std::int32_t line, const char* text) {
    if (text == nullptr) text = "";
    std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') --length;
    msg_printf("%s at line %d of %s\n", prefix, line, file == nullptr ? "" : file);
    msg_printf("%.*s\n", static_cast<int>(length), text);
}

// ---- The log file ------------------------------------------------------------------------------

void log_set_name(const char* name) {
    if (name == nullptr) return;
    const std::size_t length = std::strlen(name);
    if (length == 0 || length > LOG_NAME_SIZE - 2) return;
    std::memcpy(log_state.name, name, length + 1);
}

const char* log_name_get() {
    return log_state.name;
}

void log_keep_mode_set(std::int32_t mode) {
    log_state.keep_mode = mode;
    log_state.closing_notice = true;
}

std::int32_t log_keep_mode_get() {
    return log_state.keep_mode;
}

static void log_header_write() {
    const std::time_t now = std::time(nullptr);
    host_record host = {};
    host_info(&host);
    const char* user = user_name(nullptr);
    msg_printf("%s  %s", user == nullptr ? "(unknown user)" : user,
               std::asctime(std::localtime(&now)));
    msg_printf("Node:    %.*s\n", 14, host.node_name);
    msg_printf("Machine: %.*s\n", 14, host.machine);
    msg_printf("System:  %.*s %.*s %.*s\n", 14, host.system_name, 14, host.release, 14,
               host.version);
}

static void remember_utc_offset() {
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    if (localtime_r(&now, &local) != nullptr) log_state.utc_offset = local.tm_gmtoff;
}

void log_open() {
    char* name = log_state.name;
    if (name[0] == '\0') std::snprintf(name, LOG_NAME_SIZE, "%s", LOG_DEFAULT_NAME);
    FILE* file = std::fopen(name, "w+");
    if (file == nullptr) {
        const int reason = errno;
        std::fprintf(stderr,
                     "\n*** mddxf: the log file could not be opened.\n"
                     "*** Log file: %s\n"
                     "*** Reason: %s\n"
                     "*** It may be in use, protected, or in a directory that does not exist.\n"
                     "*** The file of that name is deleted and opened again.\n"
                     "***\n"
                     "***\n",
                     name, std::strerror(reason));
        // Nothing of that name to delete, or a file that may not be deleted: the log cannot be
        // had here, which is said with the system's reason and ends the run, without the
        // traceback of an error in the program.
        if (std::remove(name) != 0) {
            std::fprintf(stderr,
                         "*** The log file could not be deleted.\n"
                         "*** Log file: %s\n"
                         "*** Reason: %s\n"
                         "*** The run cannot go on.\n",
                         name, std::strerror(reason));
            std::fflush(stdout);
            std::exit(1);
        }
        file = std::fopen(name, "w+");
    }
    if (file == nullptr) {
        std::fprintf(stderr,
                     "*** The log file could not be opened after it was deleted.\n"
                     "*** Log file: %s\n"
                     "*** \n"
                     "***\n",
                     name);
        if (std::strcmp(name, LOG_DEFAULT_NAME) == 0) std::exit(1);
        std::snprintf(name, LOG_NAME_SIZE, "%s", LOG_DEFAULT_NAME);
        file = std::fopen(name, "w+");
        if (file == nullptr) {
            std::fprintf(stderr,
                         "*** The default log file could not be opened either.\n"
                         "***\n"
                         "*** Log file: %s\n"
                         "*** The run cannot go on without its log.\n"
                         "***\n"
                         "*** Exit status 1.\n",
                         name);
            std::exit(1);
        }
    }
    log_state.log = file;
    log_state.stream = file;
    log_state.keep_mode = 1;
    log_state.state = 2;
    remember_utc_offset();
    log_state.stop_on_write_error = true;
    log_header_write();
    log_state.stop_on_write_error = false;
    msg_printf("Log file %s opened.\n", name);
    log_state.traceback = file;
}

// ---- Run summary -------------------------------------------------------------------------------

static bool log_kept() {
    std::int32_t warnings = 0;
    std::int32_t errors = 0;
    std::int32_t generic = 0;
    error_counts(&warnings, &errors, &generic);
    switch (log_state.keep_mode) {
        case 2:
            return warnings > 0 || errors > 0;
        case 3:
            return errors > 0;
        default:
            return true;
    }
}

static const char* plural(std::int32_t count, const char* one, const char* many) {
    return count == 1 ? one : many;
}

std::int32_t run_summary() {
    LogState& s = log_state;
    if (s.state == 0 || s.keep_mode == 0) return 0;
    const bool kept = log_kept();
    s.keep_mode = 0;
    if (s.log != nullptr && !kept) {
        std::fclose(s.log);
        s.log = nullptr;
        std::remove(s.name);
    } else if (s.log != nullptr) {
        const std::time_t now = std::time(nullptr);
        std::fprintf(s.log, "Log closed %s", std::asctime(std::localtime(&now)));
        std::fflush(s.log);
        std::fclose(s.log);
        s.log = nullptr;
        std::int32_t warnings = 0;
        std::int32_t errors = 0;
        std::int32_t generic = 0;
        error_counts(&warnings, &errors, &generic);
        if (s.closing_notice && (warnings > 0 || errors > 0)) {
            std::fprintf(stderr,
                         "*** mddxf run summary\n"
                         "*** %d %s and %d %s\n"
                         "*** See the log file %s\n"
                         "***\n",
                         warnings, plural(warnings, "warning", "warnings"), errors,
                         plural(errors, "error", "errors"), s.name);
            std::fflush(stderr);
        }
    }
    s.stream = nullptr;
    s.traceback = stderr;
    s.state = 0;
    return 0;
}

// ---- Log tail ----------------------------------------------------------------------------------

void log_tail_copy(std::int32_t bytes, FILE* stream) {
    FILE* log = log_state.log;
    if (log == nullptr || stream == nullptr || bytes < 0) return;
    std::fflush(log);
    const long position = std::ftell(log);
    if (position < 0) return;
    if (position < bytes)
        std::fseek(log, 0, SEEK_SET);
    else
        std::fseek(log, -static_cast<long>(bytes), SEEK_CUR);
    char line[LOG_TAIL_LINE];
    while (std::fgets(line, sizeof line, log) != nullptr) std::fputs(line, stream);
    std::clearerr(log);
    std::fseek(log, position, SEEK_SET);
    std::fflush(stream);
}

void log_tail_print() {
    log_tail_copy(LOG_TAIL_BYTES, stdout);
}

// ---- Signals -----------------------------------------------------------------------------------
// Everything from here on runs inside a signal handler: only async-signal-safe calls (write,
// unlink, clock_gettime, sigaction, _exit) and plain reads and stores of the module state.

namespace {
// A line built without the C library's formatting routines.
struct SafeLine {
    char text[512];
    std::size_t used = 0;

    SafeLine& add(const char* piece) {
        while (piece != nullptr && *piece != '\0' && used < sizeof text) text[used++] = *piece++;
        return *this;
    }
    SafeLine& add(long long value, int width = 0) {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        unsigned long long magnitude =
            negative ? 0ULL - static_cast<unsigned long long>(value) : value;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (count < width) digits[count++] = '0';
        if (negative && used < sizeof text) text[used++] = '-';
        while (count > 0 && used < sizeof text) text[used++] = digits[--count];
        return *this;
    }
    void write_to(int fd) const {
        std::size_t done = 0;
        while (done < used) {
            const ssize_t written = ::write(fd, text + done, used - done);
            if (written <= 0) return;
            done += static_cast<std::size_t>(written);
        }
    }
};
}  // namespace

static int stream_descriptor(FILE* stream) {
    if (stream == nullptr) return STDERR_FILENO;
    const int fd = fileno(stream);
    return fd < 0 ? STDERR_FILENO : fd;
}

// The local date and time in the C library's asctime form, from the offset kept when the log was
// opened (localtime cannot be called here).
static void add_date(SafeLine& line) {
    static const char* const days[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long seconds = static_cast<long long>(now.tv_sec) + log_state.utc_offset;
    long long days_since_epoch = seconds / 86400;
    long long second_of_day = seconds % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days_since_epoch;
    }
    // Civil date from a day count (proleptic Gregorian calendar).
    const long long z = days_since_epoch + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long day_of_era = z - era * 146097;
    const long long year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long long day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long month_index = (5 * day_of_year + 2) / 153;
    const long long day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const long long month = month_index < 10 ? month_index + 3 : month_index - 9;
    const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    const long long weekday = ((days_since_epoch % 7) + 7) % 7;
    line.add(days[weekday]).add(" ").add(months[month - 1]).add(" ");
    if (day < 10) line.add(" ");
    line.add(day).add(" ").add(second_of_day / 3600, 2).add(":");
    line.add(second_of_day / 60 % 60, 2).add(":").add(second_of_day % 60, 2).add(" ").add(year);
    line.add("\n");
}

// The run summary as the signal path can give it: the same decision and texts as run_summary,
// written with write and unlink.
static void run_summary_from_signal() {
    LogState& s = log_state;
    if (s.state == 0 || s.keep_mode == 0) return;
    const bool kept = log_kept();
    s.keep_mode = 0;
    s.state = 0;
    if (s.log == nullptr) return;
    if (!kept) {
        ::unlink(s.name);
        return;
    }
    SafeLine closing;
    closing.add("Log closed ");
    add_date(closing);
    closing.write_to(stream_descriptor(s.log));
    std::int32_t warnings = 0;
    std::int32_t errors = 0;
    std::int32_t generic = 0;
    error_counts(&warnings, &errors, &generic);
    if (!s.closing_notice || (warnings == 0 && errors == 0)) return;
    SafeLine notice;
    notice.add("*** mddxf run summary\n*** ").add(warnings).add(" ");
    notice.add(plural(warnings, "warning", "warnings")).add(" and ").add(errors).add(" ");
    notice.add(plural(errors, "error", "errors")).add("\n*** See the log file ").add(s.name);
    notice.add("\n***\n");
    notice.write_to(STDERR_FILENO);
}

static const char* signal_name(std::int32_t number) {
    switch (number) {
        case SIGINT:
            return "interrupt";
        case SIGILL:
            return "illegal instruction";
        case SIGTERM:
            return "termination request";
        case SIGSEGV:
            return "segmentation violation";
        case SIGABRT:
            return "abort";
        case SIGFPE:
            return "floating-point exception";
        default:
            return "signal";
    }
}

// The report of the signal, the closing lines and the summary; then the process ends.
[[noreturn]] static void end_run_after_signal(std::int32_t number) {
    if (signal_ending) {
        if (signal_removal_armed) ::unlink(signal_removal_name);
        ::_exit(1);
    }
    signal_ending = 1;
    last_error_signal_keep(number);
    SafeLine report;
    report.add("ERROR ").add(number).add(" at line 0 of signal handler\n");
    report.add("The run was stopped by signal ").add(number).add(" (");
    report.add(signal_name(number)).add(").\n");
    report.write_to(stream_descriptor(log_state.stream));
    SafeLine closing;
    closing.add("*** mddxf: the run was stopped by signal ").add(number).add(" (");
    closing.add(signal_name(number)).add(").\n");
    closing.add("*** The messages above tell where it stood.\n*** Exit status 1.\n");
    closing.write_to(STDERR_FILENO);
    if (signal_removal_armed) ::unlink(signal_removal_name);
    run_summary_from_signal();
    ::_exit(1);
}

// A fatal report from inside the handler: one line and the end of the process.
[[noreturn]] static void signal_fatal(const char* what, std::int32_t number) {
    SafeLine line;
    line.add("*** mddxf: ").add(what).add(" ").add(number).add("\n");
    line.write_to(STDERR_FILENO);
    ::_exit(1);
}

static bool install_one(const signal_entry& entry) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    if (entry.handler == nullptr) {
        action.sa_handler = SIG_IGN;
    } else {
        action.sa_sigaction = entry.handler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    }
    return sigaction(entry.number, &action, nullptr) == 0;
}

static void on_signal(int number, siginfo_t* info, void*) {
    signal_handler(number, info != nullptr ? info->si_code : 0);
}

// A fault raised by the processor itself (not sent by kill or raise) cannot be ignored: the
// instruction would only fault again.
static bool synchronous_fault(std::int32_t number, std::int32_t subcode) {
    const bool fault_signal =
        number == SIGSEGV || number == SIGILL || number == SIGFPE || number == SIGBUS;
    return fault_signal && subcode > 0;
}

void signal_handler(std::int32_t signal_number, std::int32_t subcode) {
    last_signal_subcode_set(subcode);
    const signal_entry* entry = nullptr;
    for (const signal_entry& candidate : log_state.signals)
        if (candidate.number == signal_number && candidate.number != 0) entry = &candidate;
    if (entry == nullptr) signal_fatal("a signal that was not installed arrived:", signal_number);
    if (!install_one(*entry))
        signal_fatal("the handler could not be installed again for signal", signal_number);
    const signal_hook_fn hook = log_state.signal_hook;
    if (hook != nullptr && hook(signal_number) == 0 && !synchronous_fault(signal_number, subcode))
        return;
    end_run_after_signal(signal_number);
}

// A stack of its own for the handler, so that a stack overflow still ends with its summary.
static void alternate_stack_install() {
    static char stack_area[64 * 1024];
    stack_t stack = {};
    stack.ss_sp = stack_area;
    stack.ss_size = sizeof stack_area;
    sigaltstack(&stack, nullptr);
}

void signals_install() {
    static constexpr std::int32_t numbers[SIGNAL_COUNT] = {SIGINT,  SIGILL,  SIGTERM,
                                                           SIGSEGV, SIGABRT, SIGFPE};
    alternate_stack_install();
    for (std::int32_t i = 0; i < SIGNAL_COUNT; ++i) {
        log_state.signals[i] = {numbers[i], on_signal};
        if (!install_one(log_state.signals[i]))
            report_fatal(__FILE__, __LINE__, "Signal %d could not be installed", numbers[i]);
    }
}

void signal_hook_set(signal_hook_fn hook) {
    log_state.signal_hook = hook;
}
signal_hook_fn signal_hook_get() {
    return log_state.signal_hook;
}
