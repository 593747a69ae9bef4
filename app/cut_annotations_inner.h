// What the files of the cut-annotation module share: reading the rows of a reference attribute.
#pragma once

#include <vector>

#include "entitydb/attr_values.h"
#include "entitydb/refs.h"

namespace cut_inner {

// Every row of a reference attribute (forward or inverse side) in row order; none for tag 0.
inline std::vector<entity_tag> ref_rows(entity_tag tag, attribute_key key) {
    std::vector<entity_tag> rows;
    const std::int32_t count = tag == 0 ? 0 : attr_value_count(&tag, &key);
    if (count < 1) return rows;
    rows.resize(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    attr_get_ref_rows(&tag, &key, &first, &count, rows.data());
    return rows;
}

// Row 1, read only when the row is there; 0 for tag 0 or a key of 0 (a slot without a key).
inline entity_tag ref_first(entity_tag tag, attribute_key key) {
    if (tag == 0 || key == 0 || attr_value_count(&tag, &key) < 1) return 0;
    entity_tag target = 0;
    const std::int32_t row = 1, one = 1;
    attr_get_ref_rows(&tag, &key, &row, &one, &target);
    return target;
}

}  // namespace cut_inner
