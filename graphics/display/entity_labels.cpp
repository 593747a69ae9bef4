// Entity labels: the label options, view and class mask, the host's four label callbacks, the
// label of an entity and the highlight of labelled entities and their kernel items.
#include "graphics/display/entity_labels.h"

#include <algorithm>

#include "access/entity_names.h"
#include "entitydb/entity_classes.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/device.h"
#include "graphics/display/device_requests.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/display_records.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/later_services.h"
#include "graphics/display/pick_lists.h"
#include "graphics/display/primitive.h"
#include "graphics/display/projection.h"
#include "graphics/display/viewing.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "services/kernel/kernel.h"
#include "runtime/heap.h"

namespace {

// State shared by every function here: the setters write it, and label_data_get and the highlight
// functions read it. It starts zeroed, so labels can only be on once an options word with
// LABELS_ON is stored, and with an all-zero class mask label_class_allowed refuses each class
// until its bit is set.
constinit struct {
    std::int32_t options = 0;
    // Compared with a view binding, not with a slot number.
    std::int32_t view = 0;
    std::int32_t class_mask[LABEL_CLASS_MASK_WORDS] = {};
    label_callbacks callbacks = {};
    // Stays 1 once label_highlight_entity has drawn a label, until label_drawn_clear resets it.
    // Labels drawn through label_draw leave it alone.
    std::int32_t drawn = 0;
} labels;

// Kernel item modes of the highlight: items of the first list, of the second list or a record.
constexpr std::int32_t LABEL_ITEMS_FIRST_MODE = 3;
constexpr std::int32_t LABEL_ITEMS_SECOND_MODE = 2;
constexpr std::int32_t LABEL_ITEMS_FIRST_KIND = 1;
// The highlight flag handed to the device, and the mode that highlights both sides.
constexpr std::int32_t LABEL_HIGHLIGHT_FLAG = 1;
constexpr std::int32_t LABEL_TWO_SIDED_MODE = 2;
// An entity whose second property is this is never labelled.
constexpr std::int32_t LABEL_SECOND_PROPERTY_EXCLUDED = 1;

bool labels_on() {
    return (labels.options & LABELS_ON) != 0;
}

std::int32_t label_current_binding() {
    std::int32_t binding = 0;
    view_get_current_binding(&binding);
    return binding;
}

// The slot keys the display records, whereas the binding above is what gets compared with the
// label view; the two values are not interchangeable.
std::int32_t label_current_slot() {
    std::int32_t slot = 0;
    view_get_current(&slot);
    return slot;
}

// The entity may be labelled: its second property is not the excluded one and the class mask
// has the bit of its class.
bool label_class_allowed(entity_tag entity) {
    std::int32_t class_code = 0, subtype = 0;
    entity_type_subtype(&entity, &class_code, &subtype);
    // The range test must come before the mask lookup, since the class code indexes the array.
    // Class 40, for example, reads word 1, bit 8.
    if (class_code < 0 || class_code >= LABEL_CLASS_MASK_WORDS * 32) return false;
    if (((labels.class_mask[class_code / 32] >> (class_code % 32)) & 1) == 0) return false;
    // Only entities of a class that carries properties have a second property.
    if ((entity_type_flag_word(class_code) & TYPE_FLAG_PROPERTY_CLASS) == 0) return true;
    entity_properties properties{};
    (void)entity_read_properties(entity, 0, &properties);
    return properties.second_value != LABEL_SECOND_PROPERTY_EXCLUDED;
}

// The entity's kernel items of the list the kind chooses, highlighted one by one.
void label_highlight_kernel_items(entity_tag entity, std::int32_t kind) {
    std::int32_t count = 0;
    std::int32_t* items = nullptr;
    // Kind 1 takes the first list with mode 3; any other kind takes the second list with mode 2,
    // which label_highlight_entity also treats as two-sided.
    std::int32_t mode = LABEL_ITEMS_SECOND_MODE;
    if (kind == LABEL_ITEMS_FIRST_KIND) {
        get_entity_items_list(entity, &count, &items);
        mode = LABEL_ITEMS_FIRST_MODE;
    } else {
        get_entity_items_list_b(entity, &count, &items);
    }
    for (std::int32_t k = 0; k < count; ++k)
        label_highlight_entity(static_cast<entity_tag>(items[k]), mode, 0, 1, 0);
    // The list is released here, so the item tags must not be used after the loop.
    if (items != nullptr) mem_free(items);
}

// The records of the second entity collection, run by run of one owning entity.
void label_highlight_collection(std::int32_t kind) {
    entity_collection_view records{};
    entity_collection_b_get(&records);
    entity_tag owner = 0;
    for (std::int32_t k = 0; k < records.count; ++k) {
        const entity_tag record = records.entities[k];
        // Without a definitions array, each record serves as its own definition when its owner is
        // looked up.
        const entity_tag definition =
            records.definitions != nullptr ? records.definitions[k] : record;
        const entity_tag record_owner = find_definition_any(definition);
        // A change of owner closes the open run before the next one starts. Owners A, A, B give
        // begin A, end A, begin B, end B, so the begin and end hooks stay paired.
        if (record_owner != owner && owner != 0) {
            primitive_hook_entity_end_call(owner);
            owner = 0;
        }
        // The whole walk ends at the first record that has no owner or whose owner may not be
        // labelled. By then a run of a different owner has been closed and owner is 0, so the end
        // call after the loop is not made a second time.
        if (record_owner == 0 || !label_class_allowed(record_owner)) break;
        if (owner == 0) {
            owner = record_owner;
            primitive_hook_entity_begin_call(owner);
        }
        // Any nonzero kind goes through the record's kernel items here, while
        // label_highlight_kernel_items singles out kind 1 alone.
        if (kind != 0) {
            std::int32_t count = 0;
            std::int32_t* items = nullptr;
            entity_kernel_items(record, kernel_entity_items_c, &count, &items);
            for (std::int32_t i = 0; i < count; ++i)
                label_highlight_entity(static_cast<entity_tag>(items[i]), LABEL_ITEMS_FIRST_MODE, 0,
                                       1, 0);
            if (items != nullptr) mem_free(items);
        } else {
            label_highlight_entity(record, LABEL_ITEMS_SECOND_MODE, 0, 1, 0);
        }
    }
    // The last run has no following record to close it, so it is closed here.
    if (owner != 0) primitive_hook_entity_end_call(owner);
}

}  // namespace

// ---- Options and callbacks
// ------------------------------------------------------------------------

void label_options_set(std::int32_t options) {
    labels.options = options;
}
std::int32_t label_options_get() {
    return labels.options;
}
void label_view_set(std::int32_t binding) {
    labels.view = binding;
}
std::int32_t label_view_get() {
    return labels.view;
}
// Replaces the whole mask, including bits added by label_class_allow. The caller's array must hold
// LABEL_CLASS_MASK_WORDS words.
void label_class_mask_set(const std::int32_t mask[LABEL_CLASS_MASK_WORDS]) {
    std::copy(mask, mask + LABEL_CLASS_MASK_WORDS, labels.class_mask);
}
void label_class_allow(std::int32_t class_code) {
    if (class_code < 0 || class_code >= LABEL_CLASS_MASK_WORDS * 32) return;
    // The shift is done on an unsigned 1 so that bit 31, needed for class 31, does not overflow a
    // signed integer.
    labels.class_mask[class_code / 32] |= static_cast<std::int32_t>(1u << (class_code % 32));
}

// All four callbacks are replaced together. A null member is allowed: each call below tests its
// pointer and falls back to a fixed result or does nothing.
void label_callbacks_set(const label_callbacks& callbacks) {
    labels.callbacks = callbacks;
}
void label_callback_a_call(void* pointer) {
    if (labels.callbacks.a != nullptr) labels.callbacks.a(pointer);
}
std::int64_t label_callback_c_call(std::int32_t a, std::int32_t b, std::int32_t c) {
    return labels.callbacks.c != nullptr ? labels.callbacks.c(a, b, c) : 0;
}
// With no callback the answer comes from the mode alone: 1 for mode 1, otherwise 0. With one, the
// entity is passed twice and the mode is reduced to that same 1 or 0.
std::int32_t label_callback_d_call(const entity_tag* entity, const std::int32_t* mode) {
    if (labels.callbacks.d == nullptr) return *mode == 1 ? 1 : 0;
    return labels.callbacks.d(*entity, *entity, *mode == 1 ? 1 : 0);
}
std::int32_t label_callback_d_call_b(std::int32_t a, std::int32_t b) {
    if (labels.callbacks.d == nullptr) return 0;
    return labels.callbacks.d(static_cast<entity_tag>(a), static_cast<entity_tag>(b), 0);
}
void label_text_draw(const char* name, std::int32_t length, const double* point,
                     std::int32_t* drawn) {
    *drawn = 0;
    // The same point is passed as both the first and the fourth argument. Since drawn is cleared
    // beforehand, a missing callback reports that nothing was drawn.
    if (labels.callbacks.b != nullptr) labels.callbacks.b(point, name, length, point, drawn);
}

// ---- Labels -------------------------------------------------------------------------------------

std::uint8_t label_data_get(entity_tag entity, char* name, std::int32_t* length, double point[3]) {
    *length = 0;
    // Only the return value tells whether the label is usable: later tests can still fail after
    // name, length or point has been filled in.
    if (!labels_on()) return 0;
    const bool instance = is_proxy_handle(entity) != 0;
    if (instance && instance_name_query(&entity) == 0) return 0;
    // The name is read whole into a buffer of the reader's size and cut to what a label shows.
    char whole[ENTITY_NAME_READ_LIMIT + 1] = {};
    std::int32_t whole_length = 0, found = 0;
    entity_name_get(entity, whole, &whole_length, &found);
    if (found == 0 || whole_length <= 0) return 0;
    *length = std::min({whole_length, ENTITY_NAME_READ_LIMIT, LABEL_NAME_MAX});
    // The caller's buffer needs LABEL_NAME_MAX + 1 characters, because a name cut to the limit is
    // still followed by a terminating zero.
    std::copy(whole, whole + *length, name);
    name[*length] = '\0';
    std::int32_t view = 0;
    // An instance is tested against the current view even when the option is off; other entities
    // then use the view stored for their own label.
    if ((labels.options & LABELS_IN_CURRENT_VIEW) != 0 || instance) {
        view = label_current_binding();
    } else {
        view = static_cast<std::int32_t>(name_label_view_get(entity));
        // An entity with no label view is refused here, otherwise its 0 would match a label view
        // that is itself 0.
        if (view == 0) return 0;
    }
    if (view != labels.view) return 0;
    std::int32_t has_point = 0;
    name_label_point_get(entity, point, &has_point);
    if (has_point == 0) return 0;
    double window[3];
    std::int32_t inside = 0;
    (void)display_project_point(point, window, &inside);
    return inside != 0 ? 1 : 0;
}

void label_draw(entity_tag entity, double window_point[3], std::int32_t* found) {
    char name[LABEL_NAME_MAX + 1];
    std::int32_t length = 0;
    double point[3];
    if (label_data_get(entity, name, &length, point) == 0) return;
    std::int32_t drawn = 0;
    label_text_draw(name, length, point, &drawn);
    // The label is drawn even if found was already set, but the window point is then left as it
    // was. Over a series of calls sharing both variables, the first drawn label supplies the
    // point.
    if (drawn == 0 || *found != 0) return;
    *found = 1;
    // Projects again to give the caller the window position. The inside result is not needed, as
    // label_data_get has already required it.
    std::int32_t inside = 0;
    (void)display_project_point(point, window_point, &inside);
}

void label_draw_ref(const entity_tag* entity, double window_point[3], std::int32_t* flag) {
    std::int32_t found = *flag == 1 ? 1 : 0;
    const std::int32_t before = found;
    label_draw(*entity, window_point, &found);
    // The flag only ever goes from 0 to 1. A value other than 0 or 1 is kept, although the label
    // may still be drawn and the window point written.
    if (found != 0 && before == 0 && *flag == 0) *flag = 1;
}

std::int32_t label_drawn_get() {
    return labels.drawn;
}
void label_drawn_clear() {
    labels.drawn = 0;
}

// ---- Highlight ----------------------------------------------------------------------------------

void label_highlight_items(std::int32_t kind, std::int32_t flag, const entity_tag* entities,
                           std::int32_t count) {
    // Highlighting goes ahead only while the device does not report itself open, the no-drawing
    // state is nonzero and labels are on.
    if (device_is_open() == 1 || display_no_drawing_get() == 0 || !labels_on()) return;
    if ((labels.options & LABELS_IN_CURRENT_VIEW) != 0 && label_current_binding() != labels.view)
        return;
    // The current entity, class and subtype are saved before the hooks and label drawing run, and
    // put back together at the end.
    const entity_tag saved_entity = display_current_entity();
    const std::int32_t saved_class = display_current_class();
    const std::int32_t saved_subtype = display_current_subtype();
    for (std::int32_t k = 0; k < count; ++k) {
        const entity_tag entity = entities[k];
        if (!label_class_allowed(entity)) continue;
        primitive_hook_entity_begin_call(entity);
        label_highlight_entity(entity, 0, 0, 1, 0);
        label_highlight_kernel_items(entity, kind);
        primitive_hook_entity_end_call(entity);
    }
    // The second collection is added only when the caller passes flag 0.
    if (entity_collection_b_exists() != 0 && flag == 0) label_highlight_collection(kind);
    display_current_entity_set(saved_entity, saved_class, saved_subtype);
}

void label_highlight_entity(entity_tag entity, std::int32_t mode, std::int32_t keep,
                            std::int32_t force, std::int32_t record) {
    char name[LABEL_NAME_MAX + 1];
    std::int32_t length = 0;
    double point[3];
    // A nonzero keep without force skips the label, as does an entity with no usable label. Both
    // cases leave only the record handling of label_highlight_finish.
    if ((keep != 0 && force == 0) || label_data_get(entity, name, &length, point) == 0) {
        label_highlight_finish(entity, mode, keep, record);
        return;
    }
    const display_pen saved = display_saved_pen();
    std::int32_t drawn = 0;
    if (mode == 0) {
        // The highlight is cleared: the label alone is drawn.
        pen_cache_set(saved.colour, saved.style, saved.width);
        label_text_draw(name, length, point, &drawn);
        if (drawn != 0) labels.drawn = 1;
        return;
    }
    primitive_entity_begin(entity);
    const std::int32_t slot = label_current_slot();
    display_record found{};
    std::int32_t value = 0;
    const std::int32_t two_sided = mode == LABEL_TWO_SIDED_MODE ? 1 : 0;
    // An existing record for this entity in the slot supplies its value again, and the device mode
    // is set from it only when keep is nonzero. Without a record the value is queried from the
    // device.
    if (display_record_find(slot, entity, &found) != 0) {
        value = found.value;
        if (keep != 0) device_mode_set(value, LABEL_HIGHLIGHT_FLAG, two_sided);
    } else {
        device_mode_query(LABEL_HIGHLIGHT_FLAG, two_sided, &value);
    }
    // The record is opened before the text is drawn and then either committed with the label point
    // or removed, so no path leaves it open without a label.
    display_record_begin(entity, value);
    pen_cache_set(saved.colour, saved.style, saved.width);
    label_text_draw(name, length, point, &drawn);
    if (drawn != 0) {
        labels.drawn = 1;
        pen_set_all(&saved.colour, &saved.style, &saved.width);
        (void)display_record_commit(point, 0);
        return;
    }
    // Nothing was drawn: the highlight record goes again.
    display_record removed{};
    (void)display_record_remove(slot, entity, &removed);
}

void label_highlight_finish(entity_tag entity, std::int32_t mode, std::int32_t keep,
                            std::int32_t record) {
    // A record is removed only if keep, mode and record are all nonzero. The highlight calls made
    // in this code pass keep as 0, so for them this does nothing.
    if (keep == 0) return;
    if (mode == 0) return;  // the highlight is cleared: no record was kept
    if (record == 0) return;
    display_record removed{};
    (void)display_record_remove(label_current_slot(), entity, &removed);
}
