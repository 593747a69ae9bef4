// The sheet record of an entity drawn on a layout sheet: whether its lengths are in model units,
// and the length factor it keeps when they are not.
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/attr_rows_inner.h"
#include "entitydb/attr_values.h"

void entity_sheet_record_get(const entity_tag* tag, sheet_record* out) {
    out->flag = SHEET_IN_MODEL_UNITS;
    out->factor = 1.0;
    const entity_tag holder = holder_of(tag);
    const std::int32_t row = 1, position = 1, one = 1;
    if (rows_of_any(holder, access_keys::SHEET_RECORD_FLAG) > 0)
        attr_get_ints(&holder, &access_keys::SHEET_RECORD_FLAG, &row, &position, &one, &out->flag);
    if (rows_of_any(holder, access_keys::SHEET_RECORD_FACTOR) > 0)
        attr_get_doubles(&holder, &access_keys::SHEET_RECORD_FACTOR, &row, &position, &one,
                         &out->factor);
}

void entity_sheet_record_put(const entity_tag* tag, const sheet_record* record) {
    proxy_handle_reject_ref(tag);
    first_row_ints_write(*tag, access_keys::SHEET_RECORD_FLAG, &record->flag);
    first_row_reals_write(*tag, access_keys::SHEET_RECORD_FACTOR, &record->factor);
}
