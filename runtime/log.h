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

void log_set_name(const char* name);
const char* log_name_get();
void log_open();
void log_keep_mode_set(std::int32_t mode);
std::int32_t log_keep_mode_get();
std::int32_t run_summary();
void log_tail_copy(std::int32_t bytes, FILE* stream);
void log_tail_print();
void traceback_stream_set(FILE* stream);
FILE* traceback_stream();

using signal_hook_fn = std::int32_t (*)(std::int32_t signal_number);
void signals_install();
void signal_handler(std::int32_t signal_number, std::int32_t subcode);
void signal_hook_set(signal_hook_fn hook);
signal_hook_fn signal_hook_get();
