// The display values of the form that models stored before the row of nine: five ints in one row,
// read for the upgrade that turns them into the current row.
#include "entitydb/attr_values.h"
#include "entitydb/key_slots.h"
#include "services/shared/model_services.h"

void older_display_values_read(std::uint32_t entity,
                               std::int32_t values[OLDER_DISPLAY_VALUE_COUNT]) {
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_DISPLAY_VALUES_OLD);
    for (std::int32_t k = 0; k < OLDER_DISPLAY_VALUE_COUNT; ++k) values[k] = 0;
    if (attr_value_count(&entity, &key) == 0) return;
    const std::int32_t first = 1, one = 1;
    attr_get_int_rows(&entity, &key, &first, &one, values);
}
