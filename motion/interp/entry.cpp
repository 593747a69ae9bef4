// The entry of a motion run: the reader's state reset, the name store laid out, the records given
// their starting values and the statement source opened; the device path runs the program on the
// open device and closes the source after the run, also when the run fails.
#include <algorithm>

#include "entitydb/session.h"
#include "graphics/pick/pick.h"
#include "motion/interp/drivers.h"
#include "motion/interp/interp.h"
#include "motion/interp/output_records.h"
#include "motion/reader/reader.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/motion_services.h"

namespace {

// The base number of the reader parameters; the parameters themselves (the first two are handed
// on when reading returns from a statement file).
constexpr std::int32_t READER_PARAMETER_BASE = 0;
// With the base at 0 the second and sixth values come to 20 and 15. Every reset copies all eight
// into the interpreter.
constexpr std::int32_t READER_PARAMETERS[8] = {
    3, READER_PARAMETER_BASE + 20, 9, 4, 4, READER_PARAMETER_BASE + 15, 1, 26};
// The last-move values a run starts from: at the origin.
constexpr double LAST_MOVE_START[3] = {0.0, 0.0, 0.0};
// The display scale of the tool display.
constexpr double TOOL_DISPLAY_SCALE = 100.0;

// What the device path must give back when its run fails: the source it opened and the tool
// profile pool.
struct DeviceRunCleanup {
    // Both pointers refer to locals of motion_device_path, so this block must not outlive that
    // call. The status is a copy taken when the guard is pushed.
    std::int32_t* record;
    const std::int32_t* handle;
    std::int32_t open_status;
};

// Takes the place of the normal ending of motion_device_path when the run fails. The message code
// is not used: the cleanup is the same for every failure.
void device_run_cleanup(message_code, void* argument) {
    auto* cleanup = static_cast<DeviceRunCleanup*>(argument);
    if (cleanup->open_status > 2) {
        std::int32_t result = 0;
        statement_source_close(&MOTION_SOURCE_CONSTANT, cleanup->record, cleanup->handle, &result);
    }
    // These two run whatever the open status was.
    statement_files_close_all();
    tool_profile_release();
}

}  // namespace

// Sets only the elements named here, so the others keep what the caller left in them. Also reads
// the session frame, the settings and the current container, which must therefore be in place
// before the call.
std::int32_t motion_records_init(motion_options* options, motion_geometry* geometry) {
    const struct {
        std::int32_t element, value;
    } option_starts[] = {{1, 0},  {2, 1},  {3, 0},  {4, 1},  {5, 0},  {6, 1},  {32, 0},
                         {35, 0}, {36, 7}, {39, 1}, {40, 0}, {41, 1}, {46, 0}, {60, 0},
                         {62, 0}, {78, 2}};
    for (const auto& start : option_starts) options->at(start.element) = start.value;
    for (std::int32_t k = 7; k <= 11; ++k) options->at(k) = 0;

    // The position starts unset in all three coordinates, unlike the last move, which
    // motion_reader_reset puts at the origin.
    std::fill_n(geometry->point(GEOMETRY_POSITION), 3, MOTION_UNSET);
    const double axis[3] = {0.0, 0.0, 1.0};
    std::copy_n(axis, 3, geometry->point(GEOMETRY_TOOL_AXIS));
    geometry->at(GEOMETRY_FEED) = 0.0;
    double origin[3], rows[9];
    session_frame_get(origin, rows);
    std::copy_n(origin, 3, geometry->point(GEOMETRY_FRAME_ORIGIN));
    // The session frame has its axes as rows and the record wants them as columns, so the copy
    // transposes: the first component of the second axis, rows[3], lands in matrix[1].
    double* matrix = geometry->point(GEOMETRY_FRAME_MATRIX);
    for (std::int32_t i = 0; i < 3; ++i)
        for (std::int32_t j = 0; j < 3; ++j) matrix[3 * i + j] = rows[3 * j + i];
    geometry->at(GEOMETRY_DISPLAY_SCALE) = TOOL_DISPLAY_SCALE;
    std::copy_n(axis, 3, geometry->point(36));
    // The record holds the settings as they are now; a later change reaches it only through
    // another init.
    geometry->at(41) = setting_tool_size_1();
    geometry->at(42) = setting_tool_size_2();
    geometry->at(43) = setting_tool_size_3();
    geometry->at(44) = setting_tool_factor() * TOOL_FACTOR_SCALE;
    geometry->at(45) = 0.0;
    geometry->at(46) = geometry->at(47) = MOTION_UNSET;
    geometry->at(48) = container_unit_factor(current_container());
    geometry->at(49) = geometry->at(50) = MOTION_UNSET;
    geometry->at(51) = geometry->at(52) = geometry->at(53) = 0.0;
    geometry->at(54) = geometry->at(55) = MOTION_UNSET;
    // This lies in the shared interpreter state, not in either record, so initialising any pair of
    // records also resets it.
    motion_interpreter_get()->tool_frame_mode = -1;
    return 0;
}

// Clears state shared by the reader and the interpreter. Both kinds of run call it before they lay
// out the name store and open their source.
std::int32_t motion_reader_reset() {
    reader_errors_reset(READER_ERROR_LIMIT);
    (void)reader_fatal_stops_take();
    statement_reader* r = statement_reader_get();
    r->source_kind = SOURCE_STATEMENTS;
    r->in_memory_position[0] = 1;
    r->in_memory_position[1] = 0;
    motion_interpreter* in = motion_interpreter_get();
    in->file_count = 0;
    in->label_value_switch = 0;
    source_format_word_set(0);
    output_records_reset();
    motion_statement* statement = motion_statement_get();
    statement->line_in_block = 0;
    statement->statement_number = 0.0;
    motion_moves_reset();
    statement_last_move_set(0, LAST_MOVE_START);
    statement_stop_position_set(-1.0);
    // Written afresh each time, so values changed during an earlier run do not carry over.
    std::copy_n(READER_PARAMETERS, 8, in->reader_parameters);
    return 0;
}

std::int32_t motion_reset_all() {
    return motion_reader_reset();
}

// Answers 0 even when the source did not open, so a caller cannot tell from the result whether a
// program ran.
std::int32_t motion_device_path() {
    motion_reset_all();
    name_store_layout(MOTION_NAME_STORE_WORDS);
    motion_switches* switches = motion_switches_get();
    switches->cached_colour = switches->cached_line_style = 0;
    statement_source_block block{};
    std::int32_t status = 0, handle = 0;
    std::int32_t record[STATEMENT_SOURCE_RECORD_WORDS] = {};
    statement_source_open(&MOTION_SOURCE_CONSTANT, &block, &status, record, &handle);
    if (status == STATEMENT_SOURCE_OPEN) {
        std::int32_t view = 0;
        pick_view_slot_get(&view);
        // Both records are value-initialised first because motion_records_init fills only part of
        // them.
        motion_options options{};
        motion_geometry geometry{};
        motion_records_init(&options, &geometry);
        std::int32_t output_header[MOTION_OUTPUT_HEADER_WORDS] = {};
        std::int32_t output_units[MOTION_OUTPUT_UNIT_WORDS] = {};
        // OUTPUT_HEADER_VIEW counts from 1, hence the subtraction.
        output_header[OUTPUT_HEADER_VIEW - 1] = view;
        motion_interpreter* in = motion_interpreter_get();
        // The caller kind is kept by both the interpreter and the reader, and the two must agree.
        in->caller_kind = MOTION_CALLER_DEVICE;
        in->caller_word = 0;
        reader_caller_set(MOTION_CALLER_DEVICE);
        // Read from the name store, so name_store_layout must have run before this.
        std::int32_t end_flag = *name_store_word(NAME_STORE_TOP);
        std::int32_t spare = 0;
        DeviceRunCleanup cleanup{record, &handle, status};
        const std::int32_t guard = guard_push_cleanup(device_run_cleanup, &cleanup);
        motion_run_device(&block, &DEVICE_PATH_MODE, &options, &geometry, &view, &end_flag, record,
                          &spare, &DEVICE_PATH_FLAGS, output_header, output_units,
                          &DEVICE_PATH_FLAGS);
        // Popped before the close below, so a failure in that close cannot run the cleanup and
        // close the source again.
        guard_pop(guard);
    }
    // Tested apart from the run, since the close depends on the status alone and not on whether a
    // program ran.
    if (status > 2) {
        std::int32_t result = 0;
        statement_source_close(&MOTION_SOURCE_CONSTANT, record, &handle, &result);
    }
    operation_end_hook();
    return 0;
}

// Overwrites the caller's records with starting values before the run. When the source does not
// open, *found stays 0 and first_position is left untouched.
std::int32_t motion_program_batch_run(motion_options* options, motion_geometry* geometry,
                                      std::int32_t* found, double first_position[3]) {
    *found = 0;
    motion_reader_reset();
    name_store_layout(MOTION_NAME_STORE_WORDS);
    // The reader reset leaves this mode alone, so it is set here.
    motion_interpreter_get()->interpreter_mode = 0;
    motion_records_init(options, geometry);
    statement_source_block block{};
    std::int32_t status = 0, handle = 0;
    std::int32_t record[STATEMENT_SOURCE_RECORD_WORDS] = {};
    statement_source_open(&MOTION_SOURCE_CONSTANT, &block, &status, record, &handle);
    // A source that did not open has no program to run.
    if (status == STATEMENT_SOURCE_OPEN)
        motion_run_batch(&block, options, geometry, record, found, first_position);
    if (status > 2) {
        std::int32_t result = 0;
        statement_source_close(&MOTION_SOURCE_CONSTANT, record, &handle, &result);
    }
    // This is the status of the open, not a result of the run; what the run found comes back
    // through the pointers.
    return status;
}
