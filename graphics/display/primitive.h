// The display primitive state machine: the three display callbacks that turn the kernel's
// rendered segments (display_pass.h) into drawing. Per segment the pass calls begin, one item
// callback per piece of geometry, then end. The callbacks resolve the kernel tag of a segment to
// the entity that owns it, load that entity's pen and display bytes, apply its parameter ranges
// and hand each piece to the emitter of its line type; by pass mode the same items are captured
// per entity, written as display-stream primitives, measured or noted instead. Eight hook slots
// let other modules act at entity and area boundaries and when a render starts, stops or is
// interrupted.
//
// The segment kinds, line types and element codes are the kernel's (services/kernel/kernel.h).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "graphics/display/display_pass.h"

// ---- Pass modes ---------------------------------------------------------------------------------
constexpr std::int32_t PASS_DRAW = 1;        // draw
constexpr std::int32_t PASS_SUPPRESSED = 2;  // drawing suppressed
constexpr std::int32_t PASS_MERGE = 3;       // items merged into runs, drawn at the run's end
constexpr std::int32_t PASS_STREAM = 4;      // items written as display-stream primitives
constexpr std::int32_t PASS_CAPTURE = 7;     // items captured per entity
constexpr std::int32_t PASS_CAPTURE_PROJECTED = 8;    // projected segments captured per entity
constexpr std::int32_t PASS_DRAW_CAPTURE = 9;         // captured with display flag 1, else drawn
constexpr std::int32_t PASS_MEASURE = 10;             // items measured
constexpr std::int32_t PASS_LENGTH_NOTE = 11;         // polylines noted for their length
constexpr std::int32_t PASS_CAPTURE_UNRESOLVED = 12;  // captured under the kernel tag itself
constexpr std::int32_t PASS_PROJECTION = 13;          // projected segments captured per entity
// Codes of the per-entity capture records.
constexpr std::int32_t CAPTURE_CODE_PROJECTED = 7;
constexpr std::int32_t CAPTURE_CODE_ITEM = 8;
// Source line of the report of an item in a pass mode without items.
constexpr std::int32_t PRIMITIVE_BAD_MODE_LINE = 990;

// ---- Hooks --------------------------------------------------------------------------------------
using primitive_entity_hook = void (*)(display_pass_state* state, entity_tag entity);
using primitive_area_hook = void (*)(display_pass_state* state, entity_tag entity,
                                     std::int32_t flag);
using primitive_close_hook = void (*)(display_pass_state* state);
using primitive_render_hook = void (*)();
using primitive_start_hook = void (*)(std::int32_t word);
using primitive_special_hook = void (*)(display_pass_state* state, std::int32_t* drawn);
// Eight routines in a fixed order; the pass state is null where a caller outside a pass calls.
struct primitive_hook_table {
    primitive_entity_hook entity_begin;        // 0: default_entity_begin_hook
    primitive_entity_hook entity_end;          // 1
    primitive_area_hook area_begin;            // 2: default_area_begin_hook
    primitive_close_hook close_pending;        // 3: the entity hook pending is closed
    primitive_render_hook render_aborted;      // 4
    primitive_render_hook render_interrupted;  // 5: the kernel answered 967
    primitive_start_hook render_starting;      // 6: before the kernel is called
    primitive_special_hook special_curve;      // 7: line types 3011 and 3012
};
// The defaults: slots 0 and 2 below, the others do nothing.
primitive_hook_table primitive_hook_defaults();
void primitive_hook_table_set(const primitive_hook_table& table);
void primitive_hook_call_0(display_pass_state* state, entity_tag entity);
void primitive_hook_call_1(display_pass_state* state, entity_tag entity);
void primitive_hook_call_2(display_pass_state* state, entity_tag entity, std::int32_t flag);
void primitive_hook_call_3(display_pass_state* state);
void primitive_hook_call_4();
void primitive_hook_call_5();
void primitive_hook_call_6(std::int32_t word);
void primitive_hook_call_7(display_pass_state* state, std::int32_t* drawn);
// Resets the matrix stack, loads the entity's attributes with save and sets its pen; with the
// device open the device is told an entity starts first; without it the pen is set only while
// the no-drawing switch is clear.
void default_entity_begin_hook(display_pass_state* state, entity_tag entity);
// Loads the entity's attributes with save and sets its pen.
void default_area_begin_hook(display_pass_state* state, entity_tag entity, std::int32_t flag);

// ---- Installation and the callbacks --------------------------------------------------------
// Installs the three callbacks with the display driver (value 1, no error routine) and the
// default hooks.
void primitive_callbacks_install();
// Each answers 0 to go on or DISPLAY_REPLY_STOP. An error inside frees the point-pair list and
// passes on.
std::int32_t primitive_segment_begin(std::int32_t phase, std::int32_t user_value,
                                     display_pass_state* state);
std::int32_t primitive_segment_end(std::int32_t phase, std::int32_t user_value,
                                   display_pass_state* state);
std::int32_t primitive_segment_item(std::int32_t phase, std::int32_t user_value,
                                    display_pass_state* state);

// ---- Entities -----------------------------------------------------------------------------------
// The entity becomes current with its class and subtype; its display bytes and pen are loaded
// (colour outside 1 to 15, or a subtype-3 entity in a pass, or a subtype-2 entity in a projected
// segment, takes the saved colour; a line style outside 1 to 7 is 1). With save the saved and
// last-sent pens take the new values.
void entity_display_attributes_load(entity_tag entity, display_pass_state* state,
                                    std::int32_t save);
// The entity's display mode (5 reads as 4); 1 and answer 0 when it has none.
std::int32_t entity_display_mode_get(entity_tag entity, std::int32_t* mode);
// For the entity display: load without a pass and without save; slots 0 and 1 without a pass.
void primitive_entity_begin(entity_tag entity);
void primitive_hook_entity_begin_call(entity_tag entity);
void primitive_hook_entity_end_call(entity_tag entity);
// The open area entity: remembered, and closed (slot 3 and the area-end hook with the entity
// current as subtype 2) after an interrupted or failed render.
void pending_area_entity_set(entity_tag entity);
void pending_area_entity_close();
// The three display bytes of the current entity (its flag bytes 5, 4 and 2) and its fourth
// property word.
std::uint8_t display_entity_byte(std::int32_t which);
std::int32_t display_entity_fourth_word();
// The pen last sent (or, in modes 9 and 10, kept as sent).
display_pen display_last_sent_pen();

// ---- Polygon hooks ------------------------------------------------------------------------------
// The begin and end hooks are the area hooks of area segments, called with the display mode.
using polygon_mode_hook = std::int32_t (*)(std::int32_t mode);
using polygon_code_hook = void (*)(std::int32_t code);
void polygon_hooks_set(polygon_mode_hook begin, polygon_mode_hook end, polygon_code_hook polygon);
std::int32_t polygon_begin_hook_call(std::int32_t mode);  // 0 without a hook
std::int32_t polygon_end_hook_call(std::int32_t mode);
// Drawers of closed areas call it with one code before and another after the area.
void polygon_hook_call(std::int32_t code);
void polygon_hook_call_ref(const std::int32_t* code);

// ---- Explicit entity ----------------------------------------------------------------------------
// While the flag is set, segments other than area segments belong to the explicit entity.
void display_explicit_entity_set(entity_tag entity);
entity_tag display_explicit_entity_get();
void display_explicit_flag_set(std::uint8_t flag);
std::uint8_t display_explicit_flag_get();

// ---- Switches and status ------------------------------------------------------------------------
// Why a display stopped: the kernel's code from an attribute item, -1 after an interrupt, 0 after
// an unsupported line type. Told to the kernel status texts as it changes.
std::int32_t display_status_word_get();
void display_status_word_set(std::int32_t word);
// The no-drawing switch (0 at start): while set and no device is open, items draw through the
// no-device pen route and begin display records.
std::uint8_t display_no_drawing_get();
void display_no_drawing_set(std::uint8_t on);
// Set when the next entity drawn on the no-device route starts a new display record.
void display_record_begin_flag_set(std::uint8_t on);
// The key (a view entity) under which parameter ranges apply to what is drawn; 0, as at start,
// leaves it to the visibility walk's view (none outside a walk).
void display_range_key_set(entity_tag view);
entity_tag display_range_key_get();
// The operation under way: between 16 and 26 items never poll for an interrupt.
std::int32_t display_operation_code_get();
void display_operation_code_set(std::int32_t code);
// Items between polls for an interrupt.
constexpr std::int32_t PRIMITIVE_POLL_INTERVAL = 50;
