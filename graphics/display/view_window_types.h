// The windows of a view slot by type: the display window (the pick aperture while a pick runs),
// the scale that maps a slot's window onto it, the clip against the active slot and the view
// layer's state that decides them (the stored display window, the view-display switch, the
// slots' shown flags and view state words).
#pragma once

#include <cstdint>

// View state bits of a slot: bit 1 the slot is the current view, bit 2 it is mapped by its scale.
constexpr std::int32_t VIEW_STATE_CURRENT = 0x2;
constexpr std::int32_t VIEW_STATE_MAPPED = 0x4;
// view_window_get's types beyond 0 to 2: -1 always mapped; any other clipped.
constexpr std::int32_t VIEW_WINDOW_MAPPED_TYPE = -1;

// The display window the display driver keeps: (x0, x1, y0, y1); the device range at start.
void display_window_stored_get(double out[4]);
void display_window_stored_set(const double window[4]);
// The pick layer's aperture corners (x0, x1, y0, y1), in scaled units, kept while a pick runs.
void pick_aperture_window_set(const double corners[4]);
// While a pick runs (the pick mode word is set) the pick aperture unscaled, else the stored one.
void display_window_get(double out[4]);

// The view layer's switch that shows the current view in its own display (0 at start).
std::int32_t view_display_switch_get();
void view_display_switch_set(std::int32_t on);
// A slot's shown flag and its view state bits and code; slots outside 1 to 50 have none.
std::int32_t view_slot_shown_get(std::int32_t slot);
void view_slot_shown_set(std::int32_t slot, std::int32_t shown);
std::int32_t view_state_bits(std::int32_t slot);
void view_state_bits_set(std::int32_t slot, std::int32_t bits);
std::int32_t view_state_code(std::int32_t slot);
void view_state_code_set(std::int32_t slot, std::int32_t code);

// The scale s and offsets that map the slot's world window onto the display window, centre onto
// centre; the smaller of the two axis scales (y's when equal). out = (s, x offset, y offset). A
// window without width or height keeps the other axis' scale (1 when both have none).
void view_window_scale_get(std::int32_t slot, double out[3]);
// 1 when the slot is the current view, the view-display switch is on and the slot is shown.
std::int32_t view_slot_is_current_shown(std::int32_t slot);
// 1 when the slot is shown but not as the current view in its own display.
std::int32_t view_slot_needs_clip(std::int32_t slot);
// The slot's world window, with the mapped flag moved onto the display by its window scale.
void view_window_mapped(std::int32_t slot, std::int32_t mapped, double out[4]);
// The window clipped to the active slot's world window after the active slot's display mapping:
// 0 when the slot needs no clip, 1 with device viewing (the window unchanged), else window_clip's.
std::int32_t view_window_clip_active(std::int32_t slot, double window[4]);
// The slot's window by type: 0 plain; 1 mapped when the slot is current and mapped, else clipped;
// 2 clipped when its state code is 0 or below, else mapped; -1 mapped; any other clipped.
void view_window_get(std::int32_t slot, std::int32_t type, double out[4]);
// The slot's window in device terms: its plain window (type 0).
void view_device_window_get(std::int32_t slot, double out[4]);
void view_window_get_1(std::int32_t slot, double out[4]);
void view_window_get_3(std::int32_t slot, double out[4]);
