// The display attribute word and the display pair of an entity: two small packed attributes that
// the display pipeline reads to choose how an entity is drawn, kept here with their encodings.
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/key_slots.h"

namespace {
// For a and b, a set bit stands for 2 and a clear bit for 1. The level sits above them, stored
// less one in three bits: a = 2, b = 1, level = 3 is encoded as 2 + (2 << 3) = 18.
constexpr std::int32_t WORD_A_BIT = 2;
constexpr std::int32_t WORD_B_BIT = 4;
constexpr std::int32_t WORD_LEVEL_SHIFT = 3;
constexpr std::int32_t WORD_LEVEL_MASK = 7;
// The field could hold levels 1 to 8, and reading returns them all, but writing encodes only 1 to
// 6.
constexpr std::int32_t LEVEL_WRITTEN_MAX = 6;
// Serves both as the reading of an absent pair and as the replacement for an invalid component.
constexpr std::int32_t PAIR_DEFAULT_FIRST = 4;
constexpr std::int32_t PAIR_DEFAULT_SECOND = 0;

// Row 1 of a one-row int attribute: true with its values, false when the entity has none.
bool first_row_ints(entity_tag tag, attribute_key key, std::int32_t* values) {
    // On false the output is untouched, so callers must supply their own defaults. The buffer must
    // have room for the whole row, which is two integers for the pair.
    if (tag == 0 || attr_value_count(&tag, &key) < 1) return false;
    const std::int32_t row = 1, rows = 1;
    attr_get_int_rows(&tag, &key, &row, &rows, values);
    return true;
}

}  // namespace

void display_attrs_get(display_attrs_request request) {
    std::int32_t word = 0;
    if (!first_row_ints(request.tag, attribute_key_of_slot(KEY_SLOT_DISPLAY_WORD), &word)) {
        *request.a_out = DISPLAY_DEFAULT_A;
        *request.b_out = DISPLAY_DEFAULT_B;
        *request.level_out = DISPLAY_DEFAULT_LEVEL;
        return;
    }
    *request.a_out = (word & WORD_A_BIT) != 0 ? 2 : 1;
    *request.b_out = (word & WORD_B_BIT) != 0 ? 2 : 1;
    *request.level_out = ((word >> WORD_LEVEL_SHIFT) & WORD_LEVEL_MASK) + 1;
}

// Rebuilds the word from a, b and level and carries over only DISPLAY_WORD_FLAG from the old one.
// An a or b other than 2 is stored as 1.
void display_attrs_set(display_attrs_values values) {
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_DISPLAY_WORD);
    std::int32_t word = 0;
    const bool present = first_row_ints(values.tag, key, &word);
    std::int32_t encoded = present ? word & DISPLAY_WORD_FLAG : 0;
    if (values.a == 2) encoded |= WORD_A_BIT;
    if (values.b == 2) encoded |= WORD_B_BIT;
    // A level outside 1 to 6 leaves the field at 0, which reads back as level 1: writing 7 gives
    // 1, not 6.
    if (values.level >= 1 && values.level <= LEVEL_WRITTEN_MAX)
        encoded |= (values.level - 1) << WORD_LEVEL_SHIFT;
    first_row_ints_write(values.tag, key, &encoded);
}

void entity_int_pair_read(int_pair_request request) {
    if (!first_row_ints(request.tag, attribute_key_of_slot(KEY_SLOT_INT_PAIR), request.pair_out)) {
        request.pair_out[0] = PAIR_DEFAULT_FIRST;
        request.pair_out[1] = PAIR_DEFAULT_SECOND;
    }
}

// Each component is checked separately: the first must be 4 or 6, the second 0 to 2. So (6, 9) is
// stored as (6, 0) and (1, 2) as (4, 2).
void entity_int_pair_set(int_pair_values values) {
    std::int32_t pair[2] = {values.pair[0], values.pair[1]};
    if (pair[0] != 4 && pair[0] != 6) pair[0] = PAIR_DEFAULT_FIRST;
    if (pair[1] < 0 || pair[1] > 2) pair[1] = PAIR_DEFAULT_SECOND;
    first_row_ints_write(values.tag, attribute_key_of_slot(KEY_SLOT_INT_PAIR), pair);
}

// Takes the second component before the first, and swaps them into storage order here.
void pair_make(const entity_tag* tag, const std::int32_t* second, const std::int32_t* first) {
    entity_int_pair_set({*tag, {*first, *second}});
}

void display_attrs_get_ref(const entity_tag* tag, std::int32_t* status, std::int32_t* a,
                           std::int32_t* b, std::int32_t* level) {
    *status = 0;
    display_attrs_get({*tag, a, b, level});
}

void display_attrs_set_ref(const entity_tag* tag, const void*, const std::int32_t* a,
                           const std::int32_t* b, const std::int32_t* level) {
    display_attrs_set({*tag, *a, *b, *level});
}

// An absent word reads as flag 0, the same as a word whose flag is clear.
void display_attrs_flag_get(display_flag_request request) {
    std::int32_t word = 0;
    const bool present =
        first_row_ints(request.tag, attribute_key_of_slot(KEY_SLOT_DISPLAY_WORD), &word);
    *request.flag_out = present && (word & DISPLAY_WORD_FLAG) != 0 ? 1 : 0;
}

void display_attrs_flag_set(display_flag_values values) {
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_DISPLAY_WORD);
    std::int32_t word = 0;
    // Setting the flag on a bare zero word would also fix a, b and level at 1, whatever the
    // defaults are. Writing the defaults out first keeps those readings unchanged.
    if (!first_row_ints(values.tag, key, &word)) {
        // An absent word is first written with the values it reads as.
        std::int32_t a = 0, b = 0, level = 0;
        display_attrs_get({values.tag, &a, &b, &level});
        display_attrs_set({values.tag, a, b, level});
        // Fetches the encoded form just written, so that the flag is added to it.
        first_row_ints(values.tag, key, &word);
    }
    word = values.flag != 0 ? word | DISPLAY_WORD_FLAG : word & ~DISPLAY_WORD_FLAG;
    first_row_ints_write(values.tag, key, &word);
}

// The second component comes before the first in the argument list, as in pair_make.
void entity_int_pair_get(const entity_tag* tag, std::int32_t* second, std::int32_t* first) {
    std::int32_t pair[2];
    entity_int_pair_read({*tag, pair});
    *first = pair[0];
    *second = pair[1];
}
void entity_int_pair_get_ref(const entity_tag* tag, std::int32_t* second, std::int32_t* first) {
    entity_int_pair_get(tag, second, first);
}
void pair_make_ref(const entity_tag* tag, const std::int32_t* second, const std::int32_t* first) {
    pair_make(tag, second, first);
}

// Reduces the pair to one code: (6, 0) gives 6, any other pair with second component 2 gives 4,
// and the rest, such as (4, 1), give 1.
void entity_pair_code_get(const entity_tag* tag, std::int32_t* code) {
    std::int32_t pair[2];
    entity_int_pair_read({*tag, pair});
    if (pair[0] == 6 && pair[1] == 0)
        *code = 6;
    else
        *code = pair[1] == 2 ? 4 : 1;
}
void entity_pair_code_get_ref(const entity_tag* tag, std::int32_t* code) {
    entity_pair_code_get(tag, code);
}

// Codes 2 to 5 share the pair (4, 2), so all of them read back as 4. Codes 1 and 6 read back
// unchanged.
void entity_pair_code_set(const entity_tag* tag, const std::int32_t* code) {
    int_pair_values values{*tag, {1, 0}};  // any other code: normalised to (4, 0)
    switch (*code) {
        case 1:
            values.pair[0] = 4;
            values.pair[1] = 0;
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            values.pair[0] = 4;
            values.pair[1] = 2;
            break;
        case 6:
            values.pair[0] = 6;
            values.pair[1] = 0;
            break;
        default:
            break;
    }
    entity_int_pair_set(values);
}
void entity_pair_code_set_ref(const entity_tag* tag, const std::int32_t* code) {
    entity_pair_code_set(tag, code);
}
