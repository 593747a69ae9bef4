// The attribute key table (key_slots.h). Its references are plain references of kind 0 whose
// inverse links are kept on their targets (the inverse key is the same attribute with mode 1).
#include "entitydb/key_slots.h"

static constexpr std::array<attribute_key, ATTRIBUTE_KEY_SLOTS> key_table_make() {
    std::array<attribute_key, ATTRIBUTE_KEY_SLOTS> table{};
    table[KEY_SLOT_FRAME] = attribute_key_make_reference(826, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_GROUPED] = attribute_key_make_reference(827, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_INT_PAIR] = attribute_key_make_plain(901, 2, VALUE_TYPE_INT32);
    table[KEY_SLOT_DISPLAY_WORD] = attribute_key_make_plain(900, 1, VALUE_TYPE_INT32);
    table[KEY_SLOT_OWNER] = attribute_key_make_reference(825, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_SHIFT_FRACTION] = attribute_key_make_plain(828, 1, VALUE_TYPE_FLOAT64);
    table[KEY_SLOT_FACET_OWNER] = attribute_key_make_reference(840, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_FACET_BLOCK_SETS] = attribute_key_make_reference(840, 0, INVERSE_MODE_INVERSE);
    table[KEY_SLOT_FACET_SOURCE] = attribute_key_make_reference(841, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_FACET_SOURCE_SETS] = attribute_key_make_reference(841, 0, INVERSE_MODE_INVERSE);
    // The listing keys are the words that stored models carry: lists of row records with one text
    // field each; the member lists also hold a reference (kind 2) whose inverse is on the member.
    table[KEY_SLOT_LISTING_OLD_MEMBERS] = 135011207;
    table[KEY_SLOT_LISTING_TABLE] = 1055654;
    table[KEY_SLOT_LISTING_MEMBERS] = 135095271;
    table[KEY_SLOT_LISTING_OF] = attribute_key_make_reference(799, 2, INVERSE_MODE_INVERSE);
    table[KEY_SLOT_LISTING_SETTINGS] = 877574;
    return table;
}

constinit const std::array<attribute_key, ATTRIBUTE_KEY_SLOTS> attribute_key_table =
    key_table_make();

attribute_key attribute_key_of_slot(std::int32_t slot) {
    return slot < 0 || slot >= ATTRIBUTE_KEY_SLOTS ? 0 : attribute_key_table[slot];
}
