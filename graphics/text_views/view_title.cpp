// The view side's title (view_title.h).
#include "graphics/text_views/view_title.h"

#include <algorithm>

namespace {
constinit view_side_title title = {{}, 0, {1.0, 1.0}, 0};
}

// No terminator is written and a shorter title leaves older characters behind it, so readers must
// stop at length.
void view_side_title_set(const char* text, std::int32_t length, const double scales[2]) {
    title.length = std::clamp(length, 0, VIEW_SIDE_TITLE_CHARS);
    std::copy(text, text + title.length, title.text);
    title.scales[0] = scales[0];
    title.scales[1] = scales[1];
}
void view_side_title_refresh(entity_tag entity) {
    title.refreshed_for = entity;
}
// The reference is to the one shared title, so later sets show through it.
const view_side_title& view_side_title_get() {
    return title;
}
