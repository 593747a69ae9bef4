// The shared model services around a motion run, in their least forms over the program attribute
// of the motion item, the pick primitives and the display pipeline.
#include "services/shared/statement_sources.h"

#include <algorithm>

#include "entitydb/attr_values.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "motion/interp/interp.h"

namespace {

// One instance, with static storage and constant initialization, carries the state between calls:
// the words the session getters return, the clear callback and the number of sources still open.
struct SourceServices {
    std::int32_t mode_word = 0;
    std::int32_t flag_word = 0;
    std::int32_t run_word = 0;
    display_clear_fn clear = nullptr;
    std::int32_t open_sources = 0;
};
constinit SourceServices services;

// What the display query callback is asked.
constexpr std::int32_t MOTION_QUERY_QUESTION = 0;

}  // namespace

void statement_source_open(const std::int32_t*, statement_source_block* block,
                           std::int32_t* status, std::int32_t* record, std::int32_t* handle) {
    *status = STATEMENT_SOURCE_NOT_OPEN;
    const entity_tag item = motion_item_current_get();
    const attribute_key key = MOTION_PROGRAM_KEY;
    // Item 0 skips the attribute lookup and counts as no rows, so both cases leave through the
    // same return, with block, record and handle untouched.
    const std::int32_t rows = item == 0 ? 0 : attr_value_count(&item, &key);
    if (rows <= 0) return;
    *block = statement_source_block{item, rows, 1};
    // The caller's record must have room for all 80 words. The fill comes before the two starts,
    // since it would wipe them, and it leaves the spare word after each at 0.
    std::fill_n(record, STATEMENT_SOURCE_RECORD_WORDS, 0);
    // Elements count from 1, so element 67 is index 66 and element 75 is index 74. Both runs start
    // at row 1.
    record[SOURCE_RECORD_RUN_START - 1] = 1;
    record[SOURCE_RECORD_MARKER_START - 1] = 1;
    *handle = static_cast<std::int32_t>(item);
    *status = STATEMENT_SOURCE_OPEN;
    ++services.open_sources;
}

std::int32_t statement_sources_open_count() {
    return services.open_sources;
}

void statement_source_close(const std::int32_t*, std::int32_t* record, const std::int32_t*,
                            std::int32_t* result) {
    *result = record[SOURCE_RECORD_RUN_START - 1] > 0 ? 0 : 1;
    // The run start row doubles as the open mark: opening sets it to 1 and the fill below clears
    // it. A second close of the same record therefore answers 1 and leaves the count alone.
    if (*result == 0 && services.open_sources > 0) --services.open_sources;
    std::fill_n(record, STATEMENT_SOURCE_RECORD_WORDS, 0);
}

void statement_source_seek(const std::int32_t* count, const std::int32_t* position,
                           std::int32_t* status, std::int32_t reading_position[2]) {
    // The count is tested first, so position is not read unless it holds two words. Count 2 with
    // {5, 0} gives {5, 0} and status 0; count 2 with {0, 7} gives {1, 0} and status 1.
    if (*count != 2 || position[0] < 1) {
        *status = 1;
        reading_position[0] = 1;
        reading_position[1] = 0;
        return;
    }
    *status = 0;
    reading_position[0] = position[0];
    reading_position[1] = position[1];
}

void include_return_notify(const std::int32_t*, const std::int32_t*, const statement_source_block*,
                           const std::int32_t*, std::int32_t* out) {
    *out = 0;
}

void motion_pick_point(double point_out[3], std::int32_t* hit_out) {
    const std::int32_t kind = PICK_POINT_DOT;
    std::int32_t visible = 0;
    pick_test_point(&kind, item_frame_values(), point_out, &visible);
    *hit_out = visible != 0 ? 1 : 0;
}

std::int32_t session_mode_word() {
    return services.mode_word;
}
std::int32_t session_flag_word() {
    return services.flag_word;
}
std::int32_t session_run_word() {
    return services.run_word;
}
// Replaces all three words at once, so a caller changing one must pass the current values of the
// others.
void session_words_set(std::int32_t mode, std::int32_t flag, std::int32_t run) {
    services.mode_word = mode;
    services.flag_word = flag;
    services.run_word = run;
}

void display_path_begin() {
    (void)polyline_begin();
}
void display_path_end() {
    (void)polyline_end();
}
void display_stroke_begin() {
    (void)polyline_begin();
}
void display_stroke_end() {
    (void)polyline_end();
}

std::int32_t display_query_callback() {
    const display_query_fn ask = display_query_callback_get();
    return ask == nullptr ? 0 : ask(MOTION_QUERY_QUESTION, "", 0);
}

display_clear_fn display_clear_callback_set(display_clear_fn callback) {
    // Returned so that the caller can put the earlier callback back, null included.
    const display_clear_fn previous = services.clear;
    services.clear = callback;
    return previous;
}
void display_clear_callback(const std::int32_t* argument) {
    if (services.clear != nullptr) services.clear(*argument);
}

void display_arc_primitive(const double arc[6], double end_out[3], std::int32_t* drawn) {
    (void)arc_draw(arc, end_out, drawn);
}

void display_finish_without_device() {}

// Only the count is written; the list keeps whatever the caller had in it.
void view_list_query(const std::int32_t*, std::int32_t* count_out, std::uint32_t*) {
    *count_out = 0;
}
