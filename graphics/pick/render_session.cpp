// Render sessions of compound entities: the kernel bodies of class-70 entities rendered as
// batches through the kernel (a hidden-line, a device or the general pass), the display records
// of what was rendered brought up to date, the two lists of rendered entities handed to the
// view's callbacks, and the rendered group recorded in the display list.
#include "graphics/pick/render_session.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/display_records.h"
#include "graphics/display/entity_records.h"
#include "graphics/display/primitive.h"
#include "graphics/display/render_sets.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/pick_state.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/counted.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {
// The passes a session hands to the display side as its mode word: the plain render (PASS_DRAW)
// and the hidden-line one, whose items are merged into runs (PASS_MERGE).
constexpr std::int32_t SESSION_PASS_PLAIN = PASS_DRAW;
constexpr std::int32_t SESSION_PASS_HIDDEN_LINE = PASS_MERGE;
// What the display side draws when the device never renders (its drawing word).
constexpr std::int32_t DRAWING_NO_DEVICE_RENDER = 8;
// The record-drop kinds of a fill: 0 a plain entity, 2 and 3 entities of sets A and B, 12 a
// set-A entity of the second render kind (its kernel items' segments go too).
constexpr std::int32_t DROP_PLAIN = 0;
// These values also pass as the subtype to display_segment_drop, where nonzero selects the
// kernel's erase, so DROP_PLAIN has to stay 0.
constexpr std::int32_t DROP_SET_A = 2;
constexpr std::int32_t DROP_SET_B = 3;
constexpr std::int32_t DROP_SET_A_ITEMS = 12;
// The update bytes that ask for the first and the second list.
constexpr std::int32_t UPDATE_FIRST_LIST = 2;
// Both are positions counted from 1: the code reads update[1] for the first list and update[2] for
// the second.
constexpr std::int32_t UPDATE_SECOND_LIST = 3;

// The state the steps of one session share. request_read fills most of it and pass_setup settles
// per_definition. The vector own lives from request_read to session_end; first and second exist
// only while callbacks_run works.
struct render_session {
    int_vector* first = nullptr;
    int_vector* second = nullptr;
    int_vector* own = nullptr;
    std::uint8_t option_flags[DISPLAY_OPTION_FLAGS] = {};
    std::uint8_t update[VIEW_UPDATE_BYTES] = {};
    entity_tag entity = 0;
    bool hidden_line = false;
    bool given = false;
    bool device = false;
    bool own_used = false;
    bool per_definition = false;
    bool binding_flag = false;
    std::int32_t pass_kind = SESSION_PASS_PLAIN;
};

// Outlives the sessions: it tells whether the collected set is to be rendered when no entity is
// given. A session for a given entity clears it unless that entity is a group.
constinit std::uint8_t collected_flag = 0;

std::int32_t session_view() {
    std::int32_t view = 0;
    view_get_current(&view);
    return view;
}
// Option flags are numbered from 1, the array from 0.
bool flag_on(const render_session& s, std::int32_t flag) {
    return s.option_flags[flag - 1] != 0;
}

// ---- Records ----------------------------------------------------------------------------------

void display_segment_drop(std::int32_t segment, std::int32_t entity_class, std::int32_t subtype) {
    // Without active output no segment is erased, yet view_record_drop still removes the records.
    if (graphics_output_active() == 0) return;
    if (entity_class == CLASS_COMPOUND.value && subtype != 0)
        kernel_segment_erase(segment);
    else
        display_segment_erase(&segment);
}

// Zero entries in the list are skipped, so callers may pass item arrays as they come.
void view_records_remove_list(std::int32_t view, std::int32_t n, const std::int32_t* entities) {
    for (std::int32_t k = 0; k < n; ++k)
        if (entities[k] != 0)
            (void)display_record_remove(view, static_cast<entity_tag>(entities[k]), nullptr);
}

// The entity's kernel items of one kind, as entity handles.
struct items_list {
    // Owns the array it was filled with and frees it at the end of the scope. Hand it on by
    // reference or by its members, since a copy would free the same array twice.
    std::int32_t count = 0;
    std::int32_t* items = nullptr;
    ~items_list() { mem_free(items); }
};
std::int32_t third_items(std::int32_t tag, std::int32_t* count, std::int32_t** items) {
    return kernel_entity_items_c(tag, count, items);
}

// Removes the view's records of the entity's kernel items: for a plain entity the edges and the
// faces, for a set-A entity the items of the third query. Another kind is reported as an error, so
// view_record_drop turns DROP_SET_A_ITEMS into DROP_SET_A before it calls.
void entity_item_records_remove(entity_tag entity, std::int32_t view, std::int32_t kind) {
    if (kind == DROP_PLAIN) {
        items_list edges, faces;
        get_entity_items_list(entity, &edges.count, &edges.items);
        view_records_remove_list(view, edges.count, edges.items);
        get_entity_items_list_b(entity, &faces.count, &faces.items);
        view_records_remove_list(view, faces.count, faces.items);
    } else if (kind == DROP_SET_A) {
        items_list third;
        entity_kernel_items(entity, third_items, &third.count, &third.items);
        view_records_remove_list(view, third.count, third.items);
    } else {
        report_error(__FILE__, __LINE__, "The records of kernel items of kind %d cannot be removed.",
                     kind);
    }
}

// Erases the segments of the third query's items but leaves their records. It finds each segment
// through the item's record, so it has to run before entity_item_records_remove.
void kernel_items_segments_erase(entity_tag entity) {
    const std::int32_t view = session_view();
    items_list third;
    entity_kernel_items(entity, third_items, &third.count, &third.items);
    for (std::int32_t k = 0; k < third.count; ++k) {
        const auto item = static_cast<entity_tag>(third.items[k]);
        if (item != 0 && display_record_exists(view, item) != 0)
            display_segment_drop(display_segment_of(view, item), CLASS_COMPOUND.value, DROP_SET_B);
    }
}

// Clears what the view holds of an entity before it is rendered again. The order matters: the
// segment is looked up while the record still exists, and the items' segments go before the items'
// records that lead to them.
void view_record_drop(entity_tag entity, std::int32_t kind) {
    // Kind 12 acts as kind 2 for the entity's own segment and for its item records; the other
    // kinds pass through unchanged.
    const std::int32_t c = kind == DROP_SET_A_ITEMS ? DROP_SET_A : kind;
    const std::int32_t view = session_view();
    std::int32_t segment = 0;
    if (display_record_exists(view, entity) != 0) {
        segment = display_segment_of(view, entity);
        if (kind == DROP_PLAIN) view_erase_notify(view, entity);
        display_segment_drop(segment, CLASS_COMPOUND.value, c);
        (void)display_record_remove(view, entity, nullptr);
    }
    if (kind == DROP_SET_A_ITEMS) kernel_items_segments_erase(entity);
    // A plain entity's item records go only if it had a record with a nonzero segment. For
    // DROP_SET_A_ITEMS they go even when the entity itself had no record.
    if ((kind == DROP_PLAIN && segment != 0) || kind == DROP_SET_A_ITEMS)
        entity_item_records_remove(entity, view, c);
}

// Every entity with a record in the view has it recomputed, while the display list is kept.
void view_records_refresh(std::int32_t n, const entity_tag* entities, std::int32_t view) {
    if (display_list_recording() == 0) return;
    for (std::int32_t k = 0; k < n; ++k)
        if (entities[k] != 0) view_record_refresh(view, entities[k]);
}
void record_refresh(entity_tag entity) {
    view_records_refresh(1, &entity, session_view());
}

// ---- Batches ----------------------------------------------------------------------------------

// The source of a pass's steps: its entities, their owners, and the keys it steps over.
struct step_source {
    // The entities and owners run in parallel: owners[i] belongs to entities[i]. For the collected
    // set the same list serves as entities, owners and keys, so a step filtered by key takes just
    // the entity that is the key. The vectors are borrowed and must outlive the run.
    const std::vector<entity_tag>* entities;
    const std::vector<entity_tag>* owners;
    const std::vector<entity_tag>* keys;
    std::int32_t kind;
};

// The definitions' records refreshed between the steps of a pass: a step that added something
// under a current definition not refreshed last refreshes that definition's record.
struct definition_refresh {
    // The definition refreshed last. Steps that add something under definitions 5, 5, 7, 5 refresh
    // 5, 7 and 5 again: only a direct repeat is saved. A step that adds nothing does not change
    // it.
    entity_tag remembered = 0;
    void after_step(bool added) {
        const entity_tag current = current_definition_get();
        if (!added || current == remembered) return;
        record_refresh(current);
        remembered = current;
    }
};

template <typename Render>
void steps_run(const render_session& s, const step_source& source, definition_refresh& refresh,
               Render&& render) {
    // One batch for each key: the key becomes the current definition, the batch is filled with the
    // entities it owns, rendered and cleared, and then the records are brought up to date. Without
    // per_definition the key does not narrow the batch and the current definition stays as it was.
    const auto n = static_cast<std::int32_t>(source.entities->size());
    for (const entity_tag key : *source.keys) {
        if (s.per_definition) current_definition_set(key);
        render_batch_reset();
        const bool added = render_batch_fill(source.entities->data(), source.owners->data(), n,
                                             key, s.per_definition ? 1 : 0, source.kind) != 0;
        render();
        render_batch_clear();
        // Covers the whole source, not just this step's entities; view_records_refresh returns at
        // once when no display list is kept.
        view_records_refresh(n, source.entities->data(), session_view());
        refresh.after_step(added);
    }
}

// The given entity alone through the render.
template <typename Render>
void entity_render(entity_tag entity, Render&& render) {
    // Adds the entity directly and not through render_batch_fill, so neither the acceptance test
    // nor the dropping of old records takes place here.
    render_batch_reset();
    render_batch_add(entity);
    render();
    render_batch_clear();
    record_refresh(entity);
}

// ---- The session's steps ------------------------------------------------------------------

bool request_read(render_session& s) {
    // Decides from the given entity, the pick state and the options what the session renders and
    // how. It returns false for a declared group only, before a list or set is created, which is
    // why render_session_run may then leave without session_end.
    s.own = nullptr;
    const std::int32_t view = session_view();
    // All three must hold: the view asks for device rendering, the device render count is above
    // zero and the drawing kind permits it.
    s.device = view_device_render_get(view) == 1 && device_render_count_get() > 0 &&
               drawing_kind_get() != DRAWING_NO_DEVICE_RENDER;
    s.own_used = false;
    s.per_definition = false;
    s.first = s.second = nullptr;
    s.pass_kind = SESSION_PASS_PLAIN;
    s.given = s.entity != 0;
    display_option_flags_get(s.option_flags);
    const bool hidden_asked = flag_on(s, DISPLAY_OPTION_HIDDEN_LINES);
    if (s.given) {
        const entity_tag owner = find_definition_any(s.entity);
        // The subtype comes from the pick state, not from the entity; lists_fill later reads the
        // entity's own.
        switch (pick_state_get().subtype) {
        case COMPOUND_GROUP_DECLARED:
            report_warning(__FILE__, __LINE__,
                           "A compound entity of this kind is not rendered on its own.");
            return false;
        case COMPOUND_GROUP:
            // A group is rendered from the session's own list, which holds just this entity, and
            // leaves the render sets alone.
            s.own_used = true;
            int_vector_create(&s.own);
            int_vector_push(s.own, static_cast<std::int32_t>(s.entity));
            break;
        case COMPOUND_CLASS_MEMBER:
            // The member becomes the content of set A with its definition as owner, so the passes
            // and lists find it as they find collected members. session_end frees the set.
            render_set_create(RENDER_SET_A);
            render_set_add(RENDER_SET_A, s.entity, owner);
            break;
        case COMPOUND_KIND_MEMBER:
            // Kind members go through the general pass even when the view renders on a device.
            s.device = false;
            render_set_create(RENDER_SET_B);
            render_set_add(RENDER_SET_B, s.entity, owner);
            break;
        default:
            break;
        }
        // A given group can take the hidden-line pass at once. A given member cannot: it asks for
        // a refresh of the view instead and is rendered plainly.
        if (s.own_used) {
            if (hidden_asked) s.pass_kind = SESSION_PASS_HIDDEN_LINE;
        } else {
            collected_flag = 0;
            if (hidden_asked) view_refresh_request(view);
        }
    } else if (collected_flag != 0) {
        // With no entity given, the hidden-line pass needs the collected set; without it the view
        // is asked to refresh, as for a member.
        if (hidden_asked) s.pass_kind = SESSION_PASS_HIDDEN_LINE;
    } else if (hidden_asked) {
        view_refresh_request(view);
    }
    set_mode_word(s.pass_kind);
    // The hidden-line pass also needs something to render. If the collected set is empty this is
    // false while pass_kind stays PASS_MERGE, and a general pass then runs with that kind.
    s.hidden_line = s.pass_kind == SESSION_PASS_HIDDEN_LINE &&
                    (s.own_used || !render_set_empty(RENDER_SET_COLLECTED));
    return true;
}

// Only a plain session without a given entity goes definition by definition. For a given member
// the current definition is set once, from the pick state's current entity; a group sets none and
// has the definition switch off.
void pass_setup(render_session& s) {
    if (!s.given) {
        s.per_definition = s.pass_kind == SESSION_PASS_PLAIN;
        definition_pass_switch_set(s.per_definition ? 1 : 0);
        return;
    }
    s.per_definition = false;
    if (s.own_used) {
        definition_pass_switch_set(0);
    } else {
        current_definition_set(find_definition_any(pick_state_get().current_entity));
        definition_pass_switch_set(1);
    }
}

// Unlike the other passes this puts the whole collected set into a single batch: the fill gets
// filter 0, so its key 0 is not compared. A given entity here is always a group, as request_read
// grants this pass to no other.
void hidden_line_pass(const render_session& s) {
    const auto render = [] { (void)render_batch_run(nullptr, 0, SESSION_PASS_HIDDEN_LINE, 1, 0, 0, 0); };
    render_batch_reset();
    if (s.given) {
        render_batch_add(s.entity);
        render();
        record_refresh(s.entity);
    } else {
        const std::vector<entity_tag>& list = render_set_get(RENDER_SET_COLLECTED).entities;
        const auto n = static_cast<std::int32_t>(list.size());
        (void)render_batch_fill(list.data(), list.data(), n, 0, 0, DROP_PLAIN);
        render();
        view_records_refresh(n, list.data(), session_view());
    }
    render_batch_clear();
}

void device_pass(const render_session& s) {
    // At most one of the two holds, since a needs a filled set A and no group, while b needs a
    // group or an empty set A. With neither, nothing is drawn.
    const bool a = !render_set_empty(RENDER_SET_A) && !s.own_used;
    const bool b = s.own_used || (collected_flag != 0 && render_set_empty(RENDER_SET_A));
    const auto render = [] { (void)render_batch_device_draw(0, 1, 0); };
    if (s.given) {
        if (a || b) entity_render(s.entity, render);
        return;
    }
    if (a) {
        const render_set& set = render_set_get(RENDER_SET_A);
        definition_refresh refresh;
        steps_run(s, {&set.entities, &set.owners, &set.definitions, DROP_SET_A}, refresh, render);
    }
    if (b) {
        const render_set& list = render_set_get(RENDER_SET_COLLECTED);
        definition_refresh refresh;
        steps_run(s, {&list.entities, &list.entities, &list.entities, DROP_PLAIN}, refresh, render);
    }
}

// Up to two renders in a row: first the group, the collected set or set B, then set A. Both share
// one definition_refresh, so a definition refreshed last by the first is not refreshed again at
// the start of the second.
void general_pass(const render_session& s) {
    definition_refresh refresh;
    // Skipped only when set A alone is filled. With A and B filled both renders can run; with both
    // empty the first still runs, over the collected set if its flag is on.
    const bool first_runs =
        s.own_used || !render_set_empty(RENDER_SET_B) || render_set_empty(RENDER_SET_A);
    if (first_runs) {
        const std::int32_t h =
            flag_on(s, DISPLAY_OPTION_SECOND_RENDER) && (s.own_used || collected_flag != 0) ? 1 : 0;
        const auto render = [&] { (void)render_batch_run(nullptr, 0, s.pass_kind, 0, h, 1, 0); };
        if (s.given) {
            entity_render(s.entity, render);
        } else if (collected_flag != 0) {
            const render_set& list = render_set_get(RENDER_SET_COLLECTED);
            steps_run(s, {&list.entities, &list.entities, &list.entities, DROP_PLAIN}, refresh,
                      render);
        } else {
            const render_set& set = render_set_get(RENDER_SET_B);
            steps_run(s, {&set.entities, &set.owners, &set.definitions, DROP_SET_B}, refresh,
                      render);
        }
    }
    if (render_set_empty(RENDER_SET_A) || s.own_used) return;
    // With set A alone, g is 1 and the render runs whatever the options say. After a first render
    // g is 0, and set A is rendered again only if the second-render option makes h2 1.
    std::int32_t g = first_runs ? 0 : 1;
    if (display_switch2_get() == 1 && pick_state_get().subtype == COMPOUND_CLASS_MEMBER) g = 0;
    const std::int32_t h2 = flag_on(s, DISPLAY_OPTION_SECOND_RENDER) ? 1 : 0;
    if (g == 0 && h2 == 0) return;
    const auto render = [&] { (void)render_batch_run(nullptr, 0, s.pass_kind, 0, h2, g, 0); };
    if (s.given) {
        entity_render(s.entity, render);
        return;
    }
    const render_set& set = render_set_get(RENDER_SET_A);
    // With g set, the kernel items' segments and records are dropped along with the entities' own.
    steps_run(s, {&set.entities, &set.owners, &set.definitions, g != 0 ? DROP_SET_A_ITEMS : DROP_SET_A},
              refresh, render);
}

// A rendered entity goes on the first list when the first list is asked for (or the view's
// binding sends it to the second callback) and its record flag is set; else on the second list
// when that is asked for.
void list_add(render_session& s, std::int32_t entity) {
    std::uint8_t flag = 0;
    (void)entity_record_flag_get(static_cast<entity_tag>(entity), &flag);
    // An entity lands on one list at most. With its record flag 0 and only the first list asked
    // for, it lands on neither.
    if ((s.update[UPDATE_FIRST_LIST - 1] != 0 || s.binding_flag) && flag != 0) {
        int_vector_push(s.first, entity);
        return;
    }
    if (s.update[UPDATE_SECOND_LIST - 1] != 0) int_vector_push(s.second, entity);
}

// Lists the entity's faces in place of the entity itself.
void items_add(render_session& s, entity_tag entity) {
    items_list faces;
    get_entity_items_list_b(entity, &faces.count, &faces.items);
    for (std::int32_t k = 0; k < faces.count; ++k) list_add(s, faces.items[k]);
}

// Picks what the callbacks hear of. A given group gives its faces and a given class member itself;
// other subtypes give nothing. Without a given entity set A gives its members, unless the
// hidden-line pass ran or the set is empty; then the collected entities give their faces.
// Acceptance is tested on the owner or the collected entity, not on the listed face or member.
void lists_fill(render_session& s) {
    const std::int32_t tag = mem_tag_new();
    const bool filled = guard_jump([&] {
        if (s.given) {
            std::int32_t entity_class = 0, subtype = 0;
            entity_type_subtype(&s.entity, &entity_class, &subtype);
            if (subtype == COMPOUND_GROUP && display_entity_accepted(s.entity) != 0)
                items_add(s, s.entity);
            else if (subtype == COMPOUND_CLASS_MEMBER &&
                     display_entity_accepted(find_definition_any(s.entity)) != 0)
                list_add(s, static_cast<std::int32_t>(s.entity));
        } else if (!render_set_empty(RENDER_SET_A) && !s.hidden_line) {
            const render_set& set = render_set_get(RENDER_SET_A);
            for (std::size_t k = 0; k < set.entities.size(); ++k)
                if (display_entity_accepted(set.owners[k]) != 0)
                    list_add(s, static_cast<std::int32_t>(set.entities[k]));
        } else {
            for (const entity_tag entry : render_set_get(RENDER_SET_COLLECTED).entities)
                if (display_entity_accepted(entry) != 0) items_add(s, entry);
        }
    });
    // What was allocated under the tag goes with it (the tag's own record too).
    if (tag > 0) (void)mem_tag_release(tag);
    // The error is held back until the memory tag is released, then passed on.
    if (!filled) error_reraise();
}

// Runs after the pass and does nothing for a device session or while a device is open. The binding
// alone does not start it: at least one of the two update bytes must be set.
void callbacks_run(render_session& s) {
    if (s.device || device_is_open() == 1) return;
    const std::int32_t view = session_view();
    view_update_bytes_get(view, s.update);
    if (s.update[UPDATE_FIRST_LIST - 1] == 0 && s.update[UPDATE_SECOND_LIST - 1] == 0) return;
    int_vector_create(&s.first);
    int_vector_create(&s.second);
    std::int32_t pair[2];
    view_binding_pair_get(view, pair);
    s.binding_flag = pair[0] == 1;
    const bool done = guard_jump([&] {
        lists_fill(s);
        const std::int32_t *first = nullptr, *second = nullptr;
        std::int32_t first_count = 0, second_count = 0;
        int_vector_contents(s.first, &first, &first_count);
        int_vector_contents(s.second, &second, &second_count);
        // The binding redirects only the first list. The second always goes to callback a, so
        // without the binding that callback is called twice, and a list may be empty in either
        // call.
        if (s.binding_flag)
            view_list_callback_b_call(view, first, first_count);
        else
            view_list_callback_a_call(view, first, first_count);
        view_list_callback_a_call(view, second, second_count);
    });
    // Freed on success and on failure alike, before an error is passed on.
    int_vector_free(&s.first);
    int_vector_free(&s.second);
    if (!done) error_reraise();
}

// Records a group from the session's own list, and otherwise the collected set, even when the pass
// rendered set A or B. The last argument tells the two apart: 1 for the own list, 0 for the
// collected set.
void result_record(const render_session& s) {
    if (s.own_used) {
        const std::int32_t* own = nullptr;
        std::int32_t count = 0;
        int_vector_contents(s.own, &own, &count);
        std::vector<entity_tag> entities(own, own + count);
        display_list_group_record(entities.data(), count, s.device ? 1 : 0, 1);
        return;
    }
    const std::vector<entity_tag>& list = render_set_get(RENDER_SET_COLLECTED).entities;
    display_list_group_record(list.data(), static_cast<std::int32_t>(list.size()),
                              s.device ? 1 : 0, 0);
}

// Without a given entity the sets belong to whoever filled them and are kept. With one, sets A and
// B are freed if they hold anything.
void session_end(render_session& s) {
    if (!s.given) return;
    if (s.own_used) int_vector_free(&s.own);
    if (!render_set_empty(RENDER_SET_A)) render_set_free(RENDER_SET_A);
    if (!render_set_empty(RENDER_SET_B)) render_set_free(RENDER_SET_B);
}
}  // namespace

std::int32_t render_batch_fill(const entity_tag* entities, const entity_tag* owners,
                               std::int32_t n, entity_tag key, std::int32_t filter,
                               std::int32_t kind) {
    // Only while a display list is kept and no device is open are owners tested and old records
    // dropped; otherwise the entities just pass the key filter.
    const bool recording = device_is_open() == 0 && display_list_recording() != 0;
    if (recording) record_changes_open();
    std::int32_t added = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        // Comes before the key filter, so the record of an owner that is no longer accepted is
        // dropped whatever key the step has.
        if (recording && display_entity_accepted(owners[i]) == 0) {
            view_record_drop(owners[i], DROP_PLAIN);
            continue;
        }
        // With owners {5, 5, 7}, key 5 and the filter on, the first two entities are added; with
        // the filter off, all three.
        if (filter != 0 && owners[i] != key) continue;
        // The old record and segment go before the entity enters the batch, so that rendering does
        // not leave the former picture beside the new one.
        if (recording) view_record_drop(entities[i], kind);
        render_batch_add(entities[i]);
        added = 1;
    }
    if (recording) record_changes_close();
    return added;
}

// Two tests must pass: the entity matches the current list, and its level is in the filter set of
// the view mapping. The properties are read only after the first has passed.
std::int32_t display_entity_accepted(entity_tag entity) {
    const entity_tag list = pick_state_get().current_list;
    if (class60_ref_matches_proxy(list, entity) == 0) return 0;
    walk_properties read{};
    walk_properties_read(entity, &read);
    return bit_test(view_mapping_get().filter_set, &read.level) != 0 ? 1 : 0;
}

void collected_flag_set(std::uint8_t on) {
    collected_flag = on;
}
std::uint8_t collected_flag_get() {
    return collected_flag;
}

// Runs one session: tag 0 renders what was collected, another tag that entity alone. It returns 1
// after a completed session and 0 for a refused request; a failure is raised again, not returned.
std::int32_t render_session_run(const entity_tag* tag) {
    render_session s;
    s.entity = *tag;
    if (!request_read(s)) return 0;
    const bool done = guard_jump([&] {
        pass_setup(s);
        view_update_start(session_view());
        // Tested before the device, so a hidden-line session takes its own pass on a device view
        // too.
        if (s.hidden_line)
            hidden_line_pass(s);
        else if (s.device)
            device_pass(s);
        else
            general_pass(s);
        callbacks_run(s);
        result_record(s);
    });
    // Has to follow result_record, which still reads the own list, and stands outside the guard so
    // that a failed session frees its list and sets as well.
    session_end(s);
    if (!done) error_reraise();
    return 1;
}

void render_session_run_ref(const entity_tag* tag, std::int32_t* result) {
    *result = render_session_run(tag) == 1 ? 1 : 0;
}
