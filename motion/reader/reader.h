// The statement reader of the motion interpreter: what lies between a stored statement line and a
// classified statement. The reader errors, the list of faults found in the statements of one run
// (reader_errors.cpp); the line scanner that cuts a line into tokens (scanner.cpp); the word
// vocabulary that turns words into word codes (vocabulary.cpp) and the search for its data files
// (data_files.cpp); the statement fetch that reads the next line (statement_fetch.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/system/counted_string.h"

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
// By value, for the reader's own error sites.
void reader_error_record(std::int32_t number);
const reader_error_list* reader_errors_get();
// What the driver tells the reader: who runs it, and the number of the statement being read
// (a double as the statement source counts; recorded truncated).
void reader_caller_set(std::int32_t caller);
void reader_statement_number_set(double number);

// The numbers of the reader errors, one per error site (1 to 99 recoverable, 100 and above
// fatal).
constexpr std::int32_t READER_ERROR_CONTINUATION_MISSING = 1;  // a continuation at the end
constexpr std::int32_t READER_ERROR_NUMBER_TOO_LONG = 2;       // more than 16 characters
constexpr std::int32_t READER_ERROR_WORD_TOO_LONG = 3;         // more than the caller's width
constexpr std::int32_t READER_ERROR_REDEFINITION = 4;          // a name defined again
constexpr std::int32_t READER_ERROR_NESTED_MACRO = 5;  // a macro defined inside a macro or file
constexpr std::int32_t READER_ERROR_MACRO_WITHOUT_END = 6;    // the source ends first
constexpr std::int32_t READER_ERROR_NOT_A_MACRO = 7;          // a definition of another kind
constexpr std::int32_t READER_ERROR_MAJOR_WORD_ASSIGNED = 8;  // a value for a major word
constexpr std::int32_t READER_ERROR_WRONG_COUNT = 9;          // a wrong number of values
constexpr std::int32_t READER_ERROR_BAD_SEPARATOR = 10;       // a delimiter out of place
constexpr std::int32_t READER_ERROR_NOT_A_NUMBER = 11;        // a value that is no number
constexpr std::int32_t READER_ERROR_NO_PREVIOUS_MOVE = 12;    // a relative point first
constexpr std::int32_t READER_ERROR_CIRCLE_WITHOUT_MOVE = 13;  // no move ends the circle
constexpr std::int32_t READER_ERROR_CIRCLE_AXIS_CHANGES = 14;  // the tool axis turns on a circle
constexpr std::int32_t READER_ERROR_NOT_A_MAJOR_WORD = 15;  // a statement begins otherwise
constexpr std::int32_t READER_ERROR_BAD_MODAL_WORD = 16;     // a modal statement's word
constexpr std::int32_t READER_ERROR_BAD_MODAL_STATEMENT = 17;  // a delimiter out of place there
constexpr std::int32_t READER_ERROR_VALUE_MISSING = 18;     // a single-value statement's number
constexpr std::int32_t READER_ERROR_BAD_FRAME = 19;         // not nine numbers of a frame
constexpr std::int32_t READER_ERROR_BAD_POSITION = 20;      // not three or six position values
constexpr std::int32_t READER_ERROR_BAD_OPTION_WORD = 21;   // an option word outside the table
constexpr std::int32_t READER_ERROR_BAD_OPTION = 22;        // an option statement's syntax
constexpr std::int32_t READER_ERROR_OUT_OF_RANGE = 23;      // a value outside its range
constexpr std::int32_t READER_ERROR_TEXT_TOO_LONG = 24;     // a label text past its width
constexpr std::int32_t READER_ERROR_BAD_ANGLE = 25;         // a tool angle outside 0 to 180
constexpr std::int32_t READER_ERROR_FILE_REFUSED = 26;  // a file named outside the data folders
constexpr std::int32_t READER_ERROR_BAD_CALL = 27;          // a call statement's syntax
constexpr std::int32_t READER_ERROR_CALL_FAILED = 28;       // a call that cannot be made
constexpr std::int32_t READER_ERROR_BAD_ARGUMENT = 29;      // an argument name already defined
constexpr std::int32_t READER_ERROR_BAD_ARGUMENT_VALUE = 30;  // an argument's value
constexpr std::int32_t READER_ERROR_NO_HEADER = 31;         // a block without its header
constexpr std::int32_t READER_ERROR_RETURN_WITHOUT_CALL = 32;
constexpr std::int32_t READER_ERROR_DUPLICATE_LABEL = 33;   // a label at two positions
constexpr std::int32_t READER_ERROR_BAD_LABEL = 34;         // a label statement's syntax
constexpr std::int32_t READER_ERROR_BAD_REPEAT = 35;        // a repeat statement's syntax
constexpr std::int32_t READER_ERROR_BAD_REPEAT_VALUE = 36;  // a repeat value that is no number
constexpr std::int32_t READER_ERROR_NEGATIVE_COUNT = 37;    // a repeat count below 0
constexpr std::int32_t READER_ERROR_MISSING_LABEL = 38;     // a repeat of a label not read yet
constexpr std::int32_t READER_ERROR_DEFINED_NAME = 39;      // a name list's name defined already
constexpr std::int32_t READER_ERROR_CALL_AS_VALUE = 40;     // the call word as a name's value
constexpr std::int32_t READER_ERROR_BAD_NAME_LIST = 41;     // a name list's syntax
constexpr std::int32_t READER_ERROR_UNDEFINED_VALUE = 42;   // a name list value not defined
constexpr std::int32_t READER_ERROR_STORE_FULL = 101;         // the name store is full
constexpr std::int32_t READER_ERROR_STATEMENT_BUDGET = 102;  // a batch run read too many statements

// ---- Statements -------------------------------------------------------------------------------
// The classes of a statement.
constexpr std::int32_t STATEMENT_WORD = 1;           // a word statement
constexpr std::int32_t STATEMENT_MOVE = 2;           // a move to a point
constexpr std::int32_t STATEMENT_CIRCLE = 3;         // a circle, beginning a circular move
constexpr std::int32_t STATEMENT_MOVE_AXIS = 4;      // a move to a point with a tool axis
constexpr std::int32_t STATEMENT_TEXT_LINE = 3;      // the raw class of a line the source read
constexpr std::int32_t STATEMENT_RECORD_MARK = 5;    // a record-mark line
constexpr std::int32_t STATEMENT_TOOL_LINE_A = 7;    // a fixed-format line of form A
constexpr std::int32_t STATEMENT_MARKER = 9;         // a marker line
constexpr std::int32_t STATEMENT_SOURCE_END = 10;    // end of the current source
constexpr std::int32_t STATEMENT_TOOL_LINE_B = 11;   // a fixed-format line of form B
constexpr std::int32_t STATEMENT_KEYWORD_LINE = 12;  // a form-A keyword line without values
constexpr std::int32_t STATEMENT_VALUE_COUNT = 12;   // values a statement holds

// The current statement, overwritten by each fetch. Values count from 1 (value k at k - 1).
struct motion_statement {
    std::int32_t statement_class;  // the class above; the raw class right after a fetch
    double statement_number;       // running number of the statement in its source
    std::int32_t line_in_block;    // remainder of the statement number by the block size
    double values[STATEMENT_VALUE_COUNT];
};
motion_statement* motion_statement_get();

// ---- Line scanner -----------------------------------------------------------------------------
constexpr std::int32_t READER_LINE_SIZE = 264;  // the line buffer, terminator included
constexpr std::int32_t READER_LINE_MAX = READER_LINE_SIZE - 1;  // longest line the fetch keeps
constexpr std::int32_t TOKEN_TEXT_SIZE = 44;
constexpr std::int32_t READER_WORD_WIDTH_MAX = 20;  // widths above this read long names
constexpr std::int32_t READER_NUMBER_WIDTH = 16;
// The character the fetch stores right behind the last character of a line (end of statement).
constexpr char READER_TERMINATOR = ';';

// Token kinds.
constexpr std::int32_t TOKEN_NAME_REFUSED = -1;  // a long name whose file check failed
constexpr std::int32_t TOKEN_NONE = 0;           // nothing usable at the column
constexpr std::int32_t TOKEN_END = 1;            // end of statement, or a comment
constexpr std::int32_t TOKEN_WORD = 2;           // a word or a long name
constexpr std::int32_t TOKEN_NUMBER = 3;
constexpr std::int32_t TOKEN_LIST_DELIMITER = 4;
constexpr std::int32_t TOKEN_WORD_DELIMITER = 5;
constexpr std::int32_t TOKEN_ASSIGNMENT = 6;
constexpr std::int32_t TOKEN_RECORD_MARK = 7;  // comment mark and B, C, L (format mode 1 only)

// Character classes.
constexpr std::int32_t CHAR_FOREIGN = 1;  // not of the statement language
constexpr std::int32_t CHAR_LETTER = 2;
constexpr std::int32_t CHAR_DIGIT = 3;
constexpr std::int32_t CHAR_LIST_DELIMITER = 4;
constexpr std::int32_t CHAR_WORD_DELIMITER = 5;
constexpr std::int32_t CHAR_ASSIGNMENT = 6;
constexpr std::int32_t CHAR_POINT = 7;
constexpr std::int32_t CHAR_SIGN = 8;
constexpr std::int32_t CHAR_BLANK = 9;
constexpr std::int32_t CHAR_CONTINUATION = 10;  // two in a row are a comment mark
constexpr std::int32_t CHAR_END = 11;
constexpr std::int32_t CHAR_UNUSED = 12;  // of the language's alphabet, used by nothing

// The dialect a program is written in; 1 knows the record mark.
constexpr std::int32_t FORMAT_MODE_RECORDS = 1;
// Where the current line comes from.
constexpr std::int32_t SOURCE_MACRO_BODY = -1;
constexpr std::int32_t SOURCE_STATEMENTS = 0;  // the statement source of the entity
constexpr std::int32_t SOURCE_FILE = 1;        // a statement file

struct reader_long_name {
    std::int32_t length;  // characters scanned
    char text[READER_LINE_SIZE];
};

struct statement_reader {
    char reader_line[READER_LINE_SIZE];  // the current line and its terminator
    std::int32_t reader_column;          // next character to scan, 0 for the first
    char token_text[TOKEN_TEXT_SIZE];    // the last word or number, blank-padded
    std::int32_t token_length;           // characters stored in token_text
    std::int32_t token_kind;
    reader_long_name token_long_name;    // the last long name
    std::int32_t statement_format_mode;  // 0, 1 or 2, set before a run
    std::int32_t source_kind;            // SOURCE_*
    std::int32_t line_length;            // of the line the fetch read last
    std::int32_t file_unit;              // the statement file on top of the stack
    std::int32_t in_memory_position[2];  // where the statement source reads next
    std::int32_t line_position[2];       // where the current line was read
};
statement_reader* statement_reader_get();
// Makes the text the current line (cut to READER_LINE_MAX), terminated, column 0.
void reader_line_set(const char* text, std::int32_t length);

// The class of the character at reader_column (fold 0: a lower-case letter is classified, and
// answered, as its upper-case letter) and its code, signed.
void reader_char_class(const std::int32_t* fold, std::int32_t* class_out, std::int32_t* char_out);
// Scans the next token: width up to READER_WORD_WIDTH_MAX for a word, above it a long name.
void reader_next_token(const std::int32_t* width);
// The position of the current line in its source (two words): the row of the statement source,
// or the block and offset of a statement file. source_position_set with it reads the line again.
void statement_position_get(std::int32_t position[2]);

// ---- Statement fetch --------------------------------------------------------------------------
// Reads the next line of the current source into reader_line; the raw class goes to the
// statement's class (STATEMENT_TEXT_LINE for a line, another value at the end of the source).
std::int32_t statement_fetch();
// The position at which a run stops, -1.0 for none (the reset value).
void statement_stop_position_set(double position);
// The interpreter's mode as the reader reads it: 1 neither stops at the stop position nor turns
// word code 17 into 23; 2 (the batch path) and 3 do.
void reader_interpreter_mode_set(std::int32_t mode);
std::int32_t reader_interpreter_mode();

// ---- Word vocabulary --------------------------------------------------------------------------
// One entry of the vocabulary chain.
struct vocabulary_entry {
    std::int32_t hash;
    std::int32_t word_code;
    vocabulary_entry* next;
};
constexpr std::int32_t VOCABULARY_BUILTIN_COUNT = 32;
constexpr std::int32_t VOCABULARY_SETS = 3;
constexpr std::int32_t VOCABULARY_KEY_LENGTH = 6;  // letters and digits of a looked-up word
constexpr std::int32_t VOCABULARY_NOT_FOUND = -1;

struct node_pool;
// The code of the word (at least six characters; the letters and digits of the first six count)
// in the vocabulary set (0 to 2), loading the set when another is loaded; VOCABULARY_NOT_FOUND
// when the word is not in it or no vocabulary can be loaded.
std::int32_t vocabulary_word_code(const std::int32_t* set, const char* word);
void vocabulary_reset();
// The hash of a zero-terminated text: sum of |c - 63| to the power of the 1-based position,
// truncated at each step. Computed without overflow: a sum past the 32-bit range (a file word of
// more than six characters, or bytes above 127) answers INT32_MAX, which no key reaches.
std::int32_t word_hash(const char* text);
// The built-in words, then one entry per line of the open text unit. 0 at the end of the file,
// -1 after a read error (the entries read so far stay).
std::int32_t vocabulary_chain_build(const std::int32_t* unit, const node_pool* pool,
                                    vocabulary_entry** head);
// The text of a built-in word (position 1 to VOCABULARY_BUILTIN_COUNT) and its code.
const char* vocabulary_builtin_text(std::int32_t position);
std::int32_t vocabulary_builtin_code(std::int32_t position);

// Finds an existing data file for a name: directory markers expanded, then the name itself, the
// variable of that name, the file layer's resolution and the home directory. Status 0 or more
// with the name found, else the last check's negative status with the expanded name.
void data_file_resolve(const counted_string* name, counted_string* resolved, std::int32_t* status);
// A file that a program's own text names (a statement file, a marker model) is looked for only
// inside the data directories (MDDXF_DATA_DIR1, then MDDXF_DATA_DIR2): an absolute name, a name
// with a ".." part, and a name whose file lies outside the directory once links are followed are
// refused (PROGRAM_FILE_REFUSED); a name in none of them is FILE_NOT_FOUND; status 0 with the
// real path of the file found.
constexpr std::int32_t PROGRAM_FILE_REFUSED = -2;
bool program_file_name_acceptable(std::string_view name);
void program_file_resolve(std::string_view name, std::string* resolved, std::int32_t* status);

// ---- Statement items and the name store -------------------------------------------------------
// Item kinds.
constexpr std::int32_t ITEM_NONE = 0;
constexpr std::int32_t ITEM_MAJOR_WORD = 1;
constexpr std::int32_t ITEM_MINOR_WORD = 2;
constexpr std::int32_t ITEM_NUMBER = 3;
constexpr std::int32_t ITEM_SOURCE_POSITION = 4;  // a macro name: where its header line is
constexpr std::int32_t ITEM_MACRO_HEADER = 6;
// What the caller expects: a major word, a minor word, or any item (lists, macro arguments).
constexpr std::int32_t EXPECT_MAJOR_WORD = 1;
constexpr std::int32_t EXPECT_MINOR_WORD = 2;
constexpr std::int32_t EXPECT_ANY = 3;

// Widths (characters) of a word item and of a name in the store.
constexpr std::int32_t ITEM_WIDTH = 12;
constexpr std::int32_t NAME_WIDTH = 12;
constexpr std::int32_t NAME_WORDS = NAME_WIDTH / 4;  // a name's words in a record

// Word codes the reader itself knows.
constexpr std::int32_t WORD_CODE_COPY = 17;  // arrives as WORD_CODE_COPY_RUN in modes 2, 3
constexpr std::int32_t WORD_CODE_COPY_RUN = 23;
constexpr std::int32_t WORD_CODE_FIXED_A = 1044;  // the fixed major words A to E
constexpr std::int32_t WORD_CODE_FIXED_B = 1045;
constexpr std::int32_t WORD_CODE_FIXED_C = 1021;
constexpr std::int32_t WORD_CODE_FIXED_D = 1046;
constexpr std::int32_t WORD_CODE_FIXED_E = 1199;
constexpr std::int32_t WORD_CODE_CALL = 2501;
constexpr std::int32_t WORD_CODE_MACRO_HEADER = 2502;
constexpr std::int32_t WORD_CODE_MACRO_END = 2503;
constexpr std::int32_t WORD_CODE_POINT = 4001;
constexpr std::int32_t WORD_CODE_RELATIVE_POINT = 4002;
constexpr std::int32_t WORD_CODE_CIRCLE = 4003;
constexpr std::int32_t WORD_CODE_MOTION_FIRST = 4000;  // major words above it move, but one
constexpr std::int32_t WORD_CODE_NOT_MOTION = 5129;

struct statement_item {
    std::int32_t item_kind;
    std::int32_t item_code[2];  // the word code; the two words of a source position
    double item_value;          // a number
    std::int32_t expected_word_kind;
};
statement_item* statement_item_get();

// The name store: 32-bit words from 1. Word 1 the next free position of the bottom area, word 2
// the position of the top word (the last), which holds the lowest used position of the top
// area; word 3 the current macro frame's argument table; words 4 and 5 the count words of the
// current block's label and repeat tables.
constexpr std::int32_t NAME_STORE_NEXT_FREE = 1;
constexpr std::int32_t NAME_STORE_TOP = 2;
constexpr std::int32_t NAME_STORE_ARGUMENTS = 3;
constexpr std::int32_t NAME_STORE_LABELS = 4;
constexpr std::int32_t NAME_STORE_REPEATS = 5;
constexpr std::int32_t NAME_STORE_HEADER_WORDS = 5;
constexpr std::int32_t NAME_STORE_FROM_TOP = 2;  // name_store_alloc's mode for the top area
constexpr std::int32_t NAME_RECORD_MODE = 1;     // name_record_length's mode for name records

// Lays the store out for a run: `words` words (at least the header and a top word), empty.
void name_store_layout(std::int32_t words);
// Word `position` of the store (1 to its size); positions outside answer null.
std::int32_t* name_store_word(std::int32_t position);
std::int32_t name_store_size();
// Reserves count words (mode NAME_STORE_FROM_TOP from the top area, else from the bottom,
// zeroed with the word behind them). 1 with the position, or 0 when the store would run full:
// the fatal full-store error is recorded and nothing is written; every caller checks.
[[nodiscard]] std::int32_t name_store_alloc(const std::int32_t* mode, const std::int32_t* count,
                                            std::int32_t* position);
void name_record_length(const std::int32_t* mode, const std::int32_t* kind, std::int32_t* length);
// A name record in the top area for the current item under the name (NAME_WIDTH characters,
// blank-padded); 0 when the store is full.
[[nodiscard]] std::int32_t name_define(const char* name);
void name_value_store(const std::int32_t* position);
void name_value_load(const std::int32_t* position);
void name_store_find(const std::int32_t* mode);
void macro_argument_find();
void macro_label_find(const std::int32_t* label, std::int32_t position[2], std::int32_t* found);
// The source line the next read comes from.
void source_position_set(const std::int32_t position[2]);

// Reads the next item and the delimiter behind it (token_kind).
void statement_next_item();
// A first item followed by the assignment delimiter: a macro definition, or an error.
void name_definition();
// The statement source's format word: FORMAT_WORD_MODAL while a modal statement is read.
constexpr std::int32_t FORMAT_WORD_MODAL = 4;
void source_format_word_set(std::int32_t word);
std::int32_t source_format_word_get();
// The dialect of format mode 2 read by interpreter mode 1: the word (ITEM_WIDTH characters) as
// a native word. Status 1 replaced (text and its length out), 0 unchanged, 2 dropped, -1 or -2
// the statement cannot be read. A rule that looks at the next word puts the scanner back when
// that word does not complete it. flag: 0 from the item reader.
void word_translate(const char* word, const std::int32_t* flag, char* text_out,
                    std::int32_t* length_out, std::int32_t* status);
// The last word read in the dialect (six characters), and the dialect's flag.
const char* dialect_last_word();
std::int32_t dialect_flag();
// The item reader's steps of the dialect: the flag cleared when the previous token was the cycle
// end word; the word just read kept as the last word.
void dialect_previous_token_check();
void dialect_last_word_keep();

// ---- Statement classification -----------------------------------------------------------------
// The fixed words of the statement language, compared without regard to case over their own
// lengths: the keywords of the two fixed forms, and the marker word, which also ends a marker line
// (compared there over MARKER_END_LENGTH characters).
constexpr char FIXED_FORM_A[] = "CUTTER";
constexpr char FIXED_FORM_B[] = "TLDATA";
constexpr char MARKER_WORD[] = "MK";
constexpr std::int32_t MARKER_END_LENGTH = 2;
constexpr std::int32_t FIXED_FORM_A_COLUMN = 10;  // where a form-A line's name begins

// Turns the fetched line into a statement of a known class with its values: *again 0 to run
// it, 1 when the line gave nothing to run (empty, faulty or consumed) and the next is to be read.
std::int32_t statement_classify(std::int32_t* again);
// The last applied move: its kind (0 before any move, else its class divided by 2) and its
// point, which a relative point is added to.
void statement_last_move_set(std::int32_t kind, const double values[3]);

// ---- Fixed-format lines -----------------------------------------------------------------------
// Results.
constexpr std::int32_t FIXED_LINE_READ = 0;
constexpr std::int32_t FIXED_LINE_NO_LIST_DELIMITER = 1;  // after a name
constexpr std::int32_t FIXED_LINE_NUMBER_NOT_ENDED = 2;   // a number without a list delimiter
constexpr std::int32_t FIXED_LINE_SYNTAX = 3;
constexpr double MOTION_UNSET = -939.0;  // a value not given
// The kind words of the last fixed line, which the tool-line step reads: the definition kind,
// its sub-kinds, the tool frame mode (1 with the frame keyword, 0 without, -1 before a read).
constexpr std::int32_t FIXED_LINE_SUB_KINDS = 4;
struct fixed_line_kinds {
    std::int32_t definition;
    std::int32_t sub[FIXED_LINE_SUB_KINDS];
    std::int32_t frame_mode;
    std::int32_t value_count;
};
const fixed_line_kinds* fixed_line_kinds_get();
void fixed_line_a_read(std::int32_t* result);
void fixed_line_b_read(std::int32_t* result);
