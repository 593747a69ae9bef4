// The display pipeline as the rest of the system enters it. The built modules have headers of
// their own: the graphics context, text getters, pen and graphics switch (gcontext.h), the device
// state and forwarders (device.h), the viewing transform, matrix stack and view selection
// (viewing.h) and the display pass (display_pass.h).
//
// This header declares the routines of the display modules still to come, which those modules
// call, with the session context's and the frame's calls, and the anchor marker of a text
// (text_marker.cpp). Until the modules are built they have their least forms
// (pending_display.cpp): no model has an anchor entity, the refresh and the
// display switch answer what their setters last stored (0 at start), no view is set up or
// redisplayed, no display record or flag exists and the render batch renders nothing. The
// primitive emitters, software line styles, pen-record output and point twins are built
// (emitters.cpp, dashes.cpp, pen_output.cpp, display_compute.cpp) and declared here.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "graphics/display/annotation_repair.h"
#include "graphics/display/device_requests.h"
#include "graphics/display/display_activity.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/entity_labels.h"
#include "graphics/display/host_hooks.h"
#include "graphics/display/view_pick_walk.h"
#include "graphics/display/layout_frames.h"
#include "graphics/display/primitive.h"
#include "graphics/display/projection.h"
#include "graphics/display/view_slot_records.h"
#include "graphics/display/space_conversion.h"
#include "graphics/display/view_extents.h"
#include "graphics/display/view_fitting.h"
#include "graphics/display/view_window_types.h"
#include "graphics/display/view_scales.h"
#include "graphics/display/view_windows.h"

// ---- For the frame and the session context -----------------------------------------------------
// The current model's anchor entity, found through a named user attribute (the first of two
// fixed names, then the second); 0 when there is none.
void model_anchor_find(std::uint32_t* tag_out);
// Refreshes the display state and writes a status 0, 1 or 2.
void display_refresh_status(std::int32_t* status_out);
// Nonzero: the application's hook runs before the container listeners are told.
std::int32_t display_switch_get();
// The pipeline's state as callers without a device set it: the display switch, and the status
// that the refreshes report.
void display_switch_set(std::int32_t word);
void display_refresh_status_set(std::int32_t status);

// ---- View refresh and display start-up -------------------------------------------------------
// Brings the device state up to date before a redraw.
void display_refresh_choice();
// Sets up the views bound to the entity in their slots and makes the entity the display owner;
// clears *flag when one of them became the current slot (graphics/display/view_slot_display.h).
void view_slot_display_setup(const entity_tag* entity, std::int32_t* flag);
// Redraws the views bound to the entity, one by one, with the display kind and view argument.
void entity_views_redisplay(entity_tag entity, std::int32_t kind, std::int32_t view_argument);
// Shows a compound entity of a member group by its box: of type 2 or 3 for those subtypes, type 0
// for every other; a and b are the caller's display arguments.
void display_member_box(const entity_tag* entity, const std::int32_t* a, const std::int32_t* b);
// Forgets the per-view display records.
void display_records_reset();
// Display flag bytes 0 and 1 of the current display.
std::uint8_t display_flag_get(std::int32_t which);

// ---- Render batch -------------------------------------------------------------------------------
void render_batch_reset();
void render_batch_add(entity_tag entity);
void render_batch_clear();
// Starts a pass with the mode, hooks and user value and renders the batch through the kernel
// forms flagged; answers the kernel's result (967 when the display side stopped it).
std::int32_t render_batch_run(const display_callback_record* record, std::int32_t user_value,
                              std::int32_t pass_mode, std::int32_t form_a, std::int32_t form_b,
                              std::int32_t form_c, std::int32_t variant);

// ---- Faceting bodies through the caller's hooks -------------------------------------------------
// Starts a pass with the mode and the record's hooks (user value 0) and has the kernel facet the
// bodies of the tag list (kernel tags) under the transform (0 for none), with the caller's option
// tokens and their value lists and the faceted-output token 7 after them; the hooks hear every
// face start and end and every polygon. The pass is freed afterwards. The third and the last
// words are 0. Answers the kernel's code: 967 when a hook stopped the output.
[[nodiscard]] std::int32_t kernel_render_with_callbacks(
    const display_callback_record* record, std::int32_t mode, std::int32_t, std::int32_t count,
    const std::int32_t* tokens, const std::int32_t* values, std::int32_t transform,
    std::int32_t tags, std::int32_t);

// ---- Primitive emitters -------------------------------------------------------------------------
// Each draws one piece of kernel geometry over the parameter interval (2 doubles) and answers 0 to
// go on; *drawn is 1 when something of it was drawn visibly. Lengths are scaled by the pass's
// first unit factor. Before drawing, each offers its piece to the pass's item hook when that hook
// asked for geometry (mode 2): the hook is told and nothing is drawn.
// A segment (start, end) of which the interval's part is drawn; an interval whose end is not
// beyond its start draws nothing.
std::int32_t emit_line(display_pass_state* state, const double* record, const double interval[2],
                       std::int32_t* drawn);
// Circle and ellipse forms: 1 full turn, 2 arc between the record's start and end points, 3 full
// turn limited to the interval, 4 arc limited to the interval. A circle record is centre, axis,
// radius (then start and end points); an arc whose end angle equals its start draws nothing. An
// ellipse record is centre, normal, major direction, major and minor radius (then start and end
// points); equal angles give the full ellipse.
std::int32_t emit_circle(display_pass_state* state, const std::int32_t* form, const double* record,
                         const double interval[2], std::int32_t* drawn);
std::int32_t emit_ellipse(display_pass_state* state, const std::int32_t* form, const double* record,
                          const double interval[2], std::int32_t* drawn);
constexpr std::int32_t EMIT_FULL = 1;
constexpr std::int32_t EMIT_ARC = 2;
constexpr std::int32_t EMIT_FULL_PART = 3;
constexpr std::int32_t EMIT_ARC_PART = 4;
// The pass's points (point_count of them). With a total length above 0 the interval is a part of
// that length, drawn from where its start falls to where its end falls; with -1 the polyline is
// drawn whole. A whole solid polyline drawn without a device on the no-drawing route takes the
// fast path: its visible runs are collected as single-precision points for the host's run hooks.
std::int32_t emit_polyline(display_pass_state* state, const double interval[2], double total_length,
                           std::int32_t* drawn);
std::int32_t emit_polyline_general(display_pass_state* state, const double interval[2],
                                   double total_length, std::int32_t* drawn);
// A merged polyline of several elements (element codes 1006 visible, 1007 hidden), each element
// drawn over the points between its end points in its own style.
std::int32_t emit_polyline_split(display_pass_state* state);
// The index (from 0) of the polyline segment holding each element's end point, for every element
// but the last; 0 when an end lies on no segment.
std::int32_t polyline_element_ends(display_pass_state* state, std::int32_t* segments_out);
// The visible runs of the pass's points, as display_move_compute and display_line_compute see
// them: the number of runs, each run's point count and the points (x, y, depth as floats, values
// within the zero tolerance stored as 0). run_counts holds the point count, points twice as many
// points (a run that enters the window adds its clipped start).
std::int32_t polyline_fast_points(display_pass_state* state, std::int32_t* run_counts,
                                  float* points);
// Offers a piece to the item hook of mode 2 (record, local frame or null, angle pair or interval):
// 1 when it was offered, so the emitter draws nothing.
std::int32_t element_offer(display_pass_state* state, const double* geometry, const double* frame,
                           const double* angles);
// The displayed length of the segment p q: the 3D distance while the plain-length switch is on;
// otherwise the plane distance of its ends through the viewing transform (and the current view
// slot with device viewing), in model measure at the view scale.
void segment_displayed_length(const double p[3], const double q[3], double* length);
void segment_plain_length_set(std::int32_t on);
// The current viewing transform (3x3 part and translation) applied to a point.
void display_matrix_transform_point(const double point[3], double out[3]);
void display_matrix_apply_in_place(double point[3]);

// ---- Point-and-vector curves ------------------------------------------------------------------
// Line types 3007 and 3008 are collected, sub-curve by sub-curve, into the point-pair list (made
// on first use): positions scaled by the unit factor and their second points, both through the
// placements in force, as single-precision triples.
std::int32_t point_pairs_collect(display_pass_state* state, std::int32_t* drawn);
void point_pairs_create(display_pass_state* state);
std::int32_t point_pairs_exist();
// Entries of the list (0 without one): a sub-curve's point count and its two arrays.
std::int32_t point_pairs_count();
void point_pairs_entry(std::int32_t entry, std::int32_t* count_out, const float** positions_out,
                       const float** seconds_out);
// The list goes to the host's list hook and is freed.
void point_pairs_hand_over();

// ---- Point output without the device ----------------------------------------------------------
// display_move_to and display_line_to without device output: the same viewing, the same current
// point, region code and depth flags, the visible point returned instead of sent. Status of a
// line: 1 the current run goes on, 2 a new run starts at the clipped start, 3 nothing visible.
std::int32_t display_move_compute(const double point[3], double out[3], std::int32_t* visible);
std::int32_t display_line_compute(const double point[3], double start_out[3], std::int32_t* drawn,
                                  double end_out[3], std::int32_t* drawn_too, std::int32_t* status);
// Views and clips one whole segment (six doubles in, six out), leaving the current point alone
// (the region code starts afresh).
std::int32_t segment_transform_clip(const double segment_in[6], double segment_out[6],
                                    std::int32_t* visible);

// ---- Arc and line output with pen records -------------------------------------------------------
// A pen of its own for one primitive: flags, line style, width, colour; flag bits say which words
// are valid.
struct pen_record {
    std::int32_t flags;
    std::int32_t line_style;
    std::int32_t line_width;
    std::int32_t colour;
};
constexpr std::int32_t PEN_RECORD_WIDTH_VALID = 1;
constexpr std::int32_t PEN_RECORD_COLOUR_VALID = 4;
constexpr std::int32_t PEN_RECORD_STYLE_VALID = 8;
// An arc (start angle, end angle, centre (3), radius) drawn with the pen record: attribute flag 1
// sets the record's attributes as one block around it, device flag 1 sends its valid words to the
// device one by one. A radius within the length tolerance is a point at the centre; a device that
// draws arcs takes a solid one; otherwise it is chorded (and dashed in a software style). The
// end point and whether something was drawn.
std::int32_t arc_draw_with_pens(const double arc[6], double end_out[3], std::int32_t* drawn,
                                std::int32_t attribute_flag, std::int32_t device_flag,
                                const pen_record& pen);
// A segment (P0, P1) drawn with the pen record; the device segment is the same segment as a device
// takes it (device_segment), used when a solid line outside any placement goes to the device
// whole.
std::int32_t line_draw_with_pens(const double segment[6], const double device_segment[6],
                                 std::int32_t attribute_flag, std::int32_t device_flag,
                                 const pen_record& pen);
void pen_record_attributes_apply(const pen_record& pen, std::int32_t attribute_flag);
void pen_record_attributes_restore(std::int32_t attribute_flag);
void pen_record_device_apply(const pen_record& pen, std::int32_t device_flag);
// The point output of a degenerate arc: the centre as a point, with the pen record.
void arc_point_output(const double centre[3], const pen_record& pen, std::int32_t attribute_flag,
                      std::int32_t device_flag, double point_out[3], std::int32_t* visible);
void arc_centre_point_output(const double arc[6], double point_out[3], std::int32_t* visible);
// The pen last sent: colour, line style, width. Answers 0.
std::int32_t pen_triple_get(std::int32_t* colour, std::int32_t* style, std::int32_t* width);
// What the last pen-record call to the device's attribute and primitive routines answered.
std::int32_t last_device_status_get();
void last_device_status_set(std::int32_t status);
// Chords of a full turn of radius 1 that the view set-up asks for; 0 (the start) leaves it to the
// view scale, as arc_draw counts them.
void arc_chords_per_turn_set(double chords);
// The device's answer to a query of the open device: two words of the display state, the colour,
// line style and width and the display switch (1234 in session mode 4, where no device is asked).
void device_open_query_ref(const std::int32_t* a, const std::int32_t* b, const std::int32_t* c,
                           const std::int32_t* d, const std::int32_t* e, const std::int32_t* flag,
                           const std::int32_t* flag2, std::int32_t* out);

// ---- Render batch and display records as the primitive state machine calls them ---------------
// The entity that owns the body of the render batch's body index: the entity as found (no
// occurrence mapping yet).
entity_tag render_batch_map_entity(entity_tag entity, std::int32_t body_index);
// Begins a new display record of the entity in the current view with the pass's value word.
void display_record_begin(entity_tag entity, std::int32_t value_word);
// The model's display settings list, 0 when it has none.
void display_settings_list_find(entity_tag* list_out);
// The entity's extent in the view's 2D coordinates (x min, y min, x max, y max) through the extent
// handlers of its class; found 0 when it has none.
void entity_extent_2d_get(const std::int32_t* view, const entity_tag* entity,
                          const std::int32_t* entity_class, const std::int32_t* subtype,
                          double box_out[4], std::int32_t* found_out);

// ---- Primitive emitters as the primitive state machine calls them -------------------------------
// Draws one piece of the pass's current item over the interval through the emitter of its line
// type (total length -1 when not known); answers the emitter's result, 0 to go on. *drawn is 1
// when something of the piece was drawn visibly. An item of several elements is drawn element by
// element, each in the saved style when visible (1006) or the pass's hidden style (1007).
std::int32_t primitive_emit(display_pass_state* state, const double interval[2],
                            double total_length, std::int32_t* drawn);
// The geometry through the emitter of the item's line type; an unknown type stops the output.
std::int32_t primitive_emit_by_type(display_pass_state* state, const double* geometry,
                                    const double interval[2], double total_length,
                                    std::int32_t* drawn);
// Frees the point-pair list that the collector of line types 3007 and 3008 keeps.
void point_pairs_free();

// ---- Software line styles -----------------------------------------------------------------------
// What each element of a style's pattern draws, with a parameter per element (the width of a
// symbol element, 0 for none); filled with the display options. A style whose kinds were never
// set alternates dash and gap, from a dash.
constexpr std::int32_t DASH_ELEMENT_GAP = 1;
constexpr std::int32_t DASH_ELEMENT_DASH = 2;    // any kind but 1 and 4 draws like a dash
constexpr std::int32_t DASH_ELEMENT_SYMBOL = 4;  // a stroke symbol along the line
void dash_style_kinds_set(std::int32_t style, std::int32_t count, const std::int32_t* kinds,
                          const std::int32_t* parameters);
// Symbol mode 2 draws symbol elements without their width parameter.
void dash_symbol_mode_set(std::int32_t mode);
// Prepares the current style's pattern for a curve of the given window length: a whole number of
// periods (at most 16000) covers it; closed flag 2 for a full circle, 1 for an open curve. The
// solid style leaves one element of length 0.
void dash_pattern_prepare(const double* length, const std::int32_t* closed);
// The prepared pattern: its element count, and element k's (from 1) fitted length and kind.
std::int32_t dash_pattern_count();
void dash_pattern_element(std::int32_t element, double* length, std::int32_t* kind);
// The length of an arc drawn as *count chords from angle a0 in steps.
void dash_arc_length(const std::int32_t* count, const double centre[3], const double* radius,
                     const double* sin_a0, const double* cos_a0, const double* sin_step,
                     const double* cos_step, double* length);
// The length and kind of the prepared pattern's last element.
void dash_pattern_last_element(double* length, std::int32_t* kind);
// The walk state at the start of a curve: element 1 with its whole length, no symbol under way.
void dash_walk_start(std::int32_t* element, double* remaining, std::int32_t* symbol);
// Dashes one segment, the walk state (element index, remaining length, symbol flag, running
// point) carried from chord to chord; a segment of no displayed length changes nothing.
std::int32_t dash_line_to(const double start[3], const double end[3], double window_out[3],
                          std::int32_t* visible, std::int32_t* element, double* remaining,
                          double end_out[3], std::int32_t* drawn, std::int32_t* symbol,
                          double running[3]);

// ==== The display pipeline as the accessor layers call it =======================================
// Receives the default set of a container: the class-53 entity and its two named entities, the
// nine doubles of its frame (two axes and a position), and a flag word.
void class53_display_setup(const std::uint32_t* entities, const double* frame,
                           const std::int32_t* flags);
// The context's fixed point placed by its placement (three doubles).
void gcontext_placed_values_get(const void* context, double* point_out);
// Maps a point through the view frame with a perspective divide and widens the box (six
// doubles); a point beyond the coordinate limit is reported instead.
void extent_box_add_point(const double* point, const double* view_frame, double* box);
void view_mark_changed_ref(const std::int32_t* slot);
// The display pipeline's words that the view transforms and the view module read and write: the
// 2D view map (x scale, x offset, y scale, y offset), the nine length settings that scale with a
// view's factor, the interrupt check counter, the report mode word, and the words of the view
// module's bookkeeping of slots.
struct display_pipeline_words {
    double view_map_2d[4];
    double lengths[9];
    std::int32_t check_counter;
    std::int32_t report_mode;
    std::int32_t view_state = 0;        // 1: the current view is shown as it stands
    std::int32_t pending_redraw = 0;    // a redraw is due
    std::int32_t second_flag = 0;       // a further redraw reason of the pipeline
    std::int32_t status_suppress = 0;   // 1: the slots' display status bytes are left alone
    std::int32_t displayed_slot = 0;    // the slot the pipeline displays, 0 for none
    std::int32_t edited_slot = 0;       // the slot being edited, 0 for none
    std::int32_t edited_companion = 0;  // the entity whose list holds the views placed in it
    std::int32_t last_interrupted = 0;  // the entity whose display was interrupted last
    std::int32_t special_slot = 0;      // the slot the pipeline keeps apart, 0 for none
    double length_factor = 1.0;         // model lengths to display lengths
    std::int32_t driver_keeps_window = 0;  // 1: the display driver keeps a window of its own
};
display_pipeline_words& display_pipeline_state();
// The slot's viewport (u min, u max, v min, v max) on the device.
void view_get_viewport(const std::int32_t* slot, double out[4]);
// The device's extents (x min, x max, y min, y max), as the device set-up stores them.
void device_extents_get(double out[4]);
void device_extents_set(const double extents[4]);
// For slots 1 to 50: the view entity the slot shows in its window (states 1 to 3) or keeps
// aside (states 4 and 5); 0 for any other slot (view_slots.cpp).
std::int32_t view_get_id_by_kind(const std::int32_t* slot);
// The depth extent (front, back) of the slot's displayed contents.
void slot_depth_extent_get(std::int32_t slot, double* front_out, double* back_out);
// The slot's identifier word: nonzero for a slot that shows a window or entity of its own.
void view_slot_id_get(std::int32_t slot, std::int32_t* out);
void view_slot_id_set(std::int32_t slot, std::int32_t id);
// The slot's state word.
std::int32_t view_slot_state_word_get(std::int32_t slot);
void view_slot_state_word_set(std::int32_t slot, std::int32_t word);
// The display channels of a slot: open one for a binding, tell it the binding, mark the slot,
// change the binding's channel, close what is open, and the three channel routines of a slot.
void channel_open(std::int32_t slot, std::int32_t binding, std::int32_t a, std::int32_t b);
void channel_notice(const std::int32_t* slot, const std::int32_t* binding);
void channel_mark(std::int32_t slot, std::int32_t flag);
void channel_change(std::int32_t binding, std::int32_t slot);
void channel_close();
void channel_routine_a(std::int32_t slot);
void channel_routine_b(std::int32_t slot);
void channel_routine_c(std::int32_t slot);
// The first slot (1 to 50) whose binding word equals the key, 0 when none; closing a slot clears
// its binding word and bookkeeping (and closes the slots bound to its entries).
void view_slot_of_binding_first(const std::int32_t* binding, std::int32_t* slot_out);
void view_slot_close(const std::int32_t* slot, std::int32_t* status_out);
// Widens the box (min x, y, z, max x, y, z) by the entity's extent under the matrix (16 doubles
// by rows); status nonzero when the entity had an extent.
void entity_box_compute(std::int32_t flag, std::uint32_t tag, std::int32_t entity_class,
                        std::int32_t subtype, const double matrix[16], double box[6],
                        std::int32_t* status_out);
// Records the slot's new display pair.
void slot_pair_changed(std::int32_t slot, std::int32_t s, std::int32_t k);
// What the device output of a view reads of a slot: its device viewport (x min, x max, y min,
// y max), its attribute word and 64-byte attribute set, and the display level of its entity; the
// pipeline's level switch and its two style switches; and the device's front clipping margin
// (answer 1 with a margin, any other answer means none).
void slot_device_viewport_get(std::int32_t slot, double out[4]);
void slot_device_attributes_get(std::int32_t slot, std::int32_t* word_out,
                                std::uint8_t set_out[64]);
void slot_display_level_get(std::int32_t slot, std::int32_t* level_out);
std::int32_t display_level_switch_get();
std::int32_t display_switch_a_get();
std::int32_t display_switch_b_get();
void device_front_margin_query(const std::int32_t* item, std::int32_t* answer_out,
                               double* margin_out);
// Redraws a slot with an identifier word, and any other slot with two words and a scale.
void slot_redraw_a(std::int32_t slot);
void slot_redraw_b(std::int32_t slot, std::int32_t word_a, std::int32_t word_b, double scale);
// Told when a slot's scale changed about its window centre; empty in this system.
std::int32_t window_change_hook(std::int32_t slot, double old_scale, double new_scale);
// A list of view slots: -1, -3, -4 and -5 give the slots in use under four tests, a positive
// selector that slot, 0 the current view, any other negative value the displayed slot.
void view_slots_select(std::int32_t selector, std::int32_t* count_out, std::int32_t* slots_out);
// Marks the view changed and redraws it while graphics output is live; a negative slot
// refreshes without the redraw.
void view_refresh(std::int32_t slot);
// A 2D reference point of the view chosen by the code; the current extent box; a view's scale.
void display_reference_point_get(const std::int32_t* slot, const std::int32_t* code,
                                 double* point_out);
void display_extent_box_get(double* box_out);
void display_view_scale_get(const std::int32_t* slot, double* scale_out);
void display_init_hook();
void display_setting_load();  // reads a named byte setting into the display
// The class-62 entity whose member list holds the tag; 0 when none.
std::uint32_t class62_owner_of(std::uint32_t tag);
// The sheet's member list as a new array (mem_free); null and 0 when it has none.
struct sheet_members_request {
    std::uint32_t sheet;
    std::uint32_t** array_out;
};
std::int32_t sheet_members_get(sheet_members_request request);
// 1 when the member carries a view frame (its view-frame attribute has rows).
std::uint8_t member_has_view_frame(std::uint32_t entity);
// 1 when an instance counts as named (the instance-name switch of the display settings).
std::uint8_t instance_name_query(const std::uint32_t* instance);

// ---- Display start-up ---------------------------------------------------------------------------
// Calls the installed active-view callback when there is an active view object.
void display_active_callback_call();

// ==== The display pipeline as the text layout calls it ===========================================
// The scale of the instance being drawn, which the text layout sets to 1 for an annotation block.
void display_instance_scale_set(double scale);
// The anchor marker of the text item that the text layout has begun: for a justification code
// with an anchor, a cross at that anchor of the text box (metrics elements 4 to 6: width, height,
// height of the top above the position), drawn in the frame pen (text_frame_pen_set: an invalid
// frame pen becomes the item's colour, style 1 and the item's width class, and a highlighted
// block is drawn highlighted); the item's pen is set again after it.
void text_anchor_marker_draw(const double box[3]);
// The anchor (1 to 10) of a justification code: code - 6, less 12 more when above 10; 0 when the
// code has none.
std::int32_t text_anchor_of_justification(std::int32_t code);
// Where the anchor lies from the text's position, along and across its baseline: anchors 1 to 3
// on the box's top edge (its start, middle and end), 4 to 6 across its middle, 7 to 9 on its
// bottom edge, and 10 at the position itself.
void text_anchor_box_point(std::int32_t anchor, const double box[3], double* along, double* across);
// The display's second user callback, run after a save of the model that was requested as the
// second current container: its answer, 1 while the host installed none (display_modes.h).
std::int32_t display_user_callback_b(const void* record = nullptr);

// ---- View slot windows as the session set-up calls them
// ------------------------------------------- Frees the layout slots (mode 1: all of them) and
// forgets the bindings of the view slots.
void layout_slots_reset(std::int32_t mode);
void view_slot_bindings_clear();

// ==== The display pipeline as the view module's display services and slot bookkeeping call it ===
// The graphics device is open.
std::uint8_t graphics_device_is_open();
// 1 when the slot shows a window (its kind is 1, 2 or 3).
std::int32_t view_kind_is_window(const std::int32_t* slot);
// A refresh's bracket, and the two closing steps after a display change of a slot.
void refresh_bracket_begin();
void refresh_bracket_end();
void display_change_finish();
void slot_display_finish(std::int32_t slot);
// A binding change of a slot, inside its bracket: the slot unbound from its list entity, bound to
// one, the list attached, the binding's record and the slot brought up to date (the record's word
// goes out), and the redraws that follow.
void binding_refresh_begin();
void binding_refresh_end();
void slot_unbind(const std::int32_t* slot);
void slot_bind_list(const std::int32_t* slot, const entity_tag* list);
void slot_list_attach(const std::int32_t* slot, const entity_tag* list);
entity_tag slot_bound_list_get(std::int32_t slot);  // the list the slot is bound to, 0 for none
void binding_record_update(const std::int32_t* binding, const entity_tag* list,
                           const std::int32_t* w1, const std::int32_t* w2, const std::int32_t* keep,
                           std::int32_t* word_out);
void slot_binding_update(const std::int32_t* slot, const std::int32_t* binding,
                         const entity_tag* list);
void slot_redraw(const std::int32_t* slot);
void binding_redraw(const std::int32_t* slot, const entity_tag* list, const std::int32_t* word,
                    const std::int32_t* binding, const std::int32_t* w2, const void* module_record);
void binding_follow_up(const std::int32_t* binding);
// 1 when the slot's binding belongs to the group of the value.
std::int32_t slot_group_test(std::int32_t slot, std::int32_t value);
// The pipeline's pick routine over the three items with the caller's pick word.
void slot_pick_mark(void* first, void* second, void* third, const std::int32_t* pick_word);
// Activity brackets of the display (the codes say which activity); empty in this system.
void activity_begin_hook(std::int32_t code);
void activity_end_hook(std::int32_t code);
void activity_tag_hook(std::int32_t code, std::uint32_t tag);
// Shows the text followed by the entity's name on the status output.
void status_text_with_entity_name(const char* text, std::uint32_t tag);
// The entity's stored box (min x, y, z, max x, y, z): present, read (0 when absent), and read with
// both corners mapped by the entity's frame and origin.
std::uint8_t box_attr_present(std::uint32_t tag);
struct box_attr_request {
    std::uint32_t tag;
    double* box_out;  // six doubles
};
std::uint8_t box_attr_get(box_attr_request request);
std::uint8_t box_attr_get_placed(box_attr_request request);
// The pipeline's scratch unit opened afresh; the transform it displays through; its first three
// display passes switched and the fourth read.
void display_scratch_unit_open();
void display_transform_load(const double matrix[16]);
void display_pass_a_set(std::uint8_t on);
void display_pass_b_set(std::uint8_t on);
void display_pass_c_set(std::uint8_t on);
std::uint8_t display_pass_d_get();
// An interrupted display: the slot recorded as the interrupted view, and the device's viewing
// state reset.
void interrupted_view_set(const std::int32_t* slot);
void device_view_reset();
// A new view entity: added to the current model's views; its list entity takes the pipeline's
// display defaults; the current drawing's views redrawn; the current view stored into its entity.
void view_entity_register(const entity_tag* view);
void list_entity_display_defaults_set(const entity_tag* list);
void views_redraw_request();
void current_view_store();
// What the display records as new entities: the binding flag of the current display (0 while
// it binds nothing), the mode query of a view slot (1 while the slot keeps its own primitives
// out of the model; 0 for a slot outside 1 to 50) and the recording switch (on while new
// entities go to the shared services' record instead of the display-list file). A batch run
// sets none of them; each answers what its setter last stored (0 at start).
std::int32_t display_binding_flag_get();
void display_binding_flag_set(std::int32_t flag);
std::int32_t view_slot_mode_query(std::int32_t slot);
void view_slot_mode_set(std::int32_t slot, std::int32_t mode);
std::int32_t display_recording_switch_get();
void display_recording_switch_set(std::int32_t on);
