// The annotation records that the display pipeline, the text hand-off and the converters read and
// write beside the text items (access/annotation_text.cpp): the code words of the item rows, the
// text parameter rows, the annotation's placed values and its pair of plane points, the packed
// frame block, the definition name, and the writers of annotation rows.
//
// An annotation keeps its placed values (a point in its frame) and its plane points relative to
// its frame entity; read through an occurrence they come out in the occurrence's coordinates. The
// writers refuse an occurrence (ACCESS_PROXY_REFUSED) and write nothing.
#include <algorithm>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/annotation_writers.h"
#include "access/attr_rows_inner.h"
#include "curves/curves.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/refs.h"
#include "graphics/display/gcontext.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/occurrence.h"
#include "app/app.h"
#include "runtime/counted.h"

namespace {

using access_keys::plain_ints;
using access_keys::plain_reals;

// The placed values: one point in the annotation's frame.
constexpr attribute_key PLACED_VALUES = plain_reals(920, 3);
// Two plane points (x, y each) in the annotation's frame.
constexpr attribute_key PLANE_POINTS = plain_reals(921, 4);
// The packed frame block: its stored words and doubles.
constexpr attribute_key PACKED_INTS = plain_ints(922, PACKED_BLOCK_STORED_INTS);
constexpr attribute_key PACKED_REALS = plain_reals(923, PACKED_BLOCK_REALS);
// The name of the definition a placed definition shows.
constexpr attribute_key DEFINITION_NAME = KEY_TEXT_BIT | (924u << 5) | (1u << 16);
// Text parameter rows: the reference (position 1), five words (2-6), seven doubles (7-13).
constexpr std::int32_t PARAM_WORDS = 5;
constexpr std::int32_t PARAM_REALS = 7;
constexpr std::int32_t PARAM_WORD_POSITION = 2;
constexpr std::int32_t PARAM_REAL_POSITION = 7;
constexpr attribute_key TEXT_PARAMS = KEY_LIST_BIT | KEY_REFERENCE_BIT | (925u << 5) | (13u << 16);
constexpr attribute_key TEXT_PARAMS_INVERSE =
    attribute_key_make_reference(925, 0, INVERSE_MODE_INVERSE);
// Annotation rows of four words (positions 1-4) and four doubles (5-8).
constexpr std::int32_t ROW_WORDS = 4;
constexpr std::int32_t ROW_REALS = 4;
constexpr attribute_key ANNOTATION_ROWS = KEY_LIST_BIT | (926u << 5) | (8u << 16);

constexpr field_descriptor text_param_fields[] = {
    {0, 1, 0, 1, 0, FIELD_REFERENCE},
    {0, PARAM_WORD_POSITION, 4, PARAM_WORDS, 0, FIELD_INT32},
    {0, PARAM_REAL_POSITION, 24, PARAM_REALS, 0, FIELD_FLOAT64}};
constexpr field_descriptor annotation_row_fields[] = {
    {0, 1, 0, ROW_WORDS, 0, FIELD_INT32}, {0, ROW_WORDS + 1, 16, ROW_REALS, 0, FIELD_FLOAT64}};

// The doubles of the written text parameters, in row order, taken from the caller's values.
constexpr std::int32_t PARAM_REAL_SOURCES[PARAM_REALS] = {2, 1, 0, 4, 7, 8, 9};

// The item code and the bit field beside it in the first word of an item row.
constexpr std::int32_t ITEM_FIELD_WIDTH = 16;
constexpr std::int32_t ITEM_FIELD_OFFSET = 0;

// The packed block: word 32 is kept in word 34 and replaced by the frame-kind field of word 31,
// which reads as plain afterwards; doubles 0 to 13 but 11 are lengths.
constexpr std::int32_t PACKED_FIELD_WORD = 31;
constexpr std::int32_t PACKED_FIELD_OFFSET = PACKED_FIELD_WORD * 32;
constexpr std::int32_t PACKED_FIELD_WIDTH = 4;
constexpr std::int32_t PACKED_FIELD_PLAIN = 0;
constexpr std::int32_t PACKED_MOVED_WORD = 32;
constexpr std::int32_t PACKED_KEPT_WORD = 34;
constexpr std::int32_t PACKED_LENGTHS = 14;
constexpr std::int32_t PACKED_NOT_LENGTH = 11;

// The display pipeline hands its annotation parameter records to these readers.
static_assert(ANNOTATION_PARAM_INTS >= PACKED_BLOCK_INTS &&
              ANNOTATION_PARAM_INTS >= TEXT_PARAM_INTS);
static_assert(ANNOTATION_PARAM_REALS >= PACKED_BLOCK_REALS &&
              ANNOTATION_PARAM_REALS >= TEXT_PARAM_REALS);

struct RecordsState {
    class_id text_param_rows = CLASS_NONE;
    class_id annotation_rows = CLASS_NONE;
};
constinit RecordsState records_state;

// The entity whose rows hold the values: any occurrence's target.

// Row 1 of a plain attribute; false (the buffer untouched) when the entity has none.
bool first_row_read(entity_tag tag, attribute_key key, std::int32_t* ints, double* reals) {
    if (rows_of_any(tag, key) < 1) return false;
    const std::int32_t row = 1, one = 1;
    if (ints != nullptr) attr_get_int_rows(&tag, &key, &row, &one, ints);
    if (reals != nullptr) attr_get_double_rows(&tag, &key, &row, &one, reals);
    return true;
}

// The item code and the bit field of row `row` of an item list; both 0 for a missing row.
void item_fields(const entity_tag* entity, char list, const std::int32_t* row, std::int32_t* a,
                 std::int32_t* b) {
    *a = 0;
    *b = 0;
    const entity_tag block = proxy_target_resolved(entity);
    const attribute_key key = annotation_keys::item_ints(list);
    if (*row < 1 || *row > rows_of_any(block, key)) return;
    std::int32_t words[4] = {};
    const std::int32_t one = 1;
    attr_get_int_rows(&block, &key, row, &one, words);
    *a = bit_field_get(words, ITEM_FIELD_OFFSET, ITEM_FIELD_WIDTH);
    *b = bit_field_get(words, ITEM_FIELD_WIDTH, ITEM_FIELD_WIDTH);
}

entity_tag frame_of(entity_tag holder) {
    entity_tag frame = 0;
    entity_frame_handle_get_ref(&holder, &frame);
    return frame;
}

}  // namespace

void annotation_records_define() {
    if (records_state.text_param_rows != CLASS_NONE) return;
    records_state.text_param_rows = class_define("annotation text parameter rows", CLASS_NONE, 20);
    class_word_kinds_set(records_state.text_param_rows, 0, 1, WORD_REF);
    records_state.annotation_rows = class_define("annotation rows", CLASS_NONE, 12);
    attribute_name_define(
        attribute_key_number(TEXT_PARAMS),
        {"annotation text parameters", &records_state.text_param_rows, text_param_fields, {}, 3});
    attribute_name_define(
        attribute_key_number(ANNOTATION_ROWS),
        {"annotation rows", &records_state.annotation_rows, annotation_row_fields, {}, 2});
    attribute_name_define(attribute_key_number(DEFINITION_NAME),
                          {"definition name", nullptr, nullptr, {}, 0});
}

// ---- Item rows ---------------------------------------------------------------------------------

void entity_row_bitfields_get_a(const entity_tag* entity, const std::int32_t* row, std::int32_t* a,
                                std::int32_t* b) {
    item_fields(entity, 'd', row, a, b);
}
void entity_row_bitfields_get_b(const entity_tag* entity, const std::int32_t* row, std::int32_t* a,
                                std::int32_t* b) {
    item_fields(entity, 'c', row, a, b);
}
void entity_row_bitfields_get_c(const entity_tag* entity, const std::int32_t* row, std::int32_t* a,
                                std::int32_t* b) {
    item_fields(entity, 'a', row, a, b);
}
void entity_row_ints_get_d(const entity_tag* entity, const std::int32_t* row, std::int32_t* code) {
    std::int32_t field = 0;
    item_fields(entity, 'b', row, code, &field);
}

// ---- Text parameters ---------------------------------------------------------------------------

void entity_text_params_get(const entity_tag* entity, const std::int32_t* row,
                            std::int32_t* references, double* parameters) {
    std::fill(references, references + TEXT_PARAM_INTS, 0);
    std::fill(parameters, parameters + TEXT_PARAM_REALS, 0.0);
    if (is_stream_playback() != 0) {
        // A played stream gives three values; a row holds the first two.
        static_assert(TEXT_PARAM_REALS <= 3);
        double played[3];
        if (annotation_kind3_active() != 0)
            annotation_kind3_params(references, played);
        else
            annotation_text_params(references, played);
        std::copy(played, played + TEXT_PARAM_REALS, parameters);
        return;
    }
    const entity_tag holder = holder_of(entity);
    if (*row < 1 || *row > rows_of_any(holder, TEXT_PARAMS)) return;
    const std::int32_t one = 1, words = TEXT_PARAM_INTS - 1, reals = TEXT_PARAM_REALS;
    const std::int32_t word_position = PARAM_WORD_POSITION, real_position = PARAM_REAL_POSITION;
    entity_tag reference = 0;
    attr_get_ref_rows(&holder, &TEXT_PARAMS, row, &one, &reference);
    references[0] = static_cast<std::int32_t>(reference);
    attr_get_ints(&holder, &TEXT_PARAMS, row, &word_position, &words, references + 1);
    attr_get_doubles(&holder, &TEXT_PARAMS, row, &real_position, &reals, parameters);
}

// ---- Placed values and plane points -------------------------------------------------------------

void entity_reals_get_placed(const entity_tag* entity, double out[3]) {
    std::fill(out, out + 3, 0.0);
    const entity_tag holder = holder_of(entity);
    if (!first_row_read(holder, PLACED_VALUES, nullptr, out) || holder == *entity) return;
    const entity_tag frame = frame_of(holder);
    point_transform_placed(out, entity, &frame, out);
}

void entity_point2_pair_get_placed(const entity_tag* entity, double* a_out, double* b_out) {
    double points[4] = {};
    const entity_tag holder = holder_of(entity);
    first_row_read(holder, PLANE_POINTS, nullptr, points);
    if (holder == *entity) {
        point2_copy(points, a_out);
        point2_copy(points + 2, b_out);
        return;
    }
    const entity_tag frame = frame_of(holder);
    double placed_values[3];
    entity_reals_get_placed(&holder, placed_values);
    record_transform_placed_ref(points, entity, placed_values, &frame, a_out);
    record_transform_placed_ref(points + 2, entity, placed_values, &frame, b_out);
}

// ---- The packed frame block ---------------------------------------------------------------------

void entity_packed_block_get_placed(const entity_tag* entity, std::int32_t* ints, double* reals) {
    std::fill(ints, ints + PACKED_BLOCK_INTS, 0);
    std::fill(reals, reals + PACKED_BLOCK_REALS, 0.0);
    const entity_tag holder = holder_of(entity);
    first_row_read(holder, PACKED_INTS, ints, nullptr);
    ints[PACKED_KEPT_WORD] = ints[PACKED_MOVED_WORD];
    ints[PACKED_MOVED_WORD] = bit_field_get(ints, PACKED_FIELD_OFFSET, PACKED_FIELD_WIDTH);
    bit_field_set(ints, PACKED_FIELD_OFFSET, PACKED_FIELD_WIDTH, PACKED_FIELD_PLAIN);
    first_row_read(holder, PACKED_REALS, nullptr, reals);
    if (holder == *entity) return;
    for (std::int32_t k = 0; k < PACKED_LENGTHS; ++k)
        if (k != PACKED_NOT_LENGTH) scale_length_by_placement_ref(&reals[k], entity, &reals[k]);
}

void entity_packed_block_put(const entity_tag* entity, const std::int32_t* ints,
                             const double* reals) {
    proxy_handle_reject_ref(entity);
    first_row_ints_write(*entity, PACKED_INTS, ints);
    first_row_reals_write(*entity, PACKED_REALS, reals);
}

std::int32_t entity_packed_reals_put(const entity_tag* entity, const double* reals) {
    proxy_handle_reject_ref(entity);
    if (rows_of_any(*entity, PACKED_REALS) < 1) return 0;
    first_row_reals_write(*entity, PACKED_REALS, reals);
    return 1;
}

// ---- Texts --------------------------------------------------------------------------------------

std::int32_t definition_key_at(const entity_tag* entity, const std::int32_t* position,
                               std::int32_t* length, char* text) {
    *length = 0;
    const entity_tag holder = proxy_target_resolved(entity);
    if (*position < 1 || *position > rows_of_any(holder, DEFINITION_NAME)) return 0;
    const std::int32_t room = DEFINITION_NAME_CAPACITY;
    attr_get_text(&holder, &DEFINITION_NAME, position, &room, text, length);
    return 1;
}

void entity_bytes_get_resolved(const entity_tag* entity, std::int32_t* length, char* text) {
    const std::int32_t first = 1;
    (void)definition_key_at(entity, &first, length, text);
}

void entity_bytes_put(const entity_tag* entity, const std::int32_t* length, const char* text) {
    proxy_handle_reject_ref(entity);
    if (rows_of_any(*entity, DEFINITION_NAME) >= 1) {
        const std::int32_t row = 1;
        attr_put_text(entity, &DEFINITION_NAME, &row, length, text);
    } else {
        attr_append_text(entity, &DEFINITION_NAME, length, text);
    }
}

// ---- Writers ------------------------------------------------------------------------------------

void annotation_reals_put(const entity_tag* entity, const double* values) {
    proxy_handle_reject_ref(entity);
    first_row_reals_write(*entity, PLACED_VALUES, values);
}

void annotation_plane_points_put(const entity_tag* entity, const double* points) {
    proxy_handle_reject_ref(entity);
    first_row_reals_write(*entity, PLANE_POINTS, points);
}

void annotation_row_append_a(const entity_tag* entity, const std::int32_t* ints,
                             const double* reals) {
    proxy_handle_reject_ref(entity);
    std::int32_t row = 0;
    attr_list_append_row(entity, &ANNOTATION_ROWS, &row);
    const std::int32_t first = 1, words = ROW_WORDS, real_position = ROW_WORDS + 1,
                       doubles = ROW_REALS;
    attr_put_ints(entity, &ANNOTATION_ROWS, &row, &first, &words, ints);
    attr_put_doubles(entity, &ANNOTATION_ROWS, &row, &real_position, &doubles, reals);
}

void annotation_row_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* ints,
                        double* reals) {
    std::fill(ints, ints + ROW_WORDS, 0);
    std::fill(reals, reals + ROW_REALS, 0.0);
    const entity_tag holder = proxy_target_resolved(entity);
    if (*row < 1 || *row > rows_of_any(holder, ANNOTATION_ROWS)) return;
    const std::int32_t first = 1, words = ROW_WORDS, real_position = ROW_WORDS + 1,
                       doubles = ROW_REALS;
    attr_get_ints(&holder, &ANNOTATION_ROWS, row, &first, &words, ints);
    attr_get_doubles(&holder, &ANNOTATION_ROWS, row, &real_position, &doubles, reals);
}

void annotation_ref_row_append(const entity_tag* entity, const std::int32_t* a,
                               const std::int32_t* b, const std::int32_t* c, const std::int32_t* d,
                               const std::int32_t* e, const double* values,
                               const entity_tag* target) {
    proxy_handle_reject_ref(entity);
    std::int32_t row = 0;
    attr_list_append_ref(entity, &TEXT_PARAMS, &TEXT_PARAMS_INVERSE, target, &row);
    const std::int32_t one = 1;
    const std::int32_t* groups[PARAM_WORDS] = {a, b, c, d, e};
    for (std::int32_t k = 0; k < PARAM_WORDS; ++k) {
        const std::int32_t position = PARAM_WORD_POSITION + k;
        attr_put_ints(entity, &TEXT_PARAMS, &row, &position, &one, groups[k]);
    }
    for (std::int32_t k = 0; k < PARAM_REALS; ++k) {
        const std::int32_t position = PARAM_REAL_POSITION + k;
        attr_put_doubles(entity, &TEXT_PARAMS, &row, &position, &one,
                         values + PARAM_REAL_SOURCES[k]);
    }
}

void annotation_text_row_append(const entity_tag* entity, const std::int32_t* ints,
                                const std::int32_t* length, const char* text) {
    proxy_handle_reject_ref(entity);
    const attribute_key key = access_keys::ROW_TEXT;
    std::int32_t row = 0;
    attr_list_append_row(entity, &key, &row);
    const std::int32_t word_position = 7, words = 2, text_position = 1;
    attr_put_ints(entity, &key, &row, &word_position, &words, ints);
    attr_put_bytes(entity, &key, &row, &text_position, length, text);
}
