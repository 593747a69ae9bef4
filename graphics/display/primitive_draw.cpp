// Drawing one item of the primitive state machine: the entity of the item's kernel tag (cached
// from item to item), its parameter ranges under the visibility walk's key with their pens, the
// hidden-element pen, the no-device route that begins display records, and the emitter call.
#include <cmath>
#include <vector>

#include "access/access.h"
#include "access/ranges.h"
#include "entitydb/entitydb.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/primitive.h"
#include "graphics/display/primitive_inner.h"
#include "occurrence/occurrence.h"
#include "services/kernel/kernel.h"

namespace {
// The pen of a hidden element drawn under parameter ranges.
constexpr std::int32_t HIDDEN_RANGE_COLOUR = 1;
constexpr std::int32_t HIDDEN_RANGE_WIDTH = 1;
// A range of line style 0 is not drawn.
constexpr std::int32_t STYLE_NOT_DRAWN = 0;

struct DrawState {
    std::int32_t cached_tag = 0;    // the kernel tag of the last item looked up
    entity_tag cached_entity = 0;   // its entity
    std::uint8_t param_ranges = 0;  // the entity's parameter ranges are in force
    std::uint8_t pen_changed = 0;   // a range's pen replaced the current pen
    std::uint8_t skip_entity = 0;   // the entity has a range under the key: nothing is drawn
    entity_tag range_key = 0;       // display_range_key_set
};
constinit DrawState draw;

void pen_send(const display_pen& pen) {
    pen_set_all(&pen.colour, &pen.style, &pen.width);
}

// The lengths between consecutive points of the item in the pass's buffer; their sum.
double polyline_lengths(display_pass_state* state) {
    const std::int32_t n = state->point_count - 1;
    if (n <= 0) return 0.0;
    primitive_buffer_reserve(state, reinterpret_cast<void**>(&state->segment_lengths),
                             &state->segment_length_capacity, n, 8);
    double total = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        const double* a = state->points + 3 * k;
        const double* b = a + 3;
        const double length =
            std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                      (b[2] - a[2]) * (b[2] - a[2]));
        state->segment_lengths[k] = length;
        total += length;
    }
    return total;
}

// Without a key no range applies (a key of 0 would ask for the ranges of every view).
bool range_silences(entity_tag entity) {
    const entity_tag key = display_range_key_get();
    return key != 0 && range_exists_either_sense(entity, key);
}
bool range_applies(entity_tag entity) {
    const entity_tag key = display_range_key_get();
    return key != 0 && range_sense_descriptors(entity, key);
}

// One piece through the emitter of its line type: special curves go to hook slot 7, a line type
// no emitter knows stops the output.
std::int32_t piece_emit(display_pass_state* state, const double interval[2], double total,
                        std::int32_t* drawn) {
    const std::int32_t line_type = primitive_descriptor(state, LINE_WORD);
    *drawn = 0;
    if (line_type == FACET_LINE_OPEN_EDGE || line_type == FACET_LINE_CLOSED_EDGE) {
        primitive_hook_call_7(state, drawn);
        return 0;
    }
    if (line_type < FACET_LINE_SEGMENT || line_type > FACET_RECORD_NORMALS)
        return primitive_unsupported_line_type();
    return primitive_emit(state, interval, total, drawn);
}

// A new entity of the item: its hooks, its pen, and its ranges. `ranges` keeps the default range
// unless the entity's parameter ranges are in force; *total takes a polyline's length.
void entity_change(display_pass_state* state, std::vector<param_range>* ranges, double* total) {
    draw.cached_tag = state->entity_kernel_tag;
    entity_tag entity = 0;
    (void)entity_of_kernel_tag(&state->entity_kernel_tag, &entity);
    if (entity == 0) {
        draw.param_ranges = 0;
        draw.skip_entity = 0;
        return;
    }
    entity = render_batch_map_entity(entity, state->body_index);
    draw.cached_entity = entity;
    const std::int32_t kind = state->segment_type;
    const std::int32_t mode = state->pass_mode;
    if (kind == FACET_SEGMENT_CURVE && range_silences(entity)) {
        draw.skip_entity = 1;
        return;
    }
    const bool no_device_route = device_is_open() == 0 && primitive_no_drawing() == 1;
    if (mode == PASS_DRAW || mode == PASS_MERGE) {
        if (state->area_hook_pending != 0) {
            if (no_device_route && primitive_record_begin_flag() != 0) {
                display_record_begin(display_current_entity(), state->user_value);
                primitive_record_begun();
            }
            primitive_hook_call_3(state);
        }
        if (no_device_route)
            primitive_hook_call_2(state, entity, 0);
        else
            pen_send(display_saved_pen());
        primitive_record_begun();
    }
    primitive_current_entity_make(entity);
    if (kind != FACET_SEGMENT_CURVE) {
        draw.param_ranges = 0;
        draw.skip_entity = 0;
        return;
    }
    if (mode == PASS_SUPPRESSED) return;
    draw.skip_entity = 0;
    if (state->display_flag_1 != 0 || !range_applies(entity)) {
        draw.param_ranges = 0;
        return;
    }
    draw.param_ranges = 1;
    const double whole[3] = {0.0, 1.0, 1.0};
    *ranges = entity_param_ranges_get(entity, whole);
    if (primitive_descriptor(state, LINE_WORD) == FACET_LINE_POLYLINE)
        *total = polyline_lengths(state);
}
}  // namespace

void primitive_segment_reset() {
    draw.pen_changed = 0;
    draw.skip_entity = 0;
    draw.cached_tag = 0;
}

void display_range_key_set(entity_tag view) {
    draw.range_key = view;
}
entity_tag display_range_key_get() {
    return draw.range_key != 0 ? draw.range_key : visible_walk_key();
}

void primitive_param_range_clear() {
    draw.param_ranges = 0;
}
void primitive_pen_changed_mark() {
    draw.pen_changed = 1;
}

void primitive_current_entity_make(entity_tag entity) {
    const persistent_object* record = handle_to_object(entity);
    display_current_entity_set(entity, record != nullptr ? entity_record_type(record) : 0,
                               record != nullptr ? entity_record_subtype(record) : 0);
}

std::int32_t primitive_item_draw(display_pass_state* state) {
    const display_pen current = display_current_pen();
    std::vector<param_range> ranges = {
        {0.0, 1.0, current.colour, current.style, current.width, RANGE_NO_SENSE}};
    double total = -1.0;
    const std::int32_t kind = state->segment_type;
    const std::int32_t mode = state->pass_mode;
    const bool no_device_route = device_is_open() == 0 && primitive_no_drawing() == 1;
    if (kind == FACET_SEGMENT_POLYGON || kind == FACET_SEGMENT_LINES) {
        draw.param_ranges = 0;
    } else if (state->entity_kernel_tag != draw.cached_tag) {
        std::vector<param_range> entity_ranges;
        entity_change(state, &entity_ranges, &total);
        if (draw.param_ranges != 0 && draw.skip_entity == 0) ranges = std::move(entity_ranges);
    } else if (draw.skip_entity == 0) {
        primitive_current_entity_make(draw.cached_entity);
    }
    if (draw.skip_entity != 0) return 0;
    const bool hidden = state->display_flag_1 != 0 && state->display_flag_0 != 0 &&
                        primitive_descriptor(state, WORD_ELEMENT_CODE) == FACET_ELEMENT_HIDDEN;
    std::int32_t result = 0;
    for (const param_range& range : ranges) {
        double interval[2] = {0.0, 1.0};
        if (hidden) {
            if (mode != PASS_SUPPRESSED && mode != PASS_DRAW_CAPTURE) {
                const display_pen now = display_current_pen();
                pen_send(draw.param_ranges != 0
                             ? display_pen{HIDDEN_RANGE_COLOUR, state->hidden_line_style,
                                           HIDDEN_RANGE_WIDTH}
                             : display_pen{now.colour, state->hidden_line_style, now.width});
                draw.pen_changed = 1;
            }
        } else if (mode != PASS_SUPPRESSED) {
            if (draw.param_ranges != 0) {
                if (range.style == STYLE_NOT_DRAWN) continue;
                interval[0] = range.start;
                interval[1] = range.end;
                const display_pen pen = {range.colour, range.style, range.weight};
                if (mode == PASS_DRAW_CAPTURE || mode == PASS_MEASURE)
                    primitive_last_sent_set(pen);
                else
                    pen_send(pen);
                draw.pen_changed = 1;
            } else {
                if (draw.pen_changed != 0 && mode != PASS_DRAW_CAPTURE)
                    pen_send(display_current_pen());
                draw.pen_changed = 0;
            }
        }
        std::int32_t drawn = 0;
        result = piece_emit(state, interval, total, &drawn);
        if (no_device_route && primitive_record_begin_flag() != 0 &&
            (drawn != 0 || primitive_descriptor(state, LINE_WORD) != FACET_LINE_POLYLINE)) {
            display_record_begin(display_current_entity(), state->user_value);
            primitive_record_begun();
        }
        if (result != 0) break;
    }
    return result;
}
