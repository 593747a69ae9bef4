// Highlighting as the text layout and the node utilities see it: the highlight colour is the one
// of the display's refresh settings; an entity is highlighted while its colour is that colour,
// and the highlight pen is the display's pen in that colour.
#include "access/accessors.h"
#include "access/compound.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/view_refresh.h"
#include "services/shared/model_services.h"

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
}

void entity_highlight_properties_restore(std::uint32_t entity, const std::int32_t triple[3]) {
    const entity_tag tag = entity;
    if (tag == 0) return;
    (void)entity_colour_set_grouped_ref(&tag, &triple[0]);
    (void)entity_property4_set_ref(&tag, &triple[1]);
    (void)entity_property3_set_ref(&tag, &triple[2]);
}
