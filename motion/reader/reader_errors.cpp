// The reader errors: the list of error numbers, each with the number of its statement, that a
// run of the motion interpreter records, with its limit and the fatal stop of the run.
#include <cmath>
#include <limits>

#include "motion/reader/reader.h"
#include "services/shared/motion_services.h"

namespace {

// The argument the interpreter's fatal stop is called with.
constexpr std::int32_t FATAL_STOP_ARGUMENT = 1;

struct ReaderErrorState {
    reader_error_list list = {READER_ERROR_LIMIT, 0, {}, {}};
    std::int32_t caller = MOTION_CALLER_BATCH;  // who runs the interpreter
    double statement_number = 0.0;              // of the statement being read
};
constinit ReaderErrorState reader_errors;

void fatal_stop() {
    reader_fatal_stop(&FATAL_STOP_ARGUMENT);
}

// The statement number as an entry keeps it: truncated, held to the 32-bit range.
std::int32_t statement_entry(double number) {
    if (std::isnan(number)) return 0;
    if (number >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (number <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(number);
}

}  // namespace

void reader_errors_reset(std::int32_t limit) {
    reader_errors.list = {};
    reader_errors.list.error_limit =
        limit < 1 ? 1 : (limit > READER_ERROR_CAPACITY ? READER_ERROR_CAPACITY : limit);
}

void reader_error(const std::int32_t* number) {
    reader_error_list& list = reader_errors.list;
    if (reader_errors.caller == MOTION_CALLER_SILENT) {
        if (*number >= READER_ERROR_FATAL) fatal_stop();
        return;
    }
    if (list.error_count >= list.error_limit) return;
    const std::int32_t at = list.error_count++;
    const std::int32_t recorded =
        list.error_count == list.error_limit ? READER_ERROR_FATAL : *number;
    list.error_numbers[at] = recorded;
    list.error_statements[at] = statement_entry(reader_errors.statement_number);
    if (recorded >= READER_ERROR_FATAL) fatal_stop();
}

void reader_error_record(std::int32_t number) {
    reader_error(&number);
}

const reader_error_list* reader_errors_get() {
    return &reader_errors.list;
}

void reader_caller_set(std::int32_t caller) {
    reader_errors.caller = caller;
}

void reader_statement_number_set(double number) {
    reader_errors.statement_number = number;
}
