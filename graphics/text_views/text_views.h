// Text, views and graphic definitions as the display pipeline calls them: the playback state of a
// display stream (the values of the current stream item that the text and pen getters return
// while a stream is played), the text layout's anchor nesting, the view slots and their fields,
// the growable integer vector, the display-stream record writers of the current graphic
// definition and the reader of stored primitive lists.
//
// The view slot table (views.cpp), the integer vector (int_vector.cpp) and stream playback
// (stream_playback.cpp) are built; the services its callers only name answer from the room's state
// (named_services.cpp): redraws of view slots do nothing and no primitive record is found.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// ---- Stream playback --------------------------------------------------------------------------
// 1 while a display stream is played back.
std::int32_t is_stream_playback();
// The ten text metrics of the current stream text.
void annotation_kind3_metrics(double out[10]);
// The type word of the current stream item by kind (kind 5 gives 10).
void annotation_current_item_type(std::int32_t* out);
// Text line *line (from 1) of the current stream text: its line word, length and characters (at
// most the capacity of the text getters, TEXT_ITEM_CAPACITY of graphics/display/gcontext.h).
void annotation_item_text(const std::int32_t* line, std::int32_t* word_out,
                          std::int32_t* length_out, char* characters_out);
// The stream reader's current font, alignment and justification words.
void stream_current_font(std::int32_t* out);
void stream_current_alignment(std::int32_t* out);
void stream_current_justification(std::int32_t* out);

// ---- Text layout ------------------------------------------------------------------------------
// The anchor nesting level of the text layout: while above 0 the text anchor is left alone.
std::int32_t text_anchor_level();
// The four corners (x and y each, counter-clockwise from the lower left) of a text item's box in
// its block's plane, from the item's ten metrics: the position (2, 3), the baseline angle (1) and
// the box's width, height and descent (4 to 6). Picking tests the edges between these corners and
// the extents add them; nothing is drawn.
void text_metrics_box_corners(const double metrics[10], double corners[8]);

// ---- View slots (1 to 50) -----------------------------------------------------------------------
// Every slot keeps a 4x4 view matrix by rows (elements 1 to 16: rotation 1-3, 5-7, 9-11,
// translation 4, 8, 12, perspective row four 13-15), scale, window (x min, x max, y min, y max),
// origin triple, scale factor, two depth limits (mode parameters a and b, with their state words
// a and b: 0 not set, 1 from the view entity, 2 settled), triple b, block a (the
// window-to-viewport map: x scale, x offset, y scale, y offset, depth scale, depth offset),
// block b (the same in unscaled 2D units), the view mode, word c, the full-matrix flag (1 for a
// perspective view) and an attribute block. Every routine takes its arguments by address; slot
// numbers are not checked, their callers pass 1 to 50. Every setter raises the table's change
// flag; the rotation, translation, scale and row-four setters also count a change of the slot
// with the display pipeline.
constexpr std::int32_t VIEW_SLOT_COUNT = 50;
constexpr std::int32_t VIEW_ATTR_BLOCK_WORDS = 17;  // 68 bytes; words 0 to 7: display group bits
// The number of entries of the view-slot table in use: the display pipeline's slot count (the
// entity database's slot_count answers it as it stands).
std::int32_t view_slot_used_count();
// The slot's binding word (the view entity it shows, 0 for none), kept by the display pipeline.
void view_get_binding(const std::int32_t* slot, std::int32_t* out);
// The stored matrix with element 16 read as 1 - |row four| x element 12 (the stored one stays).
void view_get_matrix(const std::int32_t* slot, double out[16]);
void view_get_rotation(const std::int32_t* slot, double out[9]);
void view_get_translation(const std::int32_t* slot, double* translation_out);
void view_get_row4(const std::int32_t* slot, double out[3]);
void view_get_scale(const std::int32_t* slot, double* scale_out);
void view_get_window(const std::int32_t* slot, double* window_out);
void view_get_full_matrix_flag(const std::int32_t* slot, std::int32_t* flag_out);
void view_get_triple(const std::int32_t* slot, double out[3]);
void view_get_triple_b(const std::int32_t* slot, double out[3]);
void view_get_mode(const std::int32_t* slot, std::int32_t* out);
void view_get_factor(const std::int32_t* slot, double* out);
void view_get_word_a(const std::int32_t* slot, std::int32_t* out);
void view_get_word_b(const std::int32_t* slot, std::int32_t* out);
void view_get_word_c(const std::int32_t* slot, std::int32_t* out);
void view_get_mode_param_a(const std::int32_t* slot, double* out);
void view_get_mode_param_b(const std::int32_t* slot, double* out);
void view_get_block_a(const std::int32_t* slot, double out[6]);
void view_get_block_b(const std::int32_t* slot, double* block_out);
void view_get_attr_flag(const std::int32_t* slot, std::int32_t* out);
// The slot's own attribute block when it has one, else the module's default block.
void view_get_attr_block(const std::int32_t* slot, std::int32_t out[VIEW_ATTR_BLOCK_WORDS]);
// The block common to every slot; the 2D conversions divide by its first and third values.
void view_common_block_get(double out[6]);

void view_set_rotation(const std::int32_t* slot, const double* rotation);
void view_set_translation(const std::int32_t* slot, const double* translation);
void view_set_scale(const std::int32_t* slot, const double* scale);
void view_set_row4(const std::int32_t* slot, const double row4[3]);
void view_set_window(const std::int32_t* slot, const double window[4]);
void view_set_full_matrix_flag(const std::int32_t* slot, const std::int32_t* flag);
void view_set_triple(const std::int32_t* slot, const double triple[3]);
void view_set_mode(const std::int32_t* slot, const std::int32_t* mode);
void view_set_factor(const std::int32_t* slot, const double* factor);
void view_set_word_a(const std::int32_t* slot, const std::int32_t* word);
void view_set_word_b(const std::int32_t* slot, const std::int32_t* word);
void view_set_mode_param_a(const std::int32_t* slot, const double* value);
void view_set_mode_param_b(const std::int32_t* slot, const double* value);
void view_set_block_a(const std::int32_t* slot, const double block[6]);
void view_set_block_b(const std::int32_t* slot, const double block[6]);
void view_matrix_w_reset(const std::int32_t* slot);  // element 16 := 1
// Stores the six values unless the block was set before and none moved by the tolerance or more.
void view_common_block_set(const double block[6]);
// The slot's own attribute block, and back to the default one; the current view's working sets
// of display groups follow.
void view_set_attr_block(const std::int32_t* slot, const std::int32_t block[VIEW_ATTR_BLOCK_WORDS]);
void view_clear_attr_block(const std::int32_t* slot);
// The display pipeline's working matrix (entry 0 of the table, 16 doubles by rows), as stored.
void view_working_matrix_get(double out[16]);
void view_working_matrix_store(const double matrix[16]);
// The block a slot without its own answers (set by the display pipeline; all 0 at start).
void view_attr_default_set(const std::int32_t block[VIEW_ATTR_BLOCK_WORDS]);
// Every slot back to zero, mode 2 and triple b (1, 0, 0); a common block that was set stays;
// the change flag is cleared. The pipeline's working matrix is left alone.
void view_table_clear();
std::int32_t view_table_changed_get();  // 1 when anything changed since the last clear
void view_table_changed_clear();
// The first open slot in use whose binding word equals the key; 0 when none. Answers 0.
std::int32_t view_find_by_binding(const std::int32_t* key, std::int32_t* slot_out);
// Appends slots 1 to *count of the table, and the common block, to two attributes of the entity:
// 23 ints a slot and 42 doubles a slot plus 6.
void view_table_save(const entity_tag* tag, const std::int32_t* count);
// Reads them back from the given rows, which advance past what was read; raises the change flag.
// Answers 0.
std::int32_t view_table_restore(const entity_tag* tag, const std::int32_t* count,
                                std::int32_t* int_row, std::int32_t* double_row);
// Removes both attributes that view_table_save writes from the entity (absent ones are no error).
void view_table_saved_remove(const entity_tag* tag);
// 1 when the slot is open (shown).
std::int32_t view_slot_open(std::int32_t slot);
// Redraws one slot; the second form passes the caller's view argument on.
void view_slot_redraw(std::int32_t slot);
void view_slot_redraw_with(std::int32_t slot, std::int32_t view_argument);
// Fits the slot's window again with the caller's view argument.
void view_slot_reframe(std::int32_t slot, std::int32_t view_argument);
// Maps the slot's window onto its viewport: blocks a and b of the slot; an empty window is
// refused with a warning. Answers 0.
std::int32_t view_window_to_viewport(const std::int32_t* slot);

// ---- Display window records --------------------------------------------------------------------
// Per slot 1 to 50, the slot's view as last sent to the graphics device (216 bytes).
struct display_window {
    double rotation[9];  // by rows
    double translation[3];
    double row4[3];    // only for a perspective view
    double window[4];  // x min, x max, y min, y max
    double eye[3];     // the eye point in the model
    double scale;
    double ratio;        // the slot's present scale over this record's
    double row4_length;  // only for a perspective view
    std::int32_t hold;
    std::int32_t perspective;
    std::int32_t slot;
    std::int32_t spare;
};
static_assert(sizeof(display_window) == 216);
// Back to the identity rotation, window (-3, 3, -2, 2), scale and ratio 1: one slot, or every
// slot for -1; 0 does nothing; any other slot outside 1 to 50 is warned about, as by every
// checked routine below.
void views_reset(std::int32_t slot);
void views_reset_ref(const std::int32_t* slot);
// Takes the snapshot of the slot's view (unchecked, checked, by address).
void display_window_fill(std::int32_t slot);
void display_window_fill_checked(std::int32_t slot);
void display_window_fill_ref(const std::int32_t* slot);
// The record; a slot outside 1 to 50 means the current view.
void display_window_copy(std::int32_t slot, display_window* out);
// Reloads window and scale from the slot and zooms them by the record's ratio about the window
// centre; a ratio not above the threshold is reset to 1.
void display_window_rezoom(std::int32_t slot);
// With device viewing, outside session mode 1 and with graphics output on: ratio := the slot's
// scale over the record's.
void display_window_ratio_update(std::int32_t slot);
void view_set_scale_and_ratio(std::int32_t slot, const double* scale);
// A scale not above 1e-8 is replaced by 1e-8 with a warning.
void display_window_set_scale(std::int32_t slot, double scale);
void display_window_set_flag(std::int32_t slot, std::int32_t flag);
// Sets the record's translation and the eye point that follows from it (as a snapshot gives it).
void display_window_set_translation(std::int32_t slot, const double translation[3]);
void display_window_get_window(std::int32_t slot, double out[4]);
void display_window_get_translation(std::int32_t slot, double out[3]);
void display_window_get_ratio(std::int32_t slot, double* out);
void display_window_get_scale(std::int32_t slot, double* out);
// The rotation, and 1 when the hold flag is 0.
void display_window_get_rotation(std::int32_t slot, double out[9], std::int32_t* live_out);
void display_window_get_row4_length(std::int32_t slot, double* length_out,
                                    std::int32_t* perspective_out);
void display_window_get_window_ratio(std::int32_t slot, double window_out[4], double* ratio_out);
// How far the eye point moved with the change from the record's rotation to the slot's.
void display_window_eye_shift(std::int32_t slot, double out[3]);
// Rescales the slot about its window centre to the new scale.
void view_rescale_about_centre(const std::int32_t* slot, const double* new_scale);
// A slot in mode 2 takes the settled mode and the depth limits it lacks from its contents.
void view_depth_limits_settle(const std::int32_t* slot);
// Asks the display pipeline to redraw the slot (at the scale, or at 1). Answer 0.
std::int32_t view_redisplay(const std::int32_t* slot, const double* scale);
std::int32_t view_redisplay_unit(const std::int32_t* slot);

// ---- View slot bookkeeping ----------------------------------------------------------------------
// The slot the display pipeline displays when that slot is bound, else the current view.
std::int32_t display_slot_current();
// Binds the slot to a new list entity of the name (or only attaches it with keep set, leaving the
// slot unbound); a name length 0 unbinds the slot. With refresh 1 the slot or binding is redrawn.
// Every argument by address. Answers 0.
std::int32_t view_binding_update(const std::int32_t* slot, const std::int32_t* name_length,
                                 const char* name, const std::int32_t* w1, const std::int32_t* w2,
                                 const std::int32_t* refresh, const std::int32_t* keep);
// Frees a slot's bookkeeping: the slot leaves the list of open slots, its identifier and binding
// words become 0 (forget: also the edited slot when it is this one; release: also its state
// word).
void view_slot_forget(const std::int32_t* slot);
void view_slot_release(const std::int32_t* slot);
std::int32_t view_slot_state_below_two(const std::int32_t* slot);  // 1 when its state word is
// 2 for a slot with an identifier word, 1 for an open slot, else 3.
std::int32_t view_slot_display_kind(std::int32_t slot);
std::int32_t view_slot_display_kind_ref(const std::int32_t* slot);
// The snapshot of the pipeline's device-viewing flag: taken (and answered), and read.
std::int32_t view_device_viewing_snapshot();
void view_device_viewing_get(std::int32_t* out);
// The six display status bytes of a slot: B0 to B2 the display channels it uses, B3 to B5 their
// flags.
constexpr std::int32_t VIEW_STATUS_BYTES = 6;
void view_status_get(const std::int32_t* slot, std::uint8_t out[VIEW_STATUS_BYTES]);
void view_status_set(const std::uint8_t bytes[VIEW_STATUS_BYTES], const std::int32_t* slot);
// From the display pair of the entity the slot shows: (0, 4) B0 and B3; second value 1 B0, B1, B3
// and B4; any other B2 and B5. Nothing while the pipeline suppresses status updates or for slot 0.
void view_status_reset(const std::int32_t* slot);
void view_status_establish(const std::int32_t* slot);  // the reset, while B0 to B2 are all 0
// Clears the flags of the channels the slot's pair does not use.
void view_status_clear_flags(const std::int32_t* slot);
void view_status_clear_b3(const std::int32_t* slot);
void view_status_clear_b4(const std::int32_t* slot);
void view_status_clear_b5(const std::int32_t* slot);
void view_status_clear(const std::int32_t* slot);
// The channel operations of a display transition from the pair (s, k) that the binding had to
// the pair (new s, new k); the pipeline hears the new pair last.
void view_display_transition(std::int32_t slot, std::int32_t binding, std::int32_t s,
                             std::int32_t k, std::int32_t new_s, std::int32_t new_k);
void view_channel_open(std::int32_t binding, std::int32_t slot, std::uint8_t flag);
void view_channel_change(std::int32_t slot, std::int32_t binding);
void view_channel_switch_on(std::int32_t slot, std::int32_t binding, std::uint8_t flag);
void view_channel_activate(std::int32_t slot);
// The kernel's render forms (217 and 219 with a view, 220, and the faceter 216) under a guard,
// with code 967 (the display stopped the output) taken quietly: the wrapper's answer. All but 220
// render with the second large pool.
std::int32_t view_kernel_call_217(std::int32_t option_count, const std::int32_t* codes,
                                  const std::int32_t* values, std::int32_t bodies,
                                  std::int32_t transforms, const double* view);
std::int32_t view_kernel_call_219(std::int32_t option_count, const std::int32_t* codes,
                                  const std::int32_t* values, std::int32_t bodies,
                                  std::int32_t transforms, const double* view);
std::int32_t view_kernel_call_220(std::int32_t option_count, const std::int32_t* codes,
                                  const std::int32_t* values, std::int32_t bodies,
                                  std::int32_t transforms);
std::int32_t view_kernel_call_216(std::int32_t option_count, const std::int32_t* codes,
                                  const std::int32_t* values, std::int32_t transforms,
                                  std::int32_t bodies);
// 1 for the special slot; 2 for the slot being edited when a reference of its identifier's list
// is shown in the special slot; else 0.
void view_slot_edit_relation(const std::int32_t* slot, std::int32_t* out);
// A display change of the slot to the pair (first x, second y): kind 1 a change of its attributes,
// kind 2 of its pair. Nothing without an open graphics device, for slot 0 or kind 0.
struct view_display_change_request {
    std::int32_t slot;
    std::int32_t x;  // the new pair's first value
    std::int32_t y;  // its second value
    std::int32_t kind;
};
void view_display_change(view_display_change_request request);
void view_display_change_ref(const std::int32_t* slot, const std::int32_t* x, const std::int32_t* y,
                             const std::int32_t* kind);
// The slots 1 to the slot count whose binding word is set and belongs to the module's set.
void view_slots_bound_list(std::int32_t* slots_out, std::int32_t* count_out);
// 1 when the slot's binding belongs to the group of the value.
std::uint8_t view_slot_group_test(std::int32_t slot, std::int32_t value);
// Warn (with the flags) when the slot's binding is in / is not in the group of the value; not in
// session modes 1 and 4. The slot is the current view.
void view_slot_group_warn_in(std::int32_t flags, std::int32_t value);
void view_slot_group_warn_out(std::int32_t flags, std::int32_t value);
// The pipeline's pick routine over the three items with the module's pick word.
void view_slot_mark_pick(void* first, void* second, void* third);

// ---- View module display services
// ------------------------------------------------------------------ The module word that the
// display pipeline and picking read.
std::int32_t view_module_word_get();
void view_module_word_set(const std::int32_t* value);
// Closes every slot bound to the key, one after another. Answers 0.
std::int32_t views_close_by_binding(const std::int32_t* binding);
// The display level (attribute 7) of the entity whose views are redisplayed; 0 otherwise.
std::int32_t bound_entity_display_level_get();
void bound_entity_display_level_set(const std::uint32_t* tag);
void bound_entity_display_level_clear();
// The hold on display updates: a request while held only marks the update pending, and the
// release runs it once; a flush runs a pending one. Updates run the run-time display update hook
// (not in secondary mode 2).
void display_update_mark_pending();
void display_update_mark_pending_b();
void display_update_clear_pending();
void display_update_request();
void display_update_request_b();
void display_update_flush();
void display_update_hold();
void display_update_hold_b();
void display_update_release();
void display_update_release_b();
std::uint8_t display_update_pending_get();
// Widens the box by the entity's extent under the matrix (the second argument is not read).
void entity_box_under_matrix(const std::uint32_t* tag, const void* unused, const double matrix[16],
                             double box[6]);
// The entity's 2D box under the working matrix (x min, y min, x max, y max), written only when the
// entity has an extent (status nonzero). Answers 0.
std::int32_t entity_view_box_2d(const std::int32_t* flag, const std::uint32_t* tag,
                                const std::int32_t* entity_class, const std::int32_t* subtype,
                                double out[4], std::int32_t* status_out);
// The working matrix for the slot: a parallel slot's matrix without its translation; for a
// perspective slot the translation applied before the matrix. Answers 0.
std::int32_t view_working_matrix_set(const std::int32_t* slot);
// Redraws the entities that belong to an entity bound to a view, in the first slot bound to it,
// through a scratch unit and the render batch; the current view and the display defaults are
// restored afterwards, also when an error passes through.
void bound_entity_redisplay(std::uint32_t tag);
// Renders the tags the scratch unit holds (a count word, then the tags) in the current view and
// applies the three display values to the view's binding; flag 0 also switches the third pass on.
void bound_entity_render_list(std::int32_t unit, std::int32_t d4, std::int32_t d5, std::int32_t d6,
                              std::uint8_t flag);
// The frame record of the bound entity: centre (3), frame (9 by rows) and size (3) of its stored
// box in model lengths. Valid only while an update with a nonzero flag found a box.
constexpr std::int32_t BOUND_FRAME_DOUBLES = 15;
std::uint8_t bound_frame_valid_get();
void bound_frame_update(std::uint8_t flag, std::uint32_t tag);
void bound_frame_copy(double out[BOUND_FRAME_DOUBLES]);
std::uint8_t bound_frame_compute(std::uint32_t tag, double record[BOUND_FRAME_DOUBLES]);
// The current view's box (x min, x max, y min, y max, z min, z max) in display lengths: the stored
// box in mode 1, else from the drawing record (z as y). Answers 0.
std::int32_t current_view_box(double out[6]);
// The stored box and its mode, as the drawing set-up keeps them.
void current_view_box_set(std::int32_t mode, const double box[6]);
// Displays one entity under a guard: status 0, or 1 when the display was interrupted (the slot and
// entity are recorded as interrupted); any other error passes on.
void display_entity_guarded(std::uint32_t entity, const std::int32_t* kind,
                            std::int32_t view_argument, const std::int32_t* mode,
                            std::int32_t* status_out);
// Makes, names and registers a view entity with its list entity (named from the view's name) and
// the four values (a and d integers, b and c doubles). Answers 0.
std::int32_t view_entity_create(const std::int32_t* name_length, const char* name,
                                const std::int32_t* value_a, const double* value_b,
                                const double* value_c, const std::int32_t* value_d,
                                entity_tag* out);
// Registers the view entity and asks for the redraw; the current view goes out. Answers 0.
std::int32_t view_entity_activate(const entity_tag* view, std::int32_t* slot_out);
// The display flag byte that the display pipeline reads.
void display_flag_set(std::uint8_t value);
std::uint8_t view_display_flag_get();

// ---- View output to the graphics device
// ------------------------------------------------------------ The device view record, filled from
// a slot by the fill routines and sent by the others. Viewport and window as (x min, y min, x max,
// y max).
struct device_view_record {
    float viewport[4];
    std::int32_t back_flag;
    double back_distance;
    std::int32_t perspective;
    std::int32_t slot;  // the slot last sent
    std::int32_t style_3;
    std::int32_t front_flag;
    std::int32_t attribute_word;
    double front_distance;
    std::int32_t style_1;
    float rotation[9];
    std::uint8_t attribute_set[64];
    float window[4];
    std::int32_t style_2;
    float translation[3];
    std::int32_t device_slot;
};
// A run of device codes as its entry receives it.
struct device_code_run {
    std::int32_t count;
    const std::int32_t* codes;
};
// Fills of the record from the slot: viewport (the fitted rectangle for the current view while
// the current view's display state is not 0), window, attributes, rotation, translation, depth
// (perspective, front and back limits, the eye distance of a perspective view held in front of
// the eye and of the device's front margin) and style words.
void device_view_viewport_fill(const std::int32_t* slot);
void device_view_window_fill(const std::int32_t* slot);
void device_view_attributes_fill(const std::int32_t* slot);
void device_view_rotation_fill(const std::int32_t* slot);
void device_view_translation_fill(const std::int32_t* slot);
void device_view_depth_fill(const std::int32_t* slot);
// Style words from the slot's style code (1, 4 or 6; any other is an error, generic code 65) and
// display level: word 1 is 2 for level 1, else 1; word 2 from the bound entity's pair; word 3 is
// 3 for style 6, else from the bound entity's display level (1: 0, 2: 1, 3 and above: 2).
void device_view_style_fill(const std::int32_t* slot);
// The record and the eye record (the third value the eye distance).
void device_view_record_get(device_view_record* out, float eye_out[3]);
// The whole view sent to the device; then the slot's status bytes are established.
void device_view_define(std::int32_t slot);
void device_view_define_ref(const std::int32_t* slot);
// Partial updates: all but the viewport; window and geometry (with the viewport); the window; the
// attributes (a display update is then due); the style words; the viewport as given (x min, x max,
// y min, y max); the current flag (1 for status 1); a value of the caller.
void device_view_update(const std::int32_t* slot);
void device_view_geometry_update(const std::int32_t* slot);
void device_view_geometry_viewport_update(std::int32_t slot);
void device_view_window_update(const std::int32_t* slot);
void device_view_attributes_update(const std::int32_t* slot);
void device_view_viewport_set(std::int32_t slot, const double viewport[4]);
void device_view_viewport_set_ref(const std::int32_t* slot, const double viewport[4]);
void device_view_current_set(std::int32_t slot, std::int32_t status_word);
void device_view_current_set_ref(const std::int32_t* slot, const std::int32_t* status_word);
void device_view_style_update(std::int32_t slot);
void device_view_style_update_ref(const std::int32_t* slot);
void device_view_value_set(const std::int32_t* slot, const std::int32_t* value);
// Selection on the device: the slot becomes the device's slot. A view is selected with its own
// attribute block when it has one (the second word is not read); a window is selected, or set to
// the view with its block (its block cleared when the view has none), or set to the second view
// item, or selected again; the last two hand over the view's pending output.
void device_view_select(std::int32_t slot, std::int32_t second);
void device_view_select_ref(const std::int32_t* slot, const std::int32_t* second);
void device_window_select(std::int32_t slot);
void device_window_select_ref(const std::int32_t* slot);
void device_window_attributes_select(std::int32_t slot);
void device_window_select_second(const std::int32_t* slot);
void device_window_reselect(const std::int32_t* slot);
// The code buffer: codes of kinds 1 to 8 gathered and handed to the device in runs of one kind.
// A buffer begun for more than 1024 codes comes from the heap (the built-in area when the heap
// has no room); a full buffer grows fourfold (a heap buffer of 65536 codes or more, or one the
// heap cannot grow, is handed over instead).
void device_codes_begin(const std::int32_t* size);
void device_codes_end();
void device_codes_flush();
void device_codes_add(std::int32_t kind, std::int32_t value);
void device_codes_buffer_get(std::int32_t* count_out, std::int32_t* capacity_out,
                             std::int32_t* kind_out);
// One code of the kind: into the buffer while it is begun, else sent at once. Kinds 5 and 6 carry
// a parameter; a new parameter ends the run before it.
void device_code_kind1(const std::int32_t* value);
void device_code_kind2(const std::int32_t* value);
void device_code_kind3(const std::int32_t* value);
void device_code_kind4(const std::int32_t* value);
void device_code_kind5(const std::int32_t* value, const std::int32_t* parameter);
void device_code_kind6(const std::int32_t* value, const std::int32_t* parameter);
void device_code_kind7(const std::int32_t* value);
void device_code_kind8(const std::int32_t* value);

// ---- View fit and display state
// ------------------------------------------------------------------- The fit of one slot's window
// into the device's extents: a scale m (the smaller of the two axis ratios) and an offset, so that
// a window point p lands at m p + offset, centred in the extents. Windows and rectangles are (x
// min, x max, y min, y max); an axis of zero width does not limit the scale (and a window empty on
// both keeps scale 1).
void view_fit_compute(std::int32_t unused_slot, const double window[4], double rectangle_out[4],
                      double* scale_out, double offset_out[2]);
// view_fit_compute into the fit, which then belongs to the slot.
void view_fit_set(std::int32_t slot, const double window[4], double rectangle_out[4]);
// Switches the fit on (fitting the current view's device window) or off (resetting it).
void view_fit_enable(std::int32_t flag);
void view_fit_enable_ref(const std::int32_t* flag);
void view_fit_reset();  // scale 1, offset 0, no fitted slot
// With device viewing, a fitted fit follows the current view.
void view_fit_follow_current();
void view_fit_follow_current_b();
void view_fit_scale_get(const void* unused, double* scale_out);
// (scale, offset x, offset y) while the slot's display state is not 0, else (1, 0, 0).
void view_fit_get(const std::int32_t* slot, double out[3]);
// Sets the enable switch alone; answers it.
std::int32_t view_fit_enable_set(std::int32_t flag);
std::int32_t view_fit_enable_set_ref(const std::int32_t* flag);
std::int32_t view_fit_enable_set_ref_b(const std::int32_t* flag);
std::int32_t view_fit_enable_set_ref_c(const std::int32_t* flag);
std::int32_t view_fit_disable();
void view_fit_extra_flag_set(std::int32_t value);
// Bits of a slot's display: 1 current (or -2), 2 shown as it stands, 4 a redraw due, 8 a further
// reason; from the pipeline's view-state word, pending-redraw flag and second flag, the fit and
// the device-viewing snapshot.
std::int32_t view_display_flags(std::int32_t slot);
// 0 not current; current: 1 shown as it stands, -1 the same with a further reason, -2 a redraw
// due, 0 neither.
std::int32_t view_display_state(std::int32_t slot);
std::int32_t view_display_state_ref(const std::int32_t* slot);
std::int32_t view_display_state_current();  // 1 when the state of the current view is not 0
void view_display_state_current_out(std::int32_t* out);

// ---- Growable integer vector --------------------------------------------------------------------
// A record of the element buffer, its capacity and the count in use; positions count from 0. All
// memory comes from the vector module's pool.
struct int_vector {
    std::int32_t* elements;
    std::int32_t capacity;
    std::int32_t count;
};
// Makes the vector pool; an error when it exists already or cannot be made.
void int_vector_pool_init();
// The display module's pools: the pipeline's, then the vector pool; and their release.
void display_lists_module_init();
void display_module_pools_release();
// A new vector of capacity 64 in *vector; a vector still held there is freed first, with a warning.
void int_vector_create(int_vector** vector);
// Appends the value, doubling the buffer when it is full. A null vector is an error.
void int_vector_push(int_vector* vector, std::int32_t value);
void int_vector_contents(const int_vector* vector, const std::int32_t** elements_out,
                         std::int32_t* count_out);
std::int32_t int_vector_count(const int_vector* vector);
// The position of the first element equal to the key, -1 when none.
void int_vector_find(const int_vector* vector, std::int32_t key, std::int32_t* position_out);
// Frees the vector and sets *vector to null; a null pointer is left alone.
void int_vector_free(int_vector** vector);
std::int32_t int_to_bool(std::int32_t value);  // 1 when nonzero

// ---- Graphic definitions ------------------------------------------------------------------------
// The library table, the stream reader and writer: graphic_definitions.h.
// The file unit of the current graphic definition, the one stream records are written to.
std::int32_t graphic_definition_unit();
// The writer's state word: 1 while a graphic definition's display stream is being written (the
// unit of the last record is still open), else 0, so that drawings made for the screen alone
// (midpoint marks) stay out of it.
std::int32_t get_writer_state();
// One line record: start and end (3 doubles each) and the pen (colour, style, width; low byte).
void write_line_record(const std::int32_t* unit, const double start[3], const double end[3],
                       const std::int32_t pen[3]);
// One arc record: interval (2), centre (3), radius; the first two axes of its frame (6).
void write_arc_record_direct(const std::int32_t* unit, const double arc[6], const double axes[6],
                             const std::int32_t pen[3]);
// One conic record of conic kind 2: interval (2), centre (3), two sizes; two axes (6).
void write_conic_record_direct(const std::int32_t* unit, const double conic[7],
                               const double axes[6], const std::int32_t pen[3]);

// One display-stream primitive of the current graphic definition: the geometry (count doubles,
// or points from line type number 6 on), the line type number (the kernel's line type less 3000)
// and the descriptor words that follow the element code (word_count of them). A count that is
// negative, or a word count outside 0 to 32767, stops the stream's record (its status).
void stream_primitive_write(const std::int32_t* count, const double* geometry,
                            const std::int32_t* line_type, const std::int32_t* word_count,
                            const std::int32_t* words);

// The next record of a stored primitive list: *index counts the records read (0 first). A record
// has a header (PRIMITIVE_HEADER_WORDS words), descriptor words (at most PRIMITIVE_DESCRIPTORS)
// and a count of doubles of geometry; a negative status ends the list. The geometry stays the
// list's.
constexpr std::int32_t PRIMITIVE_HEADER_WORDS = 4;
constexpr std::int32_t PRIMITIVE_HEADER_KIND = 0;    // segment kind (2006, ...)
constexpr std::int32_t PRIMITIVE_HEADER_ENTITY = 1;  // the entity the record belongs to
constexpr std::int32_t PRIMITIVE_DESCRIPTORS = 8;
void primitive_record_read(std::int32_t list, std::int32_t* index,
                           std::int32_t header[PRIMITIVE_HEADER_WORDS],
                           std::int32_t descriptors[PRIMITIVE_DESCRIPTORS],
                           std::int32_t* geometry_count, const double** geometry,
                           std::int32_t* status);

// ==== Text, views and graphic definitions as the accessor and exporter layers call them ==========

// ---- Text layout of annotation blocks -----------------------------------------------------------
// Loads the text settings of an annotation block for the layout of its items; 1 when the tag
// names no annotation block (classes 25 and 26).
std::int32_t text_entity_layout(const std::uint32_t* block);
// Lays out segment `segment` of line `line` of a text item (a text_item_record of
// graphics/text_views/text_layout.h): its kind, length, text (at most 131 characters and a
// zero), start point and six layout values. 0 done; 2 the text ended before the segment; 3
// malformed markup; 4 the font is not available; -1 the text ended before the line; -2 a bad
// alignment or a malformed line before it.
std::int32_t text_layout_main(const std::int32_t* line, const void* item,
                              const std::int32_t* segment, std::int32_t* kind_out,
                              std::int32_t* length_out, char* text_out, double* start_out,
                              double* layout_out);
// Whether a segment's text is one of the markers of a stacked construct (its opening, separator
// or closing): it stands for the construct's place in the line and shows nothing itself.
bool text_segment_is_construct_marker(const char* text);
// The drawing exporter's names for the export layout of a text item (graphics/text_views/
// text_layout.h), the "block" being a line of the item: the number of segments of the line
// (text_segment_count), frame line j of the line (text_export_frame_lines: 0 while it exists)
// and the line's rules and construct bars (text_export_rules: their number, kinds, the two
// character positions of each and four doubles each).
std::int32_t text_block_line_count(const std::int32_t* line, const void* item,
                                   std::int32_t* lines_out);
std::int32_t text_block_frame_segment_get(const std::int32_t* line, const void* item,
                                          const std::int32_t* segment, double* a_out,
                                          double* b_out);
void text_block_marked_segments(const std::int32_t* line, const void* item, std::int32_t* count_out,
                                std::int32_t* kinds_out, std::int32_t* values_out,
                                double* segments_out);

// ---- Playback of a display stream ---------------------------------------------------------------
// While a graphic definition's stream is played (graphic_definitions.h), the readers of live
// entities answer from the current record: positions placed by the definition's placement,
// lengths scaled by |s|, plane points and directions brought into the view (a point as x, y, z
// and 1). Indexes count from 1. Each "then the next becomes current" step stops at the last
// record of its section, which stays current.
std::int32_t annotation_kind1_active();  // 1 while a kind-1 annotation item is handled
std::int32_t annotation_kind2_active();  // 1 while a kind-2 annotation item is handled
std::int32_t annotation_kind3_active();  // 1 while a kind-3 annotation item is handled
// Kind 1: the segment count; segment n's start and end (4 values each); the row count (then the
// next row count becomes current); the current row's four integers and two scaled values, its
// words, its word pair and word count (params and words: then the next row becomes current).
std::int32_t annotation_kind1_word();
void annotation_point_params(const std::int32_t* index, double out[8]);
std::int32_t annotation_next_item_index();
void annotation_kind1_params(std::int32_t* words_out, double* doubles_out);
void annotation_kind1_row_words(std::int32_t* words_out);
void annotation_kind1_row_pair(std::int32_t* pair_out);
std::int32_t annotation_kind1_row_word_count();
// Kind 2: the angles in the view of arc piece n; the centre (4 values), the scaled radius and the
// first piece's angles; the piece count; the row count; the row accessors as for kind 1.
// The item counter of kind 1 or 2 (the index of its current row count; -1 before the first), and
// its rewind: the counter is set back to one before the given value and that row count is read
// again, so that a reader who took row counts ahead leaves the playback where it stood. Other
// kinds have no counter (-1; the rewind does nothing).
std::int32_t annotation_item_counter_get(const std::int32_t* kind);
void annotation_item_counter_rewind(const std::int32_t* kind, const std::int32_t* before);
// The rows of kind 1 or 2 that the stream holds from the current row on (0 for other kinds).
std::int32_t annotation_played_rows_left(const std::int32_t* kind);
// The leader segments (kind 1) or arc pieces (kind 2) that the stream holds from the current
// item's first on (0 for other kinds): an item's stored count is checked against it.
std::int32_t annotation_played_pieces_left(const std::int32_t* kind);
// The colour and width word of the current item of any kind (0 and 0 without one).
void annotation_current_item_pen(std::int32_t* colour_out, std::int32_t* width_out);
void annotation_item_pair(const std::int32_t* index, double angles_out[2]);
void annotation_kind2_point_in_view(double centre_out[4], double* radius_out, double angles_out[2]);
std::int32_t annotation_current_value();
std::int32_t annotation_next_short_value();
void annotation_kind2_params(std::int32_t* words_out, double* doubles_out);
void annotation_kind2_row_words(std::int32_t* words_out);
void annotation_kind2_row_pair(std::int32_t* pair_out);
std::int32_t annotation_kind2_row_word_count();
// Kind 3: attribute words 1 and 2 and the line count of the current text; the current field's
// words (the _next form then makes the next field current), word pair and word count.
std::int32_t annotation_text_attr_1();
std::int32_t annotation_text_attr_2();
std::int32_t annotation_text_line_count();
void annotation_field_words(std::int32_t* words_out);
void annotation_field_words_next(std::int32_t* words_out);
void annotation_field_pair(std::int32_t* pair_out);
std::int32_t annotation_field_word_count();
// Kind 4: type, width and marker word; the position in the view (x, y), direction, marker size,
// angle and third size.
void annotation_kind4_params(std::int32_t* words_out, double* record_out);
// Kind 5: its placed point (4 values), words, word pair and word count.
void annotation_kind5_point_in_view(double out[4]);
void annotation_kind5_words(std::int32_t* words_out);
void annotation_kind5_pair(std::int32_t* pair_out);
std::int32_t annotation_kind5_word_count();
// The text words and three doubles of the current text field, and of the current kind-5 item.
void annotation_kind3_params(std::int32_t* words_out, double* doubles_out);
void annotation_text_params(std::int32_t* words_out, double* doubles_out);
// Vertex n (from 1) of the current piecewise-curve record: parameter, position, direction.
void get_curve_item_28(const std::int32_t* vertex, double* values_out);
// The counts and flag of the current spline record.
void get_spline_header(std::int32_t* count_out, std::int32_t* order_out, std::int32_t* flag_out);
// count knots, and count homogeneous control points, of the current spline record from the first
// index (from 1).
void stream_spline_knots_get(const std::int32_t* first, const std::int32_t* count,
                             double* knots_out);
void stream_spline_points_get(const std::int32_t* first, const std::int32_t* count,
                              double* points_out);

// ---- Kernel items -------------------------------------------------------------------------------
// The entity's third list of kernel items (the c-items) as entity handles in its context:
// *count_out and, when array_out is not null, a new array (mem_free).
void get_entity_items_list_c(std::uint32_t entity, std::int32_t* count_out,
                             std::uint32_t** array_out);
// The entity related to the entity's kernel tag (the body it belongs to) as an entity handle in
// the entity's context; 0 when the entity has no kernel tag or the kernel knows none.
void kernel_related_entity(const std::uint32_t* entity, std::uint32_t* handle_out);

// ---- Keyed primitive records
// --------------------------------------------------------------------- Records of computed
// primitives kept per key (as a rule an entity word): any number of records a key, in the order
// they were added, each a integers and b doubles (copies, in pool-1 blocks).
constexpr std::int32_t PRIMITIVE_STORE_CHUNK = 300;  // doubles a read hands over at most
void primitive_store_add(const std::int32_t* key, const std::int32_t* int_count,
                         const std::int32_t* ints, const std::int32_t* double_count,
                         const double* doubles);
// Reads record *record (from 1) of the key in pieces. Start with *cursor 0: the first call hands
// over the integers (*int_count_out of them) and sets the cursor to 1; each later call hands over
// the next chunk of doubles (*chunk_out of them, at most PRIMITIVE_STORE_CHUNK) and leaves the
// cursor 0 after the last. A missing key or record gives cursor -1.
void primitive_store_read(const std::int32_t* key, const std::int32_t* record,
                          std::int32_t* int_count_out, std::int32_t* ints_out,
                          std::int32_t* chunk_out, double* doubles_out, std::int32_t* cursor);
void primitive_store_read_forward(const std::int32_t* key, const std::int32_t* record,
                                  std::int32_t* int_count_out, std::int32_t* ints_out,
                                  std::int32_t* chunk_out, double* doubles_out,
                                  std::int32_t* cursor);
// Frees every record and empties the store.
void primitive_store_free();
// Calls the routine for every key in increasing order with the number of its records.
using primitive_store_key_fn = void (*)(std::int32_t key, std::int32_t records, void* user);
void primitive_store_keys_visit(primitive_store_key_fn visit, void* user);
// Empties the store without freeing it, for a store whose memory was released wholesale.
void primitive_store_forget();
// The view matrix (16 doubles by rows) as primitives are recorded under it: a copy, reduced to
// its 3x3 part (no translation, no row four, element 16 = 1) unless the slot is perspective.
void view_matrix_for_recording(const std::int32_t* slot, const double matrix[16], double out[16]);

// ---- The definition list ------------------------------------------------------------------------
// What a projection left: the projected segments the display pass captured in modes 8 and 13,
// kept as records of the keyed primitive store under the entity (the head) they were drawn for.
// Item n (from 1) of a head is its n-th record.
struct definition_item {
    std::int32_t body_index;    // the body's position in the projected list, from 1
    std::int32_t kind;          // the line type: FACET_LINE_SEGMENT to FACET_LINE_POLYLINE
    std::int32_t element;       // FACET_ELEMENT_VISIBLE or FACET_ELEMENT_HIDDEN
    std::int32_t source;        // the kernel tag of what the segment lies on (an edge or face)
    std::int32_t double_count;  // doubles of the geometry: points times 3 from the polyline on
    double* doubles;            // a new block (mem_free); null when there are none
};
// Status of an item: 0 a definition, 1 a record of another capture (item left empty), and
// DEFINITION_LIST_END past the head's last record.
constexpr std::int32_t DEFINITION_LIST_END = -1;
constexpr std::int32_t DEFINITION_NOT_PROJECTED = 1;
void definition_list_item(const std::int32_t* head, const std::int32_t* n, definition_item* item,
                          std::int32_t* status);
// Every head of the list with the number of its items.
void visit_definition_list(primitive_store_key_fn visit, void* user);
// Empties the list (every capture record of the store is freed).
void clear_definition_list();

// ---- The view table's update step ---------------------------------------------------------------
// Copies the view table's request byte into its change byte; when that leaves it clear, calls the
// display update hook (unless the secondary mode is 2).
void view_table_update_step();
// The current view's 3x3 matrix (nine doubles) and origin point.
void current_view_origin_get(double* matrix_out, double* origin_out);
// Tells the graphic definitions that a model was saved (their notice).
void definition_notice_run();
