// The application record of a leader entity (application_records.h).
//
// Layout: attribute 805, one row of three ints (kind, mark kind, fill flag); attribute 806, one
// row of eleven doubles (first point, second point, first and second direction, mark size, fill
// spacing, arrowhead opening).
#include "app/application_records.h"

#include <algorithm>

#include "access/access.h"
#include "entitydb/attr_values.h"
#include "entitydb/records.h"

namespace {
// Keeps an entity's record as one integer row and one row of doubles, whose element order is fixed
// separately in the write and read routines, so a change to one needs the same change in the
// other. A shared integer reader turns a missing row into zeros and also serves the mark query.
// The frame routine uses none of these rows, only the entity's position and orientation.
constexpr std::int32_t RECORD_INTS = 3;
constexpr std::int32_t RECORD_REALS = 11;
constexpr attribute_key RECORD_WORDS = attribute_key_make_plain(805, RECORD_INTS, VALUE_TYPE_INT32);
constexpr attribute_key RECORD_VALUES =
    attribute_key_make_plain(806, RECORD_REALS, VALUE_TYPE_FLOAT64);

// Zeros go in first, so entity 0 or an entity without the row yields zeros.
void words_read(const entity_tag* entity, std::int32_t words[RECORD_INTS]) {
    std::fill(words, words + RECORD_INTS, 0);
    if (*entity == 0 || attr_value_count(entity, &RECORD_WORDS) < 1) return;
    const std::int32_t row = 1, one = 1;
    attr_get_int_rows(entity, &RECORD_WORDS, &row, &one, words);
}
}  // namespace

// Each row is tested separately: an entity holding only one of them gives its stored values and
// zeros for the other.
void application_record_read(const entity_tag* entity, std::int32_t* kind, double first[3],
                             double second[3], double directions[2], application_marks* marks) {
    std::int32_t words[RECORD_INTS];
    words_read(entity, words);
    double values[RECORD_REALS] = {};
    if (*entity != 0 && attr_value_count(entity, &RECORD_VALUES) >= 1) {
        const std::int32_t row = 1, one = 1;
        attr_get_double_rows(entity, &RECORD_VALUES, &row, &one, values);
    }
    *kind = words[0];
    std::copy(values, values + 3, first);
    std::copy(values + 3, values + 6, second);
    std::copy(values + 6, values + 8, directions);
    *marks = {words[1], values[8], words[2], values[9], values[10]};
}

// Answers word 0 of the mark's own row, not word 1, which holds the mark kind in a leader's row.
std::int32_t application_mark_kind_get(const entity_tag* mark) {
    std::int32_t words[RECORD_INTS];
    words_read(mark, words);
    return words[0];
}

// Rows are appended while the readers take row 1, so the entity should have neither row
// beforehand.
void application_record_put(entity_tag entity, std::int32_t kind, const double first[3],
                            const double second[3], const double directions[2],
                            const application_marks& marks) {
    const std::int32_t words[RECORD_INTS] = {kind, marks.kind, marks.fill_flag};
    const double values[RECORD_REALS] = {first[0],   first[1],      first[2],      second[0],
                                         second[1],  second[2],     directions[0], directions[1],
                                         marks.size, marks.spacing, marks.opening};
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_ints(&entity, &RECORD_WORDS, &one, words, &row);
    attr_append_doubles(&entity, &RECORD_VALUES, &one, values, &row);
}

void application_frame_get(const entity_tag* entity, double frame_out[9], double anchor_out[3]) {
    entity_position_get(entity, anchor_out);
    entity_orientation_matrix_get_ref(entity, frame_out);
    const double* x = frame_out;
    const double* y = frame_out + 3;
    // Replaces the third axis by first cross second, making the frame right-handed: (1, 0, 0) and
    // (0, 1, 0) give (0, 0, 1). Only elements 0 to 5 are read, so writing in place is harmless.
    frame_out[6] = x[1] * y[2] - x[2] * y[1];
    frame_out[7] = x[2] * y[0] - x[0] * y[2];
    frame_out[8] = x[0] * y[1] - x[1] * y[0];
}
