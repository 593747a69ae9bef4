// The display side of a view's projection: a projected item is an entity of the view's model
// that its owner, the view geometry entity drawing it, holds. The owner is a line (a projected
// segment) or a spline of order 2 through the points of a projected polyline, in model units
// and in the view's own plane (z = 0), and its single reference is the view. The projected view
// build makes the items here and hands the items a build replaces to the refresh.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// A new item of the view for a projected segment (two points, six doubles in model units).
entity_tag projected_item_make(entity_tag view, const double ends[6]);
// A new item of the view for a projected polyline whose points (three doubles each, model
// units) are the records 1 to point_count of the open record unit; fewer than two points make
// no item (answer 0).
entity_tag projected_item_from_file(entity_tag view, std::int32_t unit, std::int32_t point_count);
// The item and its owner are deleted (tag 0 is ignored).
void projected_item_delete(entity_tag item);
// The items a build replaces (an integer kernel list of items, 0 for none) are deleted with
// their owners.
void projected_items_refresh(std::int32_t item_list);
// The view an item's owner draws in (the owner's single reference); 0 when there is none.
entity_tag projected_item_view(entity_tag item);
