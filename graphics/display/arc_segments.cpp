// The arc path of the list walk: arcs drawn into an entity's display segment (arc_segments.h).
#include "graphics/display/arc_segments.h"

#include "graphics/display/entity_records.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick_state.h"

// Brackets the drawing of an arc between the opening and closing of a display segment. Colour,
// style and width come from the pen record, while entity class, filter index and pen flag come
// from the shared pick state.
void arc_draw_begin(const pen_flags_record* pen, std::int32_t segment_wanted) {
    if (segment_wanted == 0 || pen == nullptr) return;
    pick_state_words& state = pick_state_get();
    display_segment_begin(state.entity_class, pen->device_colour, state.filter_index,
                          pen->device_style, pen->device_width, state.pen_flag, 0, &state.segment);
}

void arc_draw_end(std::int32_t segment_wanted) {
    if (segment_wanted != 0) display_segment_end();
}

void arc_draw_segmented(const double arc[6], double end_out[3], std::int32_t* visible,
                        std::int32_t segment_wanted, std::int32_t, const pen_flags_record* pen) {
    // Folds the null check into the wish because arc_draw_end sees no pen: otherwise it would
    // close a segment never opened.
    const std::int32_t segment = segment_wanted != 0 && pen != nullptr ? 1 : 0;
    arc_draw_begin(pen, segment);
    *visible = 0;
    (void)arc_draw(arc, end_out, visible);
    arc_draw_end(segment);
}
