// The shared model services around a motion run: opening, positioning and closing the statement
// source of the motion item being run, the note that reading returns from a statement file, the
// pick test of a frame entity, the session words the hit test reads, and the display forwarders
// the interpreter draws and asks through (statement_sources.cpp).
#pragma once

#include <cstdint>

// ---- Statement sources ------------------------------------------------------------------------
// The control block of an open statement source: the motion item whose program rows it reads and
// their count.
struct statement_source_block {
    std::uint32_t item;
    std::int32_t row_count;
    std::int32_t open;
};
// How many sources are open (opened and not yet closed).
std::int32_t statement_sources_open_count();
// The integer record of an open source, elements from 1: element 67 holds where a run of the
// program starts, element 75 where a run that ends at the first marker starts (two words each:
// the row, then a spare word).
constexpr std::int32_t STATEMENT_SOURCE_RECORD_WORDS = 80;
constexpr std::int32_t SOURCE_RECORD_RUN_START = 67;
constexpr std::int32_t SOURCE_RECORD_MARKER_START = 75;
// The status of a source that is open.
constexpr std::int32_t STATEMENT_SOURCE_OPEN = 3;
constexpr std::int32_t STATEMENT_SOURCE_NOT_OPEN = 1;

// Opens the program of the current motion item (motion_item_current_get): status
// STATEMENT_SOURCE_OPEN with the block and the record filled and the item as the handle; a missing
// item, or one without program rows, is not opened (STATEMENT_SOURCE_NOT_OPEN, nothing filled but
// the status). The source constant names the caller's module.
void statement_source_open(const std::int32_t* source_constant, statement_source_block* block,
                           std::int32_t* status, std::int32_t* record, std::int32_t* handle);
// Closes a source whose open status was above 2; result 0, or 1 when it was not open.
void statement_source_close(const std::int32_t* source_constant, std::int32_t* record,
                            const std::int32_t* handle, std::int32_t* result);
// The reading position of the count position words given (a stored start): where the next read
// of the statement source is to come from. Status 0, or 1 (position row 1) for a count other than
// 2 or a row below 1.
void statement_source_seek(const std::int32_t* count, const std::int32_t* position,
                           std::int32_t* status, std::int32_t reading_position[2]);
// Told, with two reader parameters and the source block, when reading returns from a statement
// file to the statement source. Nothing keeps a reading state of its own here: nothing to do.
void include_return_notify(const std::int32_t* first, const std::int32_t* second,
                           const statement_source_block* block, const std::int32_t* constant,
                           std::int32_t* out);

// ---- The pick of a frame entity -----------------------------------------------------------------
// The origin of the item frame (the frame entity of the current motion item) tested as a dot in
// the pick aperture: the point where it lands and hit 1 when it is visible there.
void motion_pick_point(double point_out[3], std::int32_t* hit_out);

// ---- Session words ------------------------------------------------------------------------------
// Three words of the shared session state: the mode (4 with flag 1 lets a frame entity be picked
// whatever the display answers) and the run word (MOTION_RUN_WORD_BATCH lets a motion program be
// run in memory while no device is open). All start at 0.
constexpr std::int32_t SESSION_MODE_FRAMES = 4;
constexpr std::int32_t SESSION_FLAG_FRAMES = 1;
constexpr std::int32_t MOTION_RUN_WORD_BATCH = 999;
std::int32_t session_mode_word();
std::int32_t session_flag_word();
std::int32_t session_run_word();
void session_words_set(std::int32_t mode, std::int32_t flag, std::int32_t run);

// ---- Display forwarders -------------------------------------------------------------------------
// A drawn path and a batch stroke begin and end as a polyline of the display pipeline.
void display_path_begin();
void display_path_end();
void display_stroke_begin();
void display_stroke_end();
// The answer of the query callback registered with the display pipeline; 0 when none is.
std::int32_t display_query_callback();
// The clear callback (clears the tool picture) with its argument; nothing while none is
// registered. The setter answers the callback it replaces.
using display_clear_fn = void (*)(std::int32_t argument);
display_clear_fn display_clear_callback_set(display_clear_fn callback);
void display_clear_callback(const std::int32_t* argument);
// A circular arc (start and end angle in radians, centre, radius) through the current transforms.
void display_arc_primitive(const double arc[6], double end_out[3], std::int32_t* drawn);
// The end of a device-path run or of a first-form tool line while no device is open: the display
// pipeline keeps nothing back that is to be finished then.
void display_finish_without_device();
// The views of the selector: none are listed while no device is open.
void view_list_query(const std::int32_t* selector, std::int32_t* count_out, std::uint32_t* list);
