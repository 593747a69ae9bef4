// View slot windows: for each of the 50 view slots the window state it is shown in, the view
// entity and layout it shows, the view entity and layout it was given to, its viewport inside the
// device area and whether it belongs to the layout being shown; the allocation of slots with the
// reuse cursor, the slot records of a session file, and the fitting of a window around a box.
// view_kind_is_window, view_get_id_by_kind, view_get_viewport, layout_slots_reset and
// view_slot_bindings_clear are declared in display.h beside their callers' other services.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Window states of a slot.
constexpr std::int32_t SLOT_FREE = 0;
constexpr std::int32_t SLOT_SETTLED = 1;          // shown in a device window
constexpr std::int32_t SLOT_WAITING = 2;          // shown, waiting for redisplay
constexpr std::int32_t SLOT_WAITING_REBUILD = 3;  // shown, waiting for a rebuild and redisplay
constexpr std::int32_t SLOT_KEPT = 4;             // shown values kept aside in the bound values
constexpr std::int32_t SLOT_KEPT_REBUILT = 5;     // the same after a member rebuild
// The member views of a layout shown at once after a reset.
constexpr std::int32_t LAYOUT_MEMBERS_SHOWN_MAX = 49;

// ---- Slot state ---------------------------------------------------------------------------------
// Moves the slot to the state: 0 clears all five values; 1 to 3 bring the bound values back into
// the shown ones when the slot was in state 4 or 5; 4 and 5 keep the shown values in the bound
// ones when the slot was in states 1 to 3. A slot outside 1 to 50 or a state outside 0 to 5
// changes nothing.
void view_slot_state_set(const std::int32_t* slot, const std::int32_t* state);
std::int32_t view_slot_state_get(std::int32_t slot);  // 0 outside 1 to 50
// Gives the slot to a member view: the bound entity becomes the member and the bound layout the
// layout entity the member refers to (its owner when that is a layout, else 0). With a layout the
// slot becomes the active view slot with the layout as active view object. With the device mode
// set the slot first moves to the display module's bind state.
void view_slot_bind_member(const std::int32_t* slot, const entity_tag* member,
                           const std::int32_t* device_mode);
// The state a binding in device mode moves its slot to: the kept state (4) at start; a state
// outside 1 to 5 is refused with a report.
std::int32_t view_slot_bind_state_get();
void view_slot_bind_state_set(std::int32_t state);
// 1 when the shown layout is set (slots 1 to 50).
std::int32_t view_slot_has_flag(const std::int32_t* slot);
// The shown layout (states 1 to 3) or the bound layout (4, 5); 0 otherwise.
std::int32_t view_get_flag_by_kind(const std::int32_t* slot);
// Every slot, or the first, whose shown entity (bound entity in states 4 and 5) is the key.
void view_slots_by_window(entity_tag key, std::int32_t* list_out, std::int32_t* count_out);
std::int32_t view_slot_by_window(entity_tag key);
// The first slot in states 1 to 3 that shows the key, with its state; 0 and 0 when none.
void view_slot_find_window(entity_tag key, std::int32_t* slot_out, std::int32_t* state_out);
// The slot whose bound entity is the entity; 0 when none.
void view_slot_by_binding(const entity_tag* entity, std::int32_t* slot_out);
// The bound entity and layout of a slot, and its in-layout flag (0 outside 1 to 50).
entity_tag view_slot_bound_entity(std::int32_t slot);
entity_tag view_slot_bound_layout(std::int32_t slot);
std::int32_t view_slot_in_layout(std::int32_t slot);
void view_slot_in_layout_set(std::int32_t slot, std::int32_t on);  // keeps the count in step
std::int32_t view_slots_in_layout_count();

// ---- Clears -------------------------------------------------------------------------------------
// States, shown entities and layouts 0 and the reuse cursor back to the start.
void view_slot_states_clear();
// Slots in states 1 to 3 become free.
void view_slots_release_windows();
// Shown values cleared; a slot with a bound entity goes to state 5, any other to 0.
void view_slots_keep_all();

// On (outside session mode 1): the slot shows its bound entity and layout in state 1, is handed to
// the view module (its device window noted when it is the current slot) and its recorded
// entities are redrawn; off: the slot is closed (a window) or released, freed, and the view
// module told.
void layout_slot_window_switch(const std::int32_t* slot, const std::int32_t* on);

// ---- Session records ----------------------------------------------------------------------------
// One slot through the file unit: its state as a 4-byte little-endian word, then the shown entity
// and the shown layout as 12-byte entity references (28 bytes). The load refuses a state outside
// 0 to 5 or a reference that names no entity with a report and leaves the slot free. Status of
// the unit's transfer (0 when all went well).
void view_slot_save(const std::int32_t* unit, const std::int32_t* slot, std::int32_t* status);
void view_slot_load(const std::int32_t* unit, const std::int32_t* slot, std::int32_t* status);
constexpr std::int32_t VIEW_SLOT_RECORD_BYTES = 28;

// ---- Allocation ---------------------------------------------------------------------------------
// The first slot up to the slot count without a bound entity that is free (any state in session
// mode 1), reset; else a slot reused (view_slot_reuse); 0 when none.
void view_slot_allocate(std::int32_t* slot_out);
// From the slot after the last one reused, once round: the first slot in states 1 to 3 without a
// shown layout; the window-close hook is told and the slot reset. 0 when none.
std::int32_t view_slot_reuse();
// The first slot 1 to the slot count whose binding word is 0; 0 when none.
void view_slot_first_unbound(std::int32_t* slot_out);

// ---- Viewports and fitting ----------------------------------------------------------------------
// The slot's viewport (u min, u max, v min, v max), the standard window (-3, 3, -2, 2) until it
// is set and after the bindings are cleared; setting it marks the slot changed.
void view_set_viewport(const std::int32_t* slot, const double viewport[4]);
// Widens the box (x min, x max, y min, y max, depth min, depth max) to the drawing area's
// proportions and answers the scale that fits it: ranges of width 0 take the frame size of their
// axis, and with all three of width 0 the scale is 1. A frame size of 0 is taken as the display
// default (1).
void view_window_fit_box(double box[6], double* scale_out);

// ---- Member views
// --------------------------------------------------------------------------------- The slot
// showing the member (in any window or kept state) with its state, else a slot newly allocated with
// state 0; 0 and 0 when none is left.
void view_slot_for_member(const entity_tag* member, std::int32_t* slot_out,
                          std::int32_t* state_out);
// The slot given to the entity is released (flag 0) or opened in its window (flag set); nothing
// when no slot was given to it.
void view_slot_release_binding(const entity_tag* entity, const std::int32_t* flag);
// The sheet: the slot a layout is shown on, its window and the view scale mapping it.
void view_sheet_window_set(const std::int32_t* slot, const double window[4]);
void view_sheet_window_get(std::int32_t* slot_out, double window_out[4], double* scale_out);
void view_sheet_clear();
// Fits a slot bound to a view entity to its layout's sheet: scale and window (centred on 0) from
// the layout's view scales, translation from the layout's offsets; then remapped and set as the
// sheet. Nothing for a slot without a binding.
void view_slot_fit(const std::int32_t* slot);
// Sets the slot up from the member view: its orientation, translation, fourth row (perspective
// when it is not of length 0), options, mode words, attribute block and depth limits as the
// member keeps them, the given scale and the sheet viewport as window; a member without a display
// word of its own passes on the display attributes it reads as. A slot in the layout shown takes
// the sheet scale times the member scale and, unless the member window lies outside the sheet
// without device viewing, the part of the member's window inside the sheet window as viewport,
// its translation moved so that the part shows where it showed unclipped (the clip status is
// kept); the view table hook is told. The slot is remapped.
void view_slot_from_member(entity_tag member, std::int32_t slot, const double sheet_viewport[4],
                           double scale);
// The clip status of the member's window mapped into the sheet (0 for a slot not in the layout).
std::int32_t view_slot_clip_status(std::int32_t slot);

// ---- Hooks of the layout display and allocation -------------------------------------------------
// Replaceable, empty at start: the window-close hook that a reused slot is told to, and the view
// table hook told when a slot is given to a member view or set up from one inside the layout
// shown (a layout reset empties it again).
struct view_slot_hooks {
    void (*window_close)(std::int32_t slot);
    void (*view_table_changed)(std::int32_t slot);
};
void view_slot_hooks_set(const view_slot_hooks& hooks);
// Tells the view table hook that the slot changed.
void view_slot_table_changed(std::int32_t slot);
