// The title the view side shows over the views: a text with two scales, and the entity whose
// title was last refreshed.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

constexpr std::int32_t VIEW_SIDE_TITLE_CHARS = 80;
struct view_side_title {
    char text[VIEW_SIDE_TITLE_CHARS];
    std::int32_t length;
    double scales[2];
    entity_tag refreshed_for;  // 0 until a title is refreshed for an entity
};
// Text beyond VIEW_SIDE_TITLE_CHARS is cut; a negative length is taken as 0.
void view_side_title_set(const char* text, std::int32_t length, const double scales[2]);
void view_side_title_refresh(entity_tag entity);
const view_side_title& view_side_title_get();
