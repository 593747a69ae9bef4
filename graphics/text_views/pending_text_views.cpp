// Text, views and graphic definitions until they are built: the stream's current font,
// alignment and justification words are 0; the text layout never nests anchors; redraws and
// mappings of view slots have nothing to do; every stored primitive list is empty and no
// display-stream primitive is written.
#include "graphics/text_views/text_views.h"

void stream_current_font(std::int32_t* out) {
    *out = 0;
}
void stream_current_alignment(std::int32_t* out) {
    *out = 0;
}
void stream_current_justification(std::int32_t* out) {
    *out = 0;
}

std::int32_t text_anchor_level() {
    return 0;
}

void view_slot_redraw(std::int32_t) {}
void view_slot_redraw_with(std::int32_t, std::int32_t) {}
void view_slot_reframe(std::int32_t, std::int32_t) {}

void primitive_record_read(std::int32_t, std::int32_t*, std::int32_t[PRIMITIVE_HEADER_WORDS],
                           std::int32_t[PRIMITIVE_DESCRIPTORS], std::int32_t* geometry_count,
                           const double** geometry, std::int32_t* status) {
    *geometry_count = 0;
    *geometry = nullptr;
    *status = -1;
}

void stream_primitive_write(const std::int32_t*, const double*, const std::int32_t*,
                            const std::int32_t*) {}
