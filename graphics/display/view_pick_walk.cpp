// The pick walk over a view: the set-up of the slot and entity that picking names, the walk of
// the entity's container with its callback, and the device capability words.
#include "graphics/display/view_pick_walk.h"

#include "access/access.h"
#include "app/app.h"
#include "access/ranges.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_flags.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/extents.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/host_hooks.h"
#include "graphics/display/pick_lists.h"
#include "graphics/display/render_sets.h"
#include "graphics/display/sheets.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/view_fitting.h"
#include "entitydb/session.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/entity_list_draw.h"
#include "graphics/pick/entry_points.h"
#include "graphics/pick/pick_state.h"
#include "runtime/counted.h"
#include "runtime/report.h"
#include "graphics/text_views/text_views.h"

namespace {

constinit view_pick_words pick_walk_words = {};

// The poll kind that starts the pick state over (a walk starts, an entity was tested).
constexpr std::int32_t PICK_WALK_POLL_RESET = POLL_RESET;
// The binding pairs whose mode-3 views pick in the session's group.
constexpr std::int32_t PICK_GROUP_PAIR_FIRST = 6;
constexpr std::int32_t PICK_GROUP_PAIR_SECOND = 2;
constexpr std::int32_t PICK_GROUP_VIEW_MODE = 3;
// The binding pair's first word of a view whose walk is reported to the host.
constexpr std::int32_t PICK_WALK_REPORTED_PAIR = 1;

bool pick_walk_level_shown(std::int32_t level) {
    if (level < 0 || level >= VIEW_ATTR_BLOCK_WORDS * 32) return false;
    return bit_test(view_mapping_get().filter_set, &level) != 0;
}

// A compound object of the kind the pass defers, when it is visible.
void pick_walk_defer(entity_tag tag, std::int32_t subtype, std::int32_t pass_mode) {
    const std::int32_t deferred =
        pass_mode == PICK_PASS_EDGES ? COMPOUND_KIND_MEMBER : COMPOUND_CLASS_MEMBER;
    if (subtype == deferred && entity_visible_test(&tag) != 0) deferred_list_push(tag);
}

// An entity that keeps a parameter range under the key is left out; another joins the
// identifier list of the nested session.
void view_pick_range_entity(entity_tag tag, view_pick_record* record) {
    if (range_exists_either_sense(tag, record->range_key)) return;
    id_list_add_unique(static_cast<std::int32_t>(tag));
    record->nested = 1;
}

// True when the entity is left out: it keeps a range under the key (each such entity uses up one
// of the key's counted ranges). Otherwise the pick's range-hit word is set.
bool view_pick_range_count_test(entity_tag tag, view_pick_record* record) {
    const bool ranged = range_exists_either_sense(tag, record->range_key);
    if (ranged && record->range_count > 0) --record->range_count;
    if (ranged) return true;
    pick_walk_words.range_hit = 1;
    return false;
}

// The compound object's box in the view's plane overlaps the layout window.
bool pick_walk_in_window(entity_tag tag, std::int32_t c, std::int32_t s,
                         const view_pick_record& record) {
    double box[6];
    box_init_empty(box);
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::int32_t view = pick_walk_words.slot;
    std::int32_t included = 0;
    (void)entity_extent_accumulate(&view, &tag, &c, &s, identity, box, &included);
    if (included == 0 || box[1] < box[0]) return false;
    return box[0] <= record.window[1] && box[1] >= record.window[0] && box[2] <= record.window[3] &&
           box[3] >= record.window[2];
}

// Loads the entity as picking's current entity and tests it when it is shown.
void pick_walk_test(entity_tag tag) {
    std::int32_t displayable = 0, state = 0;
    (void)pick_state_load(&tag, &displayable, &state);
    const pick_state_words& words = pick_state_get();
    if (displayable == 1 && state == PICK_ENTITY_COMPLETE && words.blanked == 0 &&
        pick_walk_level_shown(words.filter_index))
        current_entity_draw();
}

}  // namespace

const view_pick_words& view_pick_words_get() {
    return pick_walk_words;
}

void view_pick_options_set(std::int32_t option, std::int32_t count) {
    pick_walk_words.option = option;
    pick_walk_words.count = count;
}

void view_pick_setup(const std::int32_t* slot, const entity_tag* entity) {
    pick_walk_words.slot = *slot;
    pick_walk_words.entity = *entity;
    pick_walk_words.range_hit = 0;
    if (*entity != 0) pick_walk_words.subtype = entity_subtype_code(entity);
    pick_state_get().current_list = *entity;
    if (pick_capture_on() != 1) {
        std::int32_t mode = 0, pair[2] = {};
        view_get_mode(slot, &mode);
        view_binding_pair_get(*slot, pair);
        const bool group_pair =
            (pair[0] == PICK_GROUP_PAIR_FIRST && pair[1] == 0) || pair[1] == PICK_GROUP_PAIR_SECOND;
        if (mode == PICK_GROUP_VIEW_MODE && group_pair)
            pick_walk_words.group = session_current_group();
    }
    // The direct set-up while picking captures points and the pick aperture otherwise both map
    // the slot's view for picking.
    (void)view_mapping_setup(slot);
    display_flags_for_entity({*entity, 0});
}

void view_pick_record_init(view_pick_record* record) {
    *record = view_pick_record{};
    record->range_key = pick_walk_words.entity;
    if (record->range_key != 0) {
        const attribute_key members = VIEW_MEMBERS_KEY;
        record->range_count = attr_value_count(&record->range_key, &members);
    }
    record->pass_mode = pick_walk_words.option == 1 && pick_walk_words.count > 0 &&
                                graphics_display_mode_get() != PICK_PLAIN_DISPLAY_MODE
                            ? PICK_PASS_EDGES
                            : PICK_PASS_FACES;
    std::int32_t slot = pick_walk_words.slot;
    if (pick_capture_on() == 1 || view_in_layout(&slot) == 0) return;
    const auto member = static_cast<entity_tag>(view_binding_word_get(slot));
    double box[4];
    if (member_view_box_get({member, box}) == 0) return;
    double origin[3] = {};
    member_origin_get(member, origin);
    record->window[0] = box[0] - origin[0];
    record->window[1] = box[2] - origin[0];
    record->window[2] = box[1] - origin[1];
    record->window[3] = box[3] - origin[1];
    record->window_flag = 1;
}

std::int32_t view_pick_callback(entity_tag tag, std::int32_t c, std::int32_t s,
                                view_pick_record* record) {
    if (c == CLASS_COMPOUND.value && s != 0) {
        pick_walk_defer(tag, s, record->pass_mode);
        return 0;
    }
    if (c == CLASS_PLACED_MODEL.value || c == CLASS_MODEL_RECORD.value) return 0;
    if (display_flag1_get() != 0 && c == CLASS_COMPOUND.value) {
        view_pick_range_entity(tag, record);
        return 0;
    }
    if (display_flag4_get() != 0 && view_pick_range_count_test(tag, record)) return 0;
    if (record->window_flag != 0 && c == CLASS_COMPOUND.value &&
        !pick_walk_in_window(tag, c, s, *record))
        return 0;
    if (record->skip_test == 1) return 0;
    pick_walk_test(tag);
    ++record->tested;
    (void)draw_interrupt_poll(&PICK_WALK_POLL_RESET);
    return 0;
}

void view_pick_walk() {
    view_pick_record record{};
    std::int32_t slot = pick_walk_words.slot;
    const bool done = guard_jump([&] {
        std::uint32_t container =
            pick_walk_words.entity != 0 ? entity_container_id(pick_walk_words.entity) : 0;
        if (container == 0) container = current_container();
        (void)draw_interrupt_poll(&PICK_WALK_POLL_RESET);
        if (device_is_open() == 0) deferred_list_reset();
        view_pick_record_init(&record);
        pick_state_get().current_entity = 0;
        const std::int32_t binding = view_binding_word_get(slot);
        view_begin(&slot, &binding);
        record.finish = 1;
        for (std::int32_t c = 1; c <= CLASS_LAST.value; ++c)
            for (entity_tag cursor = 0;;) {
                class_iter_next(&container, &c, &cursor);
                if (cursor == 0) break;
                (void)view_pick_callback(cursor, c, entity_subtype_code(&cursor), &record);
            }
        if (record.finish != 0) {
            record.finish = 0;
            view_leave();
            (void)draw_interrupt_poll(&PICK_WALK_POLL_RESET);
        }
        if (record.nested != 0) {
            const entity_tag none = 0;
            (void)render_session_run(&none);
            id_list_free();
        }
        if (device_is_open() == 0) {
            view_drawn_callback_call(slot, record.tested);
            deferred_list_free();
            std::int32_t pair[2] = {};
            view_binding_pair_get(slot, pair);
            if (view_kind_is_window(&slot) == 0 && pair[0] == PICK_WALK_REPORTED_PAIR)
                (void)display_hook_call_2(slot);
        }
    });
    if (done) return;
    // The walk's state goes with the error: the view layer finishes and both lists are freed.
    if (record.finish != 0) view_leave();
    deferred_list_free();
    id_list_free();
    error_reraise();
}

std::int32_t device_capability_a_get() {
    return device_option_word_get();
}
std::int32_t device_capability_b_get() {
    return device_option_word_b_get();
}
std::int32_t device_capability_c_get() {
    return device_option_word_c_get();
}
