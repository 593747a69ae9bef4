// The display start-up of a model that becomes current: the settings brought up (the owner's views
// set up or the owner displayed), saved and reset around a batch display of the sheet, applied
// again or released, and the decision of what the start-up shows.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// What the start-up showed.
constexpr std::int32_t DISPLAY_START_NOTHING = 0, DISPLAY_START_SHOWN = 1,
                       DISPLAY_START_VIEW_SET = 2;
// The type words of the shared model services' display setting: two plain forms, the sheet form
// and the form that brings the settings up like a plain one.
constexpr std::int32_t DISPLAY_TYPE_PLAIN = 0, DISPLAY_TYPE_PLAIN_B = 0x3000,
                       DISPLAY_TYPE_SHEET = 256, DISPLAY_TYPE_BRING_UP = 0x2f00;
// The settings' int value of a model whose display shows its owner's views.
constexpr std::int32_t DISPLAY_VALUE_OWNER_VIEWS = 1;
// The settings' int value after a refresh of the display list's sheet.
constexpr std::int32_t DISPLAY_VALUE_REFRESHED = 2;
// Our stored values: the display mode asked of display_allowed_ref, the view set current for a
// confirmed owner, and how the owner is displayed otherwise (display_entity's kind, view argument
// and mode).
constexpr std::int32_t DISPLAY_STORED_MODE = 1;
constexpr std::int32_t DISPLAY_STORED_VIEW = 1;
constexpr std::int32_t DISPLAY_OWNER_KIND = 1, DISPLAY_OWNER_VIEW_ARGUMENT = 0,
                       DISPLAY_OWNER_MODE = 0;
// The settings mode word: applied (or released) and saved for a batch display.
constexpr std::int32_t DISPLAY_SETTINGS_MODE_APPLIED = 1, DISPLAY_SETTINGS_MODE_SAVED = 2;
// The batch modes of the start-up's sheet display and of a refresh.
constexpr std::int32_t DISPLAY_BATCH_FIRST = 1, DISPLAY_BATCH_LATER = 2, DISPLAY_BATCH_OTHER = 3;

// The session's display state that the settings switches save and restore.
struct display_session_state {
    std::int32_t display_bit;    // set while the settings are saved for a batch display
    std::int32_t view_words[2];  // the two stored view words
    std::int32_t saved_view_words[2];
    std::int32_t saved_view_lock;
    std::int32_t settings_mode;    // DISPLAY_SETTINGS_MODE_*
    std::int32_t working_binding;  // the current view's binding when last applied or released
    double frame[9];               // the view frame: two axes and a position
    double frame_normal[3];        // the unit cross product of the two axes
};
const display_session_state& display_session_state_get();
void display_session_view_words_set(std::int32_t a, std::int32_t b);

// Saves the view lock and the two view words, records the view frame into the settings, sets the
// display bit, clears the lock and the words; the settings are written back unless a view is
// active.
void display_settings_save_reset();
// Clears the display bit, restores the view words and the view lock, rebuilds the view frame from
// the stored axes and takes the current binding.
void display_settings_apply();
// Clears the display bit and takes the current binding.
void display_settings_release();
// List B (the entity whose views are shown) is set up in its views (a confirmed display: result 2)
// or displayed (result 1), its slot made current; then the settings are applied.
void display_settings_bring_up(std::int32_t* result);
// The display list's sheet shown again in a later batch display; the int value becomes 2.
void display_session_refresh();
// What a model that becomes current shows: DISPLAY_START_*.
void display_session_start(std::int32_t* result);

// A new entity takes the display defaults the settings hold: their frame (two axes and a position)
// and their four int values. An entity that keeps a frame or int values of its own keeps them.
void display_defaults_set(const entity_tag* entity);
// The entity store's write of a five-word record: the value and the four words become the
// entity's row of five display values of the older form (overwritten when it has one).
constexpr std::int32_t DISPLAY_FORWARD_WORDS = 4;
void display_words_forward(entity_tag entity, std::int32_t value,
                           const std::int32_t words[DISPLAY_FORWARD_WORDS]);
