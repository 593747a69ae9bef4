// The links of model objects by handle (model_links.h): int attributes of the handle's entity,
// one per set, whose rows are the linked items in order.
#include "services/shared/model_links.h"

#include "entitydb/attr_values.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"

namespace {

// Keeps up to four ordered lists of items on an entity, each in an int attribute whose number this
// table gives by set. One count and one item routine do all the reading, and the public queries
// only bind them to a set; adding and clearing build the same key, so they reach the same rows.
// The set indexes the table without a test of its own, so each path checks it before a key is
// made. The table's order has to follow the set numbers.
constexpr std::int32_t model_links_numbers[MODEL_LINKS_SETS] = {
    MODEL_LINKS_ATTRIBUTE_A, MODEL_LINKS_ATTRIBUTE_B, MODEL_LINKS_ATTRIBUTE_C,
    MODEL_LINKS_ATTRIBUTE_D};

// Has to hold before model_links_key is called: 0 to 3 pass, -1 and 4 do not.
bool model_links_set_known(std::int32_t set) {
    return set >= 0 && set < MODEL_LINKS_SETS;
}

// Whether the handle names a live entity; a handle outside the tables names none.
bool model_links_handle_live(std::uint32_t handle) {
    // The order counts: handle_is_live is asked only about a nonzero handle that handle_valid
    // accepts.
    return handle != 0 && handle_valid(handle) != 0 && handle_is_live(handle) != 0;
}

attribute_key model_links_key(std::int32_t set) {
    return attribute_key_make_plain(model_links_numbers[set], 1, VALUE_TYPE_INT32);
}

// Rows of the set on the handle's entity; 0 for a handle that names no live entity.
std::int32_t model_links_count(std::int32_t set, const std::uint32_t* handle) {
    if (!model_links_set_known(set) || !model_links_handle_live(*handle)) return 0;
    const attribute_key key = model_links_key(set);
    return attr_value_count(handle, &key);
}

std::uint32_t model_links_item(std::int32_t set, const std::uint32_t* handle,
                               const std::int32_t* row) {
    // The count is 0 for an unknown set or a dead handle, so this one test covers those too. With
    // three items, rows 1 to 3 pass and rows 0 and 4 answer 0.
    if (*row < 1 || *row > model_links_count(set, handle)) return 0;
    const attribute_key key = model_links_key(set);
    const std::int32_t one = 1;
    std::int32_t item = 0;
    attr_get_int_rows(handle, &key, row, &one, &item);
    // Undoes the cast made when the item was added: 0xFFFFFFFF is stored as -1 and comes back as
    // 0xFFFFFFFF.
    return static_cast<std::uint32_t>(item);
}

}  // namespace

std::int32_t model_link_add(std::int32_t set, std::uint32_t handle, std::uint32_t item) {
    // Item 0 is refused because 0 is what the item queries answer for a row that does not exist.
    if (item == 0 || !model_links_set_known(set) || !model_links_handle_live(handle))
        return 0;
    const attribute_key key = model_links_key(set);
    const std::int32_t one = 1;
    const std::int32_t value = static_cast<std::int32_t>(item);
    std::int32_t first_row = 0;
    attr_append_ints(&handle, &key, &one, &value, &first_row);
    return 1;
}

void model_links_clear(std::int32_t set, std::uint32_t handle) {
    // A count of 0 stands for an unknown set, a dead handle or an empty set, so the removal runs
    // only where there are rows.
    if (model_links_count(set, &handle) == 0) return;
    const attribute_key key = model_links_key(set);
    (void)attr_remove(&handle, &key);
}

void link_count_c(const std::uint32_t* handle, std::int32_t* count_out) {
    *count_out = model_links_count(MODEL_LINKS_SET_C, handle);
}
void link_item_c(const std::uint32_t* handle, const std::int32_t* row, std::uint32_t* item_out) {
    *item_out = model_links_item(MODEL_LINKS_SET_C, handle, row);
}
void link_count_d(const std::uint32_t* handle, std::int32_t* count_out) {
    *count_out = model_links_count(MODEL_LINKS_SET_D, handle);
}
void link_item_d(const std::uint32_t* handle, const std::int32_t* row, std::uint32_t* item_out) {
    *item_out = model_links_item(MODEL_LINKS_SET_D, handle, row);
}
void link_test_a(const std::uint32_t* handle, std::int32_t* count_out) {
    *count_out = model_links_count(MODEL_LINKS_SET_A, handle);
}
void link_get_a(const std::uint32_t* handle, const std::int32_t* index, std::uint32_t* item_out) {
    *item_out = model_links_item(MODEL_LINKS_SET_A, handle, index);
}
void link_test_b(const std::uint32_t* handle, std::int32_t* count_out) {
    *count_out = model_links_count(MODEL_LINKS_SET_B, handle);
}
void link_get_b(const std::uint32_t* handle, const std::int32_t* index, std::uint32_t* item_out) {
    *item_out = model_links_item(MODEL_LINKS_SET_B, handle, index);
}
