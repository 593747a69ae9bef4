// View output to a graphics device that applies the viewing itself: the device view record
// (viewport, window, attribute set, rotation, translation, perspective and depth limits, eye
// distance and display style words) filled from a slot and sent to the device entries as keyword
// lists, and the buffer of device codes handed over in runs of one kind. The device entries are
// the run-time hooks, empty in this system. Nothing here acts in session mode 4.
#include <cassert>
#include <cmath>
#include <cstring>

#include "access/accessors.h"
#include "app/app.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/report.h"

namespace {

constexpr std::int32_t QUIET_SESSION = 4;
constexpr std::int32_t BUILT_IN_CODES = 1024;
constexpr std::int32_t LARGEST_GROWN = 65536;  // a heap buffer this large is flushed, not grown
// The eye distance is this over the length of row four: the eye's distance from the view plane.
constexpr double EYE_FACTOR = 1.0;

// Keywords of the device lists.
enum : std::int32_t {
    KW_END = 0,
    KW_DEFINITION = 1,  // viewport, window and attribute set follow
    KW_VIEWPORT = 3,
    KW_ATTRIBUTES = 4,
    KW_CURRENT = 5,
    KW_ROTATION = 6,
    KW_TRANSLATION = 7,
    KW_PERSPECTIVE = 8,
    KW_WINDOW = 9,
    KW_FRONT_FLAG = 10,
    KW_BACK_FLAG = 11,
    KW_FRONT_DISTANCE = 12,
    KW_BACK_DISTANCE = 13,
    KW_EYE = 14,
    KW_STYLE_1 = 15,
    KW_VALUE = 16,
    KW_STYLE_2 = 17,
    KW_STYLE_3 = 18,
};
// Keywords of the selection lists: the view item, whether an attribute block follows, the block.
enum : std::int32_t {
    SEL_VIEW = 3,
    SEL_HAS_BLOCK = 4,
    SEL_BLOCK = 5,
};

struct ViewDevice {
    device_view_record record = {};
    float eye[3] = {0.0f, 0.0f, 0.0f};  // the third is the eye distance
    std::int32_t view_item = 1;         // the device's items the entries address
    std::int32_t second_view_item = 2;
    std::int32_t window_item = 3;
    std::int32_t margin_item = 4;
    // The code buffer.
    std::int32_t count = 0;
    std::int32_t* items = nullptr;  // the built-in area or a pool-1 block
    std::int32_t built_in[BUILT_IN_CODES] = {};
    std::int32_t capacity = 0;
    std::int32_t kind = 0;
    std::int32_t requested = 0;
    std::int32_t active = 0;
    std::int32_t kind_parameter[2] = {0, 0};  // of kinds 5 and 6
};
constinit ViewDevice device;

bool quiet() {
    return get_session_mode() == QUIET_SESSION;
}

std::int32_t current_slot() {
    std::int32_t slot = 0;
    view_get_current(&slot);
    return slot;
}

void floats_of(const double* values, std::int32_t n, float* out) {
    for (std::int32_t k = 0; k < n; ++k) out[k] = static_cast<float>(values[k]);
}
// (x min, x max, y min, y max) as the device takes it: (x min, y min, x max, y max).
void corners_of(const double* box, float out[4]) {
    const double corners[4] = {box[0], box[2], box[1], box[3]};
    floats_of(corners, 4, out);
}

bool own_buffer() {
    return device.items != nullptr && device.items != device.built_in;
}

// The run of the current kind handed to its entry: the record {count, items} and the kind's words.
void codes_send(std::int32_t kind, std::int32_t count, const std::int32_t* items) {
    assert(kind >= 1 && kind <= 8 && "codes come from the eight kind routines");
    const device_code_run run = {count, items};
    const std::int32_t words[8][3] = {{4, 0, 0},
                                      {4, 1, 0},
                                      {3, 0, 0},
                                      {3, 1, 0},
                                      {8, device.kind_parameter[0], 0},
                                      {5, device.kind_parameter[1], 0},
                                      {0, 0, 0},
                                      {4, 0, 3}};
    if (kind == 7) {
        device_codes_hook_b(&run);
        return;
    }
    const std::int32_t* w = words[kind - 1];
    noop_hook_e(&run, &w[0], &w[1], &w[2]);
}

// A pool-1 block of n codes; null when the heap is out of memory (any other error unwinds).
std::int32_t* codes_allocate(std::int32_t n, std::int32_t* old_block) {
    std::int32_t* block = nullptr;
    const bool finished = guard_jump([&] {
        block = static_cast<std::int32_t*>(
            old_block == nullptr ? mem_alloc_pool1(4 * n) : mem_realloc_pool1(old_block, 4 * n));
    });
    if (finished) return block;
    if (last_error_code() != MEM_NO_MEMORY) error_reraise();
    return nullptr;
}

void depth_fill(std::int32_t slot) {
    device_view_record& r = device.record;
    std::int32_t full = 0, word_a = 0, word_b = 0;
    view_get_full_matrix_flag(&slot, &full);
    view_get_word_a(&slot, &word_a);
    view_get_word_b(&slot, &word_b);
    double param_a = 0.0, param_b = 0.0;
    view_get_mode_param_a(&slot, &param_a);
    view_get_mode_param_b(&slot, &param_b);
    r.perspective = full == 1 ? 1 : 0;
    r.front_flag = r.perspective != 0 || word_a != 0 ? 1 : 0;
    r.front_distance = r.front_flag != 0 ? param_a : 0.0;
    r.back_flag = word_b != 0 ? 1 : 0;
    r.back_distance = r.back_flag != 0 ? param_b : 0.0;
    if (r.perspective == 0) return;
    double row4[3];
    view_get_row4(&slot, row4);
    const double length = std::sqrt(row4[0] * row4[0] + row4[1] * row4[1] + row4[2] * row4[2]);
    device.eye[2] = static_cast<float>(EYE_FACTOR / length);
    const double eye = device.eye[2];
    if (eye < r.front_distance) r.front_distance = eye;
    std::int32_t answer = 0;
    double margin = 0.0;
    device_front_margin_query(&device.margin_item, &answer, &margin);
    if (answer == 1 && eye - r.front_distance < margin) r.front_distance = eye - margin;
}

void style_fill(std::int32_t slot) {
    device_view_record& r = device.record;
    const std::int32_t id = view_get_id_by_kind(&slot);
    std::int32_t mode = 0, style = 1, level = 1;
    view_get_mode(&slot, &mode);
    if (mode != 2) {
        style = slot_style_code_get(slot);
        slot_display_level_get(slot, &level);
        if (level == 2 && display_level_switch_get() == 0) level = 1;
    }
    if (style != 1 && style != 4 && style != 6)
        report_error(__FILE__, __LINE__, "display style %d of view slot %d", style, slot);
    const std::int32_t switch_a = display_switch_a_get(), switch_b = display_switch_b_get();
    if (style == 4 && switch_a == 0) style = 1;
    if (style == 6 && switch_b == 0) style = 1;
    r.style_1 = level == 1 ? 2 : 1;
    std::int32_t second = 0, first = 4;
    if (id != 0) {
        const auto tag = static_cast<entity_tag>(id);
        entity_int_pair_get(&tag, &second, &first);
    }
    r.style_2 =
        style == 1 && second == 1 && switch_a != 0 ? 1 : (style != 1 && second == 2 ? 2 : 0);
    if (style == 6) {
        r.style_3 = 3;
        return;
    }
    std::int32_t bound_level = 0, status_word = 0, a = 0, b = 0;
    if (id != 0) {
        const auto tag = static_cast<entity_tag>(id);
        display_attrs_get_ref(&tag, &status_word, &a, &b, &bound_level);
    }
    // Levels above 3 are shown as level 3.
    r.style_3 = bound_level <= 1 ? 0 : (bound_level == 2 ? 1 : 2);
}

}  // namespace

void device_view_viewport_fill(const std::int32_t* slot) {
    if (quiet()) return;
    double viewport[4];
    slot_device_viewport_get(*slot, viewport);
    std::int32_t fitted = 0;
    view_display_state_current_out(&fitted);
    if (fitted == 1 && *slot == current_slot()) {
        double rectangle[4], scale = 0.0, offset[2];
        view_fit_compute(*slot, viewport, rectangle, &scale, offset);
        std::memcpy(viewport, rectangle, sizeof viewport);
    }
    corners_of(viewport, device.record.viewport);
}

void device_view_window_fill(const std::int32_t* slot) {
    if (quiet()) return;
    double window[4];
    view_get_window(slot, window);
    corners_of(window, device.record.window);
}

void device_view_attributes_fill(const std::int32_t* slot) {
    if (quiet()) return;
    slot_device_attributes_get(*slot, &device.record.attribute_word, device.record.attribute_set);
}

void device_view_rotation_fill(const std::int32_t* slot) {
    if (quiet()) return;
    double rotation[9];
    view_get_rotation(slot, rotation);
    floats_of(rotation, 9, device.record.rotation);
}

void device_view_translation_fill(const std::int32_t* slot) {
    if (quiet()) return;
    double translation[3];
    view_get_translation(slot, translation);
    floats_of(translation, 3, device.record.translation);
}

void device_view_depth_fill(const std::int32_t* slot) {
    if (!quiet()) depth_fill(*slot);
}

void device_view_style_fill(const std::int32_t* slot) {
    if (!quiet()) style_fill(*slot);
}

void device_view_record_get(device_view_record* out, float eye_out[3]) {
    *out = device.record;
    std::memcpy(eye_out, device.eye, sizeof device.eye);
}

// The entries every view geometry send carries: rotation, translation, perspective, front and
// back limits and the eye record (8 entries).
constexpr std::int32_t GEOMETRY_ENTRIES = 8;
static void geometry_entries(device_keyword* out) {
    const device_view_record& r = device.record;
    const device_keyword entries[GEOMETRY_ENTRIES] = {{KW_ROTATION, r.rotation},
                                                      {KW_TRANSLATION, r.translation},
                                                      {KW_PERSPECTIVE, &r.perspective},
                                                      {KW_FRONT_FLAG, &r.front_flag},
                                                      {KW_FRONT_DISTANCE, &r.front_distance},
                                                      {KW_BACK_FLAG, &r.back_flag},
                                                      {KW_BACK_DISTANCE, &r.back_distance},
                                                      {KW_EYE, device.eye}};
    std::memcpy(out, entries, sizeof entries);
}
// The style words (3 entries).
constexpr std::int32_t STYLE_ENTRIES = 3;
static void style_entries(device_keyword* out) {
    const device_view_record& r = device.record;
    const device_keyword entries[STYLE_ENTRIES] = {
        {KW_STYLE_2, &r.style_2}, {KW_STYLE_3, &r.style_3}, {KW_STYLE_1, &r.style_1}};
    std::memcpy(out, entries, sizeof entries);
}
// The fills of a send: the viewport when asked, then window, attributes (when asked), rotation,
// translation and depth, and the style words (when asked).
static void fills(const std::int32_t* slot, bool viewport, bool attributes, bool style) {
    device.record.slot = *slot;
    if (viewport) device_view_viewport_fill(slot);
    device_view_window_fill(slot);
    if (attributes) device_view_attributes_fill(slot);
    device_view_rotation_fill(slot);
    device_view_translation_fill(slot);
    device_view_depth_fill(slot);
    if (style) device_view_style_fill(slot);
}

void device_view_define(std::int32_t slot) {
    if (quiet()) return;
    fills(&slot, true, true, true);
    std::int32_t fitted = 0;
    view_display_state_current_out(&fitted);
    const std::int32_t current = fitted == 1 ? (slot == current_slot() ? 1 : 0) : 1;
    const device_view_record& r = device.record;
    device_keyword list[3 + GEOMETRY_ENTRIES + STYLE_ENTRIES + 2] = {
        {KW_DEFINITION, r.viewport}, {0, r.window}, {0, r.attribute_set}};
    geometry_entries(list + 3);
    style_entries(list + 3 + GEOMETRY_ENTRIES);
    list[3 + GEOMETRY_ENTRIES + STYLE_ENTRIES] = {KW_CURRENT, &current};
    list[3 + GEOMETRY_ENTRIES + STYLE_ENTRIES + 1] = {KW_END, nullptr};
    device_view_define_hook(&slot, list);
    view_status_establish(&slot);
}
void device_view_define_ref(const std::int32_t* slot) {
    device_view_define(*slot);
}

void device_view_update(const std::int32_t* slot) {
    if (quiet()) return;
    fills(slot, false, true, true);
    const device_view_record& r = device.record;
    device_keyword list[2 + GEOMETRY_ENTRIES + STYLE_ENTRIES + 1] = {
        {KW_WINDOW, r.window}, {KW_ATTRIBUTES, r.attribute_set}};
    geometry_entries(list + 2);
    style_entries(list + 2 + GEOMETRY_ENTRIES);
    list[2 + GEOMETRY_ENTRIES + STYLE_ENTRIES] = {KW_END, nullptr};
    noop_hook_c(&device.view_item, list);
}

void device_view_geometry_update(const std::int32_t* slot) {
    if (quiet()) return;
    fills(slot, false, false, false);
    device_keyword list[1 + GEOMETRY_ENTRIES + 1] = {{KW_WINDOW, device.record.window}};
    geometry_entries(list + 1);
    list[1 + GEOMETRY_ENTRIES] = {KW_END, nullptr};
    noop_hook_c(&device.view_item, list);
}

void device_view_geometry_viewport_update(std::int32_t slot) {
    if (quiet()) return;
    fills(&slot, true, false, false);
    device_keyword list[2 + GEOMETRY_ENTRIES + 1] = {{KW_VIEWPORT, device.record.viewport},
                                                     {KW_WINDOW, device.record.window}};
    geometry_entries(list + 2);
    list[2 + GEOMETRY_ENTRIES] = {KW_END, nullptr};
    noop_hook_c(&device.view_item, list);
}

// A send of one entry of the record to the view item.
static void send_one(const std::int32_t* slot, std::int32_t keyword, const void* value) {
    device.record.slot = *slot;
    const device_keyword list[] = {{keyword, value}, {KW_END, nullptr}};
    noop_hook_c(&device.view_item, list);
}

void device_view_window_update(const std::int32_t* slot) {
    if (quiet()) return;
    device_view_window_fill(slot);
    send_one(slot, KW_WINDOW, device.record.window);
}

void device_view_attributes_update(const std::int32_t* slot) {
    if (quiet()) return;
    device_view_attributes_fill(slot);
    send_one(slot, KW_ATTRIBUTES, device.record.attribute_set);
    display_update_mark_pending();
}

void device_view_viewport_set(std::int32_t slot, const double viewport[4]) {
    if (quiet()) return;
    corners_of(viewport, device.record.viewport);
    send_one(&slot, KW_VIEWPORT, device.record.viewport);
}
void device_view_viewport_set_ref(const std::int32_t* slot, const double viewport[4]) {
    device_view_viewport_set(*slot, viewport);
}

void device_view_current_set(std::int32_t slot, std::int32_t status_word) {
    if (quiet()) return;
    const std::int32_t current = status_word == 1 ? 1 : 0;
    send_one(&slot, KW_CURRENT, &current);
}
void device_view_current_set_ref(const std::int32_t* slot, const std::int32_t* status_word) {
    device_view_current_set(*slot, *status_word);
}

void device_view_style_update(std::int32_t slot) {
    if (quiet()) return;
    device.record.slot = slot;
    device_view_style_fill(&slot);
    device_keyword list[STYLE_ENTRIES + 1];
    style_entries(list);
    list[STYLE_ENTRIES] = {KW_END, nullptr};
    noop_hook_c(&device.view_item, list);
}
void device_view_style_update_ref(const std::int32_t* slot) {
    device_view_style_update(*slot);
}

void device_view_value_set(const std::int32_t* slot, const std::int32_t* value) {
    if (!quiet()) send_one(slot, KW_VALUE, value);
}

// ---- Selection of views and windows on the device ----------------------------------------------

// The slot becomes the device's slot and the slot last sent.
static void select_slot(std::int32_t slot) {
    device.record.device_slot = slot;
    device.record.slot = slot;
}

// The view item, and the slot's own attribute block when it has one: a block follows (1) or not,
// and the block. `list` has room for four entries.
static void view_with_block(std::int32_t slot, std::int32_t block[VIEW_ATTR_BLOCK_WORDS],
                            device_keyword* list) {
    static constexpr std::int32_t with_block = 1;
    std::int32_t own = 0;
    view_get_attr_flag(&slot, &own);
    list[0] = {SEL_VIEW, &device.view_item};
    if (own == 0) {
        list[1] = {KW_END, nullptr};
        return;
    }
    view_get_attr_block_flagged(&slot, block);
    list[1] = {SEL_HAS_BLOCK, &with_block};
    list[2] = {SEL_BLOCK, block};
    list[3] = {KW_END, nullptr};
}

void device_view_select(std::int32_t slot, std::int32_t) {
    if (quiet()) return;
    select_slot(slot);
    std::int32_t block[VIEW_ATTR_BLOCK_WORDS];
    device_keyword list[4];
    view_with_block(slot, block, list);
    device_view_select_hook(&slot, list);
}
void device_view_select_ref(const std::int32_t* slot, const std::int32_t* second) {
    device_view_select(*slot, *second);
}

void device_window_select(std::int32_t slot) {
    if (quiet()) return;
    select_slot(slot);
    device_window_select_hook(&device.window_item);
}
void device_window_select_ref(const std::int32_t* slot) {
    device_window_select(*slot);
}

void device_window_attributes_select(std::int32_t slot) {
    if (quiet()) return;
    select_slot(slot);
    std::int32_t block[VIEW_ATTR_BLOCK_WORDS];
    device_keyword list[4];
    view_with_block(slot, block, list);
    if (list[1].keyword == KW_END) {  // no block of its own: the window's block is cleared
        static constexpr std::int32_t no_block = 0;
        list[0] = {SEL_HAS_BLOCK, &no_block};
        list[1] = {SEL_VIEW, &device.view_item};
        list[2] = {KW_END, nullptr};
    }
    device_window_set_hook(&device.window_item, list);
}

void device_window_select_second(const std::int32_t* slot) {
    if (quiet()) return;
    select_slot(*slot);
    const device_keyword list[] = {{SEL_VIEW, &device.second_view_item}, {KW_END, nullptr}};
    device_window_set_hook(&device.window_item, list);
    device_view_flush_hook(&device.view_item);
}

void device_window_reselect(const std::int32_t* slot) {
    if (quiet()) return;
    select_slot(*slot);
    device_window_select_hook(&device.window_item);
    device_view_flush_hook(&device.view_item);
}

// ---- The code buffer
// ------------------------------------------------------------------------------

void device_codes_begin(const std::int32_t* size) {
    if (quiet()) return;
    if (device.active != 0) device_codes_end();
    device.items = device.built_in;
    device.capacity = BUILT_IN_CODES;
    if (*size != -1 && *size > BUILT_IN_CODES) {
        std::int32_t* block = codes_allocate(*size, nullptr);
        if (block != nullptr) {
            device.items = block;
            device.capacity = *size;
        }
    }
    device.count = 0;
    device.active = 1;
    device.requested = *size;
}

void device_codes_end() {
    if (quiet() || device.active == 0) return;
    device_codes_flush();
    if (own_buffer()) mem_free(device.items);
    device.items = nullptr;
    device.active = 0;
}

void device_codes_flush() {
    if (quiet() || device.count <= 0) return;
    codes_send(device.kind, device.count, device.items);
    device.count = 0;
}

void device_codes_add(std::int32_t kind, std::int32_t value) {
    if (quiet()) return;
    if (device.active == 0) {  // no buffer begun: the code goes at once
        codes_send(kind, 1, &value);
        return;
    }
    if (kind != device.kind) {
        device_codes_flush();
        device.kind = kind;
    }
    if (device.count == device.capacity) {
        const std::int32_t grown = 4 * device.capacity;
        std::int32_t* block = nullptr;
        if (!own_buffer()) {
            block = codes_allocate(grown, nullptr);
            if (block != nullptr) std::memcpy(block, device.items, 4 * std::size_t(device.count));
        } else if (device.capacity < LARGEST_GROWN) {
            block = codes_allocate(grown, device.items);
        }
        if (block == nullptr) {
            device_codes_flush();  // no room to grow: hand over what is held and start again
        } else {
            device.items = block;
            device.capacity = grown;
        }
    }
    device.items[device.count++] = value;
}

void device_codes_buffer_get(std::int32_t* count_out, std::int32_t* capacity_out,
                             std::int32_t* kind_out) {
    *count_out = device.count;
    *capacity_out = device.capacity;
    *kind_out = device.kind;
}

// A code of a kind: into the buffer while one is active, else handed over at once as a run of one.
static void device_code(std::int32_t kind, const std::int32_t* value) {
    if (quiet()) return;
    if (device.active != 0) {
        device_codes_add(kind, *value);
        return;
    }
    codes_send(kind, 1, value);
}
// Kinds 5 and 6 carry a parameter; a new one ends the run held before it.
static void device_code_with_parameter(std::int32_t kind, const std::int32_t* value,
                                       const std::int32_t* parameter) {
    if (quiet()) return;
    std::int32_t& stored = device.kind_parameter[kind - 5];
    if (*parameter != stored) {
        device_codes_flush();
        stored = *parameter;
    }
    device_code(kind, value);
}

void device_code_kind1(const std::int32_t* value) {
    device_code(1, value);
}
void device_code_kind2(const std::int32_t* value) {
    device_code(2, value);
}
void device_code_kind3(const std::int32_t* value) {
    device_code(3, value);
}
void device_code_kind4(const std::int32_t* value) {
    device_code(4, value);
}
void device_code_kind5(const std::int32_t* value, const std::int32_t* parameter) {
    device_code_with_parameter(5, value, parameter);
}
void device_code_kind6(const std::int32_t* value, const std::int32_t* parameter) {
    device_code_with_parameter(6, value, parameter);
}
void device_code_kind7(const std::int32_t* value) {
    device_code(7, value);
}
void device_code_kind8(const std::int32_t* value) {
    device_code(8, value);
}
