// Highlighting as the text layout and the node utilities see it: the highlight colour is the one
// of the display's refresh settings; an entity is highlighted while its colour is that colour,
// and the highlight pen is the display's pen in that colour. With a graphics device open, an entity
// drawn from a kernel body is drawn again at once in its new colour; without one only its
// properties change.
#include "access/accessors.h"
#include "access/compound.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/view_refresh.h"
#include "entitydb/entity_classes.h"
#include "entitydb/shortcuts.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "services/shared/model_services.h"

namespace {

// Draws a body entity (a compound group standing for a kernel body) on the open device, in model
// space, with no hooks; other entities are drawn with their views.
void highlight_redraw(entity_tag entity) {
    if (device_is_open() == 0) return;
    entity_tag copy = entity;
    std::int32_t type = 0, subtype = 0;
    entity_type_subtype(&copy, &type, &subtype);
    if (type != CLASS_COMPOUND.value || subtype != COMPOUND_GROUP || entity_kernel_tag(entity) == 0)
        return;
    render_batch_reset();
    render_batch_add(entity);
    const display_callback_record drawn_only = {};
    constexpr std::int32_t MODEL_SPACE_EDGES = 1;
    (void)render_batch_run(&drawn_only, 0, PASS_DRAW, 0, 0, MODEL_SPACE_EDGES, 0);
    render_batch_clear();
}

}  // namespace

std::int32_t highlight_colour_get() {
    return display_refresh_settings_get().highlight_colour;
}

void pen_set_highlight() {
    const std::int32_t colour = highlight_colour_get();
    if (colour > 0) pen_set_colour(&colour);
}

std::int32_t entity_is_highlighted(const std::uint32_t* record) {
    const entity_tag tag = record[0];
    const std::int32_t colour = highlight_colour_get();
    return tag != 0 && colour > 0 && entity_property_get_b(&tag) == colour ? 1 : 0;
}

void entity_highlight_properties_set(std::uint32_t entity, const std::int32_t*,
                                     std::int32_t style) {
    const entity_tag tag = entity;
    const std::int32_t colour = highlight_colour_get();
    if (tag == 0 || colour <= 0) return;
    (void)entity_colour_set_grouped_ref(&tag, &colour);
    (void)entity_property4_set_ref(&tag, &style);
    highlight_redraw(tag);
}

void entity_highlight_properties_restore(std::uint32_t entity, const std::int32_t triple[3]) {
    const entity_tag tag = entity;
    if (tag == 0) return;
    (void)entity_colour_set_grouped_ref(&tag, &triple[0]);
    (void)entity_property4_set_ref(&tag, &triple[1]);
    (void)entity_property3_set_ref(&tag, &triple[2]);
    highlight_redraw(tag);
}
