// The statement fetch: reads the next line of the program into the reader, from the statement
// file on top of the file stack or from the statement source of the entity, with the position
// it came from, the statement number and the stop position of the run.
#include <cmath>

#include "motion/reader/reader.h"
#include "runtime/fileunit.h"
#include "services/shared/motion_services.h"

namespace {

// The remainder of a statement number by this is its line in the block.
constexpr double STATEMENT_BLOCK_SIZE = 1000.0;
// The interpreter mode that neither stops at the stop position nor changes word code 17.
constexpr std::int32_t INTERPRETER_MODE_FREE = 1;

struct FetchState {
    double stop_position = -1.0;  // the statement number a run stops at, -1.0 for none
    std::int32_t interpreter_mode = 2;
};
constinit FetchState fetch_state;

}  // namespace

void statement_stop_position_set(double position) {
    fetch_state.stop_position = position;
}

void reader_interpreter_mode_set(std::int32_t mode) {
    fetch_state.interpreter_mode = mode;
}

std::int32_t reader_interpreter_mode() {
    return fetch_state.interpreter_mode;
}

// Where the next line of the current source is read.
static void read_position_get(std::int32_t position[2]) {
    const statement_reader* r = statement_reader_get();
    if (r->source_kind == SOURCE_FILE) {
        std::int32_t status = 0;
        file_unit_tell_block(&r->file_unit, position, &status);
        if (status < 0) position[0] = position[1] = 0;
        return;
    }
    position[0] = r->in_memory_position[0];
    position[1] = r->in_memory_position[1];
}

void statement_position_get(std::int32_t position[2]) {
    const statement_reader* r = statement_reader_get();
    position[0] = r->line_position[0];
    position[1] = r->line_position[1];
}

std::int32_t statement_fetch() {
    statement_reader* r = statement_reader_get();
    motion_statement* statement = motion_statement_get();
    std::int32_t remembered[2] = {};
    read_position_get(remembered);
    const std::int32_t size = READER_LINE_MAX;  // room for the terminator behind a full line
    std::int32_t length = 0;
    if (r->source_kind > 0) {
        include_unit_read(&r->file_unit, &statement->statement_class, &length, r->reader_line,
                          &size);
    } else {
        if (fetch_state.interpreter_mode != INTERPRETER_MODE_FREE &&
            statement->statement_number == fetch_state.stop_position) {  // exact: a row number
            statement->statement_class = SOURCE_READ_END;
            return 0;
        }
        double number = statement->statement_number;
        statement_source_read(remembered, &statement->statement_class, &length, r->reader_line,
                              &size, &number);
        if (statement->statement_class != STATEMENT_TEXT_LINE) return 0;
        statement->statement_number = number;
        reader_statement_number_set(number);
        statement->line_in_block =
            static_cast<std::int32_t>(std::fmod(std::trunc(number), STATEMENT_BLOCK_SIZE));
        r->in_memory_position[0] = remembered[0] + 1;
        r->in_memory_position[1] = remembered[1];
    }
    if (statement->statement_class != STATEMENT_TEXT_LINE) return 0;
    r->line_position[0] = remembered[0];
    r->line_position[1] = remembered[1];
    r->reader_line[length] = READER_TERMINATOR;
    r->line_length = length;
    r->reader_column = 0;
    return 0;
}
