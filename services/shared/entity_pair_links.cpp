// The link of a body entity to its node's entity (entity_pair_links.h).
#include "services/shared/entity_pair_links.h"

#include "entitydb/attr_values.h"
#include "entitydb/handles.h"

namespace {

attribute_key entity_pair_link_key() {
    return attribute_key_make_plain(ENTITY_PAIR_LINK_ATTRIBUTE, 1, VALUE_TYPE_INT32);
}

bool entity_pair_link_live(entity_tag handle) {
    return handle != 0 && handle_valid(handle) != 0 && handle_is_live(handle) != 0;
}

}  // namespace

void entity_pair_set_link(const entity_tag* entity, entity_tag handle) {
    if (!entity_pair_link_live(*entity) || !entity_pair_link_live(handle)) return;
    const attribute_key key = entity_pair_link_key();
    // The new value is appended, not written over the old one. Without this removal the earlier
    // link would stay in row 1, the row that entity_pair_link_get reads.
    if (attr_value_count(entity, &key) > 0) (void)attr_remove(entity, &key);
    const std::int32_t one = 1;
    // The attribute holds signed 32-bit integers, so the handle is cast here and cast back when it
    // is read.
    const auto value = static_cast<std::int32_t>(handle);
    std::int32_t first_row = 0;
    attr_append_ints(entity, &key, &one, &value, &first_row);
}

// Only the asking entity is tested for being live. The linked handle is returned as stored, so a
// caller that needs a live one must test it.
entity_tag entity_pair_link_get(entity_tag entity) {
    if (!entity_pair_link_live(entity)) return 0;
    const attribute_key key = entity_pair_link_key();
    if (attr_value_count(&entity, &key) < 1) return 0;
    std::int32_t value = 0;
    const std::int32_t first = 1, one = 1;
    attr_get_int_rows(&entity, &key, &first, &one, &value);
    return static_cast<entity_tag>(value);
}
