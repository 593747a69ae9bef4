// Display-wide values of the view module and the display operations that run through the view
// slots: the module word, the closing of every slot bound to a key, the redisplay of the entities
// that belong to a bound entity with its frame record and display level, the hold on display
// updates, the boxes of the current view and of an entity under the working matrix, the working
// matrix of the display pipeline, the guarded display of one entity and the making of a view
// entity.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "access/accessors.h"
#include "access/entity_names.h"
#include "app/app.h"
#include "curves/curves.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_messages.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/coord_frames.h"
#include "runtime/counted.h"
#include "runtime/format.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "services/system/counted_string.h"

namespace {

// A session in this mode shows no display updates of its own.
constexpr std::int32_t SECONDARY_QUIET = 2;
// The display attribute that holds an entity's display level.
constexpr std::int32_t LEVEL_ATTRIBUTE = 7;
// An empty box: every minimum above every maximum.
constexpr double EMPTY_MIN = 1.0e10, EMPTY_MAX = -1.0e10;

// Activities told to the display's activity hooks.
constexpr std::int32_t ACTIVITY_REDISPLAY = 11, ACTIVITY_RENDER_LIST = 12, ACTIVITY_RENDER = 22;
// The key of the entities that belong to an entity bound to a view.
constexpr std::int32_t BOUND_ENTITIES_KEY = 464;
// The render batch of a redisplay: pass mode 7 with the first and third kernel forms.
constexpr std::int32_t RENDER_PASS_MODE = 7;
// The display attributes of the defaults that the redisplay applies to the binding, and the one
// whose low byte says whether the third pass stays off.
constexpr std::int32_t DEFAULT_D2 = 2, DEFAULT_D4 = 4, DEFAULT_D5 = 5, DEFAULT_D6 = 6;
// The centre of a box is the midpoint of its corners.
constexpr double BOX_CENTRE = 0.5;
// The stored-box mode in which the current view's box is the stored one.
constexpr std::int32_t BOX_MODE_STORED = 1;
// The scratch unit's name: a 4-byte and a 2-byte word and a terminating byte.
constexpr std::int32_t UNIT_NAME_BYTES = 7;

struct ViewModule {
    std::int32_t module_word = 0;
    std::int32_t bound_level = 0;  // of the bound entity while it is redisplayed, else 0
    std::uint8_t update_pending = 0;
    std::uint8_t update_hold = 0;
    std::int32_t box_flag = 0;  // the first argument of the pipeline's entity box
    // Only the translation elements 4, 8 and 12 of this matrix are written.
    double translation_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::uint8_t bound_frame_valid = 0;  // 1 while bound_frame holds a frame
    double bound_frame[BOUND_FRAME_DOUBLES] = {};
    std::int32_t box_mode = 0;          // BOX_MODE_STORED: the current view's box is stored_box
    double stored_box[6] = {};          // model lengths
    std::uint8_t display_flag = 0;      // read by the display pipeline
    std::int32_t render_words[3] = {};  // the first is the render status word
};
constinit ViewModule module;

// Initial data: the scratch unit's name template, the text shown before a redisplayed entity's
// name, and what names a view's list entity: the view's name (from the offset) and a suffix,
// with the integer the list starts with.
constexpr char UNIT_NAME_TEMPLATE[UNIT_NAME_BYTES] = {'V', 'W', 'B', 'N', 'D', 'L', '\0'};
constexpr char REDISPLAY_TEXT[] = "Redisplaying the views of";
constexpr std::int32_t VIEW_NAME_OFFSET = 0;
constexpr char VIEW_LIST_FORMAT[] = "%.132C%S";
constexpr char VIEW_LIST_SUFFIX[] = "_VIEWS";
constexpr std::int32_t VIEW_LIST_FIRST_INT = 1;

void update_run() {
    if (secondary_mode_get() != SECONDARY_QUIET) display_update_hook();
}

}  // namespace

std::int32_t view_module_word_get() {
    return module.module_word;
}
void view_module_word_set(const std::int32_t* value) {
    module.module_word = *value;
}

std::int32_t views_close_by_binding(const std::int32_t* binding) {
    for (;;) {
        std::int32_t slot = 0, status_word = 0;
        view_slot_of_binding_first(binding, &slot);
        if (slot == 0) return 0;
        view_slot_close(&slot, &status_word);
    }
}

std::int32_t bound_entity_display_level_get() {
    return module.bound_level;
}
void bound_entity_display_level_set(const std::uint32_t* tag) {
    module.bound_level = entity_display_attr_get(*tag, LEVEL_ATTRIBUTE);
}
void bound_entity_display_level_clear() {
    module.bound_level = 0;
}

void display_update_mark_pending() {
    module.update_pending = 1;
}
void display_update_mark_pending_b() {
    display_update_mark_pending();
}
void display_update_clear_pending() {
    module.update_pending = 0;
}
void display_update_request() {
    if (module.update_hold != 0) {
        module.update_pending = 1;
        return;
    }
    module.update_pending = 0;
    update_run();
}
void display_update_request_b() {
    display_update_request();
}
// The update step of an update run: the hold is the request that stays pending, and an update
// that is not held runs now (display_update_request does exactly that).
void view_table_update_step() {
    display_update_request();
}
void display_update_flush() {
    if (module.update_pending == 0) return;
    module.update_pending = 0;
    update_run();
}
void display_update_hold() {
    module.update_hold = 1;
}
void display_update_hold_b() {
    display_update_hold();
}
void display_update_release() {
    module.update_hold = 0;
    if (module.update_pending != 0) display_update_request();
}
void display_update_release_b() {
    display_update_release();
}
std::uint8_t display_update_pending_get() {
    return module.update_pending;
}

void entity_box_under_matrix(const std::uint32_t* tag, const void*, const double matrix[16],
                             double box[6]) {
    std::int32_t entity_class = 0, subtype = 0, status_word = 0;
    entity_class_subtype_get(tag, &entity_class, &subtype);
    entity_box_compute(module.box_flag, *tag, entity_class, subtype, matrix, box, &status_word);
}

std::int32_t entity_view_box_2d(const std::int32_t* flag, const std::uint32_t* tag,
                                const std::int32_t* entity_class, const std::int32_t* subtype,
                                double out[4], std::int32_t* status_out) {
    double working[16];
    view_working_matrix_get(working);
    double box[6] = {EMPTY_MIN, EMPTY_MIN, EMPTY_MIN, EMPTY_MAX, EMPTY_MAX, EMPTY_MAX};
    entity_box_compute(*flag, *tag, *entity_class, *subtype, working, box, status_out);
    if (*status_out == 0) return 0;
    out[0] = box[0];
    out[1] = box[1];
    out[2] = box[3];
    out[3] = box[4];
    return 0;
}

// A perspective slot's working matrix keeps its perspective and moves the translation in front
// of it (the translation matrix times the view matrix, both by rows); a parallel slot's is its
// matrix without translation.
std::int32_t view_working_matrix_set(const std::int32_t* slot) {
    double matrix[16], working[16];
    view_get_matrix(slot, matrix);
    std::int32_t full = 0;
    view_get_full_matrix_flag(slot, &full);
    if (full != 1) {
        matrix[3] = matrix[7] = matrix[11] = 0.0;
        view_working_matrix_store(matrix);
        return 0;
    }
    double* t = module.translation_matrix;
    t[3] = -matrix[3];
    t[7] = -matrix[7];
    t[11] = -matrix[11];
    mat4_product(matrix, t, working);
    view_working_matrix_store(working);
    return 0;
}

// ---- Redisplay of the entities that belong to a bound entity ------------------------------------

// The bound entity's entities written to the scratch unit and rendered with the display defaults
// it loads; its frame record is valid meanwhile when it has a stored box.
static void redisplay_through_unit(std::uint32_t tag, const char* name, std::int32_t count,
                                   const std::uint32_t* list, std::int32_t* unit) {
    status_text_with_entity_name(REDISPLAY_TEXT, tag);
    const std::int32_t no_ints = 0, no_doubles = 0, one = 1;
    paged_file_open(name, &no_ints, &no_doubles, unit);
    paged_file_write_words(unit, &one, &count);
    for (std::int32_t k = 0; k < count; ++k) {
        const auto word = static_cast<std::int32_t>(list[k]);
        paged_file_write_words(unit, &one, &word);
    }
    display_defaults_load(tag);
    bound_entity_display_level_set(&tag);
    const std::int32_t d4 = display_attr_default_get(DEFAULT_D4);
    const std::int32_t d5 = display_attr_default_get(DEFAULT_D5);
    const std::int32_t d6 = display_attr_default_get(DEFAULT_D6);
    const std::int32_t d2 = display_attr_default_get(DEFAULT_D2);
    bound_frame_update(box_attr_present(tag) != 0 ? 1 : 0, tag);
    bound_entity_render_list(*unit, d4, d5, d6, static_cast<std::uint8_t>(d2 & 0xff));
    bound_frame_update(0, tag);
    paged_file_discard(name);
    *unit = 0;
    bound_entity_display_level_clear();
    debug_point_hook();
}

void bound_entity_redisplay(std::uint32_t tag) {
    char name[UNIT_NAME_BYTES];
    std::memcpy(name, UNIT_NAME_TEMPLATE, UNIT_NAME_BYTES);
    activity_tag_hook(ACTIVITY_REDISPLAY, tag);
    const auto key = static_cast<std::int32_t>(tag);
    std::int32_t slot = 0;
    view_slot_of_binding(&key, &slot);
    if (slot == 0) return;
    display_defaults_save();
    std::int32_t kept_view = 0;
    view_get_current(&kept_view);
    std::int32_t unit = 0, count = 0;  // unit 0: no scratch unit is open
    std::uint32_t* list = nullptr;
    const bool finished = guard_cleanup([&] {
        view_set_current(&slot);
        collect_param_entities(tag, BOUND_ENTITIES_KEY, &count, &list);
        if (count != 0) redisplay_through_unit(tag, name, count, list, &unit);
        view_set_current(&kept_view);
        mem_free(std::exchange(list, nullptr));
        display_defaults_restore();
        activity_end_hook(ACTIVITY_REDISPLAY);
    });
    if (finished) return;
    view_set_current(&kept_view);
    mem_free(list);
    display_defaults_restore();
    bound_frame_update(0, tag);
    if (unit != 0) paged_file_close(&unit);
    error_reraise();
}

// The batch rendered in the current view through the matrix it records primitives under.
static void render_batch_in_view(std::int32_t view, std::int32_t binding, std::int32_t d4,
                                 std::int32_t d5, std::int32_t d6, std::uint8_t flag) {
    display_scratch_unit_open();
    primitive_store_forget();
    double matrix[16], transposed[16];
    view_get_matrix(&view, matrix);
    (void)mat4_transpose(matrix, transposed);
    view_matrix_for_recording(&view, transposed, matrix);
    display_transform_load(matrix);
    display_pass_a_set(1);
    display_pass_b_set(1);
    if (flag == 0) display_pass_c_set(1);
    activity_begin_hook(ACTIVITY_RENDER);
    const std::uint8_t pass_d = display_pass_d_get();
    const bool finished = guard_jump([&] {
        module.render_words[0] =
            render_batch_run(nullptr, 0, RENDER_PASS_MODE, 1, pass_d, 1, /*variant=*/0);
        activity_end_hook(ACTIVITY_RENDER);
        render_batch_clear();
        module.render_words[0] = 0;
        display_attrs_store(binding, 1, d4, d5, d6);
        primitive_store_free();
    });
    if (finished) return;
    render_batch_clear();
    primitive_store_free();
    activity_end_hook(ACTIVITY_RENDER_LIST);
    error_reraise();
}

void bound_entity_render_list(std::int32_t unit, std::int32_t d4, std::int32_t d5, std::int32_t d6,
                              std::uint8_t flag) {
    activity_begin_hook(ACTIVITY_RENDER_LIST);
    std::fill(std::begin(module.render_words), std::end(module.render_words), 0);
    std::int32_t view = 0, binding = 0;
    view_get_current(&view);
    view_get_current_binding(&binding);
    render_batch_reset();
    paged_file_rewind(&unit);  // back to the count word the redisplay wrote first
    const std::int32_t one = 1;
    std::int32_t count = 0;
    paged_file_read_words_at(&unit, &one, &count);
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t word = 0;
        paged_file_read_words(&unit, &one, &word);
        render_batch_add(static_cast<entity_tag>(word));
    }
    if (count > 0) render_batch_in_view(view, binding, d4, d5, d6, flag);
    activity_end_hook(ACTIVITY_RENDER_LIST);
}

// ---- The bound entity's frame record ------------------------------------------------------------

std::uint8_t bound_frame_valid_get() {
    return module.bound_frame_valid;
}
void bound_frame_update(std::uint8_t flag, std::uint32_t tag) {
    module.bound_frame_valid = flag != 0 ? bound_frame_compute(tag, module.bound_frame) : 0;
}
void bound_frame_copy(double out[BOUND_FRAME_DOUBLES]) {
    std::copy(std::begin(module.bound_frame), std::end(module.bound_frame), out);
}

// Centre from the stored box, size from the box mapped by the entity's frame, both in the model's
// lengths; the record is written only when the entity has a box.
std::uint8_t bound_frame_compute(std::uint32_t tag, double record[BOUND_FRAME_DOUBLES]) {
    // The box is looked at first: an entity without one need not have a frame either.
    double box[6];
    if (box_attr_get({tag, box}) == 0) return 0;
    const entity_tag entity = tag;
    double frame[ACCESSOR_FRAME_DOUBLES];
    (void)entity_frame_reals_get(&entity, frame);
    double factor = 1.0, inverse = 1.0;
    entity_unit_scale_get(tag, &factor, &inverse);
    double placed[6];
    (void)box_attr_get_placed({tag, placed});
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        record[axis] = BOX_CENTRE * (box[axis] + box[axis + 3]) * factor;
        record[12 + axis] = (placed[axis + 3] - placed[axis]) * factor;
    }
    std::copy(frame, frame + ACCESSOR_FRAME_DOUBLES, record + 3);
    return 1;
}

// ---- The current view's box ---------------------------------------------------------------------

void current_view_box_set(std::int32_t mode, const double box[6]) {
    module.box_mode = mode;
    std::copy(box, box + 6, module.stored_box);
}

// From the drawing record: half sizes L r9 / (r8 r4) and L r10 / (r8 r4) of its second part
// (doubles counted from 1). A record whose r8 r4 is 0 has no extent: the box is empty at the
// origin rather than infinite.
std::int32_t current_view_box(double out[6]) {
    const double length_factor = display_pipeline_state().length_factor;
    if (module.box_mode == BOX_MODE_STORED) {
        for (std::int32_t k = 0; k < 6; ++k) out[k] = module.stored_box[k] * length_factor;
        return 0;
    }
    std::uint8_t first[32];
    double second[14];
    drawing_record_init(first, second);
    const double r4 = second[3], r8 = second[7], r9 = second[8], r10 = second[9];
    const double scale = r8 * r4;
    if (scale == 0.0) {  // exact: only a zero divides badly
        std::fill(out, out + 6, 0.0);
        return 0;
    }
    const double a = length_factor * r9 / scale, b = length_factor * r10 / scale;
    const double box[6] = {-a, a, -b, b, -b, b};
    std::copy(box, box + 6, out);
    return 0;
}

// ---- Guarded display of one entity --------------------------------------------------------------

void display_entity_guarded(std::uint32_t entity, const std::int32_t* kind,
                            std::int32_t view_argument, const std::int32_t* mode,
                            std::int32_t* status_out) {
    const bool finished = guard_cleanup([&] {
        guarded_entry_hook();
        display_entity(entity, kind, view_argument, mode);
        *status_out = 0;
    });
    guarded_region_exit_hook();
    if (finished) return;
    if (last_error_code() != DISPLAY_INTERRUPTED) error_reraise();
    *status_out = 1;
    std::int32_t view = 0;
    view_get_current(&view);
    interrupted_view_set(&view);
    display_pipeline_state().last_interrupted = static_cast<std::int32_t>(entity);
    if (device_does_viewing() != 0) device_view_reset();
}

// ---- View entities ------------------------------------------------------------------------------

// The list entity's name: the view's name (as a counted text) followed by the module's suffix. A
// name longer than a counted text holds is cut to it.
static void view_list_name(const std::int32_t* name_length, const char* name, counted_string* out) {
    counted_string view_name{};
    view_name.length = std::clamp(*name_length, 0, COUNTED_STRING_CAPACITY);
    copy_bytes_offset(&view_name.length, name, &VIEW_NAME_OFFSET, view_name.text,
                      &VIEW_NAME_OFFSET);
    counted_string format{};
    format.length = static_cast<std::int32_t>(sizeof VIEW_LIST_FORMAT - 1);
    std::memcpy(format.text, VIEW_LIST_FORMAT, sizeof VIEW_LIST_FORMAT - 1);
    *out = counted_string{};
    format_printf(out, &format, &view_name, VIEW_LIST_SUFFIX);
}

std::int32_t view_entity_create(const std::int32_t* name_length, const char* name,
                                const std::int32_t* value_a, const double* value_b,
                                const double* value_c, const std::int32_t* value_d,
                                entity_tag* out) {
    view_entity_make(out);
    entity_name_set_ref(out, name, name_length);
    counted_string list_name{};
    view_list_name(name_length, name, &list_name);
    entity_tag list = 0;
    (void)list_entity_create(&list);
    view_entity_list_link(out, &list);
    entity_name_set_ref(&list, list_name.text, &list_name.length);
    list_entity_int_append(&list, &VIEW_LIST_FIRST_INT);
    view_entity_doubles_a_put(out, value_b);
    view_entity_int_a_put(out, value_a);
    view_entity_doubles_b_append(out, value_c);
    view_entity_int_b_put(out, value_d);
    apply_view_scale();
    view_entity_register(out);
    list_entity_display_defaults_set(&list);
    views_redraw_request();
    current_view_store();
    return 0;
}

std::int32_t view_entity_activate(const entity_tag* view, std::int32_t* slot_out) {
    apply_view_scale();
    view_entity_register(view);
    views_redraw_request();
    view_get_current(slot_out);
    return 0;
}

void display_flag_set(std::uint8_t value) {
    module.display_flag = value;
}
std::uint8_t view_display_flag_get() {
    return module.display_flag;
}
