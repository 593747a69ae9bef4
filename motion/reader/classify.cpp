// The statement classification: the first token of a fetched line decides what the statement
// is (a fixed-format line, a marker line, a move to a point, a circle or a word statement), and
// the values of moves and circles are read here. A faulty statement records its reader error and
// is never dispatched.
#include <cstring>

#include "motion/reader/reader.h"
#include "runtime/counted.h"
#include "services/shared/motion_services.h"

namespace {

constexpr std::int32_t POINT_VALUES = 3;
constexpr std::int32_t POINT_AXIS_VALUES = 6;
constexpr std::int32_t CIRCLE_VALUES = 11;
constexpr std::int32_t CLASSIFY_VOCABULARY_SET = 0;

struct ClassifyState {
    std::int32_t last_move_kind = 0;             // 0 before any move
    double last_move_values[POINT_VALUES] = {};  // the point of the last applied move
};
constinit ClassifyState classify_state;

// Whether the token's text begins with the fixed word (over the word's own length).
bool token_is(const char* fixed) {
    const statement_reader* r = statement_reader_get();
    const auto length = static_cast<std::int32_t>(std::strlen(fixed));
    if (r->token_length < length) return false;
    const std::int32_t start = 1;
    return substr_compare_nocase(&length, r->token_text, &start, fixed, &start) == 0;
}

// The fixed-format readers' results as reader errors.
void fixed_line_error(std::int32_t result) {
    if (result == FIXED_LINE_NO_LIST_DELIMITER)
        reader_error_record(READER_ERROR_WRONG_COUNT);
    else if (result == FIXED_LINE_NUMBER_NOT_ENDED)
        reader_error_record(READER_ERROR_BAD_SEPARATOR);
    else
        reader_error_record(READER_ERROR_NOT_A_NUMBER);
}

// A form-A keyword: the characters from its column that may make a name, then the form-A
// reader when a list delimiter follows. -1 when the line goes on to the next tests.
std::int32_t form_a(statement_reader* r, motion_statement* statement) {
    r->reader_column = FIXED_FORM_A_COLUMN;
    std::memset(r->token_text, ' ', sizeof r->token_text);
    r->token_length = 0;
    const std::int32_t fold = 0;
    std::int32_t char_class = 0, character = 0;
    reader_char_class(&fold, &char_class, &character);
    if (char_class != CHAR_LETTER) return 1;
    while (char_class == CHAR_LETTER || char_class == CHAR_DIGIT || char_class == CHAR_POINT ||
           char_class == CHAR_SIGN) {
        if (r->token_length < TOKEN_TEXT_SIZE)
            r->token_text[r->token_length++] = static_cast<char>(character);
        ++r->reader_column;
        reader_char_class(&fold, &char_class, &character);
    }
    if (char_class == CHAR_END) {
        statement->statement_class = STATEMENT_KEYWORD_LINE;
        return 0;
    }
    if (char_class != CHAR_LIST_DELIMITER) return -1;
    std::int32_t result = 0;
    fixed_line_a_read(&result);
    if (result == FIXED_LINE_READ) return 0;
    if (result >= FIXED_LINE_NO_LIST_DELIMITER && result <= FIXED_LINE_SYNTAX) {
        fixed_line_error(result);
        return 1;
    }
    return -1;
}

// The values of a move or circle: numbers separated by list delimiters up to the end of the
// statement, at most `most`. The count read, or -1 after a recorded error.
std::int32_t values_read(motion_statement* statement, std::int32_t most, bool exact) {
    statement_item* item = statement_item_get();
    const statement_reader* r = statement_reader_get();
    item->expected_word_kind = EXPECT_ANY;
    for (std::int32_t count = 1;; ++count) {
        statement_next_item();
        if (item->item_kind != ITEM_NUMBER) {
            reader_error_record(READER_ERROR_NOT_A_NUMBER);
            return -1;
        }
        statement->values[count - 1] = item->item_value;
        if (r->token_kind == TOKEN_END) return count;
        if (count == most) {  // a further value is never read
            reader_error_record(exact || r->token_kind == TOKEN_LIST_DELIMITER
                                    ? READER_ERROR_WRONG_COUNT
                                    : READER_ERROR_BAD_SEPARATOR);
            return -1;
        }
        if (r->token_kind != TOKEN_LIST_DELIMITER) {
            reader_error_record(READER_ERROR_BAD_SEPARATOR);
            return -1;
        }
    }
}

bool word_delimiter_follows() {
    const std::int32_t width = ITEM_WIDTH;
    reader_next_token(&width);
    if (statement_reader_get()->token_kind == TOKEN_WORD_DELIMITER) return true;
    reader_error_record(READER_ERROR_BAD_SEPARATOR);
    return false;
}

// A point (absolute or relative): three values, or six with a tool axis.
std::int32_t point_read(motion_statement* statement, std::int32_t code) {
    statement->statement_class = STATEMENT_MOVE;
    const bool relative = code != WORD_CODE_POINT;
    if (relative && classify_state.last_move_kind <= 0)
        reader_error_record(READER_ERROR_NO_PREVIOUS_MOVE);  // recorded, and read on
    if (!word_delimiter_follows()) return 1;
    const std::int32_t count = values_read(statement, POINT_AXIS_VALUES, /*exact=*/false);
    if (count < 0) return 1;
    if (count != POINT_VALUES && count != POINT_AXIS_VALUES) {
        reader_error_record(READER_ERROR_WRONG_COUNT);
        return 1;
    }
    if (relative)
        for (std::int32_t at = 0; at < POINT_VALUES; ++at)
            statement->values[at] += classify_state.last_move_values[at];
    if (count == POINT_AXIS_VALUES) statement->statement_class = STATEMENT_MOVE_AXIS;
    return 0;
}

std::int32_t circle_read(motion_statement* statement) {
    statement->statement_class = STATEMENT_CIRCLE;
    if (!word_delimiter_follows()) return 1;
    const std::int32_t count = values_read(statement, CIRCLE_VALUES, /*exact=*/true);
    if (count < 0) return 1;
    if (count != CIRCLE_VALUES) {
        reader_error_record(READER_ERROR_WRONG_COUNT);
        return 1;
    }
    return 0;
}

}  // namespace

void statement_last_move_set(std::int32_t kind, const double values[3]) {
    classify_state.last_move_kind = kind;
    for (std::int32_t at = 0; at < POINT_VALUES; ++at)
        classify_state.last_move_values[at] = values[at];
}

std::int32_t statement_classify(std::int32_t* again) {
    statement_reader* r = statement_reader_get();
    motion_statement* statement = motion_statement_get();
    statement_item* item = statement_item_get();
    *again = 1;
    if (statement->statement_class != STATEMENT_TEXT_LINE) {
        statement->statement_class = STATEMENT_SOURCE_END;
        *again = 0;
        return 0;
    }
    item->expected_word_kind = EXPECT_MAJOR_WORD;
    const std::int32_t width = ITEM_WIDTH;
    reader_next_token(&width);
    switch (r->token_kind) {
        case TOKEN_END:
            return 0;  // an empty statement
        case TOKEN_RECORD_MARK:
            *again = 0;  // the scanner made it a record-mark line
            return 0;
        case TOKEN_WORD:
            break;
        default:
            statement->statement_class = STATEMENT_WORD;
            r->reader_column = 0;
            *again = 0;
            return 0;
    }

    if (token_is(FIXED_FORM_A)) {
        const std::int32_t outcome = form_a(r, statement);
        if (outcome >= 0) {
            *again = outcome;
            return 0;
        }
    }
    if (token_is(FIXED_FORM_B)) {
        statement->statement_class = STATEMENT_TOOL_LINE_B;
        std::int32_t result = 0;
        fixed_line_b_read(&result);
        if (result == FIXED_LINE_READ) {
            *again = 0;
            return 0;
        }
        if (result >= FIXED_LINE_NO_LIST_DELIMITER && result <= FIXED_LINE_SYNTAX) {
            fixed_line_error(result);
            return 0;
        }
    }
    if (token_is(MARKER_WORD)) {
        const std::int32_t from = r->line_length - MARKER_END_LENGTH + 1;  // counted from 1
        const std::int32_t word_start = 1;
        const bool ends_with_marker =
            from >= 1 && substr_compare_nocase(&MARKER_END_LENGTH, r->reader_line, &from,
                                               MARKER_WORD, &word_start) == 0;
        statement->statement_class = ends_with_marker ? STATEMENT_MARKER : STATEMENT_WORD;
        if (!ends_with_marker) r->reader_column = 0;
        *again = 0;
        return 0;
    }

    name_store_find(&NAME_RECORD_MODE);
    if (item->item_kind == ITEM_NONE) {
        char word[TOKEN_TEXT_SIZE + 1] = {};
        std::memcpy(word, r->token_text, TOKEN_TEXT_SIZE);
        const std::int32_t code = vocabulary_word_code(&CLASSIFY_VOCABULARY_SET, word);
        if (code >= 0) {
            item->item_kind = ITEM_MAJOR_WORD;
            item->item_code[0] = code == WORD_CODE_COPY && reader_interpreter_mode() != 1
                                     ? WORD_CODE_COPY_RUN
                                     : code;
        }
    }
    const std::int32_t code = item->item_code[0];
    if (item->item_kind != ITEM_MAJOR_WORD || code <= WORD_CODE_MOTION_FIRST ||
        code == WORD_CODE_NOT_MOTION) {
        statement->statement_class = STATEMENT_WORD;
        r->reader_column = 0;
        *again = 0;
        return 0;
    }
    *again = code == WORD_CODE_CIRCLE ? circle_read(statement) : point_read(statement, code);
    return 0;
}
