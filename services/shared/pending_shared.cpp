// The shared model services that the display pipeline calls, until they are built: no one hears
// the display notice, every entity draws solid in the thinnest width, no pick mode keeps the
// recorded segments, and no container keeps a member group (the walk of a group's members is in
// named_groups.cpp).
#include "services/shared/model_services.h"

void display_start_notice() {}
// No shared setting is kept per model yet, so there is nothing to bring up to date.
void shared_settings_refresh() {}
std::int32_t entity_display_word_a_get(std::uint32_t) {
    return 1;
}
std::int32_t entity_display_word_b_get(std::uint32_t) {
    return 0;
}
// No entity keeps an auxiliary property yet.
void entity_aux_property_get(std::uint32_t, const std::int32_t*) {}
void segment_state_init(std::int32_t* state) {
    *state = -1;
}
void segment_state_add(const std::uint32_t*, const double[3], std::int32_t*) {}

// ---- As the model files call them -----------------------------------------------------------
// Nothing follows a change yet.
void post_change_hook() {}

// ---- As the text layout calls them ----------------------------------------------------------
// No entity is highlighted and there is no symbol library yet.
std::int32_t entity_is_highlighted(const std::uint32_t*) {
    return 0;
}
void pen_set_highlight() {}
std::int32_t highlight_colour_get() {
    return 0;
}
void symbol_lookup(std::int32_t, const char*, symbol_record* symbol, std::int32_t* status) {
    *symbol = {};
    *status = 1;
}
// No entity has a graphic record yet.
std::uint32_t graphic_record_fetch(std::uint32_t) {
    return 0;
}
void graphic_record_evaluate(std::uint32_t, double values[12], std::int32_t* status) {
    for (int k = 0; k < 12; ++k) values[k] = 0.0;
    *status = 0;
}
void graphic_record_apply(std::uint32_t) {}

// ---- As the model files and the module settings call them: no display record or view follows a
// model's settings yet.
void display_record_apply(const void*) {}
void session_view_refresh() {}

// ---- Member groups of containers --------------------------------------------------------------
// No container keeps a member group yet.
std::uint32_t container_group_of(std::uint32_t) {
    return 0;
}
std::uint32_t session_group_of_file(const char*) {
    return 0;
}

// ---- For the graphic definitions: no nested entity of a display stream is built (its records are
// passed over whole).
std::int32_t nested_entity_build(const double*, const std::int32_t*, const std::int32_t[2],
                                 std::int32_t* entity) {
    *entity = 0;
    return 3;
}
void nested_entity_draw(const std::int32_t*, const std::int32_t[4], std::int32_t* drawn) {
    *drawn = 0;
}
void nested_entity_release(std::int32_t* entity) {
    *entity = 0;
}

// A batch run draws no pattern cells or variants: nothing is told to a display, and no display
// refuses a variant.
void dimension_pattern_cell_changed(std::uint32_t, std::uint32_t) {}
void driven_pattern_cell_changed(std::uint32_t, std::uint32_t) {}
std::uint8_t placement_removal_notice(std::uint32_t) {
    return 0;
}
void variant_display_created(std::uint32_t) {}
void variant_display_dissolved(std::uint32_t, const std::uint32_t*, std::int32_t) {}
bool variant_placement_display_refused(std::uint32_t) {
    return false;
}

// ---- For the named user attributes: no entity keeps a frame of its own yet, and nothing hears
// the values handed on.
bool entity_frame_test(entity_tag) {
    return false;
}
bool entity_axes_get(entity_tag, entity_axes*) {
    return false;
}
void entity_frame_apply(const entity_axes&, entity_tag) {}
void entity_frame_handle_alone(entity_tag) {}
void entity_attribute_forward(entity_tag, std::int32_t, std::uint32_t) {}
// The display records no entity for later use yet: an entity handed over is kept by no one.
void entity_hand_over(std::uint32_t, std::int32_t) {}
