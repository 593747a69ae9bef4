// Text, views and graphic definitions until they are built: no display stream is ever played
// back, so the playback values are empty; the text layout never nests anchors; redraws and
// mappings of view slots have nothing to do; nothing is written to a graphic definition, whose
// unit is 0; every stored primitive list is empty.
#include "graphics/text_views/text_views.h"

#include "graphics/display/viewing.h"

#include <algorithm>

std::int32_t is_stream_playback() {
    return 0;
}
void annotation_kind3_metrics(double out[10]) {
    for (int k = 0; k < 10; ++k) out[k] = 0.0;
}
void annotation_current_item_type(std::int32_t* out) {
    *out = 0;
}
void annotation_item_text(const std::int32_t*, std::int32_t* word_out, std::int32_t* length_out,
                          char* characters_out) {
    *word_out = 0;
    *length_out = 0;
    characters_out[0] = '\0';
}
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
// The displayed slot is the current view; bindings need no update.
std::int32_t display_slot_current() {
    std::int32_t slot = 0;
    view_get_current(&slot);
    return slot;
}
void view_binding_update(std::int32_t) {}

std::int32_t graphic_definition_unit() {
    return 0;
}
void write_line_record(const std::int32_t*, const double[3], const double[3],
                       const std::int32_t[3]) {}
void write_arc_record_direct(const std::int32_t*, const double[6], const double[6],
                             const std::int32_t[3]) {}
void write_conic_record_direct(const std::int32_t*, const double[7], const double[6],
                               const std::int32_t[3]) {}

void primitive_record_read(std::int32_t, std::int32_t*, std::int32_t[PRIMITIVE_HEADER_WORDS],
                           std::int32_t[PRIMITIVE_DESCRIPTORS], std::int32_t* geometry_count,
                           const double** geometry, std::int32_t* status) {
    *geometry_count = 0;
    *geometry = nullptr;
    *status = -1;
}

// ---- For the accessor and exporter layers -------------------------------------------------------
// The playback readers answer zeros; no entity has
// kernel items.

std::int32_t annotation_kind3_active() {
    return 0;
}
void annotation_kind3_params(std::int32_t* words_out, double* doubles_out) {
    std::fill(words_out, words_out + 2, 0);
    std::fill(doubles_out, doubles_out + 3, 0.0);
}
void annotation_text_params(std::int32_t* words_out, double* doubles_out) {
    std::fill(words_out, words_out + 2, 0);
    std::fill(doubles_out, doubles_out + 3, 0.0);
}
void get_curve_item_28(const std::int32_t*, double* values_out) {
    std::fill(values_out, values_out + 7, 0.0);
}
void get_spline_header(std::int32_t* count_out, std::int32_t* order_out, std::int32_t* flag_out) {
    *count_out = 0;
    *order_out = 0;
    *flag_out = 0;
}
void stream_spline_knots_get(const std::int32_t*, const std::int32_t*, double*) {}
void stream_spline_points_get(const std::int32_t*, const std::int32_t*, double*) {}

// No view table exists yet: no update is requested, so the step has nothing to do.
void view_table_update_step() {}
// No current view: the identity at the origin.
void current_view_origin_get(double* matrix_out, double* origin_out) {
    for (int k = 0; k < 9; ++k) matrix_out[k] = k % 4 == 0 ? 1.0 : 0.0;
    for (int k = 0; k < 3; ++k) origin_out[k] = 0.0;
}

// No graphic definition listens for saves before the definition lists exist.
void definition_notice_run() {}
