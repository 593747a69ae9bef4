// The single reference and the referenced point positions of an entity (entity_references.h).
#include "curves/entity_references.h"

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"

void entity_single_ref_get(const entity_tag* tag, const attribute_key* key, entity_tag* out) {
    *out = 0;
    // The count is tested before the read, so row 1 is asked for only when it exists. Without a
    // row, *out keeps the 0 set above.
    if (attr_value_count(tag, key) < 1) return;
    const std::int32_t row = 1, one = 1;
    attr_get_ref_rows(tag, key, &row, &one, out);
}

void entity_reference_points_get(const entity_tag* tag, std::int32_t* count, double* points) {
    *count = 0;
    std::int32_t rows = 0;
    (void)entity_members_count(tag, &rows);
    // The limit counts points written, not rows read, so rows of other classes don't use it up.
    for (std::int32_t row = 1; row <= rows && *count < REFERENCE_POINTS_MAX; ++row) {
        entity_tag referenced = 0;
        (void)entity_member_ref_at(tag, &row, &referenced);
        // Skipped rows leave no gap: points in rows 1 and 3 go to points[0..2] and points[3..5].
        if (referenced == 0 || entity_class_code(&referenced) != CLASS_POINT.value) continue;
        entity_position_get(&referenced, points + 3 * *count);
        ++*count;
    }
}
