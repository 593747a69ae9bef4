// The entities' items as the feature services keep them (entity_items.h): the item's handle in a
// one-row attribute of one word on the entity.
#include "services/features/entity_items.h"

#include "entitydb/attr_values.h"
#include "entitydb/records.h"

namespace {
// The entity's item attribute: the item record's handle.
constexpr attribute_key ITEM_HANDLE = attribute_key_make_plain(778, 1, VALUE_TYPE_INT32);

std::int32_t item_rows(entity_tag entity) {
    return entity == 0 ? 0 : attr_value_count(&entity, &ITEM_HANDLE);
}
}  // namespace

void entity_item_set(entity_tag entity, persistent_object* item) {
    if (item == nullptr) {
        entity_item_attr_remove(entity);
        return;
    }
    const auto handle = static_cast<std::int32_t>(object_to_handle(item));
    const std::int32_t row = 1, one = 1;
    if (item_rows(entity) > 0) {
        attr_put_int_rows(&entity, &ITEM_HANDLE, &row, &one, &handle);
        return;
    }
    std::int32_t first_row = 0;
    attr_append_ints(&entity, &ITEM_HANDLE, &one, &handle, &first_row);
}

persistent_object* entity_item_get(entity_tag entity) {
    if (item_rows(entity) < 1) return nullptr;
    const std::int32_t row = 1, one = 1;
    std::int32_t handle = 0;
    attr_get_int_rows(&entity, &ITEM_HANDLE, &row, &one, &handle);
    const auto item_handle = static_cast<std::uint32_t>(handle);
    if (item_handle == 0 || store_handle_is_live(item_handle) == 0) return nullptr;
    return store_handle_object(item_handle);
}

void entity_item_attr_remove(entity_tag entity) {
    const std::int32_t rows = item_rows(entity);
    if (rows == 0) return;
    const std::int32_t first = 1;
    attr_delete_rows(&entity, &ITEM_HANDLE, &first, &rows);
}
