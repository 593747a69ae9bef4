// The motion interpreter's shared state: the named settings it is tuned by (named_settings.cpp),
// the session state that the interpreter and the statement reader read at any time
// (session_state.cpp) and the item frame, the origin and axes of the frame the current motion
// item runs in (item_frame.cpp).
//
// The session state keeps each of its values once: the interpreter and the reader read the
// working frame, the directory name, the unit values, the modes and numbers here rather than
// keeping copies of their own. Routines taking pointers are the by-address twins of the
// interpreter's callers.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "entitydb/records.h"
#include "motion/interp/setting_table.h"
#include "services/system/counted_string.h"

// ---- Named settings -----------------------------------------------------------------------------
// The result of a getter by family (setting_table.h).
#define MOTION_SETTING_RESULT_integer std::int32_t
#define MOTION_SETTING_RESULT_flag std::int32_t
#define MOTION_SETTING_RESULT_real double
#define MOTION_SETTING_RESULT_length double
#define MOTION_SETTING_RESULT_real7 double

// One getter per setting: the value stored for it (under the current model's unit system for a
// length), else its default. A getter never reports an error.
#define MOTION_SETTING_DECLARE(getter, family, default_value) \
    MOTION_SETTING_RESULT_##family getter();
MOTION_NAMED_SETTINGS(MOTION_SETTING_DECLARE)
#undef MOTION_SETTING_DECLARE

// By-address companions: the getter's value written into the caller's slot (4 bytes for an
// integer, 8 for a real).
void setting_int_01_by_address(std::int32_t* slot);
void setting_kind7_real_by_address(double* slot);
void setting_session_scale_a_by_address(double* slot);
void setting_session_scale_b_by_address(double* slot);
void setting_length_04_by_address(double* slot);
void setting_length_05_by_address(double* slot);
void setting_length_06_by_address(double* slot);
void setting_session_int_by_address(std::int32_t* slot);
void setting_item_word_by_address(std::int32_t* slot);
void setting_tool_size_1_by_address(double* slot);
void setting_tool_size_2_by_address(double* slot);
void setting_tool_size_3_by_address(double* slot);
void setting_tool_factor_by_address(double* slot);

// The table the getters are made from, in the order of setting_table.h: the store's name, the
// store's kind (services/objstore: SETTING_INT, SETTING_BYTE, SETTING_DOUBLE or SETTING_REAL),
// whether it is looked up under the current model's unit system, its default, and its getter
// (integer_getter for integers and flags, real_getter for the others).
struct named_setting {
    const char* name;
    std::int32_t kind;
    bool per_unit_system;
    double default_value;
    std::int32_t (*integer_getter)();
    double (*real_getter)();
};
constexpr std::int32_t MOTION_NAMED_SETTING_COUNT = 152;
extern const named_setting motion_named_settings[MOTION_NAMED_SETTING_COUNT];
// Registers every setting with its default in the settings store; run at the library's start.
void motion_settings_register();

// ---- Session state ------------------------------------------------------------------------------
// The integer words of the session. The modes hold 1 or 2: the statement reader reads the first
// and second, the interpreter the third. Setting the third number to 1 or more
// tells the shared model services (session_value_notify); a nonzero fourth number publishes the
// working frame as the item frame. The fifth number comes from setting_session_word, the first
// and second from the two session flags; the sixth starts at 0 and the four flags at 0, 1, 1, 0.
enum class motion_word : std::int32_t {
    first_number = 1,
    second_number,
    third_number,
    fourth_number,
    fifth_number,
    sixth_number,
    first_mode,
    second_mode,
    third_mode,
    flag_1,
    flag_2,
    flag_3,
    flag_4,
};
std::int32_t motion_word_get(motion_word word);
// By-address twin: the word (a motion_word value) written to *out and answered.
std::int32_t motion_word_get_a(const std::int32_t* word, std::int32_t* out);
void motion_word_set(motion_word word, std::int32_t value);
// Mode tests: 1 when the mode is 1 (respectively 2), else 0; the twins write the answer too.
std::int32_t motion_mode_is_1(motion_word mode);
std::int32_t motion_mode_is_2(motion_word mode);
std::int32_t motion_mode_is_1_a(const std::int32_t* mode, std::int32_t* out);
std::int32_t motion_mode_is_2_a(const std::int32_t* mode, std::int32_t* out);

// The working frame: origin and a 3x3 matrix whose rows are the three axes.
void session_frame_get(double origin_out[3], double matrix_out[9]);
void session_frame_set(const double origin[3], const double matrix[9]);

// The session's pair of unit values (1 or 2), read from their length settings at every
// session_state_init.
double session_unit_value_get(std::int32_t which);
void session_unit_value_set(std::int32_t which, double value);

// The option word shared with the hit test and the interpreter: its 8-bit field at bit 0 holds
// 1 + first flag + 2 x second flag (1 neither, 2 the first, 3 the second, 4 both).
std::int32_t* session_option_word();
void session_option_flags_set(const std::int32_t* first, const std::int32_t* second);
// Reads the field into the two flags; a field outside 1 to 4 is repaired to 4 first.
void session_option_flags_get();
std::int32_t session_option_flag_get(std::int32_t which);  // 1 or 2: the flag, 0 or 1

// The directory name: at most COUNTED_STRING_CAPACITY characters. The getter copies it with its
// terminator into a buffer of at least COUNTED_STRING_CAPACITY + 1 characters and answers its
// length + 1; the twin answers it as a counted string.
std::int32_t session_directory_get(char* buffer);
void session_directory_get_a(counted_string* out);
// Checks the name with the file layer's by-name check: a refused name (longer than 132
// characters, or any negative status) keeps the old name. Answers the check's status.
std::int32_t session_directory_set(const char* name);
// The directory name when one is set, else the directory of the current model's file, ending
// with '/' (a relative path gives a relative directory, a bare file name an empty one).
void session_directory_default(char* buffer);

// Initialises the session from the named settings (the first call) or re-reads the two unit
// values (every later call). Answers 1; the twin calls it.
std::int32_t session_state_init();
void session_state_init_a();
// Raises MOTION_INTERRUPTED (which unwinds to the innermost jump guard) when the user asked to
// stop, after the display and the operation have been told the operation ends.
void session_interrupt_check();
// Writes c, b and a on the message stream when a is nonzero.
void session_trace_print(const std::int32_t* a, const std::int32_t* b, const std::int32_t* c);
void session_doubles_copy(double* destination, const double* source, std::int32_t count);

// ---- Item frame ---------------------------------------------------------------------------------
// The attributes of a motion item's frame: the item's reference to the frame entity its program
// runs in (with the inverse key the frame lists its items under), and the frame entity's rows of
// three doubles: origin, first axis, second axis.
constexpr attribute_key MOTION_FRAME_KEY =
    attribute_key_make_reference(870, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key MOTION_FRAME_INVERSE_KEY =
    attribute_key_make_reference(870, 0, INVERSE_MODE_INVERSE);
constexpr attribute_key MOTION_FRAME_ROWS_KEY =
    attribute_key_make_plain(871, 3, VALUE_TYPE_FLOAT64);
// The program of a motion item: its statements as texts, one a row, rows counted from 1.
constexpr attribute_key MOTION_PROGRAM_KEY =
    KEY_TEXT_BIT | attribute_key_make_plain(899, 1, VALUE_TYPE_INT32);
// The attributes of a motion entity (class 100) that the hit test and the application modules
// read: the reference of a referring entity to the one it stands for, its flag, its header of
// three integers, a row of four integers, rows of three doubles and the integers written once.
constexpr attribute_key MOTION_REFERENCE_KEY =
    attribute_key_make_reference(787, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key MOTION_REFERENCE_INVERSE_KEY =
    attribute_key_make_reference(787, 0, INVERSE_MODE_INVERSE);
constexpr attribute_key MOTION_FLAG_KEY = attribute_key_make_plain(788, 1, VALUE_TYPE_INT32);
constexpr attribute_key MOTION_HEADER_KEY = attribute_key_make_plain(789, 3, VALUE_TYPE_INT32);
constexpr attribute_key MOTION_INT_ROW_KEY = attribute_key_make_plain(790, 4, VALUE_TYPE_INT32);
constexpr attribute_key MOTION_DOUBLE_ROW_KEY =
    attribute_key_make_plain(791, 3, VALUE_TYPE_FLOAT64);
constexpr attribute_key MOTION_ONCE_KEY = attribute_key_make_plain(792, 1, VALUE_TYPE_INT32);
// The item frame: origin, first, second and third axis (12 doubles), with the display's copy of
// the same values.
constexpr std::int32_t ITEM_FRAME_VALUES = 12;
// Origin 0 and the world axes, in the frame and its display copy.
void item_frame_reset();
// The frame of the current motion item: when the item refers to a complete frame entity holding
// its origin and first two axes, those, with the unit third axis of their cross product; else the
// reset frame.
void item_frame_from_model();
// Takes the 12 values as the item frame and its display copy.
void item_frame_set(const double values[ITEM_FRAME_VALUES]);
const double* item_frame_values();
const double* item_frame_display_values();
// The motion item the interpreter runs (0: none).
void motion_item_current_set(entity_tag item);
entity_tag motion_item_current_get();
