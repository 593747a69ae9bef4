// Inside entity data access: the small reads of an entity's list attributes that many access
// modules make, its row count (also for no entity at all) and all its references at once, and
// the entity that holds an occurrence's data.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/attr_values.h"
#include "entitydb/entity_tag.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/refs.h"

// Whether the tag is an occurrence (a proxy handle) rather than the entity itself.
inline bool is_occurrence(entity_tag tag) {
    return tag != 0 && is_proxy_handle_ref(&tag) != 0;
}

// The entity that holds the data of the tag: an occurrence's target, else the tag itself.
inline entity_tag holder_of(const entity_tag* tag) {
    return is_occurrence(*tag) ? proxy_target_ref(tag) : *tag;
}

// The rows the entity holds under the key.
inline std::int32_t rows_of(entity_tag tag, attribute_key key) {
    return attr_value_count(&tag, &key);
}

// The rows the entity holds under the key, none where there is no entity (tag 0).
inline std::int32_t rows_of_any(entity_tag tag, attribute_key key) {
    return tag == 0 ? 0 : rows_of(tag, key);
}

// Every reference of the entity's list under the key, row 1 first.
inline std::vector<entity_tag> refs_of(entity_tag tag, attribute_key key) {
    std::vector<entity_tag> refs(static_cast<std::size_t>(rows_of(tag, key)));
    if (!refs.empty()) {
        const std::int32_t first = 1, count = static_cast<std::int32_t>(refs.size());
        attr_get_ref_rows(&tag, &key, &first, &count, refs.data());
    }
    return refs;
}
