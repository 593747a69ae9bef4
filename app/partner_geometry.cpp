/*
 * Makes the entities that draw annotation members in a view and picks their display words. The
 * create functions forward to the access layer; the display words depend on the shared edit state
 * at the time of the call.
 */
#include "app/partner_geometry.h"

#include "access/access.h"
#include "access/accessors.h"
#include "app/drawing_session.h"
#include "app/member_runs.h"
#include "services/shared/model_services.h"

void view_line_create(entity_tag view_entity, const double line[6], entity_tag* out) {
    line_create_in(line, &view_entity, out);
}

void view_arc_create(entity_tag view_entity, const double arc[6], entity_tag frame,
                     entity_tag* out) {
    arc_entity_create_in(arc, &frame, &view_entity, out);
}

void partner_display_words(const entity_tag* member, std::int32_t* property, std::int32_t* word_b,
                           std::int32_t* word_a) {
    std::int32_t words[MEMBER_RECORD_WORDS];
    member_record_get(*member, words);
    // Being an end member changes word b alone: settings of 9, 4 and 2 give 9, 1 and 2.
    const bool end_member = words[0] == MEMBER_KIND_END;
    const entity_tag annotation = edit_state().annotation;
    if (annotation != 0) {
        *property = entity_property_get_d(&annotation);
        *word_b = end_member ? 1 : entity_display_word_b_get(annotation);
        *word_a = entity_display_word_a_get(annotation);
        return;
    }
    const annotation_settings* settings = annotation_settings_current();
    *property = settings->display_property;
    *word_b = end_member ? 1 : settings->display_word_b;
    *word_a = settings->display_word_a;
}
