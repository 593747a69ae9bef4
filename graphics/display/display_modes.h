// The display's mode words and the host's say in the display: the graphics display mode, the
// flags of a batch display, the callbacks the host installs to answer display questions (with
// the answers used while none is installed), the check whether a model may be displayed, the view
// title handed to the view side, and the code tables of the view-slot kinds.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// ---- Graphics display mode ----------------------------------------------------------------------
// Stores 0 for a of 0 or less, 4 for 2, else 2; answers a.
std::int32_t graphics_display_mode_set(std::int32_t a);
std::int32_t graphics_display_mode_set_ref(const std::int32_t* a);
void graphics_display_mode_store(std::int32_t a);  // as given
std::int32_t graphics_display_mode_stored();
// The stored mode; with none stored (0) and a device open: 3, or 5 with the second device flag.
std::int32_t graphics_display_mode_get();
std::int32_t graphics_display_mode_get_b();
// The second device flag that graphics_display_mode_get reads (0 at start).
void graphics_second_device_set(std::int32_t on);
std::int32_t device_option_b_get();  // the loaded device's option word b

// ---- Batch display flags (cleared when a batch display ends)
// -------------------------------------
std::uint8_t batch_display_active();
std::uint8_t batch_display_deferred();
bool batch_display_deferred_bool();
void batch_display_flags_set(std::uint8_t active, std::uint8_t deferred);

// ---- Host callbacks -----------------------------------------------------------------------------
// The question callback (kind 2: a notice, kind 3: a question; the text; a count) and the answer
// that confirms a question.
using display_query_fn = std::int32_t (*)(std::int32_t kind, const char* text, std::int32_t count);
void display_query_callback_set(display_query_fn routine);
display_query_fn display_query_callback_get();
void display_query_answer_set(std::int32_t answer);
std::int32_t display_query_answer_get();
// Called by display_active_callback_call when an active view object exists.
void display_active_callback_set(void (*routine)());
// The confirm callback (answer 1 while none), the second (record; 1 while none) and the third
// (value; 0 while none).
struct display_user_callbacks {
    std::int32_t (*confirm)();
    std::int32_t (*second)(const void* record);
    std::int32_t (*third)(std::int32_t value);
};
void display_user_callbacks_set(const display_user_callbacks& callbacks);
std::int32_t display_confirm();
std::int32_t display_confirm_b();
// The step-done hook runs when the confirm callback answers nonzero.
void display_confirm_step();
void display_confirm_step_b();
std::int32_t display_user_callback_b2(const void* record);
std::int32_t display_user_callback_c(std::int32_t value);
// The display-update callbacks by update kind 1 to DISPLAY_UPDATE_KINDS: called with the value,
// 0 for an empty slot or another kind.
constexpr std::int32_t DISPLAY_UPDATE_KINDS = 3;
// The slot whose callback draws the view of a display settings record.
constexpr std::int32_t DISPLAY_UPDATE_SHEET_SLOT = 1;
using display_update_fn = std::int32_t (*)(std::int32_t value);
void display_update_callback_set(std::int32_t kind, display_update_fn routine);
std::int32_t display_update_callback_call(std::int32_t kind, std::int32_t value);

// ---- Display allowed ----------------------------------------------------------------------------
// The record of a check: the mode asked for and the status word (DISPLAY_ALLOWED_STATUS when
// allowed).
struct display_allowed_record {
    std::int32_t mode;
    std::int32_t status;
};
constexpr std::int32_t DISPLAY_ALLOWED_STATUS = 8;
// 0 when allowed; 1 when the display switch is not 1, 2 when the device option word b is 0, 3 for
// mode 1 when the model restored last is of a stored version below the first one displayed.
std::int32_t display_allowed_check(display_allowed_record* record, std::int32_t mode);
// Allowed, and mode 2 or the context is not the current one.
bool display_allowed(std::int32_t mode, const std::int32_t* context);
// Mode 1 stays 1, any other is asked as 2.
bool display_allowed_ref(const std::int32_t* mode, const std::int32_t* context);

// ---- View title ---------------------------------------------------------------------------------
// A title and its two scales as stored; view_title_set refreshes the device state and hands the
// view side the text with the letters a to z upper-cased and each scale of 0 or less as 1.0.
constexpr std::int32_t VIEW_TITLE_CHARS = 80;
struct view_title_record {
    char text[VIEW_TITLE_CHARS];
    std::int32_t length;
    double scales[2];
};
void view_title_set(const view_title_record* title);
// With the current view locked, reported and the title left as it is (the run goes on);
// otherwise the device state and the view side's title are refreshed for the entity.
void view_title_refresh(const entity_tag* entity);

// ---- Code tables --------------------------------------------------------------------------------
// Entries are texts of a two-digit code and the entry text. The first entry (from 1) whose code
// is the code and whose remaining text equals the text; 0 and null when none (an entry shorter
// than the code never matches).
std::int32_t code_table_find(const char* const* table, std::int32_t count, std::int32_t code,
                             const char* text, const char** entry_out);
