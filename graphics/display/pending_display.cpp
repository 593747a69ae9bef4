// The display pipeline until it is built: no graphics context carries a font, no model has an
// anchor entity, and the graphics switch, the display switch and the refresh status are plain
// words that their setters store.
#include "graphics/display/display.h"

static constinit struct {
    std::int32_t graphics_on = 1;     // graphics output switched on
    std::int32_t switch_word = 0;     // the display switch
    std::int32_t refresh_status = 0;  // what every refresh reports
} display_pending;

std::int32_t text_font_get(const void*, std::int32_t* font_out) {
    *font_out = 0;
    return 0;
}

void model_anchor_find(std::uint32_t* tag_out) {
    *tag_out = 0;
}

void graphics_enabled_set(std::int32_t on) {
    display_pending.graphics_on = on;
}
std::int32_t graphics_enabled_get() {
    return display_pending.graphics_on;
}

void display_refresh_status(std::int32_t* status_out) {
    *status_out = display_pending.refresh_status;
}
void display_refresh_status_set(std::int32_t status) {
    display_pending.refresh_status = status;
}

std::int32_t display_switch_get() {
    return display_pending.switch_word;
}
void display_switch_set(std::int32_t word) {
    display_pending.switch_word = word;
}

// ---- The display pass as the model files call it --------------------------------------------
// Without a display pass there is no pending status to mark.
void note_chord_approximation() {}
