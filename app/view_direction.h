// The direction of a drawing view and the marker of the body a cut view is referred to.
#pragma once

#include "entitydb/records.h"

// The view's direction: the given view, or the current view's binding when it is 0 (an error
// when there is neither). A section view, and a cut view with a cut marker, give their stored
// direction (an error when it is missing or zero); every other view gives (0, 1, 0).
void view_direction_get(entity_tag view, double direction_out[3]);
void view_direction_get_ref(const entity_tag* view, double* direction_out);
// The body marker of a cut view; 0 for none.
entity_tag view_cut_marker_get(entity_tag view);
// The entity that draws the body's section in the marker's view (the owner of the first section
// item of the body's cut by the annotation there); 0 when the body has no section there.
entity_tag body_marked_item_find(entity_tag body, entity_tag annotation, entity_tag marker);
