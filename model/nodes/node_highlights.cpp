// Highlighting of entities as a node sees them: through the related bodies of the nodes owning
// them, whose display properties are switched and given back.
#include "access/accessors.h"
#include "access/compound.h"
#include "entitydb/resolve.h"
#include "model/nodes/end_identities.h"
#include "model/nodes/entity_highlights.h"
#include "model/rebuild/link_results.h"
#include "model/rebuild/rebuild.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/features/node_display.h"
#include "services/shared/model_services.h"

namespace {

// The display properties of the entity last switched on: colour, line style, width class.
std::int32_t saved_triple[3] = {0, 0, 0};

}  // namespace

void entity_display_toggle(std::int32_t mode, std::int32_t label, std::uint32_t entity) {
    if (entity == 0) return;
    const entity_tag tag = entity;
    const std::int32_t highlight = highlight_colour_get();
    if (mode == HIGHLIGHT_ON) {
        (void)entity_property_triplet_get(&tag, &saved_triple[0], &saved_triple[1],
                                          &saved_triple[2]);
        entity_set_status_bit2(tag, 0);
        if (entity_property_get_b(&tag) == highlight) {
            const std::int32_t replacement = ENTITY_HIGHLIGHT_REPLACEMENT;
            (void)entity_property8_set_ref(&tag, &replacement);
        }
        entity_highlight_properties_set(entity, &label, saved_triple[1]);
        step_done_hook();
        return;
    }
    entity_highlight_properties_restore(entity, saved_triple);
    (void)entity_property8_set_ref(&tag, &highlight);
    facet_entity_mark(entity);
}

void node_highlight(std::int32_t mode, std::int32_t flag, persistent_object* node,
                    std::uint32_t entity) {
    std::uint32_t body = 0;
    std::int32_t label = 0;  // the display number of the entity the body stands for
    if (persistent_object* owner = node_from_entity_chain(entity)) {
        if (link_cache_has_key(owner, node) == 0) return;
        body = node_related_body(entity, node);
        if (body == 0) {
            node_highlight_switch(owner, mode == HIGHLIGHT_ON);
            return;
        }
        if (mode == HIGHLIGHT_ON) label = entity_label_number(entity);
        entity = body;
    }
    if (mode == HIGHLIGHT_ON) {
        if (body != 0) entity_display_toggle(HIGHLIGHT_ON, label, body);
        if (flag == 0) entity_highlight_hook(&entity);
    } else if (mode == HIGHLIGHT_OFF) {
        if (flag == 0) highlight_clear_hook();
        if (body != 0) entity_display_toggle(HIGHLIGHT_OFF, flag, body);
    } else {
        report_error(__FILE__, __LINE__, "no highlight mode %d", mode);
    }
}
