// The display pass state, the installed display callbacks, the kernel output entries with their
// pending-open protocol, the entity being displayed with its pen, the pending status bits and the
// facet check. Displaying entities, capture and stored primitive lists are in display_entry.cpp.
#include "graphics/display/display_pass.h"

#include <cstring>

#include "archive/archive.h"
#include "graphics/display/display.h"
#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {
constexpr std::int32_t NO_POOL = -2;
constexpr std::int32_t DISPLAY_POOL_BLOCK = 8192;

struct PassState {
    display_callback open = nullptr;  // the installed display callbacks
    display_callback close = nullptr;
    display_callback segment = nullptr;
    display_error_routine error = nullptr;
    std::uint8_t option = 0;
    std::int32_t pool = NO_POOL;            // the display pool, NO_POOL before installation
    display_pass_state* current = nullptr;  // the one pass, null when none
    std::int32_t mode_word = 0;             // the pass mode the next pass is made with
    std::uint8_t open_pending = 0;          // an opened segment waits for its first content
    std::int32_t pending_status = 0;        // PENDING_CHORDS, PENDING_DASHES
    std::int32_t triangle_warning = 0;
    // The entity being displayed, with its class, subtype and pens.
    entity_tag entity = 0;
    std::int32_t class_code = 0;
    std::int32_t subtype = 0;
    display_pen current_pen = {1, 1, 0};
    display_pen saved_pen = {1, 1, 0};
};
constinit PassState pass;

// True for the pass modes that merge items into runs.
bool merging_mode(std::int32_t mode) {
    return mode == 3 || mode == 5 || mode == 6 || mode == 10 || mode > 15;
}

void* pool_alloc(std::int32_t bytes) {
    void* block = mem_alloc_in_pool(pass.pool, bytes);
    std::memset(block, 0, static_cast<std::size_t>(bytes));
    return block;
}

// A copy in the pass's pool; a count of 0 or less gives none.
template <typename T>
const T* pool_copy(const T* values, std::int32_t count) {
    if (count <= 0) return nullptr;
    const std::int32_t bytes = count * std::int32_t{sizeof(T)};
    void* copy = mem_alloc_in_pool(pass.pool, bytes);
    std::memcpy(copy, values, static_cast<std::size_t>(bytes));
    return static_cast<const T*>(copy);
}

void free_copy(const void* copy) {
    if (copy != nullptr) mem_free(const_cast<void*>(copy));
}

// The waiting open's copies go back to the pool; the pass no longer points at them.
void free_pending_copies(display_pass_state* state) {
    free_copy(state->tags);
    free_copy(state->geometry);
    free_copy(state->descriptors);
    state->tags = nullptr;
    state->geometry = nullptr;
    state->descriptors = nullptr;
    state->tag_count = state->geometry_count = state->descriptor_count = 0;
}

// The arrays of a segment as the kernel passes them.
struct kernel_segment {
    const std::int32_t* segment_type;
    const std::int32_t* tag_count;
    const std::int32_t* tags;
    const std::int32_t* geometry_count;
    const double* geometry;
    const std::int32_t* descriptor_count;
    const std::int32_t* descriptors;
};

// The segment becomes the pass's: an opened segment waits, copied, until something arrives inside
// it; for a put or a close the pass points at the kernel's own arrays for the call.
void segment_take(display_pass_state* state, const kernel_segment& segment, bool copy) {
    state->segment_type = *segment.segment_type;
    state->tag_count = *segment.tag_count;
    state->geometry_count = *segment.geometry_count;
    state->descriptor_count = *segment.descriptor_count;
    state->tags = copy ? pool_copy(segment.tags, *segment.tag_count) : segment.tags;
    state->geometry =
        copy ? pool_copy(segment.geometry, *segment.geometry_count) : segment.geometry;
    state->descriptors =
        copy ? pool_copy(segment.descriptors, *segment.descriptor_count) : segment.descriptors;
}

// The waiting open goes to the open routine (when one is installed); its copies are freed.
std::int32_t deliver_pending_open(display_pass_state* state) {
    pass.open_pending = 0;
    std::int32_t reply = 0;
    if (pass.open != nullptr) reply = pass.open(PHASE_OPEN, state->user_value, state);
    // The routine may have ended the pass (the error callback frees it).
    if (pass.current == state) free_pending_copies(state);
    return reply;
}

// The pass once a waiting open has been delivered; null when its reply (left in *reply) stops
// what brought it.
display_pass_state* pass_after_waiting_open(std::int32_t* reply) {
    *reply = 0;
    display_pass_state* state = current_display_state();
    if (pass.open_pending == 0) return state;
    *reply = deliver_pending_open(state);
    return *reply == 0 ? current_display_state() : nullptr;
}

// Host work inside a kernel call runs in the kernel-busy context and, with kernel timing on,
// under the display timer of the kernel timing. An error that unwinds out of the work leaves
// through the kernel-busy guard, which does the clean-up; only a normal return leaves here.
template <typename Work>
void kernel_output(Work&& work) {
    const std::int32_t busy = kernel_busy_enter();
    const bool timed = kernel_timing_mode_get() != 0;
    if (timed) kernel_timing_display_start();
    work();
    if (timed) kernel_timing_display_stop();
    kernel_busy_leave(busy);
}
}  // namespace

// ---- Pass state -------------------------------------------------------------------------------

display_pass_state* new_display_state(std::int32_t mode, const display_callback_record* record,
                                      std::int32_t user_value) {
    pass.mode_word = mode;
    display_pass_state* state = alloc_display_state(record, mode, user_value);
    pass.open_pending = 0;
    return state;
}

display_pass_state* alloc_display_state(const display_callback_record* record, std::int32_t mode,
                                        std::int32_t user_value) {
    if (pass.current != nullptr) free_display_state();
    if (pass.pool == NO_POOL)
        report_error(__FILE__, __LINE__,
                     "No display pool: the display callbacks have not been installed.");
    auto* state = static_cast<display_pass_state*>(pool_alloc(sizeof(display_pass_state)));
    if (record != nullptr) {
        for (int k = 0; k < 4; ++k) {
            state->hooks[k] = record->hooks[k];
            state->hook_modes[k] = record->modes[k];
        }
    }
    state->pool = pass.pool;
    state->user_value = user_value;
    state->merge_points = static_cast<double*>(pool_alloc(PASS_MERGE_POINTS * 8));
    state->merge_descriptors = static_cast<std::int32_t*>(pool_alloc(PASS_MERGE_DESCRIPTORS * 4));
    state->segment_lengths = static_cast<double*>(pool_alloc(PASS_SEGMENT_LENGTHS * 8));
    unit_factors_get(&state->unit_scale[0], &state->unit_scale[1]);
    state->merging = mode == 3 ? 1 : 0;
    state->merge_capacity = PASS_MERGE_POINTS;
    state->descriptor_capacity = PASS_MERGE_DESCRIPTORS;
    state->segment_length_capacity = PASS_SEGMENT_LENGTHS;
    state->hidden_line_style = PASS_HIDDEN_LINE_STYLE;
    state->pass_mode = mode;
    pass.current = state;
    return state;
}

display_pass_state* alloc_display_state_b(const display_callback_record* record, std::int32_t mode,
                                          std::int32_t user_value) {
    return alloc_display_state(record, mode, user_value);
}

display_pass_state* current_display_state() {
    if (pass.current == nullptr) return alloc_display_state(nullptr, pass.mode_word, 0);
    display_pass_state* state = pass.current;
    state->pass_mode = pass.mode_word;
    state->display_flag_1 = display_flag_get(1);
    state->display_flag_0 = display_flag_get(0);
    state->merging = merging_mode(pass.mode_word) ? 1 : 0;
    return state;
}

// An open still waiting refers to copies in the pool, so it goes with the pass.
void free_display_state() {
    // The pool is the pass's own; a failure to clear it is reported by the heap itself.
    if (pass.pool != NO_POOL) (void)mem_pool_clear(pass.pool);
    pass.current = nullptr;
    pass.open_pending = 0;
}

std::int32_t get_mode_word() {
    return pass.mode_word;
}
void get_mode_word_ref(std::int32_t* out) {
    *out = pass.mode_word;
}
void set_mode_word(std::int32_t value) {
    pass.mode_word = value;
}
void set_mode_word_ref(const std::int32_t* value) {
    pass.mode_word = *value;
}

// ---- Callbacks --------------------------------------------------------------------------------

void install_display_callbacks(display_callback open, display_callback close,
                               display_callback segment, display_error_routine error,
                               std::uint8_t option) {
    pass.open = open;
    pass.close = close;
    pass.segment = segment;
    pass.error = error;
    pass.option = option;
    if (pass.pool != NO_POOL)
        report_error(__FILE__, __LINE__, "The display callbacks are installed already.");
    mem_init(mem_error_report);
    pass.pool = mem_pool_new("display", DISPLAY_POOL_BLOCK);
    if (pass.pool < 0) {
        pass.pool = NO_POOL;
        report_error(__FILE__, __LINE__, "No memory for the display pool.");
    }
    kernel_output_entries_register(kernel_segment_open, kernel_segment_close, kernel_segment_put);
}

void forwarding_callbacks_install() {
    install_display_callbacks(forward_open, forward_close, forward_segment, display_error_callback,
                              0);
}

static std::int32_t forward(std::int32_t hook, std::int32_t phase, std::int32_t user_value,
                            display_pass_state* state) {
    if (state->hook_modes[hook] != 1 || state->hooks[hook] == nullptr) return 0;
    return state->hooks[hook](phase, user_value, state);
}
std::int32_t forward_open(std::int32_t phase, std::int32_t user_value, display_pass_state* state) {
    return forward(HOOK_BEGIN, phase, user_value, state);
}
std::int32_t forward_close(std::int32_t phase, std::int32_t user_value, display_pass_state* state) {
    return forward(HOOK_END, phase, user_value, state);
}
std::int32_t forward_segment(std::int32_t phase, std::int32_t user_value,
                             display_pass_state* state) {
    return forward(HOOK_ITEM, phase, user_value, state);
}

std::int32_t display_error_callback(std::int32_t a, std::int32_t b, std::int32_t c) {
    free_display_state();
    msg_printf("The display output was stopped.");
    msg_printf("  first value:  %d", a);
    msg_printf("  second value: %d", b);
    msg_printf("  third value:  %d", c);
    return DISPLAY_REPLY_STOP;
}

display_error_routine display_error_routine_get() {
    return pass.error;
}

// ---- Kernel output entries ----------------------------------------------------------------------

// An open or a put: a waiting open is delivered first; an open then waits itself, a put goes to
// the segment routine.
static void segment_arrives(const kernel_segment& segment, bool opening, std::int32_t* reply) {
    kernel_output([&] {
        display_pass_state* state = pass_after_waiting_open(reply);
        if (state == nullptr) return;
        segment_take(state, segment, opening);
        if (opening)
            pass.open_pending = 1;
        else if (pass.segment != nullptr)
            *reply = pass.segment(PHASE_ITEM, state->user_value, state);
    });
}

void kernel_segment_open(std::int32_t* segment_type, std::int32_t* tag_count, std::int32_t* tags,
                         std::int32_t* geometry_count, double* geometry,
                         std::int32_t* descriptor_count, std::int32_t* descriptors,
                         std::int32_t* reply) {
    segment_arrives(
        {segment_type, tag_count, tags, geometry_count, geometry, descriptor_count, descriptors},
        true, reply);
}

void kernel_segment_put(std::int32_t* segment_type, std::int32_t* tag_count, std::int32_t* tags,
                        std::int32_t* geometry_count, double* geometry,
                        std::int32_t* descriptor_count, std::int32_t* descriptors,
                        std::int32_t* reply) {
    segment_arrives(
        {segment_type, tag_count, tags, geometry_count, geometry, descriptor_count, descriptors},
        false, reply);
}

void kernel_segment_close(std::int32_t* segment_type, std::int32_t* tag_count, std::int32_t* tags,
                          std::int32_t* geometry_count, double* geometry,
                          std::int32_t* descriptor_count, std::int32_t* descriptors,
                          std::int32_t* reply) {
    kernel_output([&] {
        *reply = 0;
        display_pass_state* state = current_display_state();
        if (pass.open_pending != 0) {  // an empty segment is neither opened nor closed
            pass.open_pending = 0;
            free_pending_copies(state);
            return;
        }
        if (pass.close == nullptr) return;
        segment_take(state,
                     {segment_type, tag_count, tags, geometry_count, geometry, descriptor_count,
                      descriptors},
                     false);
        *reply = pass.close(PHASE_CLOSE, state->user_value, state);
    });
}

// ---- The entity being displayed ----------------------------------------------------------------

entity_tag display_current_entity() {
    return pass.entity;
}
std::int32_t display_current_class() {
    return pass.class_code;
}
std::int32_t display_current_subtype() {
    return pass.subtype;
}
void display_current_entity_set(entity_tag entity, std::int32_t class_code, std::int32_t subtype) {
    pass.entity = entity;
    pass.class_code = class_code;
    pass.subtype = subtype;
}
display_pen display_current_pen() {
    return pass.current_pen;
}
void display_current_pen_set(const display_pen& pen) {
    pass.current_pen = pen;
}
display_pen display_saved_pen() {
    return pass.saved_pen;
}
void display_saved_pen_set(const display_pen& pen) {
    pass.saved_pen = pen;
}

// ---- Pending status -----------------------------------------------------------------------------

void note_chord_approximation() {
    pass.pending_status |= PENDING_CHORDS;
}
void note_dash_approximation() {
    pass.pending_status |= PENDING_DASHES;
}
void pending_status_clear() {
    pass.pending_status = 0;
}
void pending_status_merge(std::int32_t* status_word) {
    *status_word = (*status_word & ~(PENDING_CHORDS | PENDING_DASHES)) | pass.pending_status;
    pass.pending_status = 0;
}

// ---- Facet check --------------------------------------------------------------------------------

std::int32_t segment_triangle_check(display_pass_state* state) {
    if (state->points == nullptr || state->point_count < 6) {
        pass.triangle_warning = 1;
        return 0;
    }
    double first[9], second[9];
    const std::int32_t half = state->point_count / 2;
    for (int k = 0; k < 9; ++k) {
        first[k] = state->points[k] * state->unit_scale[0];
        second[k] = state->points[3 * half + k];
    }
    std::int32_t result = 0;
    facet_write(first, second, &result);
    if (result < 0 || result > 1) {
        pass.triangle_warning = 1;
        return 0;
    }
    return result;
}

std::int32_t triangle_warning_get() {
    return pass.triangle_warning;
}
