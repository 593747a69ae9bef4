// The row helpers of the model-data services' item readers and writers (model_items.cpp,
// model_annotations.cpp): attribute keys of the items' own attributes, row counts, one row of
// texts, ints or doubles read or appended, and a one-row record replaced. Rows count from 1.
#pragma once

#include <cstdint>
#include <cstring>

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/refs.h"
#include "services/model_data/model_items.h"

namespace model_rows {

constexpr attribute_key text_key(std::int32_t number) {
    return KEY_TEXT_BIT | (static_cast<attribute_key>(number) << 5) | (1u << 16);
}
constexpr attribute_key reals_key(std::int32_t number, std::int32_t width) {
    return attribute_key_make_plain(number, width, VALUE_TYPE_FLOAT64);
}
constexpr attribute_key ints_key(std::int32_t number, std::int32_t width) {
    return attribute_key_make_plain(number, width, VALUE_TYPE_INT32);
}
constexpr attribute_key refs_key(std::int32_t number) {
    return attribute_key_make_reference(number, 0, INVERSE_MODE_FORWARD);
}

inline bool of_class(const entity_tag* entity, std::int32_t class_code) {
    return *entity != 0 && entity_class_code(entity) == class_code;
}

inline std::int32_t rows_of(entity_tag entity, attribute_key key) {
    return entity == 0 ? 0 : attr_value_count(&entity, &key);
}

// Row `row` of a text attribute into a terminated buffer of room + 1 characters; empty when the
// attribute has no such row.
inline std::int32_t text_row(entity_tag entity, attribute_key key, std::int32_t row,
                             std::int32_t room, char* text) {
    std::int32_t length = 0;
    if (row >= 1 && row <= rows_of(entity, key))
        attr_get_text(&entity, &key, &row, &room, text, &length);
    text[length] = '\0';
    return length;
}

inline void text_append(entity_tag entity, attribute_key key, const char* text,
                        std::int32_t length) {
    attr_append_text(&entity, &key, &length, text);
}
inline void text_append(entity_tag entity, attribute_key key, const char* text) {
    text_append(entity, key, text, static_cast<std::int32_t>(std::strlen(text)));
}

inline void doubles_append(entity_tag entity, attribute_key key, const double* values) {
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_doubles(&entity, &key, &one, values, &row);
}
inline void ints_append(entity_tag entity, attribute_key key, const std::int32_t* values) {
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_ints(&entity, &key, &one, values, &row);
}
inline void ref_append(entity_tag entity, attribute_key key, entity_tag target) {
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_refs(&entity, &key, &inverse, &one, &target, &row);
}

// Every row of the key deleted (none when the entity has none).
inline void rows_delete(entity_tag entity, attribute_key key) {
    const std::int32_t rows = rows_of(entity, key);
    if (rows > 0) attr_delete_rows_raw(entity, key, 1, rows);
}

// The record of the key made or replaced by one row.
inline void row_replace(entity_tag entity, attribute_key key, const std::int32_t* ints,
                        const double* reals) {
    rows_delete(entity, key);
    if (ints != nullptr) ints_append(entity, key, ints);
    if (reals != nullptr) doubles_append(entity, key, reals);
}

inline void doubles_row(entity_tag entity, attribute_key key, std::int32_t row, double* values) {
    const std::int32_t one = 1;
    attr_get_double_rows(&entity, &key, &row, &one, values);
}
inline void ints_row(entity_tag entity, attribute_key key, std::int32_t row, std::int32_t* values) {
    const std::int32_t one = 1;
    attr_get_int_rows(&entity, &key, &row, &one, values);
}
// The reference of row `row`; 0 for a row the entity does not have.
inline entity_tag ref_row(entity_tag entity, attribute_key key, std::int32_t row) {
    if (row < 1 || row > rows_of(entity, key)) return 0;
    entity_tag target = 0;
    const std::int32_t one = 1;
    attr_get_ref_rows(&entity, &key, &row, &one, &target);
    return target;
}

// The current model's drawing-settings entity when it has the key's record, else 0.
inline entity_tag settings_entity_with(attribute_key key, std::int32_t rows) {
    const entity_tag entity = drawing_settings_entity();
    return entity != 0 && rows_of(entity, key) >= rows ? entity : 0;
}

// A settings record: integer settings, real settings and two names of at most name_length
// characters, one row each (the names one a row).
struct settings_keys {
    attribute_key ints, reals, names;
    std::int32_t name_length;
};
// False (outputs untouched) when the entity has no whole record.
inline bool settings_record_get(entity_tag entity, const settings_keys& keys, std::int32_t* ints,
                                double* reals, char* first_name, char* second_name) {
    if (entity == 0 || rows_of(entity, keys.ints) < 1 || rows_of(entity, keys.reals) < 1 ||
        rows_of(entity, keys.names) < 2)
        return false;
    ints_row(entity, keys.ints, 1, ints);
    doubles_row(entity, keys.reals, 1, reals);
    text_row(entity, keys.names, 1, keys.name_length, first_name);
    text_row(entity, keys.names, 2, keys.name_length, second_name);
    return true;
}
inline void settings_record_put(entity_tag entity, const settings_keys& keys,
                                const std::int32_t* ints, const double* reals,
                                const char* first_name, const char* second_name) {
    row_replace(entity, keys.ints, ints, nullptr);
    row_replace(entity, keys.reals, nullptr, reals);
    rows_delete(entity, keys.names);
    for (const char* name : {first_name, second_name}) {
        const auto length = static_cast<std::int32_t>(std::strlen(name));
        text_append(entity, keys.names, name,
                    length < keys.name_length ? length : keys.name_length);
    }
}

}  // namespace model_rows
