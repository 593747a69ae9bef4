// The scale of each annotation block (class-26 entity) as the feature services keep it: the
// factor the block's stored geometry was last scaled by for a view, 0 for a block never scaled.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

double annotation_block_scale_get(entity_tag block);
void annotation_block_scale_set(entity_tag block, double scale);
// The feature layer's test of a block that has no fixed reference: 1 when the block follows the
// scale of the view it is drawn in (one of its scaling flags is set and the display shows it),
// else 0.
std::int32_t annotation_block_scales_with_view(entity_tag block);
