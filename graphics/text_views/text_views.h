// Text, views and graphic definitions as the display pipeline calls them: the playback state of a
// display stream (the values of the current stream item that the text and pen getters return
// while a stream is played), the text layout's anchor nesting, the view slots and their fields,
// the growable integer vector, the display-stream record writers of the current graphic
// definition and the reader of stored primitive lists.
//
// The view slot table (views.cpp), the integer vector (int_vector.cpp) and stream playback
// (stream_playback.cpp) are built; the rest answers from its least forms
// (pending_text_views.cpp): redraws of view slots do nothing and every primitive list is empty.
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
// The slot the display pipeline displays.
std::int32_t display_slot_current();
// Brings the slot's display binding up to date with the module's default arguments.
void view_binding_update(std::int32_t slot);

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
// One line record: start and end (3 doubles each) and the pen (colour, style, width; low byte).
void write_line_record(const std::int32_t* unit, const double start[3], const double end[3],
                       const std::int32_t pen[3]);
// One arc record: interval (2), centre (3), radius; the first two axes of its frame (6).
void write_arc_record_direct(const std::int32_t* unit, const double arc[6], const double axes[6],
                             const std::int32_t pen[3]);
// One conic record of conic kind 2: interval (2), centre (3), two sizes; two axes (6).
void write_conic_record_direct(const std::int32_t* unit, const double conic[7],
                               const double axes[6], const std::int32_t pen[3]);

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
void annotation_item_pair(const std::int32_t* index, double angles_out[2]);
void annotation_kind2_point_in_view(double centre_out[4], double* radius_out,
                                    double angles_out[2]);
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

// ---- The view table's update step ---------------------------------------------------------------
// Copies the view table's request byte into its change byte; when that leaves it clear, calls the
// display update hook (unless the secondary mode is 2).
void view_table_update_step();
// The current view's 3x3 matrix (nine doubles) and origin point.
void current_view_origin_get(double* matrix_out, double* origin_out);
// Tells the graphic definitions that a model was saved (their notice).
void definition_notice_run();
