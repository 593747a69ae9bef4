// The scale of each annotation block (class-26 entity) as the feature services keep it: the
// factor the block's stored geometry was last scaled by for a view, 0 for a block never scaled.
#pragma once

#include "entitydb/entity_tag.h"

double annotation_block_scale_get(entity_tag block);
void annotation_block_scale_set(entity_tag block, double scale);
