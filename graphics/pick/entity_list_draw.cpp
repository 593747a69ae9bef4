// Drawing an entity list in a view and the current entity (entity_list_draw.h).
#include "graphics/pick/entity_list_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "access/access.h"
#include "access/accessors.h"
#include "access/ranges.h"
#include "entitydb/entity_classes.h"
#include "entitydb/records.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/arc_segments.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_records.h"
#include "graphics/display/entity_records.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/render_sets.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_tests.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/entry_points.h"
#include "graphics/pick/pen_resolve.h"
#include "graphics/pick/pick_state.h"
#include "graphics/pick/render_session.h"
#include "graphics/text_views/text_views.h"
#include "runtime/counted.h"
#include "runtime/hooks.h"
#include "runtime/report.h"

namespace {
constexpr std::int32_t SECONDARY_MODE_GENERAL = 2;  // every entity takes the general path
constexpr std::int32_t RECORD_OPTION_EXCEPTIONS = 1;
constexpr std::int32_t PENDING_PEN_HELD = 4;
constexpr std::int32_t FRAME_DRAW_OUTLINE = 0;  // view_frame_draw: the outline, not an update
constexpr std::int32_t NO_COLOUR = -1;          // a placed definition sends no colour of its own
// Weight for the middle of two window ends: ends at x = 2 and x = 6 give a record point at x = 4.
constexpr double LIST_WALK_HALF = 0.5;

// 1 while the last pen went to the device held for a pending update (no routine here holds it).
constinit std::int32_t pen_cache_hold = 0;

// The entity's display level in the view's filter set; a level outside the set is not shown.
bool filter_bit_set(std::int32_t index) {
    // bit_test is handed an index but no size, so the bounds are checked here first. The block
    // holds 32 levels per word, which makes VIEW_ATTR_BLOCK_WORDS * 32 the first level refused.
    if (index < 0 || index >= VIEW_ATTR_BLOCK_WORDS * 32) return false;
    return bit_test(view_mapping_get().filter_set, &index) != 0;
}

std::int32_t current_view() {
    std::int32_t slot = 0;
    view_get_current(&slot);
    return slot;
}

// The record of an entity that was not drawn visible: its segment erased, the view told while
// erasing, the record removed.
void record_remove(const pick_state_words& state) {
    // pick_state_load resets the segment to 0, so a nonzero value was opened for this very entity
    // and a zero leaves nothing to erase.
    if (state.segment != 0) display_segment_erase(&state.segment);
    const std::int32_t view = current_view();
    // The view is told only in erase mode 1, and a compound entity with a nonzero subtype is left
    // out. The record below is removed in either case.
    if (state.erase_mode == 1 &&
        !(state.entity_class == CLASS_COMPOUND.value && state.subtype != 0))
        view_erase_notify(view, state.current_entity);
    display_record removed{};
    (void)display_record_remove(view, state.current_entity, &removed);
}

// The pen of the current entity resolved against the device for the display list.
pen_flags_record pen_resolved(pick_state_words& state) {
    pen_flags_record pen{};
    // The flags start at 0 and gain two independent bits: a changed width together with a nonzero
    // pen flag gives 1 | 2 = 3. A changed style has no bit of its own, so style_changed is not
    // passed on.
    pen.device_colour = colour_index_fold(&state.colour);
    std::int32_t style_changed = 0, width_changed = 0;
    pen_style_resolve(&state.line_style, &pen.device_style, &style_changed);
    pen_width_resolve(&state.width, &pen.device_width, &width_changed);
    if (width_changed != 0) pen.flags |= PEN_FLAG_WIDTH_CHANGED;
    if (state.pen_flag != 0) pen.flags |= PEN_FLAG_ENTITY;
    return pen;
}

std::int32_t device_colour_of(const pick_state_words& state, const pen_flags_record& pen) {
    return state.entity_class == CLASS_PLACED_DEFINITION.value ? NO_COLOUR : pen.device_colour;
}

// One line between two points drawn through the clipper; the window ends of its visible part.
bool line_draw(const double from[3], const double to[3], double window_ends[6]) {
    // Only the drawn flag of the final display_line_to decides the result. Elements 0..2 of
    // window_ends take the start and 3..5 the end, the layout from which current_line_draw later
    // takes its middle.
    std::int32_t first = 0, seen = 0, drawn = 0;
    polyline_begin();
    display_move_to(from, window_ends, &first);
    display_line_to(to, window_ends, &seen, window_ends + 3, &drawn);
    polyline_end();
    return drawn != 0;
}

// Carries the arguments of current_line_draw through the untyped context of pick_ranges_draw. Both
// pointers are borrowed and must stay valid until that call returns.
struct LinePieces {
    const double* ends;
    double* window_ends;
};
// Called for a piece of the line given as two parameters, 0 at the start and 1 at the end. For a
// line from x = -40 to x = 0, the piece {0.5, 1} becomes the segment from x = -20 to x = 0.
std::int32_t line_piece_draw(const entity_tag*, const double piece[2], void* context) {
    const LinePieces& line = *static_cast<const LinePieces*>(context);
    double segment[6];
    for (int k = 0; k < 3; ++k) {
        const double d = line.ends[3 + k] - line.ends[k];
        segment[k] = line.ends[k] + piece[0] * d;
        segment[3 + k] = line.ends[k] + piece[1] * d;
    }
    // A trial clip whose coordinates are discarded. Returning here when nothing shows keeps
    // line_draw from being handed window_ends, which therefore still hold the last visible piece.
    double clipped[6];
    std::int32_t shown = 0;
    segment_transform_clip(segment, clipped, &shown);
    if (shown == 0) return 0;
    return line_draw(segment, segment + 3, line.window_ends) ? 1 : 0;
}

// The context for arc_piece_draw: the whole arc's block, which is only read, and the place that
// receives the end of the last visible piece.
struct ArcPieces {
    const double* arc;
    double* end;
};
std::int32_t arc_piece_draw(const entity_tag*, const double piece[2], void* context) {
    const ArcPieces& pieces = *static_cast<const ArcPieces*>(context);
    // Works on a copy in which only the two angles are replaced by the piece's. The shared block
    // must keep the full sweep, because current_arc_draw still needs it for the middle point.
    double arc[6];
    std::copy(pieces.arc, pieces.arc + 6, arc);
    arc[0] = piece[0];
    arc[1] = piece[1];
    // The end of the last visible piece stays when a later piece is not drawn.
    double end[3];
    std::int32_t drawn = 0;
    (void)pick_test_arc(arc, end, &drawn);
    if (drawn != 0) std::copy(end, end + 3, pieces.end);
    return drawn;
}

// Tests magnitudes, with the limit itself allowed: a centre x of 1e10 passes and 2e10 is refused.
// The centre is judged first and returns at once, so an arc with both a bad centre and a bad
// radius gives a single warning.
bool arc_within_limit(const double arc[6]) {
    const bool centre_ok = std::isfinite(arc[2]) && std::isfinite(arc[3]) &&
                           std::isfinite(arc[4]) && std::fabs(arc[2]) <= ARC_COORDINATE_LIMIT &&
                           std::fabs(arc[3]) <= ARC_COORDINATE_LIMIT &&
                           std::fabs(arc[4]) <= ARC_COORDINATE_LIMIT;
    if (!centre_ok) {
        report_warning(__FILE__, __LINE__,
                       "The arc's centre (%g, %g, %g) lies beyond the coordinate limit; the arc "
                       "is not drawn.",
                       arc[2], arc[3], arc[4]);
        return false;
    }
    // The isfinite test is essential in this form: a comparison with NaN is false, so fabs(NaN) >
    // limit would let a NaN radius through.
    if (!std::isfinite(arc[5]) || std::fabs(arc[5]) > ARC_COORDINATE_LIMIT) {
        report_warning(__FILE__, __LINE__,
                       "The arc's radius %g lies beyond the coordinate limit; the arc is not "
                       "drawn.",
                       arc[5]);
        return false;
    }
    return true;
}

// The direct path of a line or an arc while the display records what it draws.
void direct_draw(pick_state_words& state) {
    // The pen is resolved and sent before the record begins, and the same resolved values go on to
    // the line or arc routine, which needs them if it opens a segment for ranges.
    const pen_flags_record pen = pen_resolved(state);
    pen_cache_hold = 0;
    device_pen_set(device_colour_of(state, pen), pen.device_style, pen.device_width);
    display_record_begin(state.current_entity, state.segment);
    double point[3] = {};
    std::int32_t status = PICK_STATUS_DRAWN, visible = 0;
    if (state.entity_class == CLASS_LINE.value) {
        double ends[6], window_ends[6];
        line_endpoints_get(&state.current_entity, ends);
        // Starts the window ends at the line's own ends, so they hold defined values before any
        // drawing fills them in.
        std::copy(ends, ends + 6, window_ends);
        current_line_draw(&state.current_entity, point, &status, ends, window_ends, 1, &pen,
                          &visible);
    } else {
        // The orientation is transposed before use: rows[1] lands in placement[3] and rows[3] in
        // placement[1], while the diagonal stays where it is.
        double arc[6], rows[9], placement[9];
        entity_geometry_block_get_ref(&state.current_entity, arc);
        entity_orientation_matrix_get_ref(&state.current_entity, rows);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) placement[3 * i + j] = rows[3 * j + i];
        // The arc is drawn with its placement on the matrix stack. current_arc_draw also returns
        // normally for an arc it refuses, so the pop below is always reached and the stack stays
        // balanced.
        display_matrix_push(placement);
        current_arc_draw(&state.current_entity, arc, 1, &pen, point, &status, &visible);
        display_matrix_pop(point);
    }
    pen_cache_off();
    if (visible != 0) {
        if (pen_cache_hold == 1) display_pending_add(PENDING_PEN_HELD);
        (void)display_record_commit(point, status != PICK_STATUS_NONE ? 1 : 0);
    } else if (state.erase_mode == 1) {
        // No test for compound entities is needed as in record_remove, since current_entity_draw
        // sends only lines and arcs here.
        const std::int32_t view = current_view();
        view_erase_notify(view, state.current_entity);
        display_record removed{};
        (void)display_record_remove(view, state.current_entity, &removed);
    }
}

bool recording() {
    return display_recording_switch_get() != 0;
}

// A list or frame that names no entity of the database (none bound, or a binding word that is not
// an entity) has nothing to walk.
bool listed_entity(entity_tag tag) {
    // Zero is tested first, so the database is not asked about a tag that means nothing is bound.
    return tag != 0 && entity_exists(&tag) != 0;
}

// Loads the member into the pick state: true when it is drawn (displayable, its level in the view's
// filter set, not blanked, complete).
bool member_shown(entity_tag member) {
    // Besides answering, this leaves the member as the current entity. The callers depend on that:
    // they draw it straight afterwards without passing its tag.
    std::int32_t displayable = 0, entity_state_word = 0;
    (void)pick_state_load(&member, &displayable, &entity_state_word);
    // The displayable test must come first. For a class that is not displayed, pick_state_load
    // returns before reading the properties, so filter_index and blanked would still be those of
    // an earlier entity.
    const pick_state_words& state = pick_state_get();
    return displayable == 1 && filter_bit_set(state.filter_index) && state.blanked == 0 &&
           entity_state_word == PICK_ENTITY_COMPLETE;
}

}  // namespace

std::int32_t pick_state_load(const entity_tag* tag, std::int32_t* displayable,
                             std::int32_t* state) {
    pick_state_words& s = pick_state_get();
    // The entity becomes current before its class is judged, so one that is not displayed also
    // replaces the previous entity here and on the display side.
    s.current_entity = *tag;
    // Without this reset, the segment of the previous entity could be closed or erased as if it
    // belonged to this one.
    s.segment = 0;
    entity_type_subtype(tag, &s.entity_class, &s.subtype);
    display_current_entity_set(*tag, s.entity_class, s.subtype);
    *state = entity_state(tag);
    // A class without the property flag leaves early: displayable and the entity state are
    // answered, but the level, pen, blanked and range fields keep their old values and must not be
    // used.
    if ((entity_type_flag_word(s.entity_class) & TYPE_FLAG_PROPERTY_CLASS) == 0) {
        *displayable = 0;
        return 0;
    }
    *displayable = 1;
    walk_properties read{};
    walk_properties_read(*tag, &read);
    s.filter_index = read.level;
    s.colour = read.colour;
    s.line_style = read.style;
    s.width = read.weight;
    s.blanked = read.hidden;
    s.has_ranges = read.flag_c;
    s.property_flag = read.exempt;
    s.pen_flag = read.flag_a;
    return 0;
}

void current_line_draw(const entity_tag* tag, double point[3], std::int32_t* status,
                       const double ends[6], double window_ends[6], std::int32_t segment_wanted,
                       const pen_flags_record* pen, std::int32_t* visible) {
    *status = PICK_STATUS_DRAWN;
    *visible = 0;
    // Outside range mode the clipper's answer is ignored, so a line wholly outside the window
    // still gets a record. In range mode visible comes from the pieces drawn.
    if (pick_range_mode() == 0) {
        (void)line_draw(ends, ends + 3, window_ends);
        *visible = 1;  // recorded even when the clipper removed it
    } else {
        // The pieces in their ranges' pens go into a segment of the line's own.
        const std::int32_t segment = segment_wanted != 0 && pen != nullptr ? 1 : 0;
        // The same segment flag goes to the begin and the end, so that the two match. It is 1 only
        // when a segment is wanted and there is a pen to open it with.
        arc_draw_begin(pen, segment);
        LinePieces line{ends, window_ends};
        // A line's parameters run from 0 to 1, so this interval asks for the ranges over its full
        // length.
        const double whole[2] = {0.0, 1.0};
        (void)pick_ranges_draw(tag, whole, line_piece_draw, &line, visible);
        // Each visible piece overwrites window_ends, so in range mode the point below is the
        // middle of the last visible piece, not of the line. If that piece shows from x = -10 to x
        // = 0, the point is at x = -5. With nothing visible, point is left as the caller had it.
        arc_draw_end(segment);
    }
    if (*visible != 0)
        for (int k = 0; k < 3; ++k)
            point[k] = (window_ends[k] + window_ends[3 + k]) * LIST_WALK_HALF;
}

void current_arc_draw(const entity_tag* tag, double arc[6], std::int32_t segment_wanted,
                      const pen_flags_record* pen, double point[3], std::int32_t* status,
                      std::int32_t* visible) {
    *visible = 0;
    *status = PICK_STATUS_DRAWN;
    point[0] = point[1] = point[2] = 0.0;
    // A refused arc returns before any segment is begun, with visible 0 and the point at the
    // origin; status still reads as drawn.
    if (!arc_within_limit(arc)) return;
    double end[3] = {};
    if (pick_range_mode() != 0) {
        // The pieces in their ranges' pens go into a segment of the arc's own.
        ArcPieces pieces{arc, end};
        // An arc's ranges are cut over its own start and end angles, not over 0 to 1 as for a
        // line.
        const double interval[2] = {arc[0], arc[1]};
        const std::int32_t segment = segment_wanted != 0 && pen != nullptr ? 1 : 0;
        arc_draw_begin(pen, segment);
        const std::int32_t any = pick_ranges_draw(tag, interval, arc_piece_draw, &pieces, visible);
        // Closed before the result is examined, so the segment is also ended when no piece was
        // drawn.
        arc_draw_end(segment);
        if (any == 0) return;
    } else {
        arc_draw_segmented(arc, end, visible, segment_wanted, 0, pen);
    }
    // Works from the arc's start and the end reached by the drawing. An arc with centre (1, -1),
    // radius 4 and angles 0.25 to 1.25 that shows whole gives the point at angle 0.75, about
    // (3.93, 1.73).
    if (*visible != 0) pick_test_arc_midpoint(arc, end, point);
}

void current_entity_record(const std::int32_t* visible, const double point[3],
                           const std::int32_t* status) {
    pick_state_words& state = pick_state_get();
    // Done before the branch because both outcomes need it: a stored record refers to a closed
    // segment, and record_remove erases the segment afterwards.
    if (state.segment != 0) display_segment_end();  // the entity's drawing is complete
    if (*visible != 0) {
        if (pen_cache_hold != 0) display_pending_add(PENDING_PEN_HELD);
        (void)display_record_commit(point, *status != PICK_STATUS_NONE ? 1 : 0);
        return;
    }
    record_remove(state);
}

std::int32_t current_entity_draw_dispatch() {
    // Clears any matrix depth left from an earlier entity before this one is drawn.
    display_matrix_depth_reset();
    pick_state_words& state = pick_state_get();
    // Declared groups and view entities draw nothing themselves, and they leave before a pen,
    // segment or record is set up.
    if ((state.entity_class == CLASS_COMPOUND.value && state.subtype == COMPOUND_GROUP_DECLARED) ||
        state.entity_class == CLASS_VIEW.value)
        return 0;
    if (state.entity_class != CLASS_COMPOUND.value) {
        // While recording without a device, the segment is opened first because its number,
        // returned in state.segment, is what the record is begun with. current_entity_record later
        // ends that segment.
        if (device_is_open() == 0 && recording()) {
            const pen_flags_record pen = pen_resolved(state);
            display_segment_begin(state.entity_class, pen.device_colour, state.filter_index,
                                  pen.device_style, pen.device_width, state.pen_flag, 0,
                                  &state.segment);
            pen_cache_hold = 0;
            device_pen_set(device_colour_of(state, pen), pen.device_style, pen.device_width);
            display_record_begin(state.current_entity, state.segment);
        } else {
            // Nothing is recorded on this branch, so the pen is set directly from the entity's
            // properties; with a device open the pen cache is switched off first.
            if (device_is_open() == 1) pen_cache_off();
            pen_set_all(&state.colour, &state.line_style, &state.width);
        }
    }
    double point[3] = {};
    std::int32_t status = PICK_STATUS_DRAWN, visible = 0;
    (void)pick_entity_by_class(state.current_entity, state.entity_class, point, &status, &visible);
    // Leaves in the cases where no record was begun above, so nothing is committed or removed for
    // them.
    if (device_is_open() == 1 || !recording() || state.entity_class == CLASS_COMPOUND.value)
        return 0;
    if ((display_record_option_get() & RECORD_OPTION_EXCEPTIONS) != 0) {
        // The exception can only raise the result: an invisible entity with keep returned as 1 is
        // stored, while a visible one stays visible even if keep comes back 0.
        std::int32_t keep = visible == 1 ? 1 : 0;
        entity_display_exception_point(&state.current_entity, point, &keep);
        if (keep != 0) visible = 1;
    }
    current_entity_record(&visible, point, &status);
    return 0;
}

void current_entity_draw() {
    if (graphics_live() == 0) return;
    // The direct path exists only for recording, so an open device, recording switched off or the
    // general mode sends every class through the dispatch.
    if (device_is_open() == 1 || !recording() || secondary_mode_get() == SECONDARY_MODE_GENERAL) {
        (void)current_entity_draw_dispatch();
        return;
    }
    // The dispatch resets the depth itself; the direct path does not, so it is done here for
    // direct_draw.
    display_matrix_depth_reset();
    pick_state_words& state = pick_state_get();
    const bool direct =
        state.entity_class == CLASS_LINE.value || state.entity_class == CLASS_ARC.value;
    // The exception is looked up only for a line or an arc with the option bit set. The choice
    // matters for a line outside the window: the direct path records it, whereas the general path
    // removes its record unless the exception keeps it.
    if (!direct || ((display_record_option_get() & RECORD_OPTION_EXCEPTIONS) != 0 &&
                    entity_display_exception(&state.current_entity) != 0)) {
        (void)current_entity_draw_dispatch();
        return;
    }
    direct_draw(state);
}

void current_entity_entry() {
    current_entity_draw();
}

std::int32_t pick_entity_list(const std::int32_t* view, const std::int32_t* list) {
    pick_state_words& state = pick_state_get();
    state.erase_mode = 0;
    entity_tag walked = static_cast<entity_tag>(*list), frame = 0;
    // In layout mode the word passed in names the frame, and the list to walk is the frame's first
    // reference. Otherwise the word is the list itself, and the frame comes from the view's
    // binding.
    if (layout_drawing_get() != 0) {
        entity_tag refs[32] = {};
        (void)entity_refs_get(&walked, refs);
        frame = walked;
        walked = refs[0];
    } else {
        frame = static_cast<entity_tag>(view_binding_word_get(*view));
        if (!listed_entity(frame)) frame = 0;
        // The frame's first two rows shift the drawing: rows {2, 3} give the view's window record
        // the translation x = -3, y = -2. This happens before the view is begun.
        view_rows_apply(view, frame);
    }
    std::int32_t active_slot = 0;
    entity_tag active_object = 0;
    active_view_slot_get(&active_slot);
    active_view_object_get(&active_object);
    const bool active = frame != 0 && frame == active_object && *view == active_slot;
    const std::int32_t walked_word = static_cast<std::int32_t>(walked);
    view_begin(view, &walked_word);
    // Range lookups go by current_list, so it must name the walked list during the walk. The
    // earlier value is kept to be put back at the end.
    const entity_tag outer_list = state.current_list;
    state.current_list = walked;
    if (device_is_open() == 0) {
        // The outline and the markers are drawn whole, whatever range mode was left on before.
        pick_range_mode_set(0);
        view_frame_draw(view, &frame, &FRAME_DRAW_OUTLINE);
        std::int32_t switches[3];
        entity_tag markers[3];
        display_marker_entities_get(switches, markers);
        std::int32_t displayable = 0, entity_state_word = 0;
        // Markers skip the tests of member_shown: their level, blanking and state are loaded but
        // not examined.
        const auto marker_draw = [&](entity_tag marker) {
            if (marker == 0) return;
            (void)pick_state_load(&marker, &displayable, &entity_state_word);
            current_entity_entry();
        };
        // The second switch counts only when the first is off, and the third is independent but
        // bound to the current view. Switches {0, 1, 0} draw the second marker alone; {1, 1, 1}
        // draw all three in the current view.
        if (switches[0] == 1) {
            marker_draw(markers[0]);
            marker_draw(markers[1]);
        } else if (switches[1] == 1) {
            marker_draw(markers[1]);
        }
        if (switches[2] == 1 && *view == current_view()) marker_draw(markers[2]);
    }
    // The last marker must not still be the current entity when the opening poll runs.
    state.current_entity = 0;
    (void)draw_interrupt_poll(&LIST_POLL_START);
    // A list word that names no entity gives a count of 0, so the member loop is passed over but
    // the sub-views are still handled.
    const std::int32_t count = listed_entity(walked) ? entity_list_count_d(&walked) : 0;
    for (std::int32_t i = 1; i <= count; ++i) {
        entity_tag member = 0;
        (void)entity_list_ref_at_get_d(&walked, &i, &member);
        if (member == 0) continue;
        if (!member_shown(member)) continue;
        // Reset for each member, since the one before may have switched range mode on.
        pick_range_mode_set(0);
        if (state.has_ranges != 0) {
            // An existing range hides the member under this list, and the jump also passes over
            // its poll. Otherwise range descriptors switch on drawing piece by piece; with
            // neither, the member is drawn whole.
            if (range_exists_either_sense(member, state.current_list)) continue;
            if (range_sense_descriptors(member, state.current_list)) pick_range_mode_set(1);
        }
        current_entity_entry();
        (void)draw_interrupt_poll(&LIST_POLL_MEMBER);
    }
    // The last member may have left range mode on, which would otherwise carry over into the
    // sub-views.
    pick_range_mode_set(0);
    const std::int32_t sub_views = frame != 0 ? entity_list_count_b(&frame) : 0;
    for (std::int32_t i = 1; i <= sub_views; ++i) {
        entity_tag sub_view = 0;
        (void)entity_list_ref_at_get_b(&frame, &i, &sub_view);
        // Only the active view looks for its sub-views elsewhere: when active is false the slot
        // loop ends at once. A sub-view bound to an open slot is drawn there and skipped here.
        bool shown_elsewhere = false;
        for (std::int32_t j = 1; j <= view_slot_count_get() && active; ++j)
            shown_elsewhere = shown_elsewhere ||
                              (view_binding_word_get(j) == static_cast<std::int32_t>(sub_view) &&
                               view_slot_open_word(j) != 0);
        if (shown_elsewhere) continue;
        std::int32_t started = 0;
        layout_view_start(view, &sub_view, &i, &frame, &started);
        // A sub-view that did not start must also skip layout_view_end, which belongs to a
        // successful start.
        if (started == 0) continue;
        // An open device gets the sub-view's contents; without one only the outline of its window
        // is drawn.
        if (device_is_open() != 0)
            view_redraw(view, &walked_word);
        else
            layout_frame_outline_draw();
        layout_view_end();
    }
    view_leave();
    state.current_list = outer_list;  // no list is drawn after the walk (or the outer one again)
    return 0;
}

void view_redraw(const std::int32_t* view, const std::int32_t*) {
    // The list comes from the current binding, not from the unnamed second argument, so a
    // sub-view's own list is found once its binding is current.
    const auto list = static_cast<entity_tag>(view_binding_current_get());
    pick_state_words& state = pick_state_get();
    state.current_entity = 0;
    (void)draw_interrupt_poll(&POLL_RESET);
    // Counts the members drawn one by one; groups collected for the later session are not
    // included.
    std::int32_t drawn = 0;
    bool collected = false;
    render_set_create(RENDER_SET_COLLECTED);
    const std::int32_t count = listed_entity(list) ? entity_list_count_d(&list) : 0;
    for (std::int32_t i = 1; i <= count; ++i) {
        entity_tag member = 0;
        (void)entity_list_ref_at_get_d(&list, &i, &member);
        if (member == 0 || !member_shown(member)) continue;
        state.erase_mode = 0;
        pick_range_mode_set(0);
        // Groups are put aside without being drawn, counted or polled for, so a walk over groups
        // alone cannot be interrupted.
        if (state.entity_class == CLASS_COMPOUND.value && state.subtype == COMPOUND_GROUP) {
            render_set_add(RENDER_SET_COLLECTED, member, member);
            collected = true;  // rendered together after the walk
            continue;
        }
        current_entity_draw();
        ++drawn;
        // Unlike in pick_entity_list, the poll's answer is obeyed. The break leaves only the loop,
        // so groups collected so far are still rendered and the set is still freed.
        if (draw_interrupt_poll(&POLL_INTERRUPT) != 0) break;
    }
    if (collected) {
        collected_flag_set(1);
        const entity_tag all = 0;
        (void)render_session_run(&all);
    }
    // Freed only after the session has run, and also when nothing was collected, because the set
    // is created on every call.
    render_set_free(RENDER_SET_COLLECTED);
    // With no device open, a list of two shown lines and one blanked line reports 2.
    if (device_is_open() == 0) view_drawn_callback_call(*view, drawn);
}
