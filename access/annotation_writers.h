// The writers that take an annotation block's view scale back out of its stored geometry: the
// metrics of one text row and the doubles of the packed block, each replacing what the block has
// and making nothing it lacks. The readers are those of access/access.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Replaces the ten metrics of a text row as stored; 0 and nothing written for a row the block
// does not have. An occurrence is refused (ACCESS_PROXY_REFUSED).
std::int32_t annotation_text_metrics_put(const entity_tag* block, const std::int32_t* row,
                                         const double metrics[10]);
// The doubles of the packed block alone (PACKED_BLOCK_REALS), as stored; the words stay as they
// are. 0 and nothing written when the entity has no packed block. An occurrence is refused.
std::int32_t entity_packed_reals_put(const entity_tag* entity, const double* reals);
