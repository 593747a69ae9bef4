// The display pipeline as the frame's support wrappers and the entity database's session context
// call it: the font of a graphics context, the current model's anchor entity, the graphics
// output switch, the display refresh that precedes a change of the second current container, and
// the display switch that lets the application's hook run before the container listeners.
//
// Until the pipeline is built, its routines have their least forms (pending_display.cpp): no
// graphics context has a font, no model has an anchor, and the refresh and the switch answer
// what the setters below last stored (0 at start).
#pragma once

#include <cstdint>

// The font number of the graphics context (1 to 14 are valid) in *font_out, also answered.
std::int32_t text_font_get(const void* graphics_context, std::int32_t* font_out);
// The current model's anchor entity, found through a named user attribute (the first of two
// fixed names, then the second); 0 when there is none.
void model_anchor_find(std::uint32_t* tag_out);
// Switches graphics output off (0) or on.
void graphics_enabled_set(std::int32_t on);
std::int32_t graphics_enabled_get();
// Refreshes the display state and writes a status 0, 1 or 2.
void display_refresh_status(std::int32_t* status_out);
// Nonzero: the application's hook runs before the container listeners are told.
std::int32_t display_switch_get();

// The pipeline's state as callers without a device set it: the display switch, and the status
// that the refreshes report.
void display_switch_set(std::int32_t word);
void display_refresh_status_set(std::int32_t status);

// ---- The display pass as the model files call it --------------------------------------------
// Marks the pending approximation status: a curve is being drawn or measured by chords.
void note_chord_approximation();
