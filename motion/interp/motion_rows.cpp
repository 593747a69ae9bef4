// The interpreter's motion entity and its keyed rows. The motion entity is the current motion item
// (item_frame.cpp keeps it); beside it the run entity that shows it is made once per model.
#include "motion/interp/motion_rows.h"

#include <algorithm>

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/shortcuts.h"
#include "motion/interp/current_frame.h"
#include "motion/interp/interp.h"
#include "motion/interp/motion_records.h"
#include "motion/interp/steering.h"
#include "entitydb/session.h"
#include "motion/motion.h"
#include "motion/reader/reader.h"

namespace {

constexpr std::int32_t ROWS_REPLACE_BOTH = 0;
constexpr std::int32_t ROWS_ONE = 1;
constexpr std::int32_t ROWS_NO_PROPERTY = 0;
constexpr entity_tag ROWS_NO_FRAME = 0;
// The header a new motion entity starts with.
constexpr std::int32_t ROWS_NEW_HEADER[3] = {1, 1, 1};

constinit entity_tag rows_companion = 0;

std::int32_t rows_count(entity_tag motion) {
    return attr_value_count(&motion, &MOTION_INT_ROW_KEY);
}

// The first row from 1 whose key is the key, 0 when none.
std::int32_t rows_find(entity_tag motion, std::int32_t key) {
    const std::int32_t rows = rows_count(motion);
    for (std::int32_t row = 1; row <= rows; ++row) {
        std::int32_t ints[MOTION_ROW_INTS] = {};
        entity_tag ref = 0;
        std::int32_t status = 1;
        motion_row_read(&motion, &row, ints, &ref, &status);
        if (status == 0 && ints[0] == key) return row;
    }
    return 0;
}

void rows_write(entity_tag motion, std::int32_t row, const std::int32_t* ints, entity_tag ref) {
    std::int32_t status = 0;
    motion_row_replace(&motion, &row, &ROWS_REPLACE_BOTH, &ref, ints, &status);
}

// The motion entity of a first call with its run entity and header; it becomes the current item
// with the item word of its setting as its flag, which is answered.
std::int32_t motion_entity_first_make() {
    const std::int32_t motion_class = CLASS_MOTION_ENTITY.value, plain = MOTION_ENTITY_PLAIN;
    entity_tag motion = 0;
    motion_entity_create(&motion_class, &plain, &motion);
    std::int32_t known = 0;
    motion_companion_exists(&known);
    if (rows_companion == 0) {
        const std::int32_t run_class = CLASS_MOTION_RUN.value, shown = MOTION_RUN_PROGRAM;
        entity_create_in_frame(&run_class, &shown, &ROWS_NO_PROPERTY, &ROWS_NO_FRAME, nullptr,
                               &rows_companion);
    }
    const std::int32_t item_word = setting_item_word();
    motion_item_current_set(motion);
    current_item_attr_check(&item_word);
    std::int32_t first = 0;
    attr_append_ints(&motion, &MOTION_HEADER_KEY, &ROWS_ONE, ROWS_NEW_HEADER, &first);
    motion_current_header_load();
    return item_word;
}

}  // namespace

void motion_row_put(const std::int32_t* item, const entity_tag* handle, std::int32_t* status) {
    const entity_tag motion = motion_item_current_get();
    if (motion == 0) {
        *status = motion_entity_first_make();
        return;
    }
    if (entity_state(handle) != ENTITY_STATE_COMPLETE) {
        *status = MOTION_ROW_INCOMPLETE;
        return;
    }
    std::int32_t type = 0, subtype = 0;
    entity_type_subtype(handle, &type, &subtype);
    if (type != CLASS_MOTION_ENTITY.value) {
        *status = MOTION_ROW_NOT_MOTION;
        return;
    }
    *status = MOTION_ROW_WRITTEN;
    const std::int32_t closing_ints[MOTION_ROW_INTS] = {MOTION_ROW_CLOSING, 0, 0, 0};
    const entity_tag no_ref = 0;
    const std::int32_t closing = rows_find(motion, MOTION_ROW_CLOSING);
    const std::int32_t row = item[0] == MOTION_ROW_CLOSING ? closing : rows_find(motion, item[0]);
    if (row != 0) {
        rows_write(motion, row, item, *handle);
    } else if (closing != 0) {
        // A new row takes the closing row's place, which moves behind it to stay the last.
        rows_write(motion, closing, item, *handle);
        motion_row_append(&motion, closing_ints, &no_ref);
        return;
    } else {
        motion_row_append(&motion, item, handle);
    }
    if (rows_find(motion, MOTION_ROW_CLOSING) == 0) motion_row_append(&motion, closing_ints, &no_ref);
}

void motion_row_read(const entity_tag* entity, const std::int32_t* row, std::int32_t* key_out,
                     entity_tag* reference_out, std::int32_t* status) {
    *status = 1;
    if (*row <= 0 || *row > rows_count(*entity)) return;
    attr_get_int_rows(entity, &MOTION_INT_ROW_KEY, row, &ROWS_ONE, key_out);
    *reference_out = 0;
    if (*row <= attr_value_count(entity, &MOTION_ROW_REFS_KEY))
        attr_get_refs(entity, &MOTION_ROW_REFS_KEY, row, &ROWS_ONE, reference_out);
    *status = 0;
}

void motion_companion_exists(std::int32_t* result) {
    // A run entity of another model (the current one changed since) is looked for again.
    if (rows_companion != 0 && (entity_state_if_valid(&rows_companion) == 0 ||
                                entity_container_id(rows_companion) != current_container()))
        rows_companion = 0;
    if (rows_companion != 0) {
        *result = 1;
        return;
    }
    *result = 0;
    const std::int32_t run_class = CLASS_MOTION_RUN.value;
    entity_tag cursor = 0;
    for (class_iter_next_current_model(&run_class, &cursor); cursor != 0;
         class_iter_next_current_model(&run_class, &cursor)) {
        if (entity_subtype_code(&cursor) == MOTION_RUN_PROGRAM) {
            rows_companion = cursor;
            return;
        }
    }
}

entity_tag motion_companion_get() {
    return rows_companion;
}

void motion_companion_forget() {
    rows_companion = 0;
}

void motion_tables_reset() {
    motion_modal* modal = motion_modal_get();
    *modal = motion_modal{};
    std::fill_n(modal->slot_values, MODAL_SLOT_COUNT, MOTION_UNSET);
    *motion_switches_get() = motion_switches{};
}
