// The message stream, the log file behind it, the diagnostics set-up, signals and the run
// summary. Reports (report.h) print through report_print and msg_printf.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/report.h"

void diag_setup();  // state 0 -> 1: guards usable, messages on the standard error stream
void diag_init();   // set-up and log opening, once
std::int32_t diag_state();

std::int32_t msg_printf(const char* format, ...) MDDXF_PRINTF(1, 2);
void report_print(const char* prefix, const char* file, std::int32_t line, const char* text);
FILE* message_stream();
// Makes the stream the message stream (the fatal reporter falls back to the standard error
// stream with it); the log file, when open, stays open behind it.
void message_stream_set(FILE* stream);

// Default name of the log file when none was set (the exporter keeps a log of its own).
constexpr const char* LOG_DEFAULT_NAME = "mddxfrt.log";
// Position from which the log is overwritten after a write error.
constexpr long LOG_CUT_BACK_POSITION = 1536;

void log_set_name(const char* name);
const char* log_name_get();
void log_open();
void log_keep_mode_set(std::int32_t mode);
std::int32_t log_keep_mode_get();
std::int32_t log_write_error_count();
std::int32_t run_summary();
void log_tail_copy(std::int32_t bytes, FILE* stream);
void log_tail_print();
void traceback_stream_set(FILE* stream);
FILE* traceback_stream();

// Signals. A signal that is not ignored by the signal hook ends the run at once: the handler
// cannot unwind the C++ frames it interrupted, so it writes the report, the closing lines and the
// run summary with async-signal-safe calls only and ends the process with status 1.
using signal_hook_fn = std::int32_t (*)(std::int32_t signal_number);
void signals_install();
void signal_handler(std::int32_t signal_number, std::int32_t subcode);
void signal_hook_set(signal_hook_fn hook);
signal_hook_fn signal_hook_get();
