// The points at which an interactive host could take part in the libraries' work: repaint and
// highlight an entity, learn that an entity changed, show a message, offer a choice, report
// progress, hand commands to a graphics device or interrupt a long operation. In this batch
// converter the hooks do nothing, and a few answer fixed values; their callers are written so
// that this is correct and rely on nothing but the answer where there is one. A later host
// plugs in here. Arguments are addresses, which the hooks do not read.
#pragma once

#include <cstdint>

#include "runtime/counted.h"

// ---- Hooks with a role at their call sites --------------------------------------------------
void entity_post_change_hook(const std::uint32_t* entity);  // after an entity was processed
void entity_pre_change_hook(const std::uint32_t* entity);   // before the post-change hook
void batch_begin_hook(const std::int32_t* item_count);      // opens a bracket of items
void batch_end_hook();                                      // closes it, on error paths too
void entity_highlight_hook(const void* entity);             // before a message about it
void highlight_clear_hook();                                // after such a message
void entity_status_hook(const std::uint32_t* entity);       // next to a status-bit change
// Display control: the caller has set *flag to 0 and goes on with it as the hook leaves it.
void item_flag_query_hook(const void* item, std::int32_t* flag);
void output_item_hook(const void* first, const void* second, const void* third, const void* value,
                      const void* other_value);  // between the reset and flush of an output
void step_done_hook();                           // after each unit of work
void display_update_hook();                      // at the end of display routines
void debug_point_hook();                         // at entry and exit points
void debug_value_hook(const void* value, const void* item);  // right after debug_point_hook
void debug_leave_hook();                                     // before a routine returns or reports
// At the start of display and regeneration routines; answers its first argument, which the
// callers ignore.
const void* return_first_arg(const void* value, const void* item);
void post_slot_call_hook();       // after an installed callback ran for status 967
void operation_end_hook();        // at the end of module operations
void update_run_start_hook();     // at the start of an update run
void update_run_end_hook();       // at the end of an update run, on its error path too
void guarded_region_exit_hook();  // on both exits of a guarded region
// In place of stop_with_message when the interactive mode word is 1 or a caller asks for it.
void message_show_hook(const char* message, const std::int32_t* length);
// Graphics-device commands of text and view output (variants pass fewer arguments).
void noop_hook_c(const void* device = nullptr, const void* command = nullptr,
                 const void* data = nullptr, const void* length = nullptr);
void noop_hook_e(const void* device = nullptr, const void* command = nullptr,
                 const void* data = nullptr, const void* length = nullptr);
// Graphics-device commands of the display pipeline.
void noop_hook_f(const void* first = nullptr, const void* second = nullptr,
                 const void* third = nullptr, const void* fourth = nullptr);
void noop_hook_h(const void* first = nullptr, const void* second = nullptr,
                 const void* third = nullptr, const void* fourth = nullptr);
void noop_hook_g(const void* coordinates, const void* value);  // picking feedback
// A refresh of the view bound to a binding key found no such view (binding and slot).
void view_unbound_refresh_hook(const std::int32_t* binding, const std::int32_t* slot);
// A view slot's bookkeeping was freed (the slot).
void slot_release_hook(const std::int32_t* slot);
// A slot without a binding that shows a window took a display change (the slot and a flag 0).
void window_slot_hook(const std::int32_t* slot, const std::int32_t* flag);
// A binding was redrawn with its list and asks for its follow-up (the binding).
void binding_follow_hook(const std::int32_t* binding);
// Inside a guarded display of one entity, before it is drawn.
void guarded_entry_hook();
// A keyword list of the graphics-device entries of view output: a keyword and the address of its
// value (the values of a keyword 1 follow it with keyword 0); keyword 0 with no value ends it.
struct device_keyword {
    std::int32_t keyword;
    const void* value;
};
// A view's definition sent to the device (the slot and its list), and a run of device codes of
// kind 7 (the record {count, codes}).
void device_view_define_hook(const std::int32_t* slot, const device_keyword* list);
void device_codes_hook_b(const void* run);
// Selection of a view or a window on the device (the slot or the window item and a keyword
// list), a window selected again, and a view's pending output handed over (the view item).
void device_view_select_hook(const std::int32_t* slot, const device_keyword* list);
void device_window_set_hook(const std::int32_t* window_item, const device_keyword* list);
void device_window_select_hook(const std::int32_t* window_item);
void device_view_flush_hook(const std::int32_t* view_item);
// The pen's width class, told when no device is open (the line style goes to noop_hook_f).
void noop_hook_w(const void* width_class);
// The display entry of an entity: its entity when drawn fully without live graphics, the kind and
// view argument when its views stay to be drawn, and a plain call when graphics are not live.
void display_entry_record_hook(const void* entity);
void display_entry_words_hook(const void* kind, const void* view_argument);
void display_entry_hook();
// A device that applies the viewing itself: an arc (angles, centre, radius, two axes) or a text
// (origin and three axes, the characters) in the device's frame.
void viewing_arc_hook(const double* record);
void viewing_text_hook(const double* record, const char* text);

// ---- Hooks that answer a value --------------------------------------------------------------
// 0: nothing asks to interrupt, so every loop runs to its end (a nonzero answer would stop it or
// raise 950001).
std::int32_t interrupt_pending();
// 0, the entry the callers return as chosen.
std::int32_t list_choice_hook(const void* context, const void* items, const std::int32_t* count,
                              const std::int32_t* flag, const std::int32_t* other_flag);
std::int32_t list_prompt_stub_a(const void* context, const void* items, const std::int32_t* count,
                                const void* flags, const void* fifth, const void* sixth,
                                const void* seventh, const void* eighth);  // 0, ignored
std::int32_t list_prompt_stub_b(const void* context, const void* items, const std::int32_t* count,
                                const std::int32_t* flag, void* out);  // 0, a caller's status
std::int32_t list_prompt_stub_c(const void* context, const void* texts, const std::int32_t* count,
                                const std::int32_t* flag, void* out);  // 0, ignored
// 357: kept by the display pipeline as the identifier of what it asked the device to create.
constexpr std::int32_t DEVICE_HANDLE_ANSWER = 357;
std::int32_t device_handle_stub_a(const void*, const void*, const void*, const void*, const void*,
                                  const void*, const void*, const void*, const void*, const void*,
                                  const void*, const void*, const void*, const void*);
std::int32_t device_handle_stub_b(const void*, const void*, const void*);
std::int32_t device_handle_stub_c(const void*, const void*, const void*);
std::int32_t device_handle_stub_d(const void*, const void*, const void*);
// 2 when the global mode word equals 2, else 1: display, pick, archive and reader routines skip
// their work or clear an update flag on 2. The word is written outside the libraries.
std::int32_t secondary_mode_get();
void secondary_mode_word_set(std::int32_t word);
// The global mode word itself: 1 makes the kernel status checks shorten their texts.
std::int32_t global_mode_word_get();
// The line width that report_kernel_status breaks a status text of this kind into (0 for a kind
// without one).
std::int32_t status_width_for_kind(const std::int32_t* kind);

// ---- By-address string helper ---------------------------------------------------------------
// Fills the field with width blanks, then copies min(width, the text's length) characters of the
// text to its start.
void counted_to_field(const counted_string* text, const std::int32_t* width, char* field);
// Before a displayed entry is deleted, while graphics output is on.
void entry_erase_hook(const std::uint32_t* entry);
