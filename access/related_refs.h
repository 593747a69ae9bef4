// An entity's related entity: the one whose handle the entity's item (kept by the feature
// services, services/features/entity_items.h) hangs on. One reference row, kept with its inverse
// link on the related entity.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The related entity; out 0 when there is none. A proxy that is not an instance reads its target.
std::int32_t entity_related_ref_get(const entity_tag* tag, entity_tag* out);
// Makes or replaces the related entity; an occurrence is refused (ACCESS_PROXY_REFUSED).
void entity_related_ref_set(const entity_tag* tag, const entity_tag* related);
// Drops the related entity; an entity without one is left alone.
std::int32_t entity_related_ref_clear(const entity_tag* tag);
