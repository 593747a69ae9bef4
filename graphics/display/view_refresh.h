// View refresh and device state: whether the device state must be brought up to date before a
// redraw, which slots a refresh redraws, whether a slot's rotation, scale or position changed since
// it was last drawn (against the view state stored per slot), and the device state after the
// device goes away. display_refresh_choice and view_refresh are declared in display.h beside their
// callers' other services.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The display settings the refresh decisions read: one table, replaceable as a whole.
struct display_refresh_settings {
    double change_tolerance;        // a rotation, scale or translation change at least this counts
    double regenerate_bound;        // a scale ratio reaching this regenerates the slot
    double length_lower_limit;      // a session length factor not above this counts as 0.01
    std::int32_t highlight_colour;  // folded into the device's colours for highlighting
    std::int32_t redraw_by_step_bit;  // state bit value that sends redraws to the step-done hook
};
const display_refresh_settings& display_refresh_settings_get();
void display_refresh_settings_set(const display_refresh_settings& settings);
// The display state bits (bit values), 0 at start.
std::int32_t display_state_bits_get();
void display_state_bits_set(std::int32_t bits);

// ---- Refresh ------------------------------------------------------------------------------------
// With a view device: the refresh-pending flag is set; without device viewing the view-changed
// word is cleared.
void view_sync_current();
// A pending refresh sets the view-changed word and is cleared.
void view_refresh_mark();
std::int32_t view_changed_word_get();
// 1 when the view device query answers 1 or -1.
std::int32_t view_device_ok();
// With graphics output live, the open slots bound to the reference are redrawn: every one with
// device viewing; without it the last one, through the step-done hook when the redraw-by-step bit
// is set, otherwise only when it is not in the layout shown and the display side identifies it.
void view_redisplay_by_ref(const std::int32_t* reference);
// Refits a slot (its number's sign is a flag): modes 3 and 4 make an open slot the active one and
// fit its window around the entity; any other mode refreshes a positive slot, the current one
// brought up to date first. The entity's views are told in every mode.
void view_window_refit(const std::int32_t* mode, const std::int32_t* slot,
                       const entity_tag* entity);
// Decides how an open slot is redrawn after a change: when the record's first word is 2, there is
// no entity b, b has rows and c is 2, or b carries its display flag and a is not 2, the redraw is
// asked for later (and done now for a slot in the layout shown); otherwise the slot is redrawn now
// and, as the current slot with the view lock off, the step-done hook runs twice (the current view
// shown as it stands) or once (a further redraw reason). The current slot is told to the device.
void view_redraw_decide(const std::int32_t* slot, const void* unused, const std::int32_t* a,
                        const entity_tag* b, const std::int32_t* c, const std::int32_t* record);
// The slot's binding: the views that take over what its display changed are told.
void view_binding_redraw(const std::int32_t* slot);
// Mode 1: the folded highlight colour and the bit test go to the view's hook; mode 2 runs the
// step-done hook. Nothing in session mode 1 or while graphics output is not live.
void view_highlight_refresh(const std::int32_t* mode);

// ---- Stored view state and the change test ------------------------------------------------------
// The slot's scale times its view-dependent factor when it has one. Answers 0.
std::int32_t view_scale_with_factor_get(const std::int32_t* slot, double* scale_out);
// The global override: while on, slots bound in kind 0 with mode 6 or in kind 2 have no options.
void view_options_override_set(std::int32_t on);
// a: the redraw-by-step bit; b and c from the display attributes of slots bound in the kinds that
// keep them (b: level 2 or 3; c: first state 1); 0 for other slots.
void view_options_get(std::int32_t slot, std::int32_t* a_out, std::int32_t* b_out,
                      std::int32_t* c_out);
// The slot's translation; with a view-dependent scale, corrected by the active slot's factor
// within the slot's frame.
void view_origin_effective(const std::int32_t* slot, double origin_out[3]);
// 1 when at least two members of class-coded kernel objects of the session's second container
// have the bit of their class code set in the slot's attribute block.
std::uint8_t view_has_two_members(std::int32_t slot);
// Compares the slot's view with the state stored when it was last drawn (all four outputs are
// cleared first); stored values change only with update. A slot never drawn (second stored scale
// 0) regenerates without dividing by it. A slot outside 1 to 50 reports nothing.
void view_change_test(std::int32_t slot, std::int32_t update, std::int32_t* redraw_out,
                      std::int32_t* scale_changed_out, std::int32_t* regenerate_out,
                      std::int32_t* second_redraw_out);
// Stores the slot's effective scale (as both stored scales), rotation and translation and clears
// its changed flag.
void view_state_store(const std::int32_t* slot);
void view_changed_set(std::int32_t slot);
double view_stored_scale_get(std::int32_t slot);  // the first stored scale, 0 outside 1 to 50
double view_stored_scale_get_ref(const std::int32_t* slot);

// ---- Device state -------------------------------------------------------------------------------
constexpr std::int32_t DEVICE_COLOUR_BLOCK_WORDS = 23;
// Words of the device colour block that a reset sets.
constexpr std::int32_t DEVICE_COLOUR_MODE_A = 1;  // mode word, 2 after a reset
constexpr std::int32_t DEVICE_COLOUR_MODE_B = 2;  // mode word, 4 after a reset
constexpr std::int32_t DEVICE_COLOUR_SLOTS = 3;   // view slot count, 50 after a reset
void device_colour_block_get(std::int32_t out[DEVICE_COLOUR_BLOCK_WORDS]);
// Back to no device: capability words and colour block cleared, device viewing on, the mode words
// 2 and 4, 50 slots, the default layout frame reloaded, no device open.
void display_device_reset();
// n = -1 or with device viewing: the device request buffer is stopped; then the display update
// hook.
void view_refresh_viewport(const std::int32_t* slot);

// n = -1 or with device viewing: the device request buffer is started with the record's value in
// display lengths (-1 stays -1).
void view_refresh_viewport_scaled(const double* record, const std::int32_t* slot);

// Replaceable: the redraw of a slot (view_slot_redraw at start) and the request to redraw a slot
// later (empty at start), both told the slot number.
struct view_refresh_hooks {
    void (*redraw)(std::int32_t slot);
    void (*redraw_later)(std::int32_t slot);
};
void view_refresh_hooks_set(const view_refresh_hooks& hooks);
