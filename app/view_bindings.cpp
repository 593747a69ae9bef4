// The binding pair of a view slot: the int pair of the view entity the slot shows (with graphics
// output on, outside session mode 1) or is bound to.
#include "access/access.h"
#include "app/app.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"

namespace {
// The session mode without device windows: the slot's binding word names its entity.
constexpr std::int32_t SESSION_BINDING_WORDS = 1;
}  // namespace

void view_binding_pair_get(std::int32_t slot, std::int32_t* first_out, std::int32_t* second_out) {
    std::int32_t bound = 0;
    if (graphics_enabled() != 0 && get_session_mode() != SESSION_BINDING_WORDS)
        bound = view_get_id_by_kind(&slot);
    else
        view_get_binding(&slot, &bound);
    const auto entity = static_cast<entity_tag>(bound);
    entity_int_pair_get(&entity, first_out, second_out);
}
