// By-address services of the display pipeline and picking for annotation blocks: the scale a
// block's stored geometry carries for a view (kept by the feature services), the view-scale hook,
// and the one-line readers of an entity's class, subtype and first property.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Operation 1 stores *value as the block's scale; any other reads the scale into *value (0 for a
// block never scaled).
constexpr std::int32_t ANNOTATION_SCALE_STORE = 1;
void annotation_scale_access(const entity_tag* block, const std::int32_t* mode, double* value);
// The view-scale hook's factor for the view: 1 (no hook is installed in a batch run).
void view_scale_hook_ref(const std::int32_t* view, double* out);

std::int32_t entity_type_wrap(entity_tag tag);
std::int32_t entity_property_a_wrap(entity_tag tag);
