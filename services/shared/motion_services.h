// The shared model services that the motion interpreter calls (motion_services.cpp).
#pragma once

#include <cstdint>

// Told a positive session number of the motion interpreter (its third number, or 1 when it
// publishes its frame). A batch run shows no session values: nothing listens.
void session_value_notify(const std::int32_t* value);

// The motion interpreter's fatal stop: the run of the current entity is to end after the statement
// being read. It returns to its caller; the interpreter takes the stops asked since its last look
// (reader_fatal_stops_take answers their number and starts counting again).
void reader_fatal_stop(const std::int32_t* constant);
std::int32_t reader_fatal_stops_take();

// ---- Statement sources ------------------------------------------------------------------------
// The raw class of a read: a text line, or the end of the source.
constexpr std::int32_t SOURCE_READ_LINE = 3;
constexpr std::int32_t SOURCE_READ_END = 2;

// The next line of a statement file open as a text unit: at most *size characters (the rest of a
// longer line is dropped), a trailing carriage return removed. Raw class SOURCE_READ_LINE with
// the length, else SOURCE_READ_END (end of the file or a read error) with length 0.
void include_unit_read(const std::int32_t* unit, std::int32_t* raw_class, std::int32_t* length,
                       char* line, const std::int32_t* size);

// The statement source: the program of the motion item being run (motion_item_current_get),
// the texts of its program attribute, one statement a row, rows counted from 1. The row at the
// position (word 1 the row number, word 2 unused): raw class SOURCE_READ_LINE with at most *size
// characters, its length and its row number as the statement number; else (no item, or no such
// row) SOURCE_READ_END.
void statement_source_read(const std::int32_t position[2], std::int32_t* raw_class,
                           std::int32_t* length, char* line, const std::int32_t* size,
                           double* statement_number);

// A number token as a double: *status 0, or 1 (value 0) when the text is not a whole number
// (an optional sign, digits with at most one point, at least one digit).
void number_text_convert(const char* text, const std::int32_t* length, double* value,
                         std::int32_t* status);
