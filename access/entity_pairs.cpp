// The pair of an entity (entity_pairs.h).
#include "access/entity_pairs.h"

#include "entitydb/attr_values.h"
#include "entitydb/handles.h"

namespace {

attribute_key entity_pair_key() {
    return attribute_key_make_plain(ENTITY_PAIR_ATTRIBUTE, 1, VALUE_TYPE_INT32);
}

// Order matters: 0 is refused first, and handle_is_live is asked about a handle after handle_valid
// has accepted it.
bool entity_pair_live(entity_tag handle) {
    return handle != 0 && handle_valid(handle) != 0 && handle_is_live(handle) != 0;
}

}  // namespace

void entity_pair_store(entity_tag handle, entity_tag entity) {
    if (!entity_pair_live(handle)) return;
    const attribute_key key = entity_pair_key();
    // Removing the old value before the append keeps at most one row, which is why entity_pair_get
    // can read row 1.
    if (attr_value_count(&handle, &key) > 0) (void)attr_remove(&handle, &key);
    const std::int32_t one = 1;
    // The cast keeps the tag's 32 bits: 4294967295 is stored as -1, and entity_pair_get casts it
    // back to 4294967295.
    const auto value = static_cast<std::int32_t>(entity);
    std::int32_t first_row = 0;
    attr_append_ints(&handle, &key, &one, &value, &first_row);
}

std::int32_t entity_pair_get(entity_tag handle, entity_tag pair[2]) {
    pair[0] = pair[1] = 0;
    if (!entity_pair_live(handle)) return 0;
    const attribute_key key = entity_pair_key();
    if (attr_value_count(&handle, &key) < 1) return 0;
    std::int32_t value = 0;
    const std::int32_t first = 1, one = 1;
    attr_get_int_rows(&handle, &key, &first, &one, &value);
    pair[0] = static_cast<entity_tag>(value);
    return 1;
}
