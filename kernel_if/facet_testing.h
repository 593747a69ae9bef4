// For the tests of the faceted representation: the render that a facet generation runs can be
// replaced by a scripted one, which plays face starts, polygons and face ends into the callbacks
// of the record it is given, as the display pipeline's kernel render does (null: that render).
#pragma once

#include <cstdint>

#include "graphics/display/display_pass.h"

using facet_render_fn = std::int32_t (*)(const display_callback_record* record, std::int32_t mode,
                                         std::int32_t, std::int32_t count,
                                         const std::int32_t* tokens, const std::int32_t* values,
                                         std::int32_t transform, std::int32_t tags, std::int32_t);
void facet_render_replace(facet_render_fn render);
