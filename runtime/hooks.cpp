// The host hooks: empty bodies, fixed answers and the one mode word they read.
#include "runtime/hooks.h"

#include <algorithm>

namespace {
struct HooksState {
    std::int32_t secondary_mode = 0;  // the global mode word that secondary_mode_get reads
};

// One row of the lookup table below, matched on kind by status_width_for_kind.
struct status_width {
    std::int32_t kind;
    std::int32_t width;
};
// Each kind stands here once. The lookup compares row by row, so the ascending order is for the
// reader only, and a new row may go anywhere as long as its kind is not listed yet.
constexpr status_width status_widths[] = {
    {-4, 30}, {-3, 14}, {1, 40}, {3, 19},  {4, 25}, {5, 44}, {7, 12},
    {8, 19},  {10, 31}, {13, 1}, {14, 17}, {15, 2}, {16, 5},
};
}  // namespace
// constinit has the word set to 0 before any code runs, so a static constructor in another file
// can already ask for the mode and gets 1 from secondary_mode_get.
static constinit HooksState hooks_state;

void entity_post_change_hook(const std::uint32_t*) {}
void entity_pre_change_hook(const std::uint32_t*) {}
void batch_begin_hook(const std::int32_t*) {}
void batch_end_hook() {}
void entity_highlight_hook(const void*) {}
void highlight_clear_hook() {}
void entity_status_hook(const std::uint32_t*) {}
// The flag is not written, so the caller's value, set before the call, is what it reads
// afterwards.
void item_flag_query_hook(const void*, std::int32_t*) {}
void output_item_hook(const void*, const void*, const void*, const void*, const void*) {}
void step_done_hook() {}
void display_update_hook() {}
void debug_point_hook() {}
void debug_value_hook(const void*, const void*) {}
void debug_leave_hook() {}
// Hands back the same address and copies nothing, so the result is valid only as long as the
// caller's own object.
const void* return_first_arg(const void* value, const void*) {
    return value;
}
void post_slot_call_hook() {}
void operation_end_hook() {}
void update_run_start_hook() {}
void update_run_end_hook() {}
void guarded_region_exit_hook() {}
void message_show_hook(const char*, const std::int32_t*) {}
void noop_hook_c(const void*, const void*, const void*, const void*) {}
void noop_hook_e(const void*, const void*, const void*, const void*) {}
void noop_hook_f(const void*, const void*, const void*, const void*) {}
void noop_hook_h(const void*, const void*, const void*, const void*) {}
void noop_hook_g(const void*, const void*) {}
void view_unbound_refresh_hook(const std::int32_t*, const std::int32_t*) {}
void slot_release_hook(const std::int32_t*) {}
void window_slot_hook(const std::int32_t*, const std::int32_t*) {}
void binding_follow_hook(const std::int32_t*) {}
void guarded_entry_hook() {}
void device_view_define_hook(const std::int32_t*, const device_keyword*) {}
void device_codes_hook_b(const void*) {}
void device_view_select_hook(const std::int32_t*, const device_keyword*) {}
void device_window_set_hook(const std::int32_t*, const device_keyword*) {}
void device_window_select_hook(const std::int32_t*) {}
void device_view_flush_hook(const std::int32_t*) {}
void noop_hook_w(const void*) {}
void display_entry_record_hook(const void*) {}
void display_entry_words_hook(const void*, const void*) {}
void display_entry_hook() {}
void viewing_arc_hook(const double*) {}
void viewing_text_hook(const double*, const char*) {}

std::int32_t interrupt_pending() {
    return 0;
}
std::int32_t list_choice_hook(const void*, const void*, const std::int32_t*, const std::int32_t*,
                              const std::int32_t*) {
    return 0;
}
std::int32_t list_prompt_stub_a(const void*, const void*, const std::int32_t*, const void*,
                                const void*, const void*, const void*, const void*) {
    return 0;
}
// The out argument is left untouched. A caller that reads it after the call finds what it put
// there itself.
std::int32_t list_prompt_stub_b(const void*, const void*, const std::int32_t*, const std::int32_t*,
                                void*) {
    return 0;
}
std::int32_t list_prompt_stub_c(const void*, const void*, const std::int32_t*, const std::int32_t*,
                                void*) {
    return 0;
}
// All four device stubs give the same number, so two identifiers obtained here compare equal and
// cannot tell one created object from another.
std::int32_t device_handle_stub_a(const void*, const void*, const void*, const void*, const void*,
                                  const void*, const void*, const void*, const void*, const void*,
                                  const void*, const void*, const void*, const void*) {
    return DEVICE_HANDLE_ANSWER;
}
std::int32_t device_handle_stub_b(const void*, const void*, const void*) {
    return DEVICE_HANDLE_ANSWER;
}
std::int32_t device_handle_stub_c(const void*, const void*, const void*) {
    return DEVICE_HANDLE_ANSWER;
}
std::int32_t device_handle_stub_d(const void*, const void*, const void*) {
    return DEVICE_HANDLE_ANSWER;
}

std::int32_t secondary_mode_get() {
    // Every word but 2 folds into 1, the starting 0 and negative words included.
    return hooks_state.secondary_mode == 2 ? 2 : 1;
}
// Stores the word unchecked. After a word of 3, global_mode_word_get gives 3 while
// secondary_mode_get gives 1.
void secondary_mode_word_set(std::int32_t word) {
    hooks_state.secondary_mode = word;
}
std::int32_t global_mode_word_get() {
    return hooks_state.secondary_mode;
}

// Reads through kind, which must not be null. Kind 5 matches the sixth row and gives 44; kind 6
// matches none and falls through to 0.
std::int32_t status_width_for_kind(const std::int32_t* kind) {
    for (const status_width& entry : status_widths)
        if (entry.kind == *kind) return entry.width;
    return 0;
}

void counted_to_field(const counted_string* text, const std::int32_t* width, char* field) {
    // The blanks go in first and over the whole width. In the other order they would wipe out the
    // copied text.
    fill_blanks(width, field);
    // The clamp turns a negative length into 0 and holds a too large one at the capacity, so the
    // copy does not read past the text; the min keeps it within the field. Length 3 and width 6
    // copy 3 characters and leave 3 blanks; length 6 and width 4 copy 4.
    const std::int32_t length =
        std::min(*width, std::clamp(text->length, 0, COUNTED_STRING_CAPACITY));
    // Both offsets are 0, so the first character of the text lands on the first of the field.
    const std::int32_t from = 0, to = 0;
    copy_bytes_offset(&length, text->text, &from, field, &to);
}
void entry_erase_hook(const std::uint32_t*) {}
