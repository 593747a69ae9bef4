// Services of text and views that their callers name (the display stream's playback, the text
// layout's readers, the display entry) and that have no effect of their own in this system, each
// answering from the state the room keeps.
#include "graphics/text_views/text_views.h"

// The current stream item's font, alignment and justification words: a text item of the display
// stream keeps its text type and two attribute words, which the readers map to the row words, and
// no font, alignment or justification word of its own; each reads 0, the default of the drawing.
void stream_current_font(std::int32_t* out) {
    *out = 0;
}
void stream_current_alignment(std::int32_t* out) {
    *out = 0;
}
void stream_current_justification(std::int32_t* out) {
    *out = 0;
}

// The text layout places every text at the top level: no layout step opens a nested anchor, so
// the level is 0.
std::int32_t text_anchor_level() {
    return 0;
}

// A batch run draws each view once through the display pipeline's own redraw (with its scale);
// redrawing or re-framing one slot by number has nothing further to draw.
void view_slot_redraw(std::int32_t) {}
void view_slot_redraw_with(std::int32_t, std::int32_t) {}
void view_slot_reframe(std::int32_t, std::int32_t) {}

// The keyed store of stored lists holds rows of integers and doubles, not records of a header,
// descriptors and geometry: no primitive record is found (status -1, no geometry).
void primitive_record_read(std::int32_t, std::int32_t*, std::int32_t[PRIMITIVE_HEADER_WORDS],
                           std::int32_t[PRIMITIVE_DESCRIPTORS], std::int32_t* geometry_count,
                           const double** geometry, std::int32_t* status) {
    *geometry_count = 0;
    *geometry = nullptr;
    *status = -1;
}
