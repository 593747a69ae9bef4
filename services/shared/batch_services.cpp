// The shared model services that the display pipeline, the text layout, the model files and the
// named user attributes call, as a batch run needs them: nothing is shown on a screen, highlighted
// or picked, and no container or entity keeps the display-side records (member groups, graphic
// records, frames of their own, nested stream entities) that a session on a screen would keep, so
// each service answers from that state.
#include "services/shared/model_services.h"

// ---- For the display pipeline -------------------------------------------------------------------
// No one listens for the start of a display in a batch run.
void display_start_notice() {}
// No shared setting is kept per model, so there is nothing to bring up to date.
void shared_settings_refresh() {}
// Every entity draws solid (word a: 1) in the thinnest width (word b: 0).
std::int32_t entity_display_word_a_get(std::uint32_t) {
    return 1;
}
std::int32_t entity_display_word_b_get(std::uint32_t) {
    return 0;
}
// No entity keeps an auxiliary property.
void entity_aux_property_get(std::uint32_t, const std::int32_t*) {}
// Only a pick mode keeps the recorded segments, and a batch run picks nothing: the state stays
// unused (-1) and nothing is added to it.
namespace {
segment_state_watcher segment_watcher_installed = nullptr;
}  // namespace
void segment_state_init(std::int32_t* state) {
    *state = -1;
    if (segment_watcher_installed != nullptr) segment_watcher_installed(nullptr, nullptr);
}
void segment_state_add(const std::uint32_t* entity, const double point[3], std::int32_t*) {
    if (segment_watcher_installed != nullptr) segment_watcher_installed(entity, point);
}
void segment_state_watcher_set(segment_state_watcher watcher) {
    segment_watcher_installed = watcher;
}

// ---- For the model files: nothing follows a change.
void post_change_hook() {}

// ---- For the text layout: the shared services keep no symbol library of their own (status 1:
// not found).
void symbol_lookup(std::int32_t, const char*, symbol_record* symbol, std::int32_t* status) {
    *symbol = {};
    *status = 1;
}
// No entity has a graphic record: none is fetched, an evaluation gives zeros, and applying one
// changes nothing.
std::uint32_t graphic_record_fetch(std::uint32_t) {
    return 0;
}
void graphic_record_evaluate(std::uint32_t, double values[12], std::int32_t* status) {
    for (int k = 0; k < 12; ++k) values[k] = 0.0;
    *status = 0;
}
void graphic_record_apply(std::uint32_t) {}

// ---- For the model files and the module settings: no display record or view on a screen follows
// a model's settings.
void display_record_apply(const void*) {}
void session_view_refresh() {}

// ---- Member groups of containers: no container keeps a member group (the walk of a group's
// members is in named_groups.cpp).
std::uint32_t container_group_of(std::uint32_t) {
    return 0;
}
std::uint32_t session_group_of_file(const char*) {
    return 0;
}

// ---- For the graphic definitions: a nested entity of a display stream is not made (status 3:
// its records are passed over whole), so none is drawn or released.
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

// ---- Pattern cells and variants: a batch run shows no pattern cells or variants on a display, so
// nothing is told to one and no display refuses a variant.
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

// ---- For the named user attributes: no entity keeps a frame of its own, and nothing listens for
// the values handed on or for an entity handed over.
bool entity_frame_test(entity_tag) {
    return false;
}
void entity_frame_apply(const entity_axes&, entity_tag) {}
void entity_frame_handle_alone(entity_tag) {}
void entity_attribute_forward(entity_tag, std::int32_t, std::uint32_t) {}
void entity_hand_over(std::uint32_t, std::int32_t) {}

// ---- For the vector helpers: four points are used as they are given, and an entity's frame,
// which no entity keeps of its own, lies at the origin and points along +z.
void points_four_adjust(double*, double*, double*, double*) {}

void entity_frame_service(std::uint32_t, double* origin_out, double* direction_out) {
    for (int k = 0; k < 3; ++k) {
        origin_out[k] = 0.0;
        direction_out[k] = k == 2 ? 1.0 : 0.0;
    }
}

// ---- For the node diagnostics: nothing to fill in a batch run.
void argument_triple_fill(std::int32_t* a, std::int32_t* b, std::int32_t* c) {
    *a = *b = *c = 0;
}
