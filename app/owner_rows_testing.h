// Test helpers for entities whose owner rows (class 199) name the owners a restored object was
// placed under: one made with its rows, and its rows as they stand.
#pragma once

#include <vector>

#include "entitydb/attr_values.h"
#include "entitydb/container_test_support.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"

namespace owner_rows_testing {

// A class-199 entity of the model whose owner rows name the given entities (0: a free row).
inline entity_tag owner_rows(const entitydb_test::Model& model,
                             const std::vector<entity_tag>& owners) {
    const entity_tag made = entitydb_test::make(model, CLASS_OWNER_ROWS.value);
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_OWNER_ROWS);
    const attribute_key inverse = attribute_key_of_slot(KEY_SLOT_OWNER_ROWS_OF);
    const auto n = static_cast<std::int32_t>(owners.size());
    std::int32_t first = 0;
    attr_append_refs(&made, &key, &inverse, &n, owners.data(), &first);
    return made;
}

inline std::vector<entity_tag> rows_of(entity_tag entity) {
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_OWNER_ROWS);
    const std::int32_t n = attr_value_count(&entity, &key), first = 1;
    std::vector<entity_tag> out(static_cast<std::size_t>(n));
    if (n > 0) attr_get_refs(&entity, &key, &first, &n, out.data());
    return out;
}

}  // namespace owner_rows_testing
