// What the display side keeps for the render sessions of compound entities (render_sets.cpp):
// the sets of entities a session renders (the collected list of a view walk, set A and set B),
// each with its entities, their owners and its distinct definitions; the five display option
// flags; the six update bytes of each view and its device-render word; the per-definition switch
// and the current definition; the refresh requests of the views; the batch of record changes; the
// binding pair and the two list callbacks of the views; the group record of the last session.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"

// ---- Render sets --------------------------------------------------------------------------------
// The collected list of a view walk, and the sets A (compound kernel bodies given to a session)
// and B (compound entities of subtype 3).
constexpr std::int32_t RENDER_SET_COLLECTED = 0;
constexpr std::int32_t RENDER_SET_A = 1;
constexpr std::int32_t RENDER_SET_B = 2;
constexpr std::int32_t RENDER_SET_COUNT = 3;

struct render_set {
    std::vector<entity_tag> entities;
    std::vector<entity_tag> owners;       // per entity: the definition it belongs to
    std::vector<entity_tag> definitions;  // the distinct owners, in the order first met
};
// Empties the set (replacing what it held).
void render_set_create(std::int32_t set);
// Adds the entity with its owner.
void render_set_add(std::int32_t set, entity_tag entity, entity_tag owner);
void render_set_free(std::int32_t set);
const render_set& render_set_get(std::int32_t set);
bool render_set_empty(std::int32_t set);

// ---- Display options and view words -------------------------------------------------------------
// The five display option flags (index 1 to 5; 0 at start): flag 2 asks for hidden-line
// rendering, flag 4 allows the second render kind.
constexpr std::int32_t DISPLAY_OPTION_FLAGS = 5;
constexpr std::int32_t DISPLAY_OPTION_HIDDEN_LINES = 2;
constexpr std::int32_t DISPLAY_OPTION_SECOND_RENDER = 4;
void display_option_flags_get(std::uint8_t out[DISPLAY_OPTION_FLAGS]);
void display_option_flag_set(std::int32_t flag, std::uint8_t value);
// The six update bytes of a view (index 1 to 6; 0 at start): bytes 2 and 3 ask for the first and
// the second list of what a session rendered. The per-view start clears them.
constexpr std::int32_t VIEW_UPDATE_BYTES = 6;
void view_update_bytes_get(std::int32_t view, std::uint8_t out[VIEW_UPDATE_BYTES]);
void view_update_byte_set(std::int32_t view, std::int32_t byte, std::uint8_t value);
void view_update_start(std::int32_t view);
// The device-render word of a view: 1 when the device renders the view's bodies itself.
std::int32_t view_device_render_get(std::int32_t view);
void view_device_render_set(std::int32_t view, std::int32_t word);
// The binding pair of a view (0, 0 at start).
void view_binding_pair_get(std::int32_t view, std::int32_t pair_out[2]);
void view_binding_pair_set(std::int32_t view, const std::int32_t pair[2]);
// A view marked for refresh stays marked until the mark is taken.
void view_refresh_request(std::int32_t view);
std::int32_t view_refresh_take(std::int32_t view);

// ---- Definitions --------------------------------------------------------------------------------
void definition_pass_switch_set(std::int32_t on);
std::int32_t definition_pass_switch_get();
void current_definition_set(entity_tag definition);
entity_tag current_definition_get();

// ---- Records ------------------------------------------------------------------------------------
// 1 while the display list of the current view is kept (no device open and the view has a table
// of display records).
std::int32_t display_list_recording();
// The batch of record changes: opened and closed around a fill (a depth count).
void record_changes_open();
void record_changes_close();
std::int32_t record_changes_depth();
// The record of the entity in the view brought up to date (its box recomputed).
void view_record_refresh(std::int32_t view, entity_tag entity);
// 1 while the display draws graphics (no session mode that keeps none).
std::int32_t graphics_output_active();
// Erases the kernel drawing kept under the segment.
void kernel_segment_erase(std::int32_t segment);

// ---- After a session ----------------------------------------------------------------------------
// The callbacks that hear the entities a session rendered in a view (none at start).
using view_list_callback = void (*)(std::int32_t view, const std::int32_t* entities,
                                    std::int32_t count);
void view_list_callbacks_set(view_list_callback a, view_list_callback b);
void view_list_callback_a_call(std::int32_t view, const std::int32_t* entities, std::int32_t count);
void view_list_callback_b_call(std::int32_t view, const std::int32_t* entities, std::int32_t count);
// The group record of the last session: its entities, whether the device drew them and whether
// they were one group entity's own list.
struct display_group_record {
    std::vector<entity_tag> entities;
    std::int32_t device = 0;
    std::int32_t own_list = 0;
    std::int32_t count = 0;  // sessions recorded
};
void display_list_group_record(const entity_tag* entities, std::int32_t n, std::int32_t device,
                               std::int32_t own_list);
const display_group_record& display_group_record_get();

// Renders the batch through the device's own renderer: the forms flagged, in the drawing pass.
// The count of such renders is kept.
std::int32_t render_batch_device_draw(std::int32_t form_a, std::int32_t form_b,
                                      std::int32_t form_c);
std::int32_t render_batch_device_draws();

// ---- Views marked for set-up ----------------------------------------------------------------
// A view entity that a layout lists but no view slot shows is marked, so that the slot that
// takes it up sets it up from the layout; the mark is read there and cleared.
void view_setup_mark(entity_tag view);
std::int32_t view_setup_marked(entity_tag view);
void view_setup_mark_clear(entity_tag view);
