// The writer of an entity's related entity (the reader is a row of the accessor table): the
// entity whose handle the entity's item hangs on, one reference row kept with its inverse link.
#include "access/related_refs.h"

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/attr_rows_inner.h"
#include "entitydb/refs.h"

void entity_related_ref_set(const entity_tag* tag, const entity_tag* related) {
    proxy_handle_reject_ref(tag);
    const attribute_key key = access_keys::RELATED_REF, inverse = attribute_key_inverse(key);
    const std::int32_t row = 1, one = 1;
    if (rows_of_any(*tag, key) > 0) {
        attr_put_refs(tag, &key, &inverse, &row, &one, related);
        return;
    }
    std::int32_t first_row = 0;
    attr_append_refs(tag, &key, &inverse, &one, related, &first_row);
}
