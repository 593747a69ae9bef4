// For tests of sheet placement: two views of a sheet, the first with a cut annotation in record
// state 2 and nothing to cut (so its build fails), the second a special member (its placement fits
// no frame). The first is marked shown.
#pragma once

#include <cstdint>

#include "access/accessor_table.h"
#include "app/app.h"
#include "app/cut_annotations.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "graphics/display/entity_display.h"

namespace failing_view_testing {

// The failing view's annotation record, made in the model.
inline entity_tag failing_and_next_views(const entitydb_test::Model& model, entity_tag failing,
                                          entity_tag next) {
    const entity_tag record = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
    param_record_create(record);
    const std::int32_t state = 2;
    set_param_field(6, record, &state);
    std::int32_t kind = MEMBER_KIND_PRIMARY;
    first_row_ints_write(failing, access_keys::INTS, &kind);
    kind = MEMBER_KIND_SPECIAL;  // its frame is not fitted: the frame stays as the failure left it
    first_row_ints_write(next, access_keys::INTS, &kind);
    const attribute_key link = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_LINK);
    const attribute_key users = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_USERS);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_refs(&failing, &link, &users, &one, &record, &first);
    entity_display_attr_set(failing, DISPLAY_ATTR_SHOWN, 1);
    return record;
}

}  // namespace failing_view_testing
