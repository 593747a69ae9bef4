// Catalogue formats and their arguments. The formats of the message catalogue come from the
// defaults file, so they are never handed to printf: each format's conversions are checked
// against the argument kinds that the program passes for that message number (the table in
// message_format.cpp), once when the data generator builds the file and again when the program
// loads it, and messages are formatted here conversion by conversion into a measured string.
// This file depends on nothing else of the system: the data generator (tools/) compiles it too.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

// Numbers of the catalogue's messages that the program names; the catalogue itself is read
// with the parameters (export/params/catalogue.h), and the store and the writer send these too.
constexpr std::int32_t MESSAGE_FACE_CHECK_FAILED = 502;  // a face left out
constexpr std::int32_t MESSAGE_REFERENCE_MODEL = 503;    // names a placed model's file
constexpr std::int32_t MESSAGE_DEFINITION_UNREADABLE = 505;
constexpr std::int32_t MESSAGE_FACE_APPROXIMATED = 550;  // within a relaxed tolerance
constexpr std::int32_t MESSAGE_TOLERANCE_RELAXED = 560;
constexpr std::int32_t MESSAGE_LAYERS_MERGED = 515;  // model layers drawn on the drawing's last
constexpr std::int32_t MESSAGE_DRAWING_NOT_WRITTEN = 103;  // the drawing's name, why not
constexpr std::int32_t MESSAGE_ENTITIES_NOT_WRITTEN = 105;  // heads the counts of such a drawing
constexpr std::int32_t MESSAGE_CHOICES_NOT_MATCHED = 32638;  // a several-of setting refused
constexpr std::int32_t MESSAGE_NO_MODEL_NAMED = 32646;  // a run outside the menu without inputs
constexpr std::int32_t MESSAGE_DRAWING_TAKEN = 32647;   // a drawing the run wrote for another input

// Every other catalogue message the program gives, by number.
constexpr std::int32_t MESSAGE_ENTITIES_WRITTEN = 100;
constexpr std::int32_t MESSAGE_WRITTEN_ROW = 101;
constexpr std::int32_t MESSAGE_WRITTEN_TOTAL = 102;
constexpr std::int32_t MESSAGE_WRITING_DRAWING = 106;
constexpr std::int32_t MESSAGE_COUNT_ROW = 201;
constexpr std::int32_t MESSAGE_COUNT_TOTAL = 202;
constexpr std::int32_t MESSAGE_COUNT_OTHER_ENTITIES = 203;  // a list: the name of any other class
constexpr std::int32_t MESSAGE_CONVERTING_ENTITY = 207;
constexpr std::int32_t MESSAGE_COUNT_HEADING = 209;
constexpr std::int32_t MESSAGE_ENTITIES_CONVERTED = 210;
constexpr std::int32_t MESSAGE_REFERENCED_MODEL_NOT_OPENED = 501;
constexpr std::int32_t MESSAGE_PENDING_ITEMS_START = 504;
constexpr std::int32_t MESSAGE_NO_SUCH_GROUP = 506;
constexpr std::int32_t MESSAGE_PENDING_ITEMS_DONE = 507;
constexpr std::int32_t MESSAGE_OPEN_OPTIONS_NOT_READ = 508;
constexpr std::int32_t MESSAGE_OPEN_OPTIONS_NOT_STORED = 509;
constexpr std::int32_t MESSAGE_MODEL_SEARCH_OFF = 510;
constexpr std::int32_t MESSAGE_MODEL_NOT_CONVERTED = 511;
constexpr std::int32_t MESSAGE_NEUTRAL_STORE_STATUS = 512;
constexpr std::int32_t MESSAGE_NO_SUCH_NAMED_ITEM = 513;
constexpr std::int32_t MESSAGE_ANNOTATION_WITHOUT_LINES = 514;
constexpr std::int32_t MESSAGE_MODEL_NOT_OPENED = 520;
constexpr std::int32_t MESSAGE_WALK_STOPPED = 521;
constexpr std::int32_t MESSAGE_ENTITY_NOT_CONVERTED = 522;
constexpr std::int32_t MESSAGE_ENTITY_OF_MODEL_NOT_CONVERTED = 523;
constexpr std::int32_t MESSAGE_GROUP_MEMBERS_NOT_LINKED = 524;
constexpr std::int32_t MESSAGE_INPUT_NOT_CONVERTED = 525;
constexpr std::int32_t MESSAGE_MODEL_FILE_REPORTS = 541;
constexpr std::int32_t MESSAGE_MODEL_FILE_REPORT_ROW = 542;
constexpr std::int32_t MESSAGE_COMMAND_FILE_NOT_CREATED = 31000;
constexpr std::int32_t MESSAGE_WRITING_PARAMETER_FILE = 31001;
constexpr std::int32_t MESSAGE_WRITING_COMMAND_FILE = 31002;
constexpr std::int32_t MESSAGE_STARTING_COMMAND_FILE = 31003;
constexpr std::int32_t MESSAGE_TEXT = 31004;
constexpr std::int32_t MESSAGE_INPUT = 31005;
constexpr std::int32_t MESSAGE_RESOLVING = 31006;
constexpr std::int32_t MESSAGE_STARTED_AT = 31007;
constexpr std::int32_t MESSAGE_FINISHED_AT = 31008;
constexpr std::int32_t MESSAGE_LOGGING_TO = 31009;
constexpr std::int32_t MESSAGE_RULE = 31010;
constexpr std::int32_t MESSAGE_EXPORTER_STOPS = 31011;
constexpr std::int32_t MESSAGE_STOPPED_IN_CONVERSION = 31012;
constexpr std::int32_t MESSAGE_STOPPED_IN_RESOLUTION = 31013;
constexpr std::int32_t MESSAGE_STOPPED_IN_WRITING = 31014;
constexpr std::int32_t MESSAGE_INPUT_DRAWING_NOT_WRITTEN = 31015;
constexpr std::int32_t MESSAGE_STORE_BLOCKS_USED = 31016;
constexpr std::int32_t MESSAGE_STORE_BLOCK_ROW = 31017;
constexpr std::int32_t MESSAGE_RESOLVING_ENTITY = 31501;
constexpr std::int32_t MESSAGE_NO_CURVE_EVALUATOR = 31502;
constexpr std::int32_t MESSAGE_NO_FULL_SCREEN = 32600;
constexpr std::int32_t MESSAGE_NO_PARAMETER_TABLE = 32601;
constexpr std::int32_t MESSAGE_PAGE_KEYS = 32602;
constexpr std::int32_t MESSAGE_MENU_WITHOUT_HELP = 32603;
constexpr std::int32_t MESSAGE_LINE_WITHOUT_HELP = 32604;
constexpr std::int32_t MESSAGE_NO_SUCH_LINE = 32605;
constexpr std::int32_t MESSAGE_CHOOSING_ONE = 32606;
constexpr std::int32_t MESSAGE_CHOOSING_SEVERAL = 32607;
constexpr std::int32_t MESSAGE_FIELD_NOT_TYPED = 32608;
constexpr std::int32_t MESSAGE_CURSOR_AT_START = 32609;
constexpr std::int32_t MESSAGE_RANGE_PROMPT = 32610;
constexpr std::int32_t MESSAGE_FIELD_FULL = 32611;
constexpr std::int32_t MESSAGE_CURSOR_AT_END = 32612;
// Why a typed value was refused, by the parser's answer (export/params/params.h).
constexpr std::int32_t MESSAGE_VALUE_NOT_VALID = 32613;     // PARAM_PARSE_SYNTAX
constexpr std::int32_t MESSAGE_VALUE_OUT_OF_RANGE = 32614;  // PARAM_PARSE_RANGE
constexpr std::int32_t MESSAGE_VALUE_AMBIGUOUS = 32615;     // PARAM_PARSE_AMBIGUOUS
constexpr std::int32_t MESSAGE_VALUE_TOO_MANY = 32616;      // PARAM_PARSE_TOO_MANY
constexpr std::int32_t MESSAGE_PARAMETER_FILE_NOT_OPENED = 32620;
constexpr std::int32_t MESSAGE_NO_SETTINGS_TO_APPLY = 32621;
constexpr std::int32_t MESSAGE_SETTING_NOT_TAKEN = 32622;
constexpr std::int32_t MESSAGE_SETTING_NOT_TAKEN_ROW = 32623;
constexpr std::int32_t MESSAGE_NO_SETTINGS_TO_WRITE = 32624;
constexpr std::int32_t MESSAGE_PARAMETER_FILE_NOT_WRITTEN = 32625;
constexpr std::int32_t MESSAGE_NOT_A_NUMBER = 32626;
constexpr std::int32_t MESSAGE_NUMBER_OUT_OF_RANGE = 32627;
constexpr std::int32_t MESSAGE_PARAMETER_FILE_IS_DIRECTORY = 32628;
constexpr std::int32_t MESSAGE_PARAMETER_FILE_EMPTY = 32629;
constexpr std::int32_t MESSAGE_NOT_A_WHOLE_NUMBER_REASON = 32630;
constexpr std::int32_t MESSAGE_NOT_A_NUMBER_REASON = 32631;
constexpr std::int32_t MESSAGE_OUTSIDE_WHOLE_RANGE_REASON = 32632;
constexpr std::int32_t MESSAGE_OUTSIDE_RANGE_REASON = 32633;
constexpr std::int32_t MESSAGE_NOT_A_CHOICE_REASON = 32634;
constexpr std::int32_t MESSAGE_AMBIGUOUS_CHOICE_REASON = 32635;
constexpr std::int32_t MESSAGE_TOO_MANY_CHOSEN_REASON = 32636;
constexpr std::int32_t MESSAGE_NO_SUCH_SETTING_REASON = 32637;
constexpr std::int32_t MESSAGE_CHOICE_RANGE_PROMPT = 32643;
constexpr std::int32_t MESSAGE_NOTHING_TO_CHOOSE = 32644;
constexpr std::int32_t MESSAGE_INPUT_NOT_OPENED = 32645;
constexpr std::int32_t MESSAGE_LOG_NOT_OPENED = 32652;
constexpr std::int32_t MESSAGE_ENTER_OPENS_LIST = 32653;
constexpr std::int32_t MESSAGE_FIELD_EDIT_HELP = 32654;
constexpr std::int32_t MESSAGE_ARROWS_STEP_CHOICES = 32655;
constexpr std::int32_t MESSAGE_ENTER_OPENS_MENU = 32656;
constexpr std::int32_t MESSAGE_ENTER_RUNS_ACTION = 32657;
constexpr std::int32_t MESSAGE_LOG_NOT_WRITTEN = 32658;
constexpr std::int32_t MESSAGE_CHOOSE_BY_RANGE = 32659;
constexpr std::int32_t MESSAGE_LINE_PROMPT = 32777;
constexpr std::int32_t MESSAGE_KERNEL_FAILED = 37108;
constexpr std::int32_t MESSAGE_FACETING_FAILED = 37200;
constexpr std::int32_t MESSAGE_SOLID_NOT_FACETED = 37201;
constexpr std::int32_t MESSAGE_VALUE_OUTSIDE_RANGE = 37202;
constexpr std::int32_t MESSAGE_FACE_NOT_ROUNDED = 37204;
constexpr std::int32_t MESSAGE_EDGE_NOT_LISTED = 37205;
constexpr std::int32_t MESSAGE_FACETING_INDEX = 37206;

// The lists of names that the program reads line by line.
constexpr std::int32_t MESSAGE_WRITTEN_NAMES = 104;    // of the writer's counters
constexpr std::int32_t MESSAGE_ENTITY_NAMES = 204;     // of the model classes, by class-name index
constexpr std::int32_t MESSAGE_NOTE_NAMES = 205;       // of the note's subtypes
constexpr std::int32_t MESSAGE_DIMENSION_NAMES = 206;  // of the dimension's subtypes
constexpr std::int32_t MESSAGE_COMPOUND_NAMES = 208;   // of the compound entity's subtypes

// Argument kinds: 'i' an integer (32-bit values, printed by d i u x X o c), 'r' a real (double,
// printed by f F e E g G), 't' a text (printed by s).
struct message_arg {
    char kind = 0;
    std::int64_t integer = 0;
    double real = 0.0;
    const char* text = nullptr;
};

inline message_arg message_arg_from(const char* text) {
    return {'t', 0, 0.0, text};
}
inline message_arg message_arg_from(const std::string& text) {
    return {'t', 0, 0.0, text.c_str()};
}
template <typename T>
requires std::is_integral_v<T> message_arg message_arg_from(T value) {
    return {'i', static_cast<std::int64_t>(value), 0.0, nullptr};
}
template <typename T>
requires std::is_floating_point_v<T> message_arg message_arg_from(T value) {
    return {'r', 0, static_cast<double>(value), nullptr};
}

// What the program passes for one message number: the kinds in order ("" for none). A list
// entry is never formatted: its lines are names that the program reads one by one, and
// line_count, when above 0, is the number of lines it needs.
struct message_signature {
    std::int32_t number;
    const char* kinds;
    bool list;
    std::int32_t line_count;
};

// The signature of a message number, or null for a number the program never prints.
const message_signature* message_signature_find(std::int32_t number);
// Every signature, ended by an entry whose number is 0 (for the generator and the tests).
const message_signature* message_signatures();

// Checks a format against the argument kinds: every conversion must be one of the plain forms
// (flags, a width and a precision of at most three digits each, one of the conversion letters
// above, "%%"), and the n-th conversion must take the n-th kind; fewer conversions than kinds is
// allowed. Returns true when it may be used; otherwise *why says what is wrong.
bool message_format_check(const char* format, const char* kinds, std::string* why);

// Formats a checked format with the arguments. A conversion without an argument of its kind
// (which the checks above rule out for the catalogue) prints "?" instead of reading anything.
std::string message_format(const char* format, const message_arg* args, std::int32_t count);

// Number of "%" characters in a text (the catalogue's sizing rule counts them).
std::int32_t message_percent_count(const char* text);
