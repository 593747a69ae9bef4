// What a drawing view (class 60) keeps for the views built from cuts: its direction and the marker
// of the body that its cut is referred to.
#pragma once

#include "entitydb/records.h"

// The view's direction; false (and the output left alone) when the view keeps none.
bool view_entity_direction_get(entity_tag view, double direction_out[3]);
void view_entity_direction_put(entity_tag view, const double direction[3]);
// The view's cut marker; 0 when it keeps none.
entity_tag view_entity_cut_marker_get(entity_tag view);
void view_entity_cut_marker_put(entity_tag view, entity_tag marker);
