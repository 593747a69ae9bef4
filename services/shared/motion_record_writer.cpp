// The record writer of a motion run: one record a row of the two output attributes.
#include "services/shared/motion_record_writer.h"

#include <algorithm>
#include <cstring>

#include "entitydb/attr_values.h"
#include "runtime/report.h"

entity_tag motion_record_unit_entity(const std::int32_t* units) {
    entity_tag entity = 0;
    // The tag is copied bytewise out of the integer array, so its bits arrive unchanged whatever
    // the signedness of the array's words.
    std::memcpy(&entity, units, sizeof entity);
    return entity;
}

void motion_record_unit_set(std::int32_t* units, entity_tag entity) {
    std::memcpy(units, &entity, sizeof entity);
}

void motion_record_write(const std::int32_t* units, const std::int32_t* code,
                         const std::int32_t* int_count, const std::int32_t* double_count,
                         const std::int32_t* ints, const double* doubles) {
    const entity_tag entity = motion_record_unit_entity(units);
    // The unit is tested before the counts, so a record for no entity is dropped without a report
    // even when its counts are out of range.
    if (entity == 0) return;
    // Both counts size the copies into the fixed arrays below, so they must be checked first: 8
    // integers pass, 9 are refused and nothing is appended.
    if (*int_count < 0 || *int_count > MOTION_RECORD_INTS || *double_count < 0 ||
        *double_count > MOTION_RECORD_DOUBLES) {
        report_error(__FILE__, __LINE__, "motion record %d: %d integers and %d doubles", *code,
                     *int_count, *double_count);
        return;
    }
    // The words not given stay zero, so a row is always full width: code 5 with the integers 7 and
    // 8 and no doubles gives 5, 2, 0, 7, 8 and six zeros.
    std::int32_t head[MOTION_RECORD_HEAD_WORDS + MOTION_RECORD_INTS] = {*code, *int_count,
                                                                        *double_count};
    std::copy_n(ints, *int_count, head + MOTION_RECORD_HEAD_WORDS);
    double values[MOTION_RECORD_DOUBLES] = {};
    std::copy_n(doubles, *double_count, values);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    // Both attributes get a row for every record, even one without doubles; skipping either would
    // shift the later rows, and record k would pair with another record's values.
    attr_append_ints(&entity, &MOTION_RECORD_INTS_KEY, &one, head, &row);
    attr_append_doubles(&entity, &MOTION_RECORD_DOUBLES_KEY, &one, values, &row);
}

void motion_record_end(const std::int32_t* units) {
    const std::int32_t none = 0;
    // Zero counts make the copies in motion_record_write read nothing, which is why the null value
    // pointers are allowed.
    motion_record_write(units, &MOTION_RECORD_END_CODE, &none, &none, nullptr, nullptr);
}

std::int32_t motion_record_count(entity_tag entity) {
    return attr_value_count(&entity, &MOTION_RECORD_INTS_KEY);
}

bool motion_record_read(entity_tag entity, std::int32_t k, motion_output_record* out) {
    // On false the caller's record is left untouched.
    if (k < 1 || k > motion_record_count(entity)) return false;
    std::int32_t head[MOTION_RECORD_HEAD_WORDS + MOTION_RECORD_INTS] = {};
    const std::int32_t one = 1;
    attr_get_int_rows(&entity, &MOTION_RECORD_INTS_KEY, &k, &one, head);
    attr_get_double_rows(&entity, &MOTION_RECORD_DOUBLES_KEY, &k, &one, out->doubles);
    out->code = head[0];
    out->int_count = head[1];
    out->double_count = head[2];
    std::copy_n(head + MOTION_RECORD_HEAD_WORDS, MOTION_RECORD_INTS, out->ints);
    return true;
}
