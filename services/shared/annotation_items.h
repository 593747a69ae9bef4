// The display item of a cut annotation or of one of its members as the annotation update asks
// it: whether the item was changed since the last rebuild (a change mark the change processing
// sets and the rebuild clears), and whether it is drawn highlighted, with the highlight's
// colour, line style and width.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "entitydb/records.h"

// The change mark: one word on the entity, 1 while a change waits for the rebuild.
constexpr attribute_key DISPLAY_ITEM_CHANGE_KEY =
    attribute_key_make_plain(772, 1, VALUE_TYPE_INT32);

// Whether the item carries the change mark (false for item 0).
bool display_item_changed(entity_tag item);
// The change mark set and cleared; nothing happens for item 0.
void display_item_change_mark(entity_tag item);
void display_item_change_clear(entity_tag item);

// The highlight an item is drawn with: its colour, line style and width class (a value below 1
// leaves the item's own). Answers whether the item is drawn highlighted; the triple is filled
// only then.
struct display_highlight {
    std::int32_t colour;
    std::int32_t style;
    std::int32_t width;
};
bool display_item_highlight_get(entity_tag item, display_highlight* out);
