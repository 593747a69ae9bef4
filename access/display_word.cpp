// The display attribute word and the display pair of an entity: two small packed attributes that
// the display pipeline reads to choose how an entity is drawn, kept here with their encodings.
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/key_slots.h"

namespace {
constexpr std::int32_t WORD_A_BIT = 2;
constexpr std::int32_t WORD_B_BIT = 4;
constexpr std::int32_t WORD_LEVEL_SHIFT = 3;
constexpr std::int32_t WORD_LEVEL_MASK = 7;
constexpr std::int32_t LEVEL_WRITTEN_MAX = 6;
constexpr std::int32_t PAIR_DEFAULT_FIRST = 4;
constexpr std::int32_t PAIR_DEFAULT_SECOND = 0;

// Row 1 of a one-row int attribute: true with its values, false when the entity has none.
bool first_row_read(entity_tag tag, attribute_key key, std::int32_t* values) {
    if (tag == 0 || attr_value_count(&tag, &key) < 1) return false;
    const std::int32_t row = 1, rows = 1;
    attr_get_int_rows(&tag, &key, &row, &rows, values);
    return true;
}

// Overwrites row 1, or appends it when the entity has none.
void first_row_write(entity_tag tag, attribute_key key, const std::int32_t* values) {
    const std::int32_t row = 1, rows = 1;
    if (attr_value_count(&tag, &key) < 1) {
        std::int32_t appended = 0;
        attr_append_ints(&tag, &key, &rows, values, &appended);
    } else {
        attr_put_int_rows(&tag, &key, &row, &rows, values);
    }
}
}  // namespace

void display_attrs_get(display_attrs_request request) {
    std::int32_t word = 0;
    if (!first_row_read(request.tag, attribute_key_of_slot(KEY_SLOT_DISPLAY_WORD), &word)) {
        *request.a_out = DISPLAY_DEFAULT_A;
        *request.b_out = DISPLAY_DEFAULT_B;
        *request.level_out = DISPLAY_DEFAULT_LEVEL;
        return;
    }
    *request.a_out = (word & WORD_A_BIT) != 0 ? 2 : 1;
    *request.b_out = (word & WORD_B_BIT) != 0 ? 2 : 1;
    *request.level_out = ((word >> WORD_LEVEL_SHIFT) & WORD_LEVEL_MASK) + 1;
}

void display_attrs_set(display_attrs_values values) {
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_DISPLAY_WORD);
    std::int32_t word = 0;
    const bool present = first_row_read(values.tag, key, &word);
    std::int32_t encoded = present ? word & DISPLAY_WORD_FLAG : 0;
    if (values.a == 2) encoded |= WORD_A_BIT;
    if (values.b == 2) encoded |= WORD_B_BIT;
    if (values.level >= 1 && values.level <= LEVEL_WRITTEN_MAX)
        encoded |= (values.level - 1) << WORD_LEVEL_SHIFT;
    first_row_write(values.tag, key, &encoded);
}

void entity_int_pair_read(int_pair_request request) {
    if (!first_row_read(request.tag, attribute_key_of_slot(KEY_SLOT_INT_PAIR), request.pair_out)) {
        request.pair_out[0] = PAIR_DEFAULT_FIRST;
        request.pair_out[1] = PAIR_DEFAULT_SECOND;
    }
}

void entity_int_pair_set(int_pair_values values) {
    std::int32_t pair[2] = {values.pair[0], values.pair[1]};
    if (pair[0] != 4 && pair[0] != 6) pair[0] = PAIR_DEFAULT_FIRST;
    if (pair[1] < 0 || pair[1] > 2) pair[1] = PAIR_DEFAULT_SECOND;
    first_row_write(values.tag, attribute_key_of_slot(KEY_SLOT_INT_PAIR), pair);
}

void pair_make(const entity_tag* tag, const std::int32_t* second, const std::int32_t* first) {
    entity_int_pair_set({*tag, {*first, *second}});
}
