// The statement line scanner: cuts the current line of the reader into tokens (words, numbers,
// one-character delimiters, the end of the statement, continuation and comment marks) and leaves
// the kind and text of each in the reader state. The line itself is put there by the statement
// fetch (statement_fetch.cpp), and again by the scanner for a continuation line.
//
// Characters are read as signed char whatever the platform's char, so codes above 127 are
// negative and of class 1; letters are folded through unsigned char arithmetic.
#include <cstring>
#include <string>

#include "app/file_status.h"
#include "motion/reader/reader.h"
#include "runtime/fileunit.h"
#include "runtime/log.h"

namespace {

// The classes of the codes 32 (blank) to 93, indexed by the code minus 32.
constexpr char FIRST_CLASSIFIED = ' ';
constexpr char LAST_CLASSIFIED = ']';
constexpr std::int32_t char_class_table[LAST_CLASSIFIED - FIRST_CLASSIFIED + 1] = {
    CHAR_BLANK,           // ' '
    CHAR_UNUSED,          // !
    CHAR_UNUSED,          // "
    CHAR_UNUSED,          // #
    CHAR_CONTINUATION,    // $
    CHAR_UNUSED,          // %
    CHAR_UNUSED,          // &
    CHAR_UNUSED,          // '
    CHAR_UNUSED,          // (
    CHAR_UNUSED,          // )
    CHAR_UNUSED,          // *
    CHAR_SIGN,            // +
    CHAR_LIST_DELIMITER,  // ,
    CHAR_SIGN,            // -
    CHAR_POINT,           // .
    CHAR_WORD_DELIMITER,  // /
    CHAR_DIGIT,           // 0
    CHAR_DIGIT,           // 1
    CHAR_DIGIT,           // 2
    CHAR_DIGIT,           // 3
    CHAR_DIGIT,           // 4
    CHAR_DIGIT,           // 5
    CHAR_DIGIT,           // 6
    CHAR_DIGIT,           // 7
    CHAR_DIGIT,           // 8
    CHAR_DIGIT,           // 9
    CHAR_UNUSED,          // :
    CHAR_END,             // ;
    CHAR_UNUSED,          // <
    CHAR_ASSIGNMENT,      // =
    CHAR_UNUSED,          // >
    CHAR_UNUSED,          // ?
    CHAR_UNUSED,          // @
    CHAR_LETTER,          // A
    CHAR_LETTER,          // B
    CHAR_LETTER,          // C
    CHAR_LETTER,          // D
    CHAR_LETTER,          // E
    CHAR_LETTER,          // F
    CHAR_LETTER,          // G
    CHAR_LETTER,          // H
    CHAR_LETTER,          // I
    CHAR_LETTER,          // J
    CHAR_LETTER,          // K
    CHAR_LETTER,          // L
    CHAR_LETTER,          // M
    CHAR_LETTER,          // N
    CHAR_LETTER,          // O
    CHAR_LETTER,          // P
    CHAR_LETTER,          // Q
    CHAR_LETTER,          // R
    CHAR_LETTER,          // S
    CHAR_LETTER,          // T
    CHAR_LETTER,          // U
    CHAR_LETTER,          // V
    CHAR_LETTER,          // W
    CHAR_LETTER,          // X
    CHAR_LETTER,          // Y
    CHAR_LETTER,          // Z
    CHAR_UNUSED,          // [
    CHAR_UNUSED,          // backslash
    CHAR_UNUSED,          // ]
};
static_assert(char_class_table[READER_TERMINATOR - FIRST_CLASSIFIED] == CHAR_END,
              "the terminator the fetch stores ends the statement");

// The scanner folds lower-case letters, except in long names: those are file names, and the
// file system tells letter cases apart.
constexpr std::int32_t SCANNER_FOLD = 0;
constexpr std::int32_t LONG_NAME_FOLD = 1;
// The three letters that follow a comment mark to make a record mark.
constexpr char RECORD_MARK_LETTERS[] = "BCL";
// The mode of the file check of a long name.
constexpr std::int32_t LONG_NAME_CHECK_MODE = 0;

constinit statement_reader reader_state = {};
constinit motion_statement statement_state = {};

// The class of the character at the column, and the character. A column outside the line reads
// as the end of the statement, so that no loop of the scanner leaves the buffer.
std::int32_t classify(std::int32_t* character) {
    std::int32_t char_class = CHAR_END;
    reader_char_class(&SCANNER_FOLD, &char_class, character);
    return char_class;
}

// A number from the column: digits, points and a leading sign, at most READER_NUMBER_WIDTH kept.
void scan_number(std::int32_t char_class, std::int32_t character) {
    statement_reader& r = reader_state;
    std::memset(r.token_text, ' ', sizeof r.token_text);
    r.token_kind = TOKEN_NUMBER;
    r.token_length = 0;
    std::int32_t points = 0;
    bool too_long = false;
    do {
        if (r.token_length < READER_NUMBER_WIDTH) {
            if (char_class == CHAR_POINT && points > 0) {
                r.token_kind = TOKEN_NONE;  // a second point: left unconsumed
                return;
            }
            if (char_class == CHAR_POINT) ++points;
            r.token_text[r.token_length++] = static_cast<char>(character);
        } else if (!too_long) {
            too_long = true;
            reader_error_record(READER_ERROR_NUMBER_TOO_LONG);
        }
        ++r.reader_column;
        char_class = classify(&character);
    } while (char_class == CHAR_DIGIT || char_class == CHAR_POINT);
    if (r.token_length == points) r.token_kind = TOKEN_NONE;  // a point alone, or nothing
}

// A word from the column: letters and digits, the first `width` kept.
void scan_word(std::int32_t width, std::int32_t char_class, std::int32_t character) {
    statement_reader& r = reader_state;
    std::memset(r.token_text, ' ', static_cast<std::size_t>(width > 0 ? width : 0));
    r.token_kind = TOKEN_WORD;
    r.token_length = 0;
    bool too_long = false;
    do {
        if (r.token_length < width) {
            r.token_text[r.token_length++] = static_cast<char>(character);
        } else if (!too_long) {
            too_long = true;
            reader_error_record(READER_ERROR_WORD_TOO_LONG);
        }
        ++r.reader_column;
        char_class = classify(&character);
    } while (char_class == CHAR_LETTER || char_class == CHAR_DIGIT);
}

// A long name (a file name) from the column to the next blank, list delimiter or end, then the
// file layer's check of it. Its letters keep their case (a lower-case letter, of class 1 then,
// belongs to the name as every class but those three does).
void scan_long_name(std::int32_t width) {
    statement_reader& r = reader_state;
    std::int32_t character = 0;
    std::int32_t char_class = CHAR_END;
    reader_char_class(&LONG_NAME_FOLD, &char_class, &character);
    char name[READER_LINE_SIZE];
    std::memset(name, ' ', sizeof name);
    const std::int32_t keep = width < READER_LINE_SIZE ? width : READER_LINE_SIZE;
    std::int32_t kept = 0;
    std::int32_t scanned = 0;
    bool too_long = false;
    r.token_kind = TOKEN_WORD;
    while (char_class != CHAR_BLANK && char_class != CHAR_LIST_DELIMITER &&
           char_class != CHAR_END) {
        if (kept < keep) {
            name[kept++] = static_cast<char>(character);
        } else if (!too_long) {
            too_long = true;
            reader_error_record(READER_ERROR_WORD_TOO_LONG);
        }
        ++scanned;
        ++r.reader_column;
        reader_char_class(&LONG_NAME_FOLD, &char_class, &character);
    }
    r.token_length = kept;
    r.token_long_name.length = scanned;
    std::memcpy(r.token_long_name.text, name, sizeof name);

    std::int32_t status = FILE_NAME_TOO_LONG;
    if (kept <= COUNTED_STRING_CAPACITY) {
        counted_string counted{};
        counted.length = kept;
        std::memcpy(counted.text, name, static_cast<std::size_t>(kept));
        file_op_1800(&counted, &LONG_NAME_CHECK_MODE, &status);
    }
    if (status >= 0) return;
    const std::string context = "statement file " + std::string(name, static_cast<std::size_t>(kept));
    file_status_report(context.c_str(), status);
    r.token_kind = TOKEN_NAME_REFUSED;
}

// A comment mark (two continuation marks) ends the statement, or is a record mark in the
// dialect that has them. The column stands on the second mark.
void scan_comment() {
    statement_reader& r = reader_state;
    r.token_kind = TOKEN_END;
    if (r.statement_format_mode != FORMAT_MODE_RECORDS) return;
    for (const char letter :
         {RECORD_MARK_LETTERS[0], RECORD_MARK_LETTERS[1], RECORD_MARK_LETTERS[2]}) {
        ++r.reader_column;
        std::int32_t character = 0;
        (void)classify(&character);
        if (character != letter) return;
    }
    r.token_kind = TOKEN_RECORD_MARK;
    statement_state.statement_class = STATEMENT_RECORD_MARK;
}

// A continuation mark: the rest of the line is ignored and the statement goes on on the next
// line. The statement's class survives the fetch.
void continue_on_next_line() {
    const std::int32_t saved_class = statement_state.statement_class;
    (void)statement_fetch();
    if (statement_state.statement_class != STATEMENT_TEXT_LINE)
        reader_error_record(READER_ERROR_CONTINUATION_MISSING);
    statement_state.statement_class = saved_class;
}

}  // namespace

statement_reader* statement_reader_get() {
    return &reader_state;
}

motion_statement* motion_statement_get() {
    return &statement_state;
}

void reader_line_set(const char* text, std::int32_t length) {
    statement_reader& r = reader_state;
    if (length < 0) length = 0;
    if (length > READER_LINE_MAX) length = READER_LINE_MAX;
    std::memcpy(r.reader_line, text, static_cast<std::size_t>(length));
    r.reader_line[length] = READER_TERMINATOR;
    r.line_length = length;
    r.reader_column = 0;
}

void reader_char_class(const std::int32_t* fold, std::int32_t* class_out, std::int32_t* char_out) {
    const statement_reader& r = reader_state;
    if (r.reader_column < 0 || r.reader_column >= READER_LINE_SIZE) {
        *char_out = READER_TERMINATOR;
        *class_out = CHAR_END;
        return;
    }
    std::int32_t character = static_cast<signed char>(r.reader_line[r.reader_column]);
    if (*fold == 0 && character >= 'a' && character <= 'z')
        character = static_cast<unsigned char>(character) - ('a' - 'A');
    *char_out = character;
    *class_out = character >= FIRST_CLASSIFIED && character <= LAST_CLASSIFIED
                     ? char_class_table[character - FIRST_CLASSIFIED]
                     : CHAR_FOREIGN;
}

void reader_next_token(const std::int32_t* width) {
    statement_reader& r = reader_state;
    for (;;) {
        std::int32_t character = 0;
        const std::int32_t char_class = classify(&character);
        if (*width > READER_WORD_WIDTH_MAX && char_class != CHAR_BLANK) {
            scan_long_name(*width);
            return;
        }
        switch (char_class) {
            case CHAR_BLANK:
                ++r.reader_column;
                continue;
            case CHAR_END:
                r.token_kind = TOKEN_END;
                return;
            case CHAR_LIST_DELIMITER:
            case CHAR_WORD_DELIMITER:
            case CHAR_ASSIGNMENT:
                ++r.reader_column;
                r.token_kind = char_class;  // the token kinds of the delimiters are their classes
                return;
            case CHAR_LETTER:
                scan_word(*width, char_class, character);
                return;
            case CHAR_DIGIT:
            case CHAR_POINT:
            case CHAR_SIGN:
                scan_number(char_class, character);
                return;
            case CHAR_CONTINUATION: {
                ++r.reader_column;
                std::int32_t next = 0;
                if (classify(&next) == CHAR_CONTINUATION) {
                    scan_comment();
                    return;
                }
                continue_on_next_line();
                continue;
            }
            default:  // CHAR_FOREIGN, CHAR_UNUSED
                r.token_kind = TOKEN_NONE;
                return;
        }
    }
}
