// The records of the annotation symbols (symbol_records.h).
//
// Layout: attribute 807, one row of four ints (the symbol's word, the label flag, the
// representation kind, the optional part's flag); attribute 808, one row of three doubles per
// reference point; attribute 809, one row of nine doubles (three axis rows) per frame; attribute
// 810, one row of two doubles (the scale, the representation value).
#include "access/symbol_records.h"

#include <algorithm>

#include "entitydb/attr_values.h"
#include "entitydb/records.h"

namespace {
constexpr std::int32_t SYMBOL_WORD_COUNT = 4;
constexpr std::int32_t SYMBOL_VALUE_COUNT = 2;
constexpr attribute_key SYMBOL_WORDS =
    attribute_key_make_plain(807, SYMBOL_WORD_COUNT, VALUE_TYPE_INT32);
constexpr attribute_key SYMBOL_POINTS = attribute_key_make_plain(808, 3, VALUE_TYPE_FLOAT64);
constexpr attribute_key SYMBOL_FRAMES = attribute_key_make_plain(809, 9, VALUE_TYPE_FLOAT64);
constexpr attribute_key SYMBOL_VALUES =
    attribute_key_make_plain(810, SYMBOL_VALUE_COUNT, VALUE_TYPE_FLOAT64);

// Up to max rows of a double attribute; the count read.
std::int32_t symbol_rows_read(const entity_tag* tag, attribute_key key, std::int32_t max,
                              double* out) {
    const std::int32_t rows = *tag == 0 ? 0 : std::min(attr_value_count(tag, &key), max);
    if (rows < 1) return 0;
    const std::int32_t first = 1;
    attr_get_double_rows(tag, &key, &first, &rows, out);
    return rows;
}
}  // namespace

void symbol_record_get(const entity_tag* tag, annotation_symbol* record) {
    *record = {};
    record->scale = 1.0;
    std::int32_t words[SYMBOL_WORD_COUNT] = {};
    if (*tag != 0 && attr_value_count(tag, &SYMBOL_WORDS) >= 1) {
        const std::int32_t row = 1, one = 1;
        attr_get_int_rows(tag, &SYMBOL_WORDS, &row, &one, words);
    }
    record->word = words[0];
    record->label_flag = words[1];
    record->representation_kind = words[2];
    record->extra_part = words[3];
    record->point_count = symbol_rows_read(tag, SYMBOL_POINTS, SYMBOL_POINTS_MAX, record->points);
    record->frame_count = symbol_rows_read(tag, SYMBOL_FRAMES, SYMBOL_FRAMES_MAX, record->frames);
    // A symbol without frames stands in the model's own axes; one without a second frame uses
    // its first for both references.
    if (record->frame_count < 1) {
        constexpr double AXES[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(AXES, AXES + 9, record->frames);
    }
    if (record->frame_count < 2) std::copy(record->frames, record->frames + 9, record->frames + 9);
    double values[SYMBOL_VALUE_COUNT] = {};
    if (symbol_rows_read(tag, SYMBOL_VALUES, 1, values) == 1) {
        record->scale = values[0];
        record->representation_value = values[1];
    }
}

void symbol_record_put(entity_tag tag, const annotation_symbol& record) {
    const std::int32_t words[SYMBOL_WORD_COUNT] = {record.word, record.label_flag,
                                                   record.representation_kind, record.extra_part};
    const double values[SYMBOL_VALUE_COUNT] = {record.scale, record.representation_value};
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_ints(&tag, &SYMBOL_WORDS, &one, words, &row);
    attr_append_doubles(&tag, &SYMBOL_VALUES, &one, values, &row);
    const std::int32_t points = std::clamp(record.point_count, 0, SYMBOL_POINTS_MAX);
    const std::int32_t frames = std::clamp(record.frame_count, 0, SYMBOL_FRAMES_MAX);
    if (points > 0) attr_append_doubles(&tag, &SYMBOL_POINTS, &points, record.points, &row);
    if (frames > 0) attr_append_doubles(&tag, &SYMBOL_FRAMES, &frames, record.frames, &row);
}

void class86_symbol_get(const entity_tag* tag, double geometry_out[12], double frame_out[18],
                        std::int32_t* kind_out, double origin_out[3], std::int32_t* label_flag_out,
                        double* scale_out) {
    annotation_symbol record;
    symbol_record_get(tag, &record);
    std::copy(record.points, record.points + 3, origin_out);
    std::copy(record.points + 3, record.points + 15, geometry_out);
    std::copy(record.frames, record.frames + 18, frame_out);
    *kind_out = record.word;
    *label_flag_out = record.label_flag;
    *scale_out = record.scale;
}
