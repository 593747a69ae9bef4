// The statements that steer a motion run rather than move the tool: the statements of the word
// codes below 2000 (the rapid flag, the rapid position, the modal statement, the single value and
// the working frame; low_codes.cpp), the modal words they set, the position statements and the
// option statements (options.cpp). Each reads the rest of the current statement through the
// statement reader and records a reader error for what it cannot take.
#pragma once

#include <cstdint>
#include <string>

#include "entitydb/entity_tag.h"
#include "entitydb/records.h"

#include "motion/interp/motion_records.h"

// ---- Statements below code 2000 -----------------------------------------------------------------
// The major word codes with a meaning of their own; every other code below 2000 is read and passed
// over.
constexpr std::int32_t LOW_CODE_RAPID = 5;              // the next move is a rapid one
constexpr std::int32_t LOW_CODE_RAPID_POSITION = 1027;  // a rapid move to the position given
constexpr std::int32_t LOW_CODE_MODAL = 1054;           // the modal word and its parameters
constexpr std::int32_t LOW_CODE_VALUE = 1009;           // the value the label shows (the feed)
constexpr std::int32_t LOW_CODE_FRAME = 29;             // the working frame: origin and two axes
constexpr std::int32_t LOW_CODE_COUNT = 5;
constexpr std::int32_t low_code_table[LOW_CODE_COUNT] = {
    LOW_CODE_RAPID, LOW_CODE_RAPID_POSITION, LOW_CODE_MODAL, LOW_CODE_VALUE, LOW_CODE_FRAME};
constexpr std::int32_t FRAME_VALUE_COUNT = 9;
// The single value the label shows, and the label's value switch.
constexpr std::int32_t GEOMETRY_LABEL_VALUE = GEOMETRY_FEED;
constexpr std::int32_t OPTION_LABEL_VALUE = 10;

// The statement of a code below 2000: *handled 1 when it made a move (the rapid position).
void low_code_statement(const std::int32_t* code, motion_options* options,
                        motion_geometry* geometry, const std::int32_t* output_flag,
                        std::int32_t* output_units, std::int32_t* handled);

// The whole part of a number a statement gives, when it lies in the 32-bit range (a label, a
// count, an interval, a colour): false for any other.
bool statement_whole_number(double value, std::int32_t* out);

// ---- Modal words --------------------------------------------------------------------------------
// The modal state a modal word gives (an unknown word gives 3 with status 2); above state 2 the
// slots 3, 5, 6 and 7 are unset, and outside states 1 and 2 the cycle flag is cleared.
void modal_word_apply(const std::int32_t* code, std::int32_t* status);
// A parameter word of a modal statement: status 0 when it changed the modal state (not in state
// 3) or stored the no-retract marker (word 88 right after the retract word 295), 1 when it chose
// the slot the next number fills, 2 for an unknown word (slot MODAL_SLOT_UNKNOWN). The previous
// slot is the one the word before left.
void modal_parameter_word_apply(const std::int32_t* code, std::int32_t* status,
                                const std::int32_t* previous_slot);
constexpr std::int32_t MODAL_SLOT_NONE = 0;
constexpr std::int32_t MODAL_SLOT_UNKNOWN = 8;
// Reads the modal word and its parameter list of the current statement.
void modal_statement_read();

// ---- Positions ----------------------------------------------------------------------------------
// After the word delimiter, three or six numbers as the statement's values: a move (class 2) or a
// move with a tool axis (class 4), *handled 1; other counts, a word or too many values record
// READER_ERROR_BAD_POSITION.
void position_values_read(std::int32_t* handled);
// The position statements: kind 1 takes three or six numbers as a move from which nothing is
// drawn (*handled 1), kind 2 does nothing.
void position_statement(const std::int32_t* kind, motion_options* options, std::int32_t* handled);

// ---- Option statements --------------------------------------------------------------------------
// The option words, by the option they select (1 to OPTION_WORD_COUNT): drawing on, drawing off,
// the label's value switch, the move-end display, the marker model, the label's sequence-number
// switch, the feed line style, the pacing speed, the label text, direction markers, the path
// colour, the tool display and the tool angle.
constexpr std::int32_t OPTION_WORD_COUNT = 13;
constexpr std::int32_t option_word_table[OPTION_WORD_COUNT] = {
    3000, 3017, 3018, 3004, 3006, 3002, 3001, 3005, 3019, 3014, 3003, 3020, 3021};
// The minor words of option statements with a meaning of their own.
constexpr std::int32_t OPTION_WORD_OFF = 53;
constexpr std::int32_t OPTION_WORD_PICTURES = 147;
constexpr std::int32_t OPTION_WORD_MOVE_ENDS = 225;
constexpr std::int32_t OPTION_WORD_TOOL = 3015;
constexpr std::int32_t OPTION_WORD_SHADE_A = 3007;
constexpr std::int32_t OPTION_WORD_SHADE_B = 3008;
constexpr std::int32_t OPTION_WORD_COLOUR_FIRST = 3009;  // 3009 to 3013: colours 4 to 8
constexpr std::int32_t OPTION_WORD_COLOUR_LAST = 3013;
// The options elements the option statements set.
constexpr std::int32_t OPTION_MOVE_END_DISPLAY = 6;
constexpr std::int32_t OPTION_LABEL_TEXT = 11;        // 11 and 12: the label shows its text
constexpr std::int32_t OPTION_PICTURE_INTERVAL = 33;  // 33, and its absolute value at 34
constexpr std::int32_t OPTION_TOOL_ANGLE_GIVEN = 45;
constexpr std::int32_t OPTION_MARKER_INTERVAL = 60;
constexpr std::int32_t OPTION_MARKER_NAME = 62;
constexpr std::int32_t OPTION_MARKERS = 78;  // 1 markers shown, 2 not
constexpr std::int32_t LABEL_TEXT_MAX = 40;
constexpr char LABEL_TEXT_END = '!';
// The tool angle: within 0 to 180 degrees, 0 taken as 180.
constexpr double TOOL_ANGLE_MAX = 180.0;

// The option statement of the current line (a major word of code 3000 or more): the option word
// and what follows it; the records of the option with the output flag 1 (those of the marker
// model with the model output flag 1).
void option_statement(motion_options* options, motion_geometry* geometry,
                      std::int32_t* output_units, const std::int32_t* output_flag,
                      const std::int32_t* model_output_flag);
// After the option word: the end gives 1; a list delimiter, the word OPTION_WORD_OFF and the end
// give 0; anything else records READER_ERROR_BAD_OPTION and gives -1.
void option_on_off(std::int32_t* value);
// After the option word, a list delimiter and a colour: a number (truncated), a colour word
// (3009 to 3013 give 4 to 8, the shades entries 2 and 3 of colour_shades), then the end; else
// READER_ERROR_BAD_OPTION and -1.
constexpr std::int32_t colour_shades[3] = {7, 9, 10};
void option_colour_value(std::int32_t* value);

// The marker model of a name: found only inside the data directories (a refused name records
// READER_ERROR_FILE_REFUSED) and restored: status 1 with the model held, else 2.
void option_model_load(const std::string& name, std::int32_t* status);
// Kind 1: the model held is marked changed and let go.
void option_model_release(const std::int32_t* kind);
entity_tag option_model_get();

// ---- Motion entity writers ----------------------------------------------------------------------
// The rows of a motion entity: a reference (MOTION_ROW_REFS_KEY) and four integers
// (MOTION_INT_ROW_KEY) under one row number; its list of integers and its rows of three doubles
// (MOTION_DOUBLE_ROW_KEY).
constexpr attribute_key MOTION_ROW_REFS_KEY =
    attribute_key_make_reference(795, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key MOTION_ROW_REFS_INVERSE_KEY =
    attribute_key_make_reference(795, 0, INVERSE_MODE_INVERSE);
constexpr attribute_key MOTION_INT_LIST_KEY = attribute_key_make_plain(817, 1, VALUE_TYPE_INT32);
constexpr std::int32_t MOTION_ROW_INTS = 4;
// One new row: the reference and the integers. Answers 0.
std::int32_t motion_row_append(const entity_tag* entity, const std::int32_t* ints,
                               const entity_tag* refs);
// Row `row` replaced: mode 1 its integers only, 2 its reference only, any other both; status 1
// (nothing written) for a row of 0 or below or past the last. Answers 0.
std::int32_t motion_row_replace(const entity_tag* entity, const std::int32_t* row,
                                const std::int32_t* mode, const entity_tag* refs,
                                const std::int32_t* ints, std::int32_t* status);
// Integers appended to the entity's list. Answers 0.
std::int32_t motion_ints_append(const entity_tag* entity, const std::int32_t* ints,
                                const std::int32_t* count);
// Rows of three doubles appended to the entity, or to the one a referring entity stands for.
// Answers 0.
std::int32_t motion_doubles_append(const entity_tag* entity, const double* doubles,
                                   const std::int32_t* rows);
// An entity of the class and subtype in the current model: made in every case, or (the _once
// form) only when the model has none of the class, else the tag 0. Answers 0.
std::int32_t motion_entity_create(const std::int32_t* class_code, const std::int32_t* subtype,
                                  entity_tag* tag);
std::int32_t motion_entity_create_once(const std::int32_t* class_code, const std::int32_t* subtype,
                                       entity_tag* tag);
