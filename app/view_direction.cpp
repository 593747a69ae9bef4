/*
 * Finds the direction of a drawing view and the owner of a body's first item in a marked cut. The
 * direction lookup resolves view 0 through the current binding, then asks for the view's kind. A
 * cut view also needs a marker before its stored direction is read.
 */
#include "app/view_direction.h"

#include "access/view_direction.h"
#include "app/cut_annotations.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/sheets.h"
#include "graphics/display/viewing.h"
#include "runtime/report.h"
#include "services/shared/section_boundary.h"

void view_direction_get(entity_tag view, double direction_out[3]) {
    if (view == 0) {
        std::int32_t binding = 0;
        view_get_current_binding(&binding);
        view = static_cast<entity_tag>(binding);
    }
    if (view == 0) report_error(__FILE__, __LINE__, "no view to take the direction of");
    // Written first, so views without a stored direction can return at once.
    direction_out[0] = 0.0;
    direction_out[1] = 1.0;
    direction_out[2] = 0.0;
    const std::int32_t kind = member_kind_get(view);
    const bool stored =
        kind == MEMBER_KIND_SECTION || (kind == MEMBER_KIND_CUT && view_cut_marker_get(view) != 0);
    if (!stored) return;
    double direction[3] = {0.0, 0.0, 0.0};
    view_entity_direction_get(view, direction);
    // The local starts as zeros, so a read that writes nothing ends in the same error as a stored
    // zero vector.
    if (direction[0] == 0.0 && direction[1] == 0.0 && direction[2] == 0.0)
        report_error(__FILE__, __LINE__, "view %u has no direction", view);
    for (int k = 0; k < 3; ++k) direction_out[k] = direction[k];
}

void view_direction_get_ref(const entity_tag* view, double* direction_out) {
    view_direction_get(*view, direction_out);
}

entity_tag view_cut_marker_get(entity_tag view) {
    return view_entity_cut_marker_get(view);
}

entity_tag body_marked_item_find(entity_tag body, entity_tag annotation, entity_tag marker) {
    if (marker == 0) return 0;
    // No cut and a cut without items both give 0, so front() is not reached on an empty list.
    const cut_item_record* cut = cut_item_get(cut_item_find(body, annotation, marker));
    return cut != nullptr && !cut->items.empty() ? item_owner_get(cut->items.front()) : 0;
}
