// Display items of cut annotations (annotation_items.h). The highlight is the display's: an item
// is highlighted while its colour is the highlight colour; the highlight changes neither the line
// style nor the width.
#include "services/shared/annotation_items.h"

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "services/shared/model_services.h"

bool display_item_changed(entity_tag item) {
    const attribute_key key = DISPLAY_ITEM_CHANGE_KEY;
    if (item == 0 || attr_value_count(&item, &key) == 0) return false;
    const std::int32_t row = 1, position = 1, count = 1;
    std::int32_t mark = 0;
    attr_get_ints(&item, &key, &row, &position, &count, &mark);
    return mark != 0;
}

void display_item_change_mark(entity_tag item) {
    if (item == 0) return;
    const std::int32_t mark = 1;
    first_row_ints_write(item, DISPLAY_ITEM_CHANGE_KEY, &mark);
}

void display_item_change_clear(entity_tag item) {
    if (!display_item_changed(item)) return;
    const std::int32_t mark = 0;
    first_row_ints_write(item, DISPLAY_ITEM_CHANGE_KEY, &mark);
}

bool display_item_highlight_get(entity_tag item, display_highlight* out) {
    const std::uint32_t record[1] = {item};
    if (entity_is_highlighted(record) == 0) return false;
    *out = {highlight_colour_get(), 0, 0};
    return true;
}
