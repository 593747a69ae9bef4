// The motion interpreter's drivers and the steps around them: the two runs of a statement program
// (on the open device, and in memory through the display pipeline), the word statements with the
// tool line and the end of a source, the tool profile of the current tool, and the entry that
// resets the reader and prepares the records of a run.
#pragma once

#include <cstdint>

#include "motion/interp/motion_records.h"
#include "services/shared/statement_sources.h"

struct tool_shape;
struct tool_profile;

// ---- The interpreter's state between the steps of a run -----------------------------------------
// The interpreter mode: 1 reads every statement from the present position, 2 (the batch path's)
// starts at the run start of the source, 3 starts at its marker start and ends after the first
// marker line.
constexpr std::int32_t INTERPRETER_MODE_FREE = 1;
constexpr std::int32_t INTERPRETER_MODE_RUN = 2;
constexpr std::int32_t INTERPRETER_MODE_TO_MARKER = 3;
// The output header array and output unit array of a run's output stream.
constexpr std::int32_t MOTION_OUTPUT_HEADER_WORDS = 20;
constexpr std::int32_t MOTION_OUTPUT_UNIT_WORDS = 4;
constexpr std::int32_t OUTPUT_HEADER_VIEW = 17;  // element of the header array: the view
// Options element 41: the tool shape of the last tool line.
constexpr std::int32_t OPTION_TOOL_SHAPE = 41;
// Statement files open at once (called from each other).
constexpr std::int32_t MOTION_STATEMENT_FILES_MAX = 10;
struct motion_interpreter {
    std::int32_t interpreter_mode;
    std::int32_t caller_kind;          // MOTION_CALLER_BATCH or MOTION_CALLER_DEVICE
    std::int32_t caller_word;          // the word after it, cleared by the device entry
    std::int32_t move_count;           // moves shown, for the direction markers
    std::int32_t stroke_open;          // the batch path has a stroke open
    std::int32_t macro_word_flag;      // a flag of the word statements of codes 2500 to 2999
    double previous_move[6];           // the last straight move's point and axis
    std::int32_t tool_frame_mode;      // -1 before a tool line, 0 or 1 after one
    double tool_frame[12];             // origin and 3x3 matrix of the tool
    std::int32_t tool_display_words[5];
    std::int32_t reader_parameters[8];
    std::int32_t file_count;           // statement files open
    std::int32_t file_units[MOTION_STATEMENT_FILES_MAX];  // their units, the current one last
    std::int32_t header_words[3];      // the current motion item's header
    std::int32_t label_value_switch;   // whether the label shows the single value (an option)
    char label_text[41];               // the label's own text (an option), terminated
};
motion_interpreter* motion_interpreter_get();

// ---- Drivers ------------------------------------------------------------------------------------
// The device path: every statement of the source drawn on the open device in the view, each move
// through the move display and, when the tool is shown, the tool outlines; the output flag 1 maps
// the positions through the working frame into the output records; the pacing flag 1 pauses after
// each move by the pacing speed (options element 5). A pending interrupt ends the run after the
// output stream is ended. The end flag is written by the end of the source. Answers 0.
std::int32_t motion_run_device(statement_source_block* block, const std::int32_t* mode,
                               motion_options* options, motion_geometry* geometry,
                               const std::int32_t* view, std::int32_t* end_flag,
                               std::int32_t* record, std::int32_t* spare,
                               const std::int32_t* output_flag, std::int32_t* output_header,
                               std::int32_t* output_units, const std::int32_t* pacing_flag);
// The batch path: the program drawn through the display pipeline's move-to and line-to from the
// run start of the source; hit 1 when a move was applied while output was not suppressed, with
// the current position at the first move that reached the curve decision. Answers 0.
std::int32_t motion_run_batch(statement_source_block* block, motion_options* options,
                              motion_geometry* geometry, std::int32_t* record, std::int32_t* hit,
                              double first_position[3]);

// ---- Word statements, the tool line and the end of a source -------------------------------------
// Runs the word statement of the current line by the code of its major word; *move_flag 1 when
// the statement made a move the driver is to handle. device_flag 1 on the device path.
std::int32_t statement_word_dispatch(statement_source_block* block, motion_options* options,
                                     motion_geometry* geometry, const std::int32_t* output_flag,
                                     std::int32_t* output_units, std::int32_t* move_flag,
                                     const std::int32_t* device_flag);
// The tool line the fixed-form reader has read: the tool values into the geometry (converted by
// the tool kind and variant), the kind words into the options, the current tool shape, its
// profile rebuilt for kinds 1, 7 and 8, and the tool frame. With the output flag 1 the tool goes
// to the output stream's header.
std::int32_t statement_tool_line(motion_options* options, motion_geometry* geometry,
                                 const std::int32_t* output_flag, std::int32_t* output_header,
                                 std::int32_t* output_units);
// The end of the current source: the end flag 1 ends the run at the end of the statement source;
// the end of a statement file or stored macro body returns to the statement after its call (the
// flag back at 0).
std::int32_t statement_source_end(statement_source_block* block, std::int32_t* end_flag);
// The tool frame from the working frame (origin, 3x3 matrix by rows): as given in tool frame mode
// 0, a quarter turn about the third axis in mode 1, unchanged in any other mode.
void tool_frame_set(const double origin[3], const double matrix[9]);

// ---- The current tool's profile -----------------------------------------------------------------
// The profile of the current tool shape, built again in a new pool (the old pool deleted): both
// the current and the stored profile.
tool_profile* tool_profile_rebuild();
// The profile of another shape built in the pool, kept beside the current one.
struct node_pool;
tool_profile* tool_profile_build_kept(tool_shape* shape, const node_pool* pool);
tool_profile* tool_profile_use_kept();
tool_profile* tool_profile_use_stored();
tool_profile* tool_profile_current();
void tool_profile_state_clear();
// Deletes the profile pool when there is one; the profiles are gone with it.
void tool_profile_release();

// ---- Entry ---------------------------------------------------------------------------------------
// The starting values of a run's records.
std::int32_t motion_records_init(motion_options* options, motion_geometry* geometry);
// The reader's state as a run starts.
std::int32_t motion_reader_reset();
std::int32_t motion_reset_all();
// Runs the program of the current motion item on the open device; a source that does not open
// runs nothing; one that opened is closed after the run, also when the run fails.
std::int32_t motion_device_path();
// The batch path's run of the current motion item as the pick runs it: the reader reset, the
// records started, the source opened, the program run (found and the first position as
// motion_run_batch gives them) and the source closed. Answers the source's open status.
std::int32_t motion_program_batch_run(motion_options* options, motion_geometry* geometry,
                                      std::int32_t* found, double first_position[3]);
// The fixed factor of geometry element 44 (the tool factor setting, in degrees, as a tool angle), the mode and
// the output and pacing flag of the device entry, the size of a run's name store.
constexpr double TOOL_FACTOR_SCALE = 0.017453292519943295;
constexpr std::int32_t DEVICE_PATH_MODE = INTERPRETER_MODE_RUN;
constexpr std::int32_t DEVICE_PATH_FLAGS = 1;
constexpr std::int32_t MOTION_NAME_STORE_WORDS = 2000;
// The module source constant the interpreter opens its statement source with.
constexpr std::int32_t MOTION_SOURCE_CONSTANT = 51;

// ---- Macro statements (macros.cpp) --------------------------------------------------------------
// The call of a macro of the program or of a statement file (a name of more than six characters,
// or a short one that names no macro), found only in the data directories, with its arguments
// over the defaults of the block's header; a call that fails leaves the caller at its next
// statement. At most MOTION_STATEMENT_FILES_MAX statement files are open at once.
void macro_call();
// Back from the current block to the statement after its call, the block's frame released.
void macro_return();
// A label (LABEL/n), or the end of a repeated block (LABEL/n and the word "off"), which goes back
// to the block's repeat statement.
void label_statement();
// A repeat of the stretch from a label: REPEAT/n, its kind word (plain, translation, rotation),
// the kind's values and the count; the stretch is read again count times, the motion of pass c
// moved by c times the translation or turned by c times the angle about the third axis.
void repeat_statement();
// Names defined with values: NAMES/name,value,...
void name_list_statement();
// Closes every statement file the run left open (a run that stopped inside one).
void statement_files_close_all();
// The batch path reads at most this many statements in one run (a program that loops for ever
// would hang a pick, which polls no interrupt); the run then ends with
// READER_ERROR_STATEMENT_BUDGET. The setter (0: the default) is for tests and fuzzing.
constexpr std::int64_t MOTION_BATCH_STATEMENT_BUDGET = 1000000;
void motion_batch_budget_set(std::int64_t statements);

// ---- The output stream (output_records.cpp) and the tool outlines (not built yet) ---------------
// The end of the output stream, and the tool of a tool line as the stream's header: the count of
// tools, the tool values (geometry elements 41 onwards), the kind words (options 41 onwards) and
// the tool frame mode.
void motion_output_end(std::int32_t* output_header, std::int32_t* output_units);
void motion_header_write(std::int32_t* output_header, std::int32_t* output_units,
                         const std::int32_t* count, const double* tool_values,
                         const std::int32_t* kind_words);
// The tool outlines along a move (frame: geometry elements 20 to 31; points: 1 to 6); each moves
// the target into the current position.
void circular_move_outline(const double* frame, double* points, const double* scale,
                           const double* tool_dimension, const double* centre, const double* axis,
                           const double* radius, const std::int32_t* colour,
                           std::int32_t* position_known, const std::int32_t* transform,
                           const std::int32_t* circles_hidden, const std::int32_t* pacing);
void circular_move_outline_shaped(const double* frame, double* points, const double* centre,
                                  const double* axis, const std::int32_t* transform,
                                  const std::int32_t* circles_hidden,
                                  const std::int32_t* orientation_codes,
                                  const std::int32_t* selector, const tool_shape* shape,
                                  const double* tool_frame);
void linear_move_outline(const double* frame, double* points, const double* tool_axis,
                         const double* tool_length, const std::int32_t* colour,
                         std::int32_t* position_known, const std::int32_t* transform,
                         const std::int32_t* circles_hidden,
                         const std::int32_t* orientation_codes, const std::int32_t* selector,
                         const tool_shape* shape, const double* tool_frame);
void linear_move_outline_shaped(const double* frame, double* points, const std::int32_t* transform,
                                const std::int32_t* circles_hidden, std::int32_t* position_known,
                                const std::int32_t* orientation_codes,
                                const std::int32_t* selector, const tool_shape* shape,
                                const double* tool_frame);
