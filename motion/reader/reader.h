// The statement reader of the motion interpreter: what lies between a stored statement line and a
// classified statement. So far: the reader errors, the list of faults found in the statements of
// one run (reader_errors.cpp).
#pragma once

#include <cstdint>

// ---- Reader errors ------------------------------------------------------------------------------
// A faulty statement does not stop the reader: it records an error number with the number of the
// statement and goes on. Numbers 1 to 99 are recoverable; READER_ERROR_FATAL and above end the run
// (through the shared model services' reader_fatal_stop). The entry that fills the list is
// recorded as READER_ERROR_FATAL (too many errors); errors after it are dropped.
constexpr std::int32_t READER_ERROR_CAPACITY = 30;  // entries a list can hold
constexpr std::int32_t READER_ERROR_LIMIT = 30;     // the limit of a run's list
constexpr std::int32_t READER_ERROR_FATAL = 100;

struct reader_error_list {
    std::int32_t error_limit;  // entries this run may record, at most READER_ERROR_CAPACITY
    std::int32_t error_count;  // entries recorded
    std::int32_t error_numbers[READER_ERROR_CAPACITY];     // entry k (from 1) at k - 1
    std::int32_t error_statements[READER_ERROR_CAPACITY];  // the statement number of each
};

// Who runs the interpreter: the batch path, the device path, or a caller that records nothing
// (fatal errors still stop its run).
constexpr std::int32_t MOTION_CALLER_BATCH = 1;
constexpr std::int32_t MOTION_CALLER_DEVICE = 2;
constexpr std::int32_t MOTION_CALLER_SILENT = 5;

// Empties the list for a run and sets its limit (cut to 1 to READER_ERROR_CAPACITY).
void reader_errors_reset(std::int32_t limit);
// Records one error number (by address) against the statement being read.
void reader_error(const std::int32_t* number);
const reader_error_list* reader_errors_get();
// What the driver tells the reader: who runs it, and the number of the statement being read
// (a double as the statement source counts; recorded truncated).
void reader_caller_set(std::int32_t caller);
void reader_statement_number_set(double number);
