// Displaying an entity in its views, capturing kernel output as display-stream records, rendering
// a list of entities, and drawing the stored primitive lists of entities.
#include <initializer_list>
#include <vector>

#include "access/access.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/primitive.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {
// The view slot that display_entity makes current while it sets up an entity's views.
constexpr std::int32_t DISPLAY_VIEW = 1;
// The capture pass offers every piece of geometry to its item hook.
constexpr std::int32_t HOOK_OFFERED = 2;

// view_word is refreshed on both ways out of display_entity. primitive_list is null until
// primitive_list_new makes it, and this struct keeps the pointer between the push, draw and free
// calls.
struct EntryState {
    std::int32_t view_word = 0;            // the view slot current after display_entity
    int_vector* primitive_list = nullptr;  // entities whose stored lists are drawn
};
constinit EntryState entry;

bool bool_of(std::int32_t word) {
    return word != 0;
}
}  // namespace

// ---- Displaying an entity --------------------------------------------------------------------

// Redraws (kind 2), redraws with the view argument (kind 4) or re-frames (kind 3) every open
// view slot, each in turn the current display view.
static void active_slots_display(std::int32_t kind, std::int32_t view_argument) {
    // Slots count from 1. Each open one is made current before its own call, and nothing puts the
    // earlier view back afterwards, so callers must expect the current view to have moved.
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) {
        if (view_slot_open(slot) == 0) continue;
        switch (kind) {
            case 2:
                view_set_current(&slot);
                view_slot_redraw(slot);
                break;
            case 4:
                view_set_current(&slot);
                view_slot_redraw_with(slot, view_argument);
                break;
            case 3:
                view_set_current(&slot);
                view_slot_reframe(slot, view_argument);
                // Comes after the reframe, so that the mapping to the viewport is taken from the
                // framing just set.
                view_window_to_viewport(&slot);
                break;
            // Other kinds touch no slot, as with the kind 1 that display_entity_default passes.
            default:
                break;
        }
    }
}

// Mode 1 asks for the full display. With graphics enabled that goes through entity_views_redisplay
// and returns early; otherwise the view slots are set up, and the flag that comes back from the
// setup chooses between the entry hooks and a pass over the open slots. The two warnings at the
// top do not stop the display.
void display_entity(entity_tag entity, const std::int32_t* kind, std::int32_t view_argument,
                    const std::int32_t* mode) {
    if (device_does_viewing() == 0) {
        const std::int32_t pair[2] = {static_cast<std::int32_t>(entity), *kind};
        report_warning_pair(pair);
    }
    if (entity_content_test(&entity) == 0)
        report_warning(__FILE__, __LINE__, "Entity %u has nothing to display.", entity);
    display_start_notice();
    const bool full = *mode == 1;
    const bool live = bool_of(graphics_enabled_b());
    if (full && live) display_refresh_choice();
    // Paired with unapply_view_factor, which has to be called on the early return as well as on
    // the longer path.
    apply_view_scale();
    if (full && live) {
        entity_views_redisplay(entity, *kind, view_argument);
        unapply_view_factor();
        view_get_current(&entry.view_word);
        return;
    }
    if (full) {
        display_entry_record_hook(&entity);
        display_records_reset();
    }
    // Passed by address, so the setup can change the choice; the branch further down tests this
    // word and no longer the mode.
    std::int32_t still_full = full ? 1 : 0;
    view_slot_display_setup(&entity, &still_full);
    // Slot 1 is current from here on. If active_slots_display then finds no open slot, it makes no
    // other view current.
    const std::int32_t display_view = DISPLAY_VIEW;
    view_set_current(&display_view);
    unapply_view_factor();
    if (still_full != 0) {
        display_entry_words_hook(kind, &view_argument);
        // A full request with graphics enabled has already returned, so for mode 1 this test
        // holds. It fails only when the setup itself turned the flag on for another mode.
        if (!live) display_entry_hook();
    } else {
        active_slots_display(*kind, view_argument);
    }
    view_get_current(&entry.view_word);
}

void display_entity_default(const entity_tag* record) {
    // Mode 0 keeps clear of the full path: no refresh choice, no entry record hook and no reset of
    // the display records.
    const std::int32_t kind = 1, mode = 0;
    display_entity(*record, &kind, 0, &mode);
}

std::int32_t display_entity_view_word() {
    return entry.view_word;
}

// ---- Capture as display-stream records ---------------------------------------------------------

void stream_capture_run(const std::int32_t* mode_a, const std::int32_t* mode_b) {
    stream_capture_render(*mode_a, *mode_b);
}

void stream_capture_render(std::int32_t mode_a, std::int32_t mode_b) {
    // Zeroed first, so the item hook is the only one set. The record lives on the stack and is
    // meant for this one run.
    display_callback_record record = {};
    record.hooks[HOOK_ITEM] = stream_capture_callback;
    record.modes[HOOK_ITEM] = HOOK_OFFERED;
    // Only an exact 1 turns a mode on: 2 or -1 is passed on as 0.
    render_batch_run(&record, 0, PASS_DRAW_CAPTURE, mode_a == 1 ? 1 : 0, mode_b == 1 ? 1 : 0, 0, 0);
}

// Where capture writes and with which pen: the current graphic definition's unit and the
// display's current pen.
struct capture_target {
    std::int32_t unit;
    std::int32_t pen[3];
};
// Read afresh for each captured item, so a change of pen or unit between two items shows in the
// next record.
static capture_target capture_target_get() {
    const display_pen current = display_current_pen();
    return {graphic_definition_unit(), {current.colour, current.style, current.width}};
}

void capture_line_record(display_pass_state* state) {
    // Six values, the start point and then the end point. An offer without geometry is passed over
    // silently.
    const double* points = state->element_geometry;
    if (points == nullptr) return;
    const capture_target target = capture_target_get();
    write_line_record(&target.unit, points, points + 3, target.pen);
}

// A polyline: one line record per pair of consecutive points.
void capture_line_record_b(display_pass_state* state) {
    const double* points = state->element_geometry;
    if (points == nullptr) return;
    const capture_target target = capture_target_get();
    // Four points give three records, for k = 1 to 3; with no point or a single one the loop
    // writes nothing.
    for (std::int32_t k = 1; k < state->point_count; ++k)
        write_line_record(&target.unit, points + 3 * (k - 1), points + 3 * k, target.pen);
}

// The offered angles, the centre and the sizes found at `sizes` of the geometry record; false
// when the offer lacks its geometry, frame or angles.
static bool offered_curve(const display_pass_state* state, std::initializer_list<int> sizes,
                          double* out) {
    // All the checks come before the first write, so a false return leaves out untouched. On
    // success out holds two angles, three centre coordinates and then one value per entry of
    // sizes, so it needs room for 5 plus their number.
    const double* geometry = state->element_geometry;
    if (geometry == nullptr || state->element_frame == nullptr || state->element_angles == nullptr)
        return false;
    out[0] = state->element_angles[0];
    out[1] = state->element_angles[1];
    for (int k = 0; k < 3; ++k) out[2 + k] = geometry[k];
    int at = 5;
    for (int size : sizes) out[at++] = geometry[size];
    return true;
}

// Circle records: centre (3), axis (3), radius; the angles and frame come with the offer.
void capture_circle_record(display_pass_state* state) {
    // Two angles, three centre coordinates and the radius, which stands at index 6 behind the
    // centre and the axis. The axis is not copied; the orientation goes out with the frame.
    double arc[6];
    if (!offered_curve(state, {6}, arc)) return;
    const capture_target target = capture_target_get();
    write_arc_record_direct(&target.unit, arc, state->element_frame, target.pen);
}

// Ellipse records: centre (3), normal (3), major direction (3), major and minor radius.
void capture_ellipse_record(display_pass_state* state) {
    // One more than for a circle: the two radii stand at 9 and 10, behind three triples.
    double conic[7];
    if (!offered_curve(state, {9, 10}, conic)) return;
    const capture_target target = capture_target_get();
    write_conic_record_direct(&target.unit, conic, state->element_frame, target.pen);
}

// The item types are the stored primitive codes less 3000, as draw_primitive_list sets them. Types
// 2 and 3, and likewise 4 and 5, share a routine because the offered angles carry the extent. An
// unknown type is warned about, with tag 0 when the item has none, and the result is 0 all the
// same.
std::int32_t stream_capture_callback(std::int32_t, std::int32_t, display_pass_state* state) {
    switch (state->element_line_type) {
        case 1:
            capture_line_record(state);
            break;
        case 6:
            capture_line_record_b(state);
            break;
        case 2:
        case 3:
            capture_circle_record(state);
            break;
        case 4:
        case 5:
            capture_ellipse_record(state);
            break;
        default: {
            const std::int32_t tag = state->tag_count > 0 ? state->tags[0] : 0;
            report_warning(__FILE__, __LINE__, "Item of kind %d of kernel tag %d is not captured.",
                           state->element_line_type, tag);
            break;
        }
    }
    return 0;
}

// ---- Rendering a list ---------------------------------------------------------------------------

void batch_render_list(entity_tag, std::int32_t count, const entity_tag* entities) {
    // Emptied before the entities go in, so that nothing left by an earlier batch is measured
    // along with them; the clear at the end drops them again after the run.
    render_batch_reset();
    for (std::int32_t k = 0; k < count; ++k) render_batch_add(entities[k]);
    render_batch_run(nullptr, 0, PASS_MEASURE, 1, 0, 0, 0);
    render_batch_clear();
}

void batch_render_list_ref(const std::int32_t* count, const entity_tag* entities) {
    batch_render_list(0, *count, entities);
}

// ---- Stored primitive lists --------------------------------------------------------------------

void primitive_list_new() {
    // The previous list goes first, so at most one is held and entities pushed before this call
    // are forgotten.
    int_vector_free(&entry.primitive_list);
    int_vector_create(&entry.primitive_list);
}

void primitive_list_push(entity_tag entity) {
    // The tag is stored as a signed word; primitive_list_draw_all casts it back before use.
    // Pushing belongs after primitive_list_new, which makes the vector.
    int_vector_push(entry.primitive_list, static_cast<std::int32_t>(entity));
}

void primitive_list_free() {
    int_vector_free(&entry.primitive_list);
}

// The entity's colour from its properties, style and width from the shared model services: the
// pen it is drawn with and the pen its hidden parts fall back on.
static void entity_pen_take(entity_tag entity) {
    // Only the colour is used; the other two are there because the call fills three words.
    std::int32_t colour = 0, style = 0, width_class = 0;
    entity_property_triplet_get(&entity, &colour, &style, &width_class);
    const display_pen pen = {colour, entity_display_word_a_get(entity),
                             entity_display_word_b_get(entity)};
    display_current_pen_set(pen);
    // draw_primitive_list starts each record from the saved pen, so without this call the items
    // would keep the previous entity's colour.
    display_saved_pen_set(pen);
}

void primitive_list_draw_all() {
    display_pass_state* state = current_display_state();
    // Kept in the pass state so that the entity, class and subtype can be put back after the loop,
    // whether it ended normally or by an error.
    state->saved_entity = display_current_entity();
    state->saved_class = display_current_class();
    state->saved_subtype = display_current_subtype();
    // Declared outside the guarded body, so the arrays can still be reached and freed when an
    // error jumps out of it.
    std::int32_t* items[2] = {nullptr, nullptr};
    const bool finished = guard_jump([&] {
        const std::int32_t* entities = nullptr;
        std::int32_t count = 0;
        if (entry.primitive_list != nullptr)
            int_vector_contents(entry.primitive_list, &entities, &count);
        for (std::int32_t k = 0; k < count; ++k) {
            const entity_tag entity = static_cast<entity_tag>(entities[k]);
            display_current_entity_set(entity, entity_class_code(&entity),
                                       entity_subtype_code(&entity));
            entity_pen_take(entity);
            std::int32_t counts[2] = {0, 0};
            get_entity_items_list(entity, &counts[0], &items[0]);
            get_entity_items_list_b(entity, &counts[1], &items[1]);
            for (int list = 0; list < 2; ++list) {
                for (std::int32_t i = 0; i < counts[list]; ++i)
                    draw_primitive_list(state, items[list][i]);
                // Freed as soon as its items are drawn, and then set to null: an error in a later
                // entity must not make the cleanup below free the same array twice.
                mem_free(items[list]);
                items[list] = nullptr;
            }
        }
    });
    // Runs before the result is tested, so the current entity is restored on the error path too.
    display_current_entity_set(state->saved_entity, state->saved_class, state->saved_subtype);
    if (finished) return;
    for (std::int32_t* array : items) mem_free(array);
    // The error goes on to the caller only after the arrays have been released.
    error_reraise();
}

void draw_primitive_list(display_pass_state* state, std::int32_t list) {
    // The reader moves this position on through the pointer; the loop never changes it and ends
    // only when a record comes back with a negative status.
    std::int32_t index = 0;
    entity_tag previous_entity = 0;
    bool hidden = false;
    bool polyline_continues = false;
    double last_point[3] = {};
    std::vector<double> joined;
    for (;;) {
        // Cleared for each record, so no header or descriptor value carries over from the one
        // before.
        std::int32_t header[PRIMITIVE_HEADER_WORDS] = {};
        std::int32_t descriptors[PRIMITIVE_DESCRIPTORS] = {};
        std::int32_t count = 0, status = 0;
        const double* geometry = nullptr;
        primitive_record_read(list, &index, header, descriptors, &count, &geometry, &status);
        if (status < 0) return;
        if (header[PRIMITIVE_HEADER_KIND] == FACET_SEGMENT_CURVE) {
            if (descriptors[4] == FACET_CURVE_UNDRAWN) continue;
            const entity_tag entity = static_cast<entity_tag>(header[PRIMITIVE_HEADER_ENTITY]);
            // The range lookup is done once per run of records with the same entity, and its
            // answer is kept in hidden. A key of 0 means there is no range to look in, so nothing
            // is hidden.
            if (entity != previous_entity) {
                previous_entity = entity;
                const entity_tag key = pick_range_key_get();
                hidden = key != 0 && range_exists_either_sense(entity, key);
            }
            if (hidden) continue;
        }
        // Taken from the saved pen and not the current one, because the current pen is overwritten
        // below: after one hidden element, the visible ones would otherwise inherit the hidden
        // style.
        const display_pen saved = display_saved_pen();
        const std::int32_t style =
            descriptors[2] == FACET_ELEMENT_VISIBLE ? saved.style : PASS_HIDDEN_LINE_STYLE;
        pen_set_all(&saved.colour, &style, &saved.width);
        display_current_pen_set({saved.colour, style, saved.width});
        const std::int32_t code = descriptors[1];
        // Codes 3001 to 3006 become types 1 to 6, the numbers stream_capture_callback switches on.
        state->element_line_type = code - 3000;
        const double interval[2] = {0.0, 1.0};
        std::int32_t drawn = 0;
        // Variables because the emitters take the form by pointer; circles and ellipses use the
        // same two values.
        const std::int32_t arc_form = 2, full_form = 1;
        const bool polyline = code == 3006;
        switch (code) {
            case 3001:
                emit_line(state, geometry, interval, &drawn);
                break;
            case 3002:
                emit_circle(state, &arc_form, geometry, interval, &drawn);
                break;
            case 3003:
                emit_circle(state, &full_form, geometry, interval, &drawn);
                break;
            case 3004:
                emit_ellipse(state, &arc_form, geometry, interval, &drawn);
                break;
            case 3005:
                emit_ellipse(state, &full_form, geometry, interval, &drawn);
                break;
            case 3006: {
                // A polyline continued from the previous record starts at that record's last point.
                const std::int32_t points = count / 3;
                joined.clear();
                // If the last record ended at P and this one brings three points, four are drawn,
                // and the first segment bridges the two records.
                if (polyline_continues) joined.assign(last_point, last_point + 3);
                joined.insert(joined.end(), geometry, geometry + 3 * points);
                state->points = joined.data();
                state->point_count = static_cast<std::int32_t>(joined.size() / 3);
                emit_polyline(state, interval, -1.0, &drawn);
                // The pointer leads into joined, which the next polyline refills and the return
                // destroys, so it must not outlast the emit call.
                state->points = nullptr;
                if (points > 0)
                    for (int c = 0; c < 3; ++c) last_point[c] = geometry[3 * (points - 1) + c];
                break;
            }
            default:
                break;
        }
        // An empty polyline record keeps the earlier answer, since last_point has not changed; as
        // the very first record it leaves the flag false. A drawn record of another kind ends the
        // chain.
        polyline_continues = polyline && (count >= 3 || polyline_continues);
    }
}

// ---- Unsupported output requests ----------------------------------------------------------------

[[noreturn]] static void unsupported_output(char which) {
    // The function is declared noreturn, so report_error must leave by raising the error; coming
    // back here would be undefined behaviour.
    report_error(__FILE__, __LINE__, "The kernel asked for output %c, which the display has not.",
                 which);
}
// Despite the name this raises an error, as do the two below, so control does not return to the
// caller.
void display_warning_a() {
    unsupported_output('a');
}
void display_warning_b() {
    unsupported_output('b');
}
void display_warning_c() {
    unsupported_output('c');
}
