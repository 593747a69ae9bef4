// The output records a motion run writes while its output is on: the records of the statements
// that steer a run (rapid moves, modal statements, single values, frames, options, drawing on and
// off, tools) and of each move with the feed, path colour and tool state that govern it, each of
// the governing values written only when it changed (output_records.cpp). The records go to the
// record writer of services/shared/motion_record_writer.h.
#pragma once

#include <cstdint>

// The record codes.
constexpr std::int32_t RECORD_MOVE = 1;
constexpr std::int32_t RECORD_MOVE_AXIS = 2;
constexpr std::int32_t RECORD_FEED = 3;
constexpr std::int32_t RECORD_DISPLAY_MODE = 4;
constexpr std::int32_t RECORD_TOOL_STATE = 5;
constexpr std::int32_t RECORD_RAPID = 6;
constexpr std::int32_t RECORD_MODAL = 7;
constexpr std::int32_t RECORD_VALUE = 8;
constexpr std::int32_t RECORD_FRAME = 9;
constexpr std::int32_t RECORD_DRAWING = 10;
constexpr std::int32_t RECORD_OPTIONS = 11;
constexpr std::int32_t RECORD_TOOL = 12;
constexpr std::int32_t RECORD_HEADER = 13;
constexpr std::int32_t RECORD_CIRCLE_END = 14;
// Modal states: the plain feed state, the state whose feed stands in for a zero feed, and the
// state in which a tool state of 2 counts as 0 (as it does below MODAL_STATE_FEED).
constexpr std::int32_t MODAL_STATE_PLAIN = 1;
constexpr std::int32_t MODAL_STATE_FEED = 3;
constexpr std::int32_t MODAL_STATE_TOOL_HIDDEN = 4;
constexpr std::int32_t MODAL_STATE_COUNT = 16;
// The tool state that a modal state below 3, and state 4, write as 0.
constexpr std::int32_t TOOL_STATE_SHOWN = 2;

// One record to the record writer: the code, the integer and double counts and the values.
void motion_record_put(std::int32_t* units, const std::int32_t* code, const std::int32_t* int_count,
                       const std::int32_t* double_count, const std::int32_t* ints,
                       const double* doubles);
// The single-value record: two integers and the value.
void value_record_write(std::int32_t* units, const std::int32_t* first, const std::int32_t* second,
                        const double* value);
// The feed of the modal state (rates: a feed per modal state 1 to MODAL_STATE_COUNT, from 1)
// unless it equals the last feed written (within the tolerance): a zero feed is written every
// time in the plain state and not remembered; in other states than 3 a zero feed is replaced by
// state 3's. The integers go with it (two).
void feed_record_write(std::int32_t* units, const std::int32_t* modal_state, const double* rates,
                       const std::int32_t* ints);
// The display mode (the path colour) when it differs from the last, which then keeps it.
void display_mode_record_write(std::int32_t* units, const std::int32_t* mode, std::int32_t* last);
// The tool state when the value it counts as differs from the last (a state of 2 counts as 0
// below modal state 3 and in state 4), with the integer and the display scale.
void tool_state_record_write(std::int32_t* units, const std::int32_t* modal_state,
                             const std::int32_t* state, std::int32_t* last, const double* scale,
                             const std::int32_t* integer);
// The last tool state and display mode the stream wrote (the writers above compare with them).
std::int32_t* tool_state_last();
std::int32_t* display_mode_last();
// A new run's stream: nothing written yet (the remembered feed, display mode and tool state).
void output_records_reset();
