// The entities an entity refers to, as the curve layer's callers read them: its single reference
// under an attribute, and the positions of the point entities in its reference list.
#pragma once

#include <cstdint>

#include "entitydb/records.h"
#include "entitydb/entity_tag.h"

// The most point positions a reference list gives.
constexpr std::int32_t REFERENCE_POINTS_MAX = 20;

// Row 1 of the entity's reference attribute *key; 0 when the entity has none.
void entity_single_ref_get(const entity_tag* tag, const attribute_key* key, entity_tag* out);
// The positions (three doubles each) of the point entities in the entity's reference list, in
// its order, at most REFERENCE_POINTS_MAX of them; *count is their number. With none the points
// are left as they are.
void entity_reference_points_get(const entity_tag* tag, std::int32_t* count, double* points);
