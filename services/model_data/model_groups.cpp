// The readers of the gathering entities (model_groups.h), over the entity database's attributes
// and the model-data services' walk of a group's members. A reader tests that the rows it reads are
// there before it reads them, so that an entity without them gives MODEL_GROUP_NO_DATA rather than
// an error.
#include "services/model_data/model_groups.h"

#include <algorithm>
#include <cstring>

#include "access/accessors.h"
#include "app/drawing_session.h"
#include "entitydb/attr_values.h"
#include "entitydb/refs.h"
#include "services/model_data/model_data.h"

namespace {

// A row exists when the attribute holds at least that many rows, so readers pass the row number
// itself as the count: row 3 of a two-row attribute fails. Entity 0 and row numbers below 1 fail
// before the attribute is counted.
bool has_rows(const entity_tag* entity, attribute_key key, std::int32_t rows) {
    return *entity != 0 && rows >= 1 && attr_value_count(entity, &key) >= rows;
}

// Copies the whole row, as wide as the key declares, so the caller's array must match: four
// doubles for a member box, twelve for a group placement. The row must already have passed
// has_rows.
void doubles_of_row(const entity_tag* entity, attribute_key key, std::int32_t row, double* values) {
    const std::int32_t one = 1;
    attr_get_double_rows(entity, &key, &row, &one, values);
}

std::int32_t int_of_row(const entity_tag* entity, attribute_key key, std::int32_t row) {
    const std::int32_t one = 1;
    std::int32_t value = 0;
    attr_get_int_rows(entity, &key, &row, &one, &value);
    return value;
}

// The entity's name into name (at most limit characters, terminated); its length.
std::int32_t name_of(const entity_tag* entity, char* name, std::int32_t limit) {
    // The name is read into a buffer of full name length first, because the read takes no limit,
    // and is cut afterwards.
    char text[MODEL_NAME_LENGTH + 1] = {};
    std::int32_t length = 0;
    model_entity_name_get(entity, text, &length);
    // With limit 32, a 40-character name copies 32 characters and puts the terminator at name[32],
    // so the caller's buffer needs limit + 1 characters.
    length = std::clamp(length, 0, limit);
    std::memcpy(name, text, static_cast<std::size_t>(length));
    name[length] = '\0';
    return length;
}

}  // namespace

std::int32_t member_count_get(const entity_tag* group, std::int32_t* count) {
    // The walk keeps its position in state, which starts at the group with 0, and ends when it
    // hands back member 0; an empty group therefore counts 0.
    group_member_state state{*group, 0};
    entity_tag member = 0;
    *count = 0;
    for (group_member_next(&state, 0, &member); member != 0; group_member_next(&state, 0, &member))
        ++*count;
    return 0;
}

std::int32_t member_set_box_get(const entity_tag* entity, std::int32_t row, double box[4]) {
    if (!has_rows(entity, MODEL_KEY_MEMBER_BOXES, row)) return MODEL_GROUP_NO_DATA;
    doubles_of_row(entity, MODEL_KEY_MEMBER_BOXES, row, box);
    return 0;
}

std::int32_t placed_model_count_get(const entity_tag* entity, char* name, std::int32_t* count) {
    // Only entity 0 is refused. An entity without member rows answers 0 with a count of 0, since
    // the count is simply the rows of the member names.
    if (*entity == 0) return MODEL_GROUP_NO_DATA;
    name_of(entity, name, MODEL_PLACED_NAME_LENGTH);
    *count = attr_value_count(entity, &MODEL_KEY_PLACED_NAMES);
    return 0;
}

std::int32_t placed_model_placement_get(const entity_tag* entity, double values[2],
                                        std::uint8_t* byte) {
    // Both attributes are tested before either output is written, so a failure leaves values and
    // byte as they were.
    if (!has_rows(entity, MODEL_KEY_PLACEMENT_VALUES, 1) ||
        !has_rows(entity, MODEL_KEY_PLACEMENT_BYTE, 1))
        return MODEL_GROUP_NO_DATA;
    doubles_of_row(entity, MODEL_KEY_PLACEMENT_VALUES, 1, values);
    *byte = static_cast<std::uint8_t>(int_of_row(entity, MODEL_KEY_PLACEMENT_BYTE, 1) & 0xFF);
    return 0;
}

std::int32_t placed_member_get(const entity_tag* entity, std::int32_t number, char* name,
                               double values[2], std::int16_t* code) {
    // The order matters: the name is read last, once the value and code rows are known to exist,
    // so a member that lacks one of its three rows leaves every output untouched.
    if (!has_rows(entity, MODEL_KEY_PLACED_VALUES, number) ||
        !has_rows(entity, MODEL_KEY_PLACED_CODES, number) ||
        placed_member_name_get(entity, number, name) != 0)
        return MODEL_GROUP_NO_DATA;
    doubles_of_row(entity, MODEL_KEY_PLACED_VALUES, number, values);
    *code = static_cast<std::int16_t>(int_of_row(entity, MODEL_KEY_PLACED_CODES, number));
    return 0;
}

std::int32_t placed_member_name_get(const entity_tag* entity, std::int32_t number, char* name) {
    if (!has_rows(entity, MODEL_KEY_PLACED_NAMES, number)) return MODEL_GROUP_NO_DATA;
    const std::int32_t limit = MODEL_PLACED_NAME_LENGTH;
    std::int32_t length = 0;
    attr_get_text(entity, &MODEL_KEY_PLACED_NAMES, &number, &limit, name, &length);
    // The clamp keeps the terminator within limit + 1 characters whatever length the read reports.
    name[std::clamp(length, 0, limit)] = '\0';
    return 0;
}

std::int32_t layer_group_get(const entity_tag* entity, char* name,
                             layer_group_placement* placement) {
    if (!has_rows(entity, MODEL_KEY_GROUP_PLACEMENT, 1)) return MODEL_GROUP_NO_DATA;
    // Trailing blanks are then cut from the end, so "AB  " of length 4 becomes "AB"; a name of
    // blanks alone becomes empty.
    std::int32_t length = name_of(entity, name, MODEL_GROUP_NAME_LENGTH);
    while (length > 0 && name[length - 1] == ' ') name[--length] = '\0';
    double row[12];
    doubles_of_row(entity, MODEL_KEY_GROUP_PLACEMENT, 1, row);
    std::copy(row, row + 9, placement->matrix);
    std::copy(row + 9, row + 12, placement->point);
    return 0;
}

void compound_link_get(const entity_tag* entity, entity_tag* linked, std::int32_t* status) {
    *linked = 0;
    *status = MODEL_GROUP_NO_DATA;
    // Unlike the other readers, this one has already set its outputs to the no-data answer, so
    // leaving here is a complete reply. A row that holds reference 0 keeps that answer too.
    if (!has_rows(entity, MODEL_KEY_COMPOUND_LINK, 1)) return;
    const std::int32_t first = 1;
    attr_get_ref(entity, &MODEL_KEY_COMPOUND_LINK, &first, linked);
    if (*linked != 0) *status = 0;
}

void current_drawing_get(entity_tag* drawing) {
    *drawing = drawing_session()->drawing_entity;
}
