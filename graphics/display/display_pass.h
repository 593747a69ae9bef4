// The display pass: the solid-modelling kernel draws bodies itself and reports what it draws as a
// nested sequence of segments (open a segment, deliver its pieces, close it), each with a segment
// type, a list of tags, a list of geometry doubles and a list of descriptor words. The pass
// receives those reports through the three kernel output entries, keeps the current
// display_pass_state and hands each event to the installed display callbacks: the display
// primitive state machine in normal drawing, or the forwarding set that calls the hooks the
// caller put into the pass (the exporter captures its strokes that way).
//
// An opened segment is delivered only when something arrives inside it: the open waits, copied
// into the pass's pool, until the next put or open; a close that finds it still waiting drops it,
// so an empty segment is neither opened nor closed. Puts and closes hand the kernel's own arrays
// to the callbacks, valid only during the call.
//
// The module also holds the entity being displayed with its pen, the display entry of an entity
// in its views, the capture of kernel output as display-stream records, the drawing of stored
// primitive lists and the pending status bits that curve drawers leave for the primitive being
// recorded.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

struct display_pass_state;

// Phases of a callback and the reply that stops the kernel's output.
constexpr std::int32_t PHASE_OPEN = 0;
constexpr std::int32_t PHASE_CLOSE = 1;
constexpr std::int32_t PHASE_ITEM = 2;
constexpr std::int32_t DISPLAY_REPLY_STOP = -1011;

// A display callback: phase, the pass's user value and the pass; answers 0 to go on or
// DISPLAY_REPLY_STOP.
using display_callback = std::int32_t (*)(std::int32_t phase, std::int32_t user_value,
                                          display_pass_state* state);
using display_error_routine = std::int32_t (*)(std::int32_t a, std::int32_t b, std::int32_t c);

// The hooks a pass's creator installs, and how each is used (mode 1: the hook replaces the
// default handling; mode 2 for the item hook: the emitters offer it each piece of geometry).
constexpr std::int32_t HOOK_BEGIN = 0;
constexpr std::int32_t HOOK_END = 1;
constexpr std::int32_t HOOK_ITEM = 2;
constexpr std::int32_t HOOK_INTERRUPT = 3;
struct display_callback_record {
    display_callback hooks[4];  // begin, end, item, interrupt (null: none)
    std::int32_t modes[4];
};

// Sizes of the buffers every pass starts with.
constexpr std::int32_t PASS_MERGE_POINTS = 60;      // doubles
constexpr std::int32_t PASS_MERGE_DESCRIPTORS = 8;  // words
constexpr std::int32_t PASS_SEGMENT_LENGTHS = 30;   // doubles, 240 bytes
constexpr std::int32_t PASS_HIDDEN_LINE_STYLE = 2;

// The one current pass. The first fields follow the order the callers rely on; the working
// fields after them serve the primitive state machine.
struct display_pass_state {
    // The segment being delivered (tag 0 is the kernel tag of the segment's owner).
    std::int32_t segment_type;
    std::int32_t tag_count;
    const std::int32_t* tags;
    std::int32_t geometry_count;
    const double* geometry;
    std::int32_t descriptor_count;
    const std::int32_t* descriptors;
    // The creator's hooks and their modes.
    display_callback hooks[4];
    std::int32_t hook_modes[4];
    // A piece of geometry offered to the item hook: its record, local frame, angle pair (or end
    // points) and line type minus 3000 (while a stored primitive list is drawn: its sub-kind).
    const double* element_geometry;
    const double* element_frame;
    const double* element_angles;
    std::int32_t element_line_type;
    // The entity current when the segment began, with its class and subtype.
    entity_tag saved_entity;
    std::int32_t saved_class;
    std::int32_t saved_subtype;
    std::int32_t hook_reason;  // 0 at creation
    std::int32_t pool;         // the display pool the pass lives in
    std::int32_t user_value;   // handed to every callback
    const double* points;      // the current points
    double* merge_points;      // PASS_MERGE_POINTS doubles at creation
    std::int32_t merge_count;
    // Working fields of the primitive state machine.
    std::int32_t* merge_descriptors;  // PASS_MERGE_DESCRIPTORS words at creation
    std::int32_t merge_descriptor_count;
    double* segment_lengths;  // PASS_SEGMENT_LENGTHS doubles at creation
    const std::int32_t* element_codes;
    std::int32_t element_count;
    std::int32_t merged_kind;  // the kind of a merged run
    // The item being drawn: its descriptor words (the segment's, or a merged run's) and the
    // points of its elements.
    const std::int32_t* current_descriptors;
    std::int32_t current_descriptor_count;
    const double* element_points;
    std::int32_t entity_kernel_tag;
    std::int32_t body_index;
    double unit_scale[2];  // the model's two unit factors
    std::uint8_t area_hook_pending;
    std::uint8_t drawn;
    std::uint8_t suppressed;  // drawing suppressed: pass mode 2
    std::uint8_t display_flag_1;
    std::uint8_t display_flag_0;
    std::uint8_t merge_run_open;
    std::uint8_t merging;
    std::int32_t point_count;
    std::int32_t merge_capacity;
    std::int32_t descriptor_capacity;
    std::int32_t segment_length_capacity;
    std::int32_t hidden_line_style;
    std::int32_t pass_mode;
};

// ---- Pass state ---------------------------------------------------------------------------------
// Sets the pass mode word and starts a fresh pass with the creator's hooks (null: none).
display_pass_state* new_display_state(std::int32_t mode, const display_callback_record* record,
                                      std::int32_t user_value);
// Frees the current pass first; the new pass and its buffers come from the display pool, which
// the display callbacks' installation creates (an internal error without it).
display_pass_state* alloc_display_state(const display_callback_record* record, std::int32_t mode,
                                        std::int32_t user_value);
display_pass_state* alloc_display_state_b(const display_callback_record* record, std::int32_t mode,
                                          std::int32_t user_value);
// The current pass, made with the mode word when none exists; otherwise its mode, display flags
// and merging byte are brought up to date.
display_pass_state* current_display_state();
// Empties the display pool (the pool stays) and forgets the pass.
void free_display_state();
std::int32_t get_mode_word();
void get_mode_word_ref(std::int32_t* out);
void set_mode_word(std::int32_t value);
void set_mode_word_ref(const std::int32_t* value);

// ---- Callbacks --------------------------------------------------------------------------------
// Installs the routines the pass calls and creates the display pool; a second installation while
// the pool exists is an error. Registers the kernel output entries with the kernel.
void install_display_callbacks(display_callback open, display_callback close,
                               display_callback segment, display_error_routine error,
                               std::uint8_t option);
// The forwarding set: each calls the creator's hook of its phase when that hook's mode is 1.
void forwarding_callbacks_install();
std::int32_t forward_open(std::int32_t phase, std::int32_t user_value, display_pass_state* state);
std::int32_t forward_close(std::int32_t phase, std::int32_t user_value, display_pass_state* state);
std::int32_t forward_segment(std::int32_t phase, std::int32_t user_value,
                             display_pass_state* state);
// Frees the pass, prints the three values and answers DISPLAY_REPLY_STOP.
std::int32_t display_error_callback(std::int32_t a, std::int32_t b, std::int32_t c);
display_error_routine display_error_routine_get();

// ---- Kernel output entries ----------------------------------------------------------------------
// Registered with the kernel (services/kernel/kernel.h), which passes every argument by address;
// the segment's arrays are only read.
void kernel_segment_open(std::int32_t* segment_type, std::int32_t* tag_count, std::int32_t* tags,
                         std::int32_t* geometry_count, double* geometry,
                         std::int32_t* descriptor_count, std::int32_t* descriptors,
                         std::int32_t* reply);
void kernel_segment_close(std::int32_t* segment_type, std::int32_t* tag_count, std::int32_t* tags,
                          std::int32_t* geometry_count, double* geometry,
                          std::int32_t* descriptor_count, std::int32_t* descriptors,
                          std::int32_t* reply);
void kernel_segment_put(std::int32_t* segment_type, std::int32_t* tag_count, std::int32_t* tags,
                        std::int32_t* geometry_count, double* geometry,
                        std::int32_t* descriptor_count, std::int32_t* descriptors,
                        std::int32_t* reply);

// ---- The entity being displayed and its pen -----------------------------------------------------
struct display_pen {
    std::int32_t colour;
    std::int32_t style;
    std::int32_t width;
};
entity_tag display_current_entity();
std::int32_t display_current_class();
std::int32_t display_current_subtype();
void display_current_entity_set(entity_tag entity, std::int32_t class_code, std::int32_t subtype);
display_pen display_current_pen();
void display_current_pen_set(const display_pen& pen);
display_pen display_saved_pen();
void display_saved_pen_set(const display_pen& pen);

// ---- Displaying an entity in its views ----------------------------------------------------------
// Mode 1 draws the entity fully; kinds 2 and 4 redraw the active view slots (4 with the view
// argument), kind 3 re-frames them.
void display_entity(entity_tag entity, const std::int32_t* kind, std::int32_t view_argument,
                    const std::int32_t* mode);
// display_entity with kind 1, view argument 0 and mode 0; the record's first word is the entity.
void display_entity_default(const entity_tag* record);
// The view slot current after the last display_entity.
std::int32_t display_entity_view_word();

// ---- Pending status of the primitive being recorded --------------------------------------------
constexpr std::int32_t PENDING_CHORDS = 0x08;  // a curve was drawn as chords
constexpr std::int32_t PENDING_DASHES = 0x10;  // a line style was dashed in software
void note_chord_approximation();
void note_dash_approximation();
void pending_status_clear();
// The word loses both bits, takes the pending ones, and the pending bits are cleared.
void pending_status_merge(std::int32_t* status_word);

// ---- Facet check --------------------------------------------------------------------------------
// The first three points (scaled by the first unit factor) and the three from half-way through the
// pass's points go to the facet writer; 0 or 1 as it answers. An answer outside 0..1, or fewer than
// six points, sets the triangle warning flag.
std::int32_t segment_triangle_check(display_pass_state* state);
std::int32_t triangle_warning_get();

// ---- Capture of kernel output as display-stream records ---------------------------------------
void stream_capture_run(const std::int32_t* mode_a, const std::int32_t* mode_b);
void stream_capture_render(std::int32_t mode_a, std::int32_t mode_b);
// The item hook of a capture pass: one stream record per piece of geometry offered.
std::int32_t stream_capture_callback(std::int32_t phase, std::int32_t user_value,
                                     display_pass_state* state);
void capture_line_record(display_pass_state* state);
void capture_line_record_b(display_pass_state* state);
void capture_circle_record(display_pass_state* state);
void capture_ellipse_record(display_pass_state* state);

// ---- Rendering a list of entities through the render batch --------------------------------------
void batch_render_list(entity_tag owner, std::int32_t count, const entity_tag* entities);
void batch_render_list_ref(const std::int32_t* count, const entity_tag* entities);

// ---- Stored primitive lists -----------------------------------------------------------------
// The entities whose stored primitive lists primitive_list_draw_all draws.
void primitive_list_new();
void primitive_list_push(entity_tag entity);
void primitive_list_free();
void primitive_list_draw_all();
// Draws the records of one stored list with the emitters.
void draw_primitive_list(display_pass_state* state, std::int32_t list);

// Reached through the kernel's table of unsupported output requests: each reports an error.
[[noreturn]] void display_warning_a();
[[noreturn]] void display_warning_b();
[[noreturn]] void display_warning_c();
