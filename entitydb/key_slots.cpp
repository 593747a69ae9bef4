// The attribute key table (key_slots.h). Its references are plain references of kind 0 whose
// inverse links are kept on their targets (the inverse key is the same attribute with mode 1).
#include "entitydb/key_slots.h"

// The attributes of the typed records of annotation entities (occurrence/typed_records.h): list
// attributes of rows with a reference, ints and doubles by position, and plain arrays; every
// reference list keeps its inverse key in the next slot.
static constexpr attribute_key list_key(std::int32_t number, std::int32_t width, bool reference,
                                        bool text = false) {
    // The attribute number is shifted to bit 5 and the row width to bit 16, so number 940 with
    // width 3 adds 30080 + 196608 = 226688 to the flag bits. Neither value is masked: a number of
    // 1024 or more would run past the ten bits that annotation_record_keys reads back and set bit
    // 15 or higher.
    return KEY_LIST_BIT | (reference ? KEY_REFERENCE_BIT : 0u) | (text ? KEY_TEXT_BIT : 0u) |
           (static_cast<attribute_key>(number) << 5) | (static_cast<attribute_key>(width) << 16);
}
// Fills slots in the caller's table in place. Slots are written as bare numbers here, so a slot
// that the header also names, such as 1180 for KEY_SLOT_NAMED_NOTE_ROWS, has to be changed in both
// places.
static constexpr void annotation_record_keys(std::array<attribute_key, ATTRIBUTE_KEY_SLOTS>& t) {
    constexpr auto INT = VALUE_TYPE_INT32;
    constexpr auto REAL = VALUE_TYPE_FLOAT64;
    t[44] = list_key(940, 3, true);     // kind-1 items
    t[34] = list_key(941, 11, true);    // kind-2 items
    t[1202] = list_key(942, 25, true);  // kind-3 items
    t[1200] = list_key(947, 11, true);  // connections
    t[1128] = list_key(948, 9, true);   // sub-items
    // The inverse key takes its number from the forward key just stored, so the five assignments
    // above must come first; an empty slot would yield number 0. For slot 44 the shift drops the
    // low five bits and the mask drops width and flags, which leaves 940 for the inverse key in
    // slot 45.
    for (const std::int32_t slot : {44, 34, 1202, 1200, 1128})
        t[slot + 1] = attribute_key_make_reference(
            static_cast<std::int32_t>((t[slot] >> 5) & 1023u), 0, INVERSE_MODE_INVERSE);
    // Without a reference there is no inverse side, so the slot after this one gets no key.
    t[1116] = list_key(943, 19, false);  // kind-4 items
    // A plain key fixes one value type for the whole row, here four doubles, whereas list_key
    // takes no value type because the fields of a list row may differ.
    t[100] = attribute_key_make_plain(944, 4, REAL);
    t[102] = attribute_key_make_plain(945, 2, REAL);
    // The reference argument has to be spelled out as false to reach the text flag behind it.
    t[104] = list_key(946, 7, false, true);
    t[1566] = list_key(949, 6, false);
    t[1366] = list_key(950, 6, false);
    t[1362] = list_key(951, 34, false);
    t[1556] = attribute_key_make_plain(952, 5, INT);
    t[1368] = attribute_key_make_plain(953, 1, REAL);
    t[62] = attribute_key_make_plain(954, 1, REAL);
    t[106] = attribute_key_make_plain(955, 1, REAL);
    t[1372] = attribute_key_make_plain(956, 3, REAL);
    t[40] = attribute_key_make_plain(957, 3, REAL);
    t[46] = attribute_key_make_plain(958, 1, INT);
    t[1194] = list_key(959, 10, false);
    t[1364] = list_key(960, 15, false);
    t[1196] = list_key(961, 11, false);
    t[1182] = list_key(962, 12, false);
    t[1218] = list_key(963, 27, false, true);
    t[1192] = list_key(964, 26, false);
    t[1190] = list_key(965, 25, false);
    t[1188] = list_key(966, 26, false);
    t[1070] = list_key(967, 5, false);
    t[1222] = list_key(968, 12, false);
    t[1176] = list_key(969, 20, false);
    t[1184] = list_key(970, 16, false);
    t[1180] = list_key(971, 9, false);
    // Each pair is a slot and an attribute number. The slot after it must be free for the inverse:
    // {38, 972} fills slots 38 and 39.
    const std::int32_t links[][2] = {{38, 972}, {1330, 973}, {1328, 974}, {1560, 975}, {1564, 976}};
    for (const auto& [slot, number] : links) {
        t[slot] = list_key(number, 3, true);
        t[slot + 1] = attribute_key_make_reference(number, 0, INVERSE_MODE_INVERSE);
    }
    // References the display pipeline and picking follow: an entity's groups (316, inverse 317),
    // a group's items (270, inverse 271) and the first references of classes 86 to 99.
    const std::int32_t references[][2] = {{316, 760}, {270, 761}, {306, 762}, {340, 763},
                                          {292, 764}, {274, 765}, {278, 766}, {346, 767}};
    for (const auto& [slot, number] : references) {
        // These are built as references and not with list_key, although KEY_SLOTS_PAIRED_LISTS
        // names 316 and 270 beside real row lists. Code that walks that array can rely on the
        // inverse being in the next slot, but not on the list form of the key.
        t[slot] = attribute_key_make_reference(number, 0, INVERSE_MODE_FORWARD);
        t[slot + 1] = attribute_key_make_reference(number, 0, INVERSE_MODE_INVERSE);
    }
    // This pair fills the gap between the row lists of slots 1560 and 1564, whose inverses take
    // 1561 and 1565.
    t[1562] = attribute_key_make_reference(977, 0, INVERSE_MODE_FORWARD);
    t[1563] = attribute_key_make_reference(977, 0, INVERSE_MODE_INVERSE);
    t[4] = attribute_key_make_plain(978, 1, INT);
    t[2] = attribute_key_make_plain(980, 1, REAL);
    t[326] = attribute_key_make_plain(981, 11, INT);
    t[1590] = list_key(982, 84, false);
}

// Runs during compilation, where a write outside the table is an error. A slot assigned twice is
// not caught: the later key silently replaces the earlier one.
static constexpr std::array<attribute_key, ATTRIBUTE_KEY_SLOTS> key_table_make() {
    // The braces zero every slot, which is what lets attribute_key_of_slot answer 0 for a slot
    // that is given no key below.
    std::array<attribute_key, ATTRIBUTE_KEY_SLOTS> table{};
    table[KEY_SLOT_FRAME] = attribute_key_make_reference(826, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_GROUPED] = attribute_key_make_reference(827, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_INT_PAIR] = attribute_key_make_plain(901, 2, VALUE_TYPE_INT32);
    table[KEY_SLOT_DISPLAY_WORD] = attribute_key_make_plain(900, 1, VALUE_TYPE_INT32);
    table[KEY_SLOT_OWNER] = attribute_key_make_reference(825, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_SHIFT_FRACTION] = attribute_key_make_plain(828, 2, VALUE_TYPE_FLOAT64);
    table[KEY_SLOT_FACET_OWNER] = attribute_key_make_reference(840, 0, INVERSE_MODE_FORWARD);
    // Both sides must carry the same number, 840, since the number is what ties the block's
    // inverse entries to the forward reference in the slot before.
    table[KEY_SLOT_FACET_BLOCK_SETS] = attribute_key_make_reference(840, 0, INVERSE_MODE_INVERSE);
    table[KEY_SLOT_FACET_SOURCE] = attribute_key_make_reference(841, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_FACET_SOURCE_SETS] = attribute_key_make_reference(841, 0, INVERSE_MODE_INVERSE);
    table[KEY_SLOT_DEFINITION_VIEWS] = attribute_key_make_reference(936, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_VIEW_ROOT] = attribute_key_make_reference(937, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_TREE_TOP] = attribute_key_make_reference(932, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_TREE_REFS] = attribute_key_make_reference(933, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_TREE_INNER] = attribute_key_make_reference(934, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_TREE_LINKED] = attribute_key_make_reference(935, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_VIEW_SETUP] = attribute_key_make_plain(998, 1, VALUE_TYPE_INT32);
    table[KEY_SLOT_VIEW_FLAG] = attribute_key_make_plain(938, 1, VALUE_TYPE_INT32);
    table[KEY_SLOT_DISPLAY_VALUES] = attribute_key_make_plain(939, 9, VALUE_TYPE_INT32);
    // The older five-value row has its own number, 926, so it stays distinct from the nine-value
    // row under 939.
    table[KEY_SLOT_DISPLAY_VALUES_OLD] = attribute_key_make_plain(926, 5, VALUE_TYPE_INT32);
    // Kind 1 and the counted mode set this key apart from the forward references of kind 0 around
    // it. The words in the next key run parallel to these views, so the two arrays must keep the
    // same order and length.
    table[KEY_SLOT_GROUP_VIEWS] = attribute_key_make_reference(989, 1, INVERSE_MODE_COUNTED);
    table[KEY_SLOT_GROUP_VIEW_WORDS] = attribute_key_make_plain(997, 1, VALUE_TYPE_INT32);
    table[KEY_SLOT_CLASS82_REFS] = attribute_key_make_reference(1015, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_CLASS208_ROWS] = attribute_key_make_plain(1016, 1, VALUE_TYPE_INT32);
    table[KEY_SLOT_GROUP_SOURCE] = attribute_key_make_reference(1017, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_FEATURE_LINK] = attribute_key_make_reference(1018, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_CLASS109_LISTED] = attribute_key_make_reference(1019, 0, INVERSE_MODE_FORWARD);
    // The listing keys are the words that stored models carry: lists of row records with one text
    // field each; the member lists also hold a reference (kind 2) whose inverse is on the member.
    table[KEY_SLOT_LISTING_OLD_MEMBERS] = 135011207;
    table[KEY_SLOT_LISTING_TABLE] = 1055654;
    table[KEY_SLOT_LISTING_MEMBERS] = 135095271;
    // Only the inverse is built here, because the forward reference is a field of the member rows.
    // Its kind, 2, has to match the one those rows use.
    table[KEY_SLOT_LISTING_OF] = attribute_key_make_reference(799, 2, INVERSE_MODE_INVERSE);
    table[KEY_SLOT_LISTING_SETTINGS] = 877574;
    // Attributes 731 and 732 chain a view to its link and the link to its target; with both
    // inverses in the table the chain can be followed from either end.
    table[KEY_SLOT_OWNER_LINKS] = attribute_key_make_reference(731, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_LINK_OWNER] = attribute_key_make_reference(731, 0, INVERSE_MODE_INVERSE);
    table[KEY_SLOT_LINK_TARGET] = attribute_key_make_reference(732, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_TARGET_LINKS] = attribute_key_make_reference(732, 0, INVERSE_MODE_INVERSE);
    // The width counts the reference too: a row {view, dirty} is two fields wide.
    table[KEY_SLOT_LEGACY_LINK_ROWS] = list_key(733, 2, true);
    // This slot directly follows that of the link rows but is not their inverse; it is a separate
    // list with a number of its own.
    table[KEY_SLOT_LEGACY_OWNER_ROWS_OLD] = list_key(735, 2, true);
    table[KEY_SLOT_LEGACY_OWNER_ROWS] = 469918243;
    table[KEY_SLOT_LEGACY_OWNER_REFS] = attribute_key_make_reference(734, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_PARAM_RECORD_LINK] = attribute_key_make_reference(1021, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_PARAM_RECORD_USERS] =
        attribute_key_make_reference(1021, 0, INVERSE_MODE_INVERSE);
    table[KEY_SLOT_TABLE_OWNER] = attribute_key_make_reference(1020, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_OWNER_TABLES] = attribute_key_make_reference(1020, 0, INVERSE_MODE_INVERSE);
    table[KEY_SLOT_MODEL_EXTENTS] = attribute_key_make_plain(1090, 12, VALUE_TYPE_FLOAT64);
    table[KEY_SLOT_OWNED] = attribute_key_make_reference(1022, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_OWNER_LIST] = attribute_key_make_reference(1022, 0, INVERSE_MODE_INVERSE);
    table[KEY_SLOT_NODE_RECORD_TARGET] =
        attribute_key_make_reference(1023, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_TARGET_RECORD_ROWS] = attribute_key_make_plain(1012, 1, VALUE_TYPE_INT32);
    table[KEY_SLOT_OWNER_ROWS] = attribute_key_make_reference(896, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_OWNER_ROWS_OF] = attribute_key_make_reference(896, 0, INVERSE_MODE_INVERSE);
    table[KEY_SLOT_OWNER_ROW_RECORD] = attribute_key_make_reference(755, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_ROW_RECORD_TARGET] = attribute_key_make_reference(756, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_OLD_PARAMETER_MEMBERS] =
        attribute_key_make_reference(753, 0, INVERSE_MODE_FORWARD);
    table[KEY_SLOT_OLD_PARAMETER_MEMBERS_OF] =
        attribute_key_make_reference(753, 0, INVERSE_MODE_INVERSE);
    // The managed bit is added on top of the built key because the stored value is a handle of the
    // object store.
    table[KEY_SLOT_OLD_MEMBER_PARAMETER] =
        KEY_MANAGED_BIT | attribute_key_make_reference(754, 0, INVERSE_MODE_FORWARD);
    // Managed as well, but in counted mode; unlike the old parameter above, these handles come
    // without an attachment, so the bit alone does not imply one.
    table[KEY_SLOT_ENTITY_NODES] =
        KEY_MANAGED_BIT | attribute_key_make_reference(818, 0, INVERSE_MODE_COUNTED);
    // The slots filled here and those above do not overlap. If one were added to both, the key
    // from this call would win.
    annotation_record_keys(table);
    return table;
}

// Being constant-initialised, the table is complete before any dynamic initialiser runs, so
// start-up code in other modules may read it or keep the address of a slot's word.
constinit const std::array<attribute_key, ATTRIBUTE_KEY_SLOTS> attribute_key_table =
    key_table_make();

attribute_key attribute_key_of_slot(std::int32_t slot) {
    // The range test comes first because the array's subscript does not check: -1 and 2048 answer
    // 0, and 2047 is the last slot read. A caller cannot tell a slot out of range from one without
    // a key.
    return slot < 0 || slot >= ATTRIBUTE_KEY_SLOTS ? 0 : attribute_key_table[slot];
}
