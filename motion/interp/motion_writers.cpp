// The writers of a motion entity's rows, integer list and rows of doubles, and the making of the
// interpreter's entities.
#include "access/access.h"
#include "entitydb/attr_values.h"
#include "entitydb/refs.h"
#include "motion/interp/interp.h"
#include "motion/interp/steering.h"
#include "motion/motion.h"

namespace {

// Rows are numbered from 1 and written one at a time. A row lives under two keys, its references
// and its integers, and the two halves belong together only by having the same row number.
constexpr std::int32_t SINGLE_ROW = 1;
constexpr std::int32_t REPLACE_INTS_ONLY = 1;
constexpr std::int32_t REPLACE_REFS_ONLY = 2;
constexpr std::int32_t NO_PROPERTY = 0;
constexpr entity_tag NO_FRAME = 0;

}  // namespace

// Adds one row at the end of both keys. Both appends must happen on each call, or the later rows
// of one key would pair with the wrong rows of the other.
std::int32_t motion_row_append(const entity_tag* entity, const std::int32_t* ints,
                               const entity_tag* refs) {
    std::int32_t row = 0;
    attr_append_refs(entity, &MOTION_ROW_REFS_KEY, &MOTION_ROW_REFS_INVERSE_KEY, &SINGLE_ROW, refs,
                     &row);
    std::int32_t int_row = 0;
    attr_append_ints(entity, &MOTION_INT_ROW_KEY, &SINGLE_ROW, ints, &int_row);
    return 0;
}

// The return value is 0 even for a refused row, so a caller has to look at status.
std::int32_t motion_row_replace(const entity_tag* entity, const std::int32_t* row,
                                const std::int32_t* mode, const entity_tag* refs,
                                const std::int32_t* ints, std::int32_t* status) {
    *status = 0;
    // The integer rows give the count: with three rows, 1 to 3 pass, while 0 and 4 give status 1
    // and write nothing.
    if (*row <= 0 || *row > attr_value_count(entity, &MOTION_INT_ROW_KEY)) {
        *status = 1;
        return 0;
    }
    // Mode 1 leaves the references as they are and mode 2 the integers; another value replaces
    // both halves.
    if (*mode != REPLACE_INTS_ONLY)
        attr_put_refs(entity, &MOTION_ROW_REFS_KEY, &MOTION_ROW_REFS_INVERSE_KEY, row, &SINGLE_ROW,
                      refs);
    if (*mode != REPLACE_REFS_ONLY)
        attr_put_int_rows(entity, &MOTION_INT_ROW_KEY, row, &SINGLE_ROW, ints);
    return 0;
}

std::int32_t motion_ints_append(const entity_tag* entity, const std::int32_t* ints,
                                const std::int32_t* count) {
    std::int32_t row = 0;
    attr_append_ints(entity, &MOTION_INT_LIST_KEY, count, ints, &row);
    return 0;
}

std::int32_t motion_doubles_append(const entity_tag* entity, const double* doubles,
                                   const std::int32_t* rows) {
    // The doubles go to the entity itself unless it holds a reference; then they go to the
    // referenced one.
    entity_tag target = *entity;
    if (motion_entity_reference_count(entity) > 0) {
        std::int32_t status = 0;
        motion_entity_reference_get(entity, &target, &status);
    }
    std::int32_t row = 0;
    attr_append_doubles(&target, &MOTION_DOUBLE_ROW_KEY, rows, doubles, &row);
    return 0;
}

std::int32_t motion_entity_create(const std::int32_t* class_code, const std::int32_t* subtype,
                                  entity_tag* tag) {
    entity_create_in_frame(class_code, subtype, &NO_PROPERTY, &NO_FRAME, nullptr, tag);
    return 0;
}

// The search is by class alone, so an entity of another subtype also prevents the making. A tag of
// 0 then means that one was there already; its tag is not handed back.
std::int32_t motion_entity_create_once(const std::int32_t* class_code, const std::int32_t* subtype,
                                       entity_tag* tag) {
    *tag = 0;
    entity_tag cursor = 0;
    class_iter_next_current_model(class_code, &cursor);
    if (cursor != 0) return 0;
    return motion_entity_create(class_code, subtype, tag);
}
