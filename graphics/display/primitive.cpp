// The display primitive state machine: begin, item and end of the kernel's segments, the hook
// table, the entity's display attributes, the polygon hooks, the explicit entity and the display
// status. Items are routed here by pass mode; drawing one item with the entity's parameter
// ranges is in primitive_draw.cpp.
#include "graphics/display/primitive.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "access/access.h"
#include "access/compound.h"
#include "app/app.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb.h"
#include "entitydb/properties.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/primitive_inner.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/gdevice/gdevice.h"
#include "services/kernel/kernel.h"

namespace {
// The user value the callbacks are installed with.
constexpr std::uint8_t INSTALL_VALUE = 1;
// Colours and line styles an entity's own pen may take.
constexpr std::int32_t COLOUR_LOWEST = 1;
constexpr std::int32_t COLOUR_HIGHEST = 15;
constexpr std::int32_t STYLE_LOWEST = 1;
// Both bounds are allowed values; a style outside 1 to 7 is replaced by STYLE_SOLID, while a
// colour outside its range is replaced by the saved pen's.
constexpr std::int32_t STYLE_HIGHEST = 7;
constexpr std::int32_t STYLE_SOLID = 1;
// Display modes: the one a lookup without a word gives, and the one read as another.
constexpr std::int32_t DISPLAY_MODE_NONE = 1;
constexpr std::int32_t DISPLAY_MODE_FOLDED = 5;
constexpr std::int32_t DISPLAY_MODE_FOLDED_TO = 4;
// Operation codes under which items are not polled.
constexpr std::int32_t NO_POLL_FIRST = 16;
// The range includes both ends, so codes 16 and 26 themselves are not polled.
constexpr std::int32_t NO_POLL_LAST = 26;
// Why the interrupt hook is called: an interrupt, an attribute item.
constexpr std::int32_t REASON_INTERRUPT = 2;
constexpr std::int32_t REASON_ATTRIBUTE = 3;
// Stored as the status when an interrupt is pending and no interrupt hook is there to supply one.
constexpr std::int32_t STATUS_INTERRUPTED = -1;
constexpr std::int32_t STATUS_UNSUPPORTED = 0;
// Descriptor words of an item.
constexpr std::int32_t WORD_BODY = 0;
constexpr std::int32_t WORD_FIRST_ELEMENT = 2;
constexpr std::int32_t WORD_CURVE_FLAG = 4;
// The capture header: descriptor words 0 to 4, the kind, the kernel tag, the last word.
constexpr std::int32_t CAPTURE_HEADER_WORDS = 8;
// One word fewer than an item's header, because a projected record leaves out the last descriptor
// word. With the code in front the records are 8 and 9 words long.
constexpr std::int32_t PROJECTED_HEADER_WORDS = 7;
constexpr std::int32_t CAPTURE_DESCRIPTOR_WORDS = 5;
// Descriptor words from which the stream primitive takes its own.
constexpr std::int32_t STREAM_FIRST_WORD = 3;

// These do-nothing hooks fill the table entries that have no default work, because the
// primitive_hook_call functions call their entry without testing it for null.
void no_entity_hook(display_pass_state*, entity_tag) {}
void no_close_hook(display_pass_state*) {}
void no_render_hook() {}
void no_start_hook(std::int32_t) {}
// The caller's word is still written, so it reads 0 and not an unset value when no other hook is
// installed.
void no_special_hook(display_pass_state*, std::int32_t* drawn) {
    *drawn = 0;
}

// State that outlives a single segment and is shared by the callbacks, the hooks and the setters
// at the end of the file. What belongs to one pass is in display_pass_state instead.
struct PrimitiveState {
    // The entries are positional and must follow the member order of primitive_hook_table.
    // primitive_hook_defaults reads them back from here, so the defaults are written only once.
    primitive_hook_table hooks = {default_entity_begin_hook,
                                  no_entity_hook,
                                  default_area_begin_hook,
                                  no_close_hook,
                                  no_render_hook,
                                  no_render_hook,
                                  no_start_hook,
                                  no_special_hook};
    polygon_mode_hook polygon_begin = nullptr;  // the area hooks
    polygon_mode_hook polygon_end = nullptr;
    polygon_code_hook polygon = nullptr;
    entity_tag explicit_entity = 0;  // the entity segments belong to while the flag is set
    std::uint8_t explicit_flag = 0;
    entity_tag area_entity = 0;     // the open area entity
    std::uint8_t area_pending = 0;  // it is remembered
    std::uint8_t display_bytes[3] = {};
    std::int32_t fourth_word = 0;
    // Also written by entity_display_attributes_load when it saves, not only through
    // primitive_last_sent_set.
    display_pen last_sent = {1, 1, 0};
    std::int32_t status_word = 0;     // why the display stopped
    std::int32_t poll_counter = 0;    // items since the last poll
    std::int32_t operation_code = 0;  // the operation under way
    std::uint8_t no_drawing = 0;      // the no-drawing switch
    std::uint8_t record_begin = 0;    // the next entity drawn begins a display record
};
// All initial values, the hook addresses included, are constants, so the table is filled before
// any dynamic initializer runs.
constinit PrimitiveState machine;

bool mode_draws_entities(std::int32_t mode) {
    return mode == PASS_DRAW || mode == PASS_MERGE;
}

// Decides at segment begin whether any entity work is done at all; in the other modes
// segment_begin returns before it looks an entity up.
bool mode_saves_entity(std::int32_t mode) {
    return mode_draws_entities(mode) || mode == PASS_CAPTURE || mode == PASS_CAPTURE_PROJECTED ||
           mode == PASS_DRAW_CAPTURE;
}

// Outside modes 2, 4, 5 and 6 and below mode 10 the entity saved at begin comes back at end.
bool mode_restores_entity(std::int32_t mode) {
    return mode != PASS_SUPPRESSED && mode != PASS_STREAM && mode != 5 && mode != 6 &&
           mode < PASS_MEASURE;
}

// The entity of the segment's kernel tag, mapped through the render batch by the body index;
// a tag no entity carries raises the generic error.
entity_tag segment_entity(const display_pass_state* state) {
    entity_tag entity = 0;
    entity_of_kernel_tag_or_warn(state->entity_kernel_tag, &entity);
    return render_batch_map_entity(entity, state->body_index);
}

// For segment end: a tag without an entity gives 0 here, where segment_entity would go through the
// warning lookup. The zero is returned as it is and not mapped through the render batch.
entity_tag segment_entity_quiet(const display_pass_state* state) {
    entity_tag entity = 0;
    (void)entity_of_kernel_tag(&state->entity_kernel_tag, &entity);
    return entity != 0 ? render_batch_map_entity(entity, state->body_index) : 0;
}

// Runs a callback's work under a jump guard: an error frees the point-pair list and passes on.
template <typename Work>
std::int32_t guarded(Work&& work) {
    // The reply leaves the guarded call through this variable, because guard_jump itself only
    // tells whether the work ran to its end.
    std::int32_t reply = 0;
    if (!guard_jump([&] { reply = work(); })) {
        // The list is freed before the error is raised again, since control does not come back
        // here afterwards.
        point_pairs_free();
        error_reraise();
    }
    return reply;
}

// Changes to the status go through here so that the machine's word and the kernel's display class
// stay equal.
void status_word_store(std::int32_t word) {
    machine.status_word = word;
    kernel_status_display_class_set(word);
}

// ---- Begin and end ------------------------------------------------------------------------------

std::int32_t segment_begin(std::int32_t phase, std::int32_t user_value, display_pass_state* state) {
    // Each segment starts a new merged run. Only the counts are cleared; the buffers and their
    // capacities stay for reuse.
    state->merge_count = 0;
    state->merge_descriptor_count = 0;
    state->entity_kernel_tag = state->tag_count > 0 ? state->tags[0] : 0;
    // A begin hook with mode 1 replaces everything below, so the body index, the segment reset and
    // the saved entity are then its own concern. The kernel tag is already set for it.
    if (state->hook_modes[HOOK_BEGIN] == 1 && state->hooks[HOOK_BEGIN] != nullptr)
        return state->hooks[HOOK_BEGIN](phase, user_value, state);
    // Must come before segment_entity, which maps the entity through the render batch by this
    // index.
    state->body_index = state->descriptor_count > 0 ? state->descriptors[WORD_BODY] : 0;
    primitive_segment_reset();
    const std::int32_t mode = state->pass_mode;
    const std::int32_t kind = state->segment_type;
    if (!mode_saves_entity(mode)) return 0;
    // The current entity is kept on the body segment only, before primitive_current_entity_make
    // changes it below; segment_end puts it back on the matching body end.
    if (kind == FACET_SEGMENT_BODY) {
        state->saved_entity = display_current_entity();
        state->saved_class = display_current_class();
        state->saved_subtype = display_current_subtype();
    }
    // Curve segments do not change the current entity; segment_end likewise returns at once for
    // them.
    if (kind == FACET_SEGMENT_CURVE) return 0;
    // While merging, an area hook still open from an earlier face is closed before the projected
    // segment's entity becomes current.
    if (kind == FACET_SEGMENT_PROJECTED && state->merging != 0 && state->area_hook_pending != 0)
        primitive_hook_call_3(state);
    entity_tag entity = 0;
    // Faces and projected segments are looked up by their own kernel tag even while the explicit
    // flag is set; the flag governs only the other kinds.
    if (kind == FACET_SEGMENT_PROJECTED || kind == FACET_SEGMENT_FACE) {
        entity = segment_entity(state);
    } else {
        // A mode that captures without drawing turns the explicit flag off for good, not just for
        // this segment, so the entity comes from the kernel tag.
        if (!mode_draws_entities(mode)) machine.explicit_flag = 0;
        entity = machine.explicit_flag != 0 ? machine.explicit_entity : segment_entity(state);
    }
    primitive_current_entity_make(entity);
    if (!mode_draws_entities(mode)) return 0;
    if (kind == FACET_SEGMENT_FACE) {
        // The area opens in a fixed order: area hook, pending entity, then polygon hook with the
        // display mode. Both pending marks are set because they have different readers: the
        // state's mark is read in segment_begin and segment_end, the machine's by
        // pending_area_entity_close.
        primitive_hook_call_2(state, entity, 1);
        pending_area_entity_set(entity);
        state->area_hook_pending = 1;
        std::int32_t display_mode = 0;
        (void)entity_display_mode_get(entity, &display_mode);
        (void)polygon_begin_hook_call(display_mode);
    } else if (kind == FACET_SEGMENT_BODY) {
        // Remembered so that segment_end can close the same entity if the explicit flag is set by
        // then.
        machine.explicit_entity = entity;
        primitive_hook_call_0(state, entity);
    }
    return 0;
}

std::int32_t segment_end(std::int32_t phase, std::int32_t user_value, display_pass_state* state) {
    // As at begin, a hook with mode 1 takes over the whole end, including the restoring of the
    // saved entity.
    if (state->hook_modes[HOOK_END] == 1 && state->hooks[HOOK_END] != nullptr)
        return state->hooks[HOOK_END](phase, user_value, state);
    const std::int32_t kind = state->segment_type;
    const std::int32_t mode = state->pass_mode;
    if (kind == FACET_SEGMENT_CURVE) return 0;
    if (mode_draws_entities(mode)) {
        // Read again from the tags, because items in between may have replaced the kernel tag.
        state->entity_kernel_tag = state->tag_count > 0 ? state->tags[0] : 0;
        const entity_tag entity = kind == FACET_SEGMENT_BODY && machine.explicit_flag != 0
                                      ? machine.explicit_entity
                                      : segment_entity_quiet(state);
        if (kind == FACET_SEGMENT_FACE) {
            // Closing keeps the order of opening, area hook before polygon hook. The marks are
            // cleared last, so pending_area_entity_close finds nothing left to close for this
            // face.
            primitive_hook_call_3(state);
            std::int32_t display_mode = 0;
            (void)entity_display_mode_get(display_current_entity(), &display_mode);
            (void)polygon_end_hook_call(display_mode);
            machine.area_pending = 0;
            machine.area_entity = 0;
            state->area_hook_pending = 0;
        } else if (kind == FACET_SEGMENT_BODY) {
            // An area hook still open is closed before the entity's end hook, so the area ends
            // inside its entity.
            if (state->area_hook_pending != 0) primitive_hook_call_3(state);
            primitive_hook_call_1(state, entity);
        }
    }
    // Runs after the end hook, which therefore still sees the body's entity as the current one.
    if (kind == FACET_SEGMENT_BODY && mode_restores_entity(mode))
        display_current_entity_set(state->saved_entity, state->saved_class, state->saved_subtype);
    return 0;
}

// ---- Items --------------------------------------------------------------------------------------

// Every 50th item outside the operations that forbid it asks whether to interrupt. True when the
// output stops; *reply is then what the interrupt hook answered, or DISPLAY_REPLY_STOP.
bool interrupt_poll(std::int32_t user_value, display_pass_state* state) {
    // The counter does not move during these operations; counting goes on afterwards from where it
    // stood.
    if (machine.operation_code >= NO_POLL_FIRST && machine.operation_code <= NO_POLL_LAST)
        return false;
    // With an interval of 50, 49 items pass with only this count and the 50th resets it and asks.
    if (++machine.poll_counter < PRIMITIVE_POLL_INTERVAL) return false;
    machine.poll_counter = 0;
    if (interrupt_pending() == 0) return false;
    std::int32_t status = STATUS_INTERRUPTED;
    // The hook is called whenever it is present, without a look at its hook mode. Its answer
    // becomes the status word; the item callback itself returns DISPLAY_REPLY_STOP whatever the
    // answer was.
    if (state->hooks[HOOK_INTERRUPT] != nullptr) {
        state->hook_reason = REASON_INTERRUPT;
        status = state->hooks[HOOK_INTERRUPT](HOOK_INTERRUPT, user_value, state);
    }
    status_word_store(status);
    return true;
}

// The merged run so far takes the item: its points (counted in points from line type 3006 on)
// and its descriptor words.
void merge_append(display_pass_state* state) {
    // Each item overwrites the kind, so the run ends up with that of its last item.
    state->merged_kind = state->segment_type;
    const std::int32_t line_type =
        state->descriptor_count > LINE_WORD ? state->descriptors[LINE_WORD] : 0;
    // Four points of a polyline type are 12 doubles; for a lower line type the geometry count is
    // already in doubles and is taken as it is.
    const std::int32_t doubles = primitive_double_count(line_type, state->geometry_count);
    // Room is made before the copy, and since the buffer may move, the target address is formed
    // only afterwards. Capacity and need are in doubles, with 8 as the width of one.
    primitive_buffer_reserve(state, reinterpret_cast<void**>(&state->merge_points),
                             &state->merge_capacity, state->merge_count + doubles, 8);
    if (doubles > 0)
        std::memcpy(state->merge_points + state->merge_count, state->geometry,
                    static_cast<std::size_t>(doubles) * 8);
    state->merge_count += doubles;
    const std::int32_t words = state->descriptor_count;
    primitive_buffer_reserve(state, reinterpret_cast<void**>(&state->merge_descriptors),
                             &state->descriptor_capacity, state->merge_descriptor_count + words, 4);
    if (words > 0)
        std::memcpy(state->merge_descriptors + state->merge_descriptor_count, state->descriptors,
                    static_cast<std::size_t>(words) * 4);
    state->merge_descriptor_count += words;
    state->current_descriptor_count = words;
}

// The closing item of a merged run makes the run the current item.
void merged_item_take(display_pass_state* state) {
    // The closing item carries its own segment type, which is replaced by the run's so that
    // item_dispatch treats the run like an ordinary item.
    state->segment_type = state->merged_kind;
    state->points = state->merge_points;
    state->current_descriptors = state->merge_descriptors;
    state->current_descriptor_count = state->merge_descriptor_count;
    // Asked for only after the current descriptors have been pointed at the merged ones.
    const std::int32_t line_type = primitive_descriptor(state, LINE_WORD);
    // Turns doubles back into points: two polyline items of 4 points leave a merge_count of 24,
    // hence 8 points. Lower line types keep the count in doubles.
    state->point_count =
        primitive_counts_points(line_type) ? state->merge_count / 3 : state->merge_count;
    // The closing item's own geometry and descriptors describe the elements of the run, one
    // descriptor word for each element.
    state->element_points = state->geometry;
    state->element_codes = state->descriptors;
    state->element_count = state->descriptor_count;
    // With a single element its code is also written into the merged descriptors, provided they
    // reach as far as that word.
    if (state->element_count == 1 && state->merge_descriptor_count > WORD_ELEMENT_CODE &&
        state->descriptor_count > 0)
        state->merge_descriptors[WORD_ELEMENT_CODE] = state->descriptors[0];
}

// Points the current item at the segment's own arrays without copying, so it is valid only as long
// as they are.
void plain_item_take(display_pass_state* state) {
    state->points = state->geometry;
    state->current_descriptors = state->descriptors;
    state->current_descriptor_count = state->descriptor_count;
    // Follows the change of current descriptors, so the index comes from this item; segment_entity
    // uses it later for the render batch.
    state->body_index = primitive_descriptor(state, WORD_BODY);
    state->element_points = nullptr;
    state->element_count = 0;
    // With two descriptor words or fewer there are no element codes, and the pointer is null
    // rather than one past the data.
    state->element_codes = state->descriptor_count > WORD_FIRST_ELEMENT
                               ? state->descriptors + WORD_FIRST_ELEMENT
                               : nullptr;
    state->point_count = state->geometry_count;
    // During merging the kernel tag set earlier is kept, so the item stays with that entity.
    if (state->merging == 0) state->entity_kernel_tag = state->tag_count > 0 ? state->tags[0] : 0;
}

// Asked before drawing and streaming but not before capturing, so such a curve still gets a
// capture record.
bool undrawn_curve(const display_pass_state* state) {
    return state->segment_type == FACET_SEGMENT_CURVE &&
           primitive_descriptor(state, WORD_CURVE_FLAG) == FACET_CURVE_UNDRAWN;
}

// A capture record of the item, kept under the key with its points: the code, descriptor words
// 0 to 4, the kind and the kernel tag, and for items of code 8 the last descriptor word.
void capture_record(display_pass_state* state, std::int32_t code, std::int32_t key) {
    const std::int32_t line_type = primitive_descriptor(state, LINE_WORD);
    // The layout is the code at 0, descriptor words at 1 to 5, the kind at 6, the kernel tag at 7
    // and, for CAPTURE_CODE_ITEM only, the last descriptor word at 8. The remaining places start
    // as zero.
    std::int32_t header[1 + CAPTURE_HEADER_WORDS] = {code};
    for (std::int32_t k = 0; k < CAPTURE_DESCRIPTOR_WORDS; ++k)
        header[1 + k] = primitive_descriptor(state, k);
    header[1 + CAPTURE_DESCRIPTOR_WORDS] = state->segment_type;
    header[2 + CAPTURE_DESCRIPTOR_WORDS] = state->entity_kernel_tag;
    std::int32_t words = 1 + PROJECTED_HEADER_WORDS;
    if (code == CAPTURE_CODE_ITEM) {
        header[3 + CAPTURE_DESCRIPTOR_WORDS] =
            state->current_descriptor_count > 0
                ? state->current_descriptors[state->current_descriptor_count - 1]
                : 0;
        words = 1 + CAPTURE_HEADER_WORDS;
    }
    // The store is given a length in doubles, so a polyline of 5 points is passed as 15.
    const std::int32_t doubles = primitive_double_count(line_type, state->point_count);
    primitive_store_add(&key, &words, header, &doubles, state->points);
}

// An item under its entity (in mode 12 under the kernel tag itself).
void item_capture(display_pass_state* state) {
    // Keying by the kernel tag avoids the entity lookup, so in this mode an item can be captured
    // although no entity carries its tag.
    const std::int32_t key = state->pass_mode == PASS_CAPTURE_UNRESOLVED
                                 ? state->entity_kernel_tag
                                 : static_cast<std::int32_t>(segment_entity(state));
    capture_record(state, CAPTURE_CODE_ITEM, key);
}

void stream_item_write(display_pass_state* state) {
    // The stream takes line types counted from FACET_LINE_TYPE_BASE, not the kernel's own numbers.
    const std::int32_t line_type = primitive_descriptor(state, LINE_WORD) - FACET_LINE_TYPE_BASE;
    // Seven descriptor words leave four to write, from index 3 on. With three or fewer the count
    // is held at zero and the pointer below is null.
    const std::int32_t word_count =
        std::max(state->current_descriptor_count - STREAM_FIRST_WORD, 0);
    const std::int32_t* words =
        word_count > 0 ? state->current_descriptors + STREAM_FIRST_WORD : nullptr;
    stream_primitive_write(&state->point_count, state->points, &line_type, &word_count, words);
}

// Works on the current item, so plain_item_take or merged_item_take must have run first. The reply
// is 0 except when primitive_item_draw gives another.
std::int32_t item_dispatch(display_pass_state* state) {
    const std::int32_t mode = state->pass_mode;
    switch (mode) {
        case PASS_DRAW:
        case PASS_SUPPRESSED:
        case PASS_MERGE:
        case PASS_CAPTURE:
        case PASS_DRAW_CAPTURE:
        case PASS_CAPTURE_UNRESOLVED:
            // PASS_DRAW_CAPTURE goes either way: with display_flag_1 set the item is captured and
            // not drawn, otherwise it is drawn. The two capture modes always stop here.
            if (mode == PASS_CAPTURE || mode == PASS_CAPTURE_UNRESOLVED ||
                (mode == PASS_DRAW_CAPTURE && state->display_flag_1 != 0)) {
                item_capture(state);
                return 0;
            }
            if (undrawn_curve(state)) return 0;
            return primitive_item_draw(state);
        case PASS_STREAM:
            if (!undrawn_curve(state)) stream_item_write(state);
            return 0;
        case PASS_CAPTURE_PROJECTED:
        case PASS_PROJECTION:
            // Copied bodies are projected under their kernel tags: their sub-entities belong to
            // no entity.
            if (state->segment_type == FACET_SEGMENT_PROJECTED)
                capture_record(state, CAPTURE_CODE_PROJECTED,
                               mode == PASS_PROJECTION
                                   ? state->entity_kernel_tag
                                   : static_cast<std::int32_t>(segment_entity(state)));
            return 0;
        // The check is run for its effects only; its answer does not reach the kernel.
        case PASS_MEASURE:
            (void)segment_triangle_check(state);
            return 0;
        case PASS_LENGTH_NOTE:
            polyline_length_note(&state->entity_kernel_tag, &state->point_count, state->points);
            // The parameter range is dropped after the note so that it does not carry over to the
            // next item.
            primitive_param_range_clear();
            return 0;
        default:
            // Raises for a mode without items, so a new pass mode needs a case above before its
            // items can get this far.
            report_error(__FILE__, PRIMITIVE_BAD_MODE_LINE,
                         "A display item reached pass mode %d, which has no items.", mode);
    }
}

// The order matters: polling and warnings come before the item hook, so a hook that takes over the
// items still leaves output interruptible and does not see the warning segments.
std::int32_t segment_item(std::int32_t phase, std::int32_t user_value, display_pass_state* state) {
    if (state->pass_mode == PASS_DRAW_CAPTURE)
        entity_display_attributes_load(display_current_entity(), state, 1);
    if (interrupt_poll(user_value, state)) return DISPLAY_REPLY_STOP;
    if (state->segment_type == FACET_SEGMENT_WARNING) {
        // The interrupt hook is shared with polling and tells the two calls apart by hook_reason.
        // Its answer is ignored here.
        if (state->hooks[HOOK_INTERRUPT] != nullptr) {
            state->hook_reason = REASON_ATTRIBUTE;
            (void)state->hooks[HOOK_INTERRUPT](HOOK_INTERRUPT, user_value, state);
        }
        // Written after the hook, so the descriptor's word is what remains as status, or 0 when
        // the descriptors are too short to hold one.
        status_word_store(state->descriptor_count > LINE_WORD ? state->descriptors[LINE_WORD] : 0);
        return 0;
    }
    if (state->hook_modes[HOOK_ITEM] == 1 && state->hooks[HOOK_ITEM] != nullptr)
        return state->hooks[HOOK_ITEM](phase, user_value, state);
    if (state->pass_mode == PASS_MERGE) {
        // Items of a merged run are only collected; nothing is dispatched until the closing item
        // arrives.
        if (state->segment_type != FACET_SEGMENT_MERGED_END) {
            merge_append(state);
            return 0;
        }
        merged_item_take(state);
    } else {
        plain_item_take(state);
    }
    return item_dispatch(state);
}
}  // namespace

// ---- Shared with the item drawing
// ----------------------------------------------------------------

std::int32_t primitive_unsupported_line_type() {
    // The status says why output stopped, and the reply makes it stop; the caller is meant to pass
    // the reply on.
    status_word_store(STATUS_UNSUPPORTED);
    return DISPLAY_REPLY_STOP;
}
std::uint8_t primitive_record_begin_flag() {
    return machine.record_begin;
}
// Clears the request made by display_record_begin_flag_set, so one request begins one record.
void primitive_record_begun() {
    machine.record_begin = 0;
}
std::uint8_t primitive_no_drawing() {
    return machine.no_drawing;
}
void primitive_last_sent_set(const display_pen& pen) {
    machine.last_sent = pen;
}

// Decides for the whole file whether a count means points or doubles; merging, capturing and
// taking a merged run must agree on it.
bool primitive_counts_points(std::int32_t line_type) {
    return line_type >= FACET_LINE_POLYLINE;
}
std::int32_t primitive_double_count(std::int32_t line_type, std::int32_t count) {
    return primitive_counts_points(line_type) ? 3 * count : count;
}

// Grown to twice its capacity (or to the need, when more) rather than to the need alone, so that
// a long run of appends reallocates a logarithmic number of times.
void primitive_buffer_reserve(display_pass_state* state, void** buffer, std::int32_t* capacity,
                              std::int32_t needed, std::int32_t width) {
    // Capacities count elements and only the request to the heap is in bytes. From a capacity of
    // 100, a need of 120 gives 200 and a need of 250 gives exactly 250; an empty buffer starts at
    // the need.
    if (needed <= *capacity) return;
    std::int32_t grown = *capacity > 0 ? 2 * *capacity : needed;
    if (grown < needed) grown = needed;
    *buffer = mem_realloc_in_pool(state->pool, *buffer, grown * width);
    *capacity = grown;
}

// ---- Hooks --------------------------------------------------------------------------------------

primitive_hook_table primitive_hook_defaults() {
    return PrimitiveState{}.hooks;
}
// Replaces the whole table by copy. Every entry must be callable, so start from
// primitive_hook_defaults and change single entries.
void primitive_hook_table_set(const primitive_hook_table& table) {
    machine.hooks = table;
}
void primitive_hook_call_0(display_pass_state* state, entity_tag entity) {
    machine.hooks.entity_begin(state, entity);
}
void primitive_hook_call_1(display_pass_state* state, entity_tag entity) {
    machine.hooks.entity_end(state, entity);
}
void primitive_hook_call_2(display_pass_state* state, entity_tag entity, std::int32_t flag) {
    machine.hooks.area_begin(state, entity, flag);
}
void primitive_hook_call_3(display_pass_state* state) {
    machine.hooks.close_pending(state);
}
void primitive_hook_call_4() {
    machine.hooks.render_aborted();
}
void primitive_hook_call_5() {
    machine.hooks.render_interrupted();
}
void primitive_hook_call_6(std::int32_t word) {
    machine.hooks.render_starting(word);
}
void primitive_hook_call_7(display_pass_state* state, std::int32_t* drawn) {
    machine.hooks.special_curve(state, drawn);
}

// The device receives addresses, so the pen is first copied into a local that lives through the
// call.
static void current_pen_send() {
    const display_pen pen = display_current_pen();
    pen_set_all(&pen.colour, &pen.style, &pen.width);
}

// The state may be null, as when primitive_hook_entity_begin_call brings it here. The attributes
// are loaded before the pen is sent, because loading is what sets the current pen.
void default_entity_begin_hook(display_pass_state* state, entity_tag entity) {
    display_matrix_depth_reset();
    entity_display_attributes_load(entity, state, 1);
    // An open device gets its entity start before the pen and ignores the no-drawing switch; that
    // switch holds the pen back only when no device is open.
    if (device_is_open() != 0) {
        (void)device_entity_start();  // nothing of its answer is used
        current_pen_send();
    } else if (machine.no_drawing == 0) {
        current_pen_send();
    }
}

// Loads and sends the pen for the area without resetting the matrix depth or starting a device
// entity, so the area stays within the entity already begun.
void default_area_begin_hook(display_pass_state* state, entity_tag entity, std::int32_t) {
    entity_display_attributes_load(entity, state, 1);
    current_pen_send();
}

// ---- Installation and the callbacks --------------------------------------------------------

void primitive_callbacks_install() {
    // Installing also puts the default hook table back, so a caller's own table has to be set
    // after this. The polygon hooks are left as they are.
    install_display_callbacks(primitive_segment_begin, primitive_segment_end,
                              primitive_segment_item, nullptr, INSTALL_VALUE);
    primitive_hook_table_set(primitive_hook_defaults());
}

// The three callbacks enter through guarded, so an error inside a segment frees the point pairs
// before it travels on through the kernel.
std::int32_t primitive_segment_begin(std::int32_t phase, std::int32_t user_value,
                                     display_pass_state* state) {
    return guarded([&] { return segment_begin(phase, user_value, state); });
}
std::int32_t primitive_segment_end(std::int32_t phase, std::int32_t user_value,
                                   display_pass_state* state) {
    return guarded([&] { return segment_end(phase, user_value, state); });
}
std::int32_t primitive_segment_item(std::int32_t phase, std::int32_t user_value,
                                    display_pass_state* state) {
    return guarded([&] { return segment_item(phase, user_value, state); });
}

// ---- Entities -----------------------------------------------------------------------------------

void entity_display_attributes_load(entity_tag entity, display_pass_state* state,
                                    std::int32_t save) {
    const persistent_object* record = handle_to_object(entity);
    // An entity without a record is still made current, with class and subtype 0.
    const std::int32_t class_code = record != nullptr ? entity_record_type(record) : 0;
    const std::int32_t subtype = record != nullptr ? entity_record_subtype(record) : 0;
    display_current_entity_set(entity, class_code, subtype);
    // Zeroed because the answer of the read is not looked at: if nothing is filled in, the colour
    // is 0 and falls back to the saved one below.
    entity_properties properties{};
    (void)entity_read_properties(entity, 0, &properties);
    machine.display_bytes[0] = properties.bit5 == 1 ? 1 : 0;
    machine.display_bytes[1] = properties.bit4 == 1 ? 1 : 0;
    machine.display_bytes[2] = properties.bit2 == 1 ? 1 : 0;
    // Read before display_saved_pen_set below, which may replace it.
    const display_pen saved = display_saved_pen();
    // These compound members are drawn in the saved pen's colour whatever their own is. Without a
    // state the rule does not apply.
    const bool takes_saved =
        state != nullptr &&
        (subtype == COMPOUND_KIND_MEMBER ||
         (subtype == COMPOUND_CLASS_MEMBER && state->segment_type == FACET_SEGMENT_PROJECTED));
    display_pen pen = {properties.first_value, properties.value3, properties.level};
    // Only the colour is inherited; style and width stay the entity's own. A colour of 0 with a
    // saved colour of 6 gives 6, and a style of 9 becomes 1.
    if (takes_saved || pen.colour < COLOUR_LOWEST || pen.colour > COLOUR_HIGHEST)
        pen.colour = saved.colour;
    if (pen.style < STYLE_LOWEST || pen.style > STYLE_HIGHEST) pen.style = STYLE_SOLID;
    machine.fourth_word = properties.second_value;
    display_current_pen_set(pen);
    // Without saving, only the current pen changes, and later entities go on inheriting from the
    // pen saved before.
    if (save == 0) return;
    // The pen saved is the resolved one, so an inherited colour passes on to the next entity that
    // needs it.
    display_saved_pen_set(pen);
    machine.last_sent = pen;
}

std::int32_t entity_display_mode_get(entity_tag entity, std::int32_t* mode) {
    std::int32_t word = 0;
    // Entity 0 is caught before the lookup. *mode is written on this path too, so callers that
    // ignore the answer still get a usable mode.
    if (entity == 0 || display_word_get(entity, &word) == 0) {
        *mode = DISPLAY_MODE_NONE;
        return 0;
    }
    *mode = word == DISPLAY_MODE_FOLDED ? DISPLAY_MODE_FOLDED_TO : word;
    return 1;
}

// Makes the entity and its pen current without touching the saved or last-sent pen, and sends
// nothing.
void primitive_entity_begin(entity_tag entity) {
    entity_display_attributes_load(entity, nullptr, 0);
}
void primitive_hook_entity_begin_call(entity_tag entity) {
    primitive_hook_call_0(nullptr, entity);
}
void primitive_hook_entity_end_call(entity_tag entity) {
    primitive_hook_call_1(nullptr, entity);
}

// Holds one area only: a second call replaces the first entity without closing it.
void pending_area_entity_set(entity_tag entity) {
    machine.area_entity = entity;
    machine.area_pending = 1;
}

void pending_area_entity_close() {
    // Makes repeated calls harmless, and calls after segment_end has already closed the face.
    if (machine.area_pending == 0) return;
    const entity_tag entity = display_current_entity();
    const std::int32_t class_code = display_current_class();
    const std::int32_t subtype = display_current_subtype();
    // The close hook is given no entity, so the area is made current while the hooks run. The
    // class code is kept and only the entity and subtype change.
    display_current_entity_set(machine.area_entity, class_code, COMPOUND_CLASS_MEMBER);
    primitive_hook_call_3(nullptr);
    std::int32_t display_mode = 0;
    (void)entity_display_mode_get(machine.area_entity, &display_mode);
    (void)polygon_end_hook_call(display_mode);
    // Put back after both hooks, so the caller finds its current entity unchanged.
    display_current_entity_set(entity, class_code, subtype);
    machine.area_pending = 0;
    machine.area_entity = 0;
}

std::uint8_t display_entity_byte(std::int32_t which) {
    // Valid indexes are 0 to 2. The assertion is gone when NDEBUG is defined, so callers must keep
    // to the range themselves.
    assert(which >= 0 && which < 3 && "an entity has three display bytes");
    return machine.display_bytes[which];
}
std::int32_t display_entity_fourth_word() {
    return machine.fourth_word;
}
display_pen display_last_sent_pen() {
    return machine.last_sent;
}

// ---- Polygon hooks ------------------------------------------------------------------------------

void polygon_hooks_set(polygon_mode_hook begin, polygon_mode_hook end, polygon_code_hook polygon) {
    // All three are replaced together; a null one is allowed and switches that hook off.
    machine.polygon_begin = begin;
    machine.polygon_end = end;
    machine.polygon = polygon;
}
// Answers 0 when no hook is set, which cannot be told from a hook that answers 0.
std::int32_t polygon_begin_hook_call(std::int32_t mode) {
    return machine.polygon_begin != nullptr ? machine.polygon_begin(mode) : 0;
}
std::int32_t polygon_end_hook_call(std::int32_t mode) {
    return machine.polygon_end != nullptr ? machine.polygon_end(mode) : 0;
}
void polygon_hook_call(std::int32_t code) {
    if (machine.polygon != nullptr) machine.polygon(code);
}
void polygon_hook_call_ref(const std::int32_t* code) {
    polygon_hook_call(*code);
}

// ---- Explicit entity ----------------------------------------------------------------------------

void display_explicit_entity_set(entity_tag entity) {
    // Has no effect on lookups until the flag is set as well, and the begin of a drawn body
    // overwrites it with that body's entity.
    machine.explicit_entity = entity;
}
entity_tag display_explicit_entity_get() {
    return machine.explicit_entity;
}
// Stays set across segments until it is cleared here or by segment_begin in a mode that captures
// without drawing.
void display_explicit_flag_set(std::uint8_t flag) {
    machine.explicit_flag = flag;
}
std::uint8_t display_explicit_flag_get() {
    return machine.explicit_flag;
}

// ---- Switches and status ------------------------------------------------------------------------

std::int32_t display_status_word_get() {
    return machine.status_word;
}
void display_status_word_set(std::int32_t word) {
    // Goes through status_word_store so that the kernel's display class follows the new word.
    status_word_store(word);
}
std::uint8_t display_no_drawing_get() {
    return machine.no_drawing;
}
// Read by default_entity_begin_hook, where it matters only while no device is open, and by callers
// of primitive_no_drawing.
void display_no_drawing_set(std::uint8_t on) {
    machine.no_drawing = on;
}
void display_record_begin_flag_set(std::uint8_t on) {
    machine.record_begin = on;
}
std::int32_t display_operation_code_get() {
    return machine.operation_code;
}
void display_operation_code_set(std::int32_t code) {
    // Codes 16 to 26 suspend interrupt polling for as long as they are set, so the code has to be
    // changed again when such an operation ends.
    machine.operation_code = code;
}
