// The macro statements: calls of a macro defined in the program or of a statement file, with
// arguments over the defaults of the block's header, the return from a call, labels and the
// repeat blocks that re-read a stretch under an accumulated translation or rotation, name lists
// and the end of every statement file a run left open.
//
// A call frame lies in the bottom area of the name store: the caller's store words 3 to 5, its
// source kind and read position, then the count of the argument records that follow it. While
// the block runs, store word 3 holds the position of that count, store words 4 and 5 those of
// the count words of the block's label table and repeat table, which lie behind the arguments.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "motion/interp/drivers.h"
#include "motion/interp/motion_records.h"
#include "motion/interp/steering.h"
#include "motion/reader/reader.h"
#include "runtime/fileunit.h"
#include "services/objstore/reader_state.h"
#include "services/shared/motion_services.h"

namespace {

constexpr std::int32_t FRAME_WORDS = 7;
constexpr std::int32_t FRAME_SOURCE_WORD = 3;
constexpr std::int32_t FRAME_READ_POSITION = 4;
constexpr std::int32_t FRAME_ARGUMENTS = 6;
constexpr std::int32_t BOTTOM = 1;  // name_store_alloc's mode for the bottom area
// A block name of more characters names a statement file; a shorter one names a macro of the
// program, or a statement file when the program has no macro of that name.
constexpr std::int32_t MACRO_NAME_MAX = 6;
// What an argument value that is neither a word nor a number becomes.
constexpr std::int32_t WORD_CODE_ANY_VALUE = 1999;
// A minor word given as an argument or a name's value is also kept as the major word paired with
// it, so that the name can begin a statement.
struct WordPair {
    std::int32_t minor, major;
};
constexpr WordPair call_word_pairs[] = {{5, LOW_CODE_RAPID}, {1009, LOW_CODE_VALUE}};
constexpr WordPair name_list_word_pairs[] = {{5, LOW_CODE_RAPID}, {1009, LOW_CODE_VALUE}};
// The repeat kinds and their words.
constexpr std::int32_t REPEAT_PLAIN = 1;
constexpr std::int32_t REPEAT_TRANSLATION = 2;
constexpr std::int32_t REPEAT_ROTATION = 3;
constexpr std::int32_t WORD_REPEAT_PLAIN = 54;
constexpr std::int32_t WORD_REPEAT_TRANSLATION = 29;
constexpr std::int32_t WORD_REPEAT_ROTATION = 34;
constexpr double DEGREE = 3.141592653589793 / 180.0;
// Repeat record words (from 0).
constexpr std::int32_t REPEAT_KEY = 0;
constexpr std::int32_t REPEAT_LABEL_POSITION = 2;
constexpr std::int32_t REPEAT_LABEL = 4;
constexpr std::int32_t REPEAT_COUNT = 5;
constexpr std::int32_t REPEAT_PASS = 6;
constexpr std::int32_t REPEAT_FORM = 7;
constexpr std::int32_t REPEAT_VALUES = 8;
constexpr std::int32_t LABEL_ENTRY_WORDS = 3;
constexpr std::int32_t FILE_ACCESS_READ = 1;
constexpr std::int32_t FILE_OPEN_MODE = 0;

std::int32_t& word(std::int32_t position) {
    static std::int32_t spare = 0;
    std::int32_t* at = name_store_word(position);
    if (at) return *at;
    spare = 0;
    return spare;
}

statement_reader* reader() {
    return statement_reader_get();
}

std::int32_t repeat_record_length(std::int32_t kind) {
    std::int32_t length = 0;
    const std::int32_t mode = 0;
    name_record_length(&mode, &kind, &length);
    return length;
}

std::int32_t name_record_words(std::int32_t kind) {
    std::int32_t length = 0;
    name_record_length(&NAME_RECORD_MODE, &kind, &length);
    return length;
}

double double_at(std::int32_t position) {
    double value = 0.0;
    if (name_store_word(position + 1)) std::memcpy(&value, name_store_word(position), sizeof value);
    return value;
}

void double_put(std::int32_t position, double value) {
    if (name_store_word(position + 1)) std::memcpy(name_store_word(position), &value, sizeof value);
}

// The label and repeat tables of the current block; the main program's are made on first use.
bool block_tables() {
    if (word(NAME_STORE_LABELS) != 0) return true;
    const std::int32_t two = 2;
    std::int32_t position = 0;
    if (!name_store_alloc(&BOTTOM, &two, &position)) return false;
    word(NAME_STORE_LABELS) = position;
    word(NAME_STORE_REPEATS) = position + 1;
    return true;
}

// The paired major word of a minor word, 0 for none.
std::int32_t paired_major(const WordPair* first, const WordPair* last, std::int32_t code) {
    for (const WordPair* pair = first; pair != last; ++pair)
        if (pair->minor == code) return pair->major;
    return 0;
}

// An argument record in the bottom area: the name, then the current item as its value.
bool argument_record_put(const char name[NAME_WIDTH]) {
    const statement_item* item = statement_item_get();
    const std::int32_t length = name_record_words(item->item_kind);
    std::int32_t position = 0;
    if (!name_store_alloc(&BOTTOM, &length, &position)) return false;
    std::memcpy(name_store_word(position), name, NAME_WIDTH);
    const std::int32_t value_position = position + NAME_WORDS;
    name_value_store(&value_position);
    return true;
}

// The argument (the current item) counted in the frame, with its paired major word.
bool argument_add(std::int32_t frame, const char name[NAME_WIDTH]) {
    statement_item* item = statement_item_get();
    if (!argument_record_put(name)) return false;
    ++word(frame + FRAME_ARGUMENTS);
    if (item->item_kind != ITEM_MINOR_WORD) return true;
    const std::int32_t major =
        paired_major(std::begin(call_word_pairs), std::end(call_word_pairs), item->item_code[0]);
    if (major == 0) return true;
    const statement_item kept = *item;
    item->item_kind = ITEM_MAJOR_WORD;
    item->item_code[0] = major;
    const bool stored = argument_record_put(name);
    *item = kept;
    if (stored) ++word(frame + FRAME_ARGUMENTS);
    return stored;
}

// The current token's text as a name.
void token_as_name(char name[NAME_WIDTH]) {
    const statement_reader* r = reader();
    std::memset(name, ' ', NAME_WIDTH);
    const std::int32_t length = std::clamp(r->token_length, 0, NAME_WIDTH);
    std::memcpy(name, r->token_text, static_cast<std::size_t>(length));
}

// Whether the name of the token just read is defined (an item of the store, an argument, a word).
bool token_defined() {
    return statement_item_get()->item_kind != ITEM_NONE;
}

// An argument value read: false (with the error) when it cannot be one.
bool argument_value_read() {
    statement_item* item = statement_item_get();
    statement_next_item();
    if (item->item_kind == ITEM_SOURCE_POSITION) {
        reader_error_record(READER_ERROR_BAD_ARGUMENT_VALUE);
        return false;
    }
    if (item->item_kind == ITEM_NONE) {
        if (motion_interpreter_get()->interpreter_mode == INTERPRETER_MODE_FREE) {
            reader_error_record(READER_ERROR_BAD_ARGUMENT_VALUE);
            return false;
        }
        item->item_kind = ITEM_MAJOR_WORD;
        item->item_code[0] = WORD_CODE_ANY_VALUE;
    }
    return true;
}

// Whether the argument table of the frame holds the name.
bool frame_argument_has(std::int32_t frame, const char name[NAME_WIDTH]) {
    std::int32_t position = frame + FRAME_WORDS;
    for (std::int32_t k = 0; k < word(frame + FRAME_ARGUMENTS); ++k) {
        if (std::memcmp(name_store_word(position), name, NAME_WIDTH) == 0) return true;
        position += name_record_words(word(position + NAME_WORDS));
    }
    return false;
}

// Undoes a call whose frame is reserved and whose block was not entered.
void frame_release(std::int32_t frame) {
    word(NAME_STORE_ARGUMENTS) = word(frame);
    word(NAME_STORE_NEXT_FREE) = frame;
}

// Opens the statement file of the name, found only in the data directories, as the current
// source; false (recorded) when it cannot be.
bool statement_file_enter(std::string_view name) {
    motion_interpreter* in = motion_interpreter_get();
    statement_reader* r = reader();
    if (in->file_count >= MOTION_STATEMENT_FILES_MAX) {
        reader_error_record(READER_ERROR_CALL_FAILED);
        return false;
    }
    std::string path;
    std::int32_t status = 0;
    program_file_resolve(name, &path, &status);
    if (status == PROGRAM_FILE_REFUSED) reader_error_record(READER_ERROR_FILE_REFUSED);
    std::int32_t unit = -1;
    if (status == 0 && path.size() <= static_cast<std::size_t>(COUNTED_STRING_CAPACITY)) {
        counted_string counted{};
        counted_set(counted, path);
        file_unit_open_mode2(&counted, &FILE_ACCESS_READ, &FILE_OPEN_MODE, &unit);
    }
    if (unit < 0) {
        if (in->interpreter_mode != INTERPRETER_MODE_TO_MARKER)
            reader_error_record(READER_ERROR_CALL_FAILED);
        return false;
    }
    if (r->source_kind != SOURCE_FILE) {
        std::int32_t saved[READER_STATE_WORDS] = {};
        store_reader_state_save(r->in_memory_position, saved);
    }
    in->file_units[in->file_count++] = unit;
    r->file_unit = unit;
    r->source_kind = SOURCE_FILE;
    return true;
}

// The header of the block just entered: its arguments over the call's. False on an error (the
// call then ends through the end of the block).
bool header_read(std::int32_t frame) {
    statement_reader* r = reader();
    statement_item* item = statement_item_get();
    motion_statement* statement = motion_statement_get();
    (void)statement_fetch();
    if (statement->statement_class != STATEMENT_TEXT_LINE) {
        reader_error_record(READER_ERROR_NO_HEADER);
        reader_error_record(READER_ERROR_CALL_FAILED);
        return false;
    }
    statement->statement_class = STATEMENT_WORD;
    const std::int32_t width = ITEM_WIDTH;
    if (r->source_kind == SOURCE_MACRO_BODY) {  // the macro's name and the assignment
        reader_next_token(&width);
        reader_next_token(&width);
    }
    item->expected_word_kind = EXPECT_MAJOR_WORD;
    word(NAME_STORE_ARGUMENTS) = frame + FRAME_ARGUMENTS;
    statement_next_item();
    if (item->item_kind != ITEM_MAJOR_WORD || item->item_code[0] != WORD_CODE_MACRO_HEADER) {
        reader_error_record(READER_ERROR_NO_HEADER);
        reader_error_record(READER_ERROR_CALL_FAILED);
        return false;
    }
    item->expected_word_kind = EXPECT_ANY;
    if (r->token_kind == TOKEN_WORD_DELIMITER) {
        do {
            word(NAME_STORE_ARGUMENTS) = frame + FRAME_ARGUMENTS;
            reader_next_token(&width);
            if (r->token_kind != TOKEN_WORD) {
                reader_error_record(READER_ERROR_BAD_CALL);
                return false;
            }
            char name[NAME_WIDTH];
            token_as_name(name);
            const bool supplied = frame_argument_has(frame, name);
            reader_next_token(&width);
            if (r->token_kind != TOKEN_ASSIGNMENT) {
                if (!supplied) {
                    reader_error_record(READER_ERROR_BAD_ARGUMENT_VALUE);
                    return false;
                }
                continue;
            }
            // A default: read where the caller's arguments are found.
            word(NAME_STORE_ARGUMENTS) = word(frame);
            if (!argument_value_read()) return false;
            if (!supplied && !argument_add(frame, name)) return false;
        } while (r->token_kind == TOKEN_LIST_DELIMITER);
    }
    word(NAME_STORE_ARGUMENTS) = frame + FRAME_ARGUMENTS;
    if (r->token_kind != TOKEN_END) {
        reader_error_record(READER_ERROR_BAD_CALL);
        return false;
    }
    const std::int32_t two = 2;
    std::int32_t tables = 0;
    if (!name_store_alloc(&BOTTOM, &two, &tables)) return false;
    word(NAME_STORE_LABELS) = tables;
    word(NAME_STORE_REPEATS) = tables + 1;
    return true;
}

// The repeat record keyed by the position in the current block's table (0 for none).
std::int32_t repeat_record_find(const std::int32_t position[2]) {
    const std::int32_t table = word(NAME_STORE_REPEATS);
    std::int32_t at = table + 1;
    for (std::int32_t k = 0; k < word(table); ++k) {
        if (word(at + REPEAT_KEY) == position[0] && word(at + REPEAT_KEY + 1) == position[1])
            return at;
        at += repeat_record_length(word(at + REPEAT_FORM));
    }
    return 0;
}

// c = a b (4x4 by rows).
void product(const double a[16], const double b[16], double c[16]) {
    for (std::int32_t i = 0; i < 4; ++i)
        for (std::int32_t j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (std::int32_t k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
            c[4 * i + j] = sum;
        }
}

void identity(double m[16]) {
    std::fill_n(m, 16, 0.0);
    m[0] = m[5] = m[10] = m[15] = 1.0;
}

// The transform of the repeat records of one block's table, composed into the matrix.
bool table_compose(std::int32_t table, double matrix[16]) {
    bool moving = false;
    std::int32_t at = table + 1;
    for (std::int32_t k = 0; k < word(table); ++k) {
        const std::int32_t kind = word(at + REPEAT_FORM);
        const double c = word(at + REPEAT_PASS);
        double step[16];
        identity(step);
        if (kind == REPEAT_TRANSLATION) {
            for (std::int32_t axis = 0; axis < 3; ++axis)
                step[4 * axis + 3] = c * double_at(at + REPEAT_VALUES + 2 * axis);
            moving = true;
        } else if (kind == REPEAT_ROTATION) {
            const double angle = c * double_at(at + REPEAT_VALUES) * DEGREE;
            step[0] = step[5] = std::cos(angle);
            step[1] = -std::sin(angle);
            step[4] = std::sin(angle);
            moving = true;
        }
        double composed[16];
        product(matrix, step, composed);
        std::copy_n(composed, 16, matrix);
        at += repeat_record_length(kind);
    }
    return moving;
}

// The accumulated transform from the repeat records of the current block and of every frame
// outward up to the main program.
void accumulated_transform_rebuild() {
    motion_move_state* moves = motion_move_state_get();
    double matrix[16];
    identity(matrix);
    bool moving = false;
    std::int32_t repeats = word(NAME_STORE_REPEATS);
    std::int32_t arguments = word(NAME_STORE_ARGUMENTS);
    for (std::int32_t guard = 0; guard <= name_store_size(); ++guard) {
        if (repeats > 0 && table_compose(repeats, matrix)) moving = true;
        if (arguments <= 0) break;
        const std::int32_t frame = arguments - FRAME_ARGUMENTS;
        repeats = word(frame + 2);
        arguments = word(frame);
    }
    std::copy_n(matrix, 16, moves->accumulated_transform);
    moves->transform_active = moving ? 1 : 0;
}

// Whether a number item was read, and its value.
bool number_read(double* value) {
    statement_item* item = statement_item_get();
    statement_next_item();
    if (item->item_kind != ITEM_NUMBER) return false;
    *value = item->item_value;
    return true;
}

// The block name of a call: the characters from the column up to a blank, a list delimiter or
// the end of the statement, in their own letter case.
std::string block_name_scan() {
    statement_reader* r = reader();
    const std::int32_t keep_case = 1;
    std::int32_t char_class = CHAR_END, character = 0;
    reader_char_class(&keep_case, &char_class, &character);
    while (char_class == CHAR_BLANK) {
        ++r->reader_column;
        reader_char_class(&keep_case, &char_class, &character);
    }
    std::string name;
    while (char_class != CHAR_BLANK && char_class != CHAR_LIST_DELIMITER &&
           char_class != CHAR_END) {
        name += static_cast<char>(character);
        ++r->reader_column;
        reader_char_class(&keep_case, &char_class, &character);
    }
    return name;
}

}  // namespace

void macro_call() {
    statement_reader* r = reader();
    statement_item* item = statement_item_get();
    if (r->token_kind != TOKEN_WORD_DELIMITER) {
        reader_error_record(READER_ERROR_BAD_CALL);
        return;
    }
    // The block's name in the long form, kept for the file. It is not checked as it stands: a
    // file is looked for only in the data directories, when the name is one.
    const std::string name = block_name_scan();
    if (name.empty()) {
        reader_error_record(READER_ERROR_BAD_CALL);
        return;
    }
    const std::int32_t frame_words = FRAME_WORDS;
    std::int32_t frame = 0;
    if (!name_store_alloc(&BOTTOM, &frame_words, &frame)) return;
    for (std::int32_t k = 0; k < 3; ++k) word(frame + k) = word(NAME_STORE_ARGUMENTS + k);
    word(frame + FRAME_SOURCE_WORD) = r->source_kind;
    word(frame + FRAME_ARGUMENTS) = 0;
    item->expected_word_kind = EXPECT_ANY;

    // The arguments.
    const std::int32_t width = ITEM_WIDTH;
    reader_next_token(&width);
    while (r->token_kind == TOKEN_LIST_DELIMITER) {
        word(NAME_STORE_ARGUMENTS) = frame + FRAME_ARGUMENTS;
        statement_next_item();
        if (token_defined() || r->token_kind != TOKEN_ASSIGNMENT) {
            reader_error_record(token_defined() ? READER_ERROR_BAD_ARGUMENT
                                                : READER_ERROR_BAD_CALL);
            return frame_release(frame);
        }
        char argument[NAME_WIDTH];
        token_as_name(argument);
        word(NAME_STORE_ARGUMENTS) = word(frame);  // a value may be the caller's argument
        if (!argument_value_read() || !argument_add(frame, argument)) return frame_release(frame);
    }
    word(NAME_STORE_ARGUMENTS) = word(frame);
    if (r->token_kind != TOKEN_END) {
        reader_error_record(READER_ERROR_BAD_CALL);
        return frame_release(frame);
    }

    // Where the caller goes on.
    std::int32_t resume[2] = {r->in_memory_position[0], r->in_memory_position[1]};
    if (r->source_kind == SOURCE_FILE) {
        std::int32_t status = 0;
        file_unit_tell_block(&r->file_unit, resume, &status);
    }
    word(frame + FRAME_READ_POSITION) = resume[0];
    word(frame + FRAME_READ_POSITION + 1) = resume[1];

    bool entered = false;
    if (static_cast<std::int32_t>(name.size()) <= MACRO_NAME_MAX && r->source_kind < SOURCE_FILE) {
        std::memset(r->token_text, ' ', sizeof r->token_text);
        std::memcpy(r->token_text, name.data(), name.size());
        r->token_length = static_cast<std::int32_t>(name.size());
        const std::int32_t macros = 0;
        name_store_find(&macros);
        if (item->item_kind == ITEM_SOURCE_POSITION) {
            const std::int32_t header[2] = {item->item_code[0], item->item_code[1]};
            r->source_kind = SOURCE_MACRO_BODY;
            source_position_set(header);
            entered = true;
        }
    }
    if (!entered && !statement_file_enter(name)) return frame_release(frame);
    if (!header_read(frame)) {
        // The block was entered: its end closes the file and returns from the call.
        word(NAME_STORE_ARGUMENTS) = frame + FRAME_ARGUMENTS;
        std::int32_t end_flag = 0;
        statement_source_block block{};
        statement_source_end(&block, &end_flag);
    }
}

void macro_return() {
    statement_reader* r = reader();
    if (r->source_kind == SOURCE_STATEMENTS) {
        reader_error_record(READER_ERROR_RETURN_WITHOUT_CALL);
        return;
    }
    const std::int32_t frame = word(NAME_STORE_ARGUMENTS) - FRAME_ARGUMENTS;
    if (frame <= NAME_STORE_HEADER_WORDS) {
        r->source_kind = SOURCE_STATEMENTS;
        return;
    }
    r->source_kind = word(frame + FRAME_SOURCE_WORD);
    const std::int32_t resume[2] = {word(frame + FRAME_READ_POSITION),
                                    word(frame + FRAME_READ_POSITION + 1)};
    if (r->source_kind == SOURCE_FILE) {
        std::int32_t status = 0;
        file_unit_seek_block(&r->file_unit, resume, &status);
    } else {
        r->in_memory_position[0] = resume[0];
        r->in_memory_position[1] = resume[1];
    }
    for (std::int32_t k = 0; k < 3; ++k) word(NAME_STORE_ARGUMENTS + k) = word(frame + k);
    word(NAME_STORE_NEXT_FREE) = frame;
    accumulated_transform_rebuild();
}

void label_statement() {
    statement_reader* r = reader();
    statement_item* item = statement_item_get();
    double number = 0.0;
    std::int32_t label = 0;
    if (r->token_kind != TOKEN_WORD_DELIMITER || !number_read(&number) ||
        !statement_whole_number(number, &label)) {
        reader_error_record(READER_ERROR_BAD_LABEL);
        return;
    }
    if (!block_tables()) return;
    if (r->token_kind == TOKEN_LIST_DELIMITER) {
        statement_next_item();
        if ((item->item_kind != ITEM_MINOR_WORD && item->item_kind != ITEM_MAJOR_WORD) ||
            item->item_code[0] != OPTION_WORD_OFF || r->token_kind != TOKEN_END) {
            reader_error_record(READER_ERROR_BAD_LABEL);
            return;
        }
        // The end of a block repeated: back to its repeat statement.
        const std::int32_t table = word(NAME_STORE_REPEATS);
        std::int32_t at = table + 1, found = 0;
        for (std::int32_t k = 0; k < word(table); ++k) {
            if (word(at + REPEAT_LABEL) == label) found = at;
            at += repeat_record_length(word(at + REPEAT_FORM));
        }
        if (found != 0) {
            const std::int32_t key[2] = {word(found + REPEAT_KEY), word(found + REPEAT_KEY + 1)};
            source_position_set(key);
        }
        return;
    }
    if (r->token_kind != TOKEN_END) {
        reader_error_record(READER_ERROR_BAD_LABEL);
        return;
    }
    std::int32_t here[2] = {}, known[2] = {}, found = 0;
    statement_position_get(here);
    macro_label_find(&label, known, &found);
    if (found != 0) {
        if (known[0] != here[0] || known[1] != here[1])
            reader_error_record(READER_ERROR_DUPLICATE_LABEL);
        return;
    }
    const std::int32_t entry_words = LABEL_ENTRY_WORDS;
    std::int32_t reserved = 0;
    if (!name_store_alloc(&BOTTOM, &entry_words, &reserved)) return;
    // The repeat table and what lies behind it move up by an entry.
    const std::int32_t repeats = word(NAME_STORE_REPEATS);
    std::memmove(name_store_word(repeats + LABEL_ENTRY_WORDS), name_store_word(repeats),
                 static_cast<std::size_t>(reserved - repeats) * sizeof(std::int32_t));
    word(NAME_STORE_REPEATS) = repeats + LABEL_ENTRY_WORDS;
    const std::int32_t labels = word(NAME_STORE_LABELS);
    const std::int32_t entry = labels + 1 + LABEL_ENTRY_WORDS * word(labels);
    word(entry) = label;
    word(entry + 1) = here[0];
    word(entry + 2) = here[1];
    ++word(labels);
}

void repeat_statement() {
    statement_reader* r = reader();
    statement_item* item = statement_item_get();
    if (!block_tables()) return;
    std::int32_t here[2] = {};
    statement_position_get(here);
    std::int32_t record = repeat_record_find(here);
    if (record == 0) {
        double number = 0.0;
        std::int32_t label = 0;
        if (r->token_kind != TOKEN_WORD_DELIMITER || !number_read(&number) ||
            !statement_whole_number(number, &label) || r->token_kind != TOKEN_LIST_DELIMITER) {
            reader_error_record(READER_ERROR_BAD_REPEAT);
            return;
        }
        statement_next_item();
        std::int32_t kind = 0;
        if (item->item_kind == ITEM_MINOR_WORD || item->item_kind == ITEM_MAJOR_WORD) {
            const std::int32_t code = item->item_code[0];
            kind = code == WORD_REPEAT_PLAIN         ? REPEAT_PLAIN
                   : code == WORD_REPEAT_TRANSLATION ? REPEAT_TRANSLATION
                   : code == WORD_REPEAT_ROTATION    ? REPEAT_ROTATION
                                                     : 0;
        }
        if (kind == 0 || r->token_kind != TOKEN_LIST_DELIMITER) {
            reader_error_record(READER_ERROR_BAD_REPEAT);
            return;
        }
        const std::int32_t value_count =
            kind == REPEAT_TRANSLATION ? 3 : (kind == REPEAT_ROTATION ? 1 : 0);
        double values[3] = {};
        for (std::int32_t k = 0; k < value_count; ++k) {
            if (!number_read(&values[k]) || r->token_kind != TOKEN_LIST_DELIMITER) {
                reader_error_record(READER_ERROR_BAD_REPEAT_VALUE);
                return;
            }
        }
        double count = 0.0;
        if (!number_read(&count) || count != std::trunc(count) || r->token_kind != TOKEN_END) {
            reader_error_record(READER_ERROR_BAD_REPEAT);
            return;
        }
        if (count < 0.0) {
            reader_error_record(READER_ERROR_NEGATIVE_COUNT);
            return;
        }
        std::int32_t label_position[2] = {}, found = 0;
        macro_label_find(&label, label_position, &found);
        if (found == 0) {
            reader_error_record(READER_ERROR_MISSING_LABEL);
            return;
        }
        const std::int32_t length = repeat_record_length(kind);
        if (!name_store_alloc(&BOTTOM, &length, &record)) return;
        word(record + REPEAT_KEY) = here[0];
        word(record + REPEAT_KEY + 1) = here[1];
        word(record + REPEAT_LABEL_POSITION) = label_position[0];
        word(record + REPEAT_LABEL_POSITION + 1) = label_position[1];
        word(record + REPEAT_LABEL) = label;
        word(record + REPEAT_COUNT) = static_cast<std::int32_t>(std::min(count, 2.0e9));
        word(record + REPEAT_PASS) = 0;
        word(record + REPEAT_FORM) = kind;
        for (std::int32_t k = 0; k < value_count; ++k)
            double_put(record + REPEAT_VALUES + 2 * k, values[k]);
        ++word(word(NAME_STORE_REPEATS));
    }
    // A pass: back to the label while passes are left, else the record goes.
    ++word(record + REPEAT_PASS);
    if (word(record + REPEAT_PASS) <= word(record + REPEAT_COUNT)) {
        const std::int32_t label_position[2] = {word(record + REPEAT_LABEL_POSITION),
                                                word(record + REPEAT_LABEL_POSITION + 1)};
        source_position_set(label_position);
    } else {
        const std::int32_t length = repeat_record_length(word(record + REPEAT_FORM));
        const std::int32_t end = word(NAME_STORE_NEXT_FREE);
        std::memmove(name_store_word(record), name_store_word(record + length),
                     static_cast<std::size_t>(end - record - length) * sizeof(std::int32_t));
        word(NAME_STORE_NEXT_FREE) = end - length;
        --word(word(NAME_STORE_REPEATS));
    }
    accumulated_transform_rebuild();
}

void name_list_statement() {
    statement_reader* r = reader();
    statement_item* item = statement_item_get();
    if (r->token_kind != TOKEN_WORD_DELIMITER) {
        reader_error_record(READER_ERROR_BAD_NAME_LIST);
        return;
    }
    const bool strict = motion_interpreter_get()->interpreter_mode == INTERPRETER_MODE_FREE;
    item->expected_word_kind = EXPECT_ANY;
    do {
        statement_next_item();
        if (token_defined()) {
            reader_error_record(READER_ERROR_DEFINED_NAME);
            return;
        }
        if (r->token_kind != TOKEN_LIST_DELIMITER) {
            reader_error_record(READER_ERROR_BAD_NAME_LIST);
            return;
        }
        char name[NAME_WIDTH];
        token_as_name(name);
        statement_next_item();
        if ((item->item_kind == ITEM_MAJOR_WORD || item->item_kind == ITEM_MINOR_WORD) &&
            item->item_code[0] == WORD_CODE_CALL) {
            reader_error_record(READER_ERROR_CALL_AS_VALUE);
            return;
        }
        if (item->item_kind == ITEM_NONE || item->item_kind == ITEM_SOURCE_POSITION) {
            if (strict) reader_error_record(READER_ERROR_UNDEFINED_VALUE);
            continue;  // the name stays undefined
        }
        if (!name_define(name)) return;
        if (item->item_kind == ITEM_MINOR_WORD && source_format_word_get() != FORMAT_WORD_MODAL) {
            const std::int32_t major =
                paired_major(std::begin(name_list_word_pairs), std::end(name_list_word_pairs),
                             item->item_code[0]);
            if (major != 0) {
                item->item_kind = ITEM_MAJOR_WORD;
                item->item_code[0] = major;
                if (!name_define(name)) return;
            }
        }
    } while (r->token_kind == TOKEN_LIST_DELIMITER);
    if (r->token_kind != TOKEN_END) reader_error_record(READER_ERROR_BAD_NAME_LIST);
}

void statement_files_close_all() {
    motion_interpreter* in = motion_interpreter_get();
    statement_reader* r = reader();
    const std::int32_t dispose = 0;
    while (in->file_count > 0) {
        std::int32_t status = 0;
        (void)file_unit_close(&in->file_units[--in->file_count], &dispose, &status);
    }
    r->source_kind = SOURCE_STATEMENTS;
}
